// The "Gateway" tab of the station page: the CP's serial RK512 gateway, stored as small integer codes in
// the station row. The six boxes show the codes' texts.
#pragma once

#include <span>
#include <string>

namespace platform::ui {
class Component;
}
namespace platform::table {
class Table;
}

struct TGatewayCode {
    int code;
    const char* text;
};
struct TGatewayBox {
    const char* box;
    const char* field;
    std::span<const TGatewayCode> codes;
};
// The six boxes in the order of the check.
std::span<const TGatewayBox> GatewayBoxes();

// Box texts to the codes of the table's current row (a text that matches none leaves its field).
void SaveGatewaySettings(platform::ui::Component& form, platform::table::Table& table);
// Codes to box texts (a code without a text leaves its box).
void LoadGatewaySettings(platform::ui::Component& form, platform::table::Table& table);
// 0, or -1 for the first box that holds none of its texts: the message names the box and its texts, its tab
// comes to the front and the box gets the focus.
int CheckGatewaySettings(platform::ui::Component& form);
