/*
 * Moves six settings between combo boxes and the code fields of a table row by way of one table,
 * which gives each box its field and its pairs of code and text. Saving looks up a box's text and
 * writes the code, loading goes the other way, and both stop at the first match. The check
 * compares texts by the same equality, so once it returns 0 a save finds a code for each box.
 */
#include "configurator/ethernet/EthGateway.h"

#include "common/MMessage.h"
#include "configurator/ethernet/EthCheck.h"
#include "platform/table/table.h"

#include <algorithm>
#include <vector>

namespace {

const TGatewayCode Protocols[] = {{5, "RK512"}, {6, "RK512R"}};
const TGatewayCode Bauds[] = {{1, "150"},    {2, "300"},    {3, "600"},    {4, "1200"},   {5, "1800"},
                              {6, "2400"},   {7, "4800"},   {8, "7200"},   {9, "9600"},   {10, "14400"},
                              {11, "19200"}, {12, "38400"}, {13, "57600"}, {14, "115200"}};
const TGatewayCode DataBits[] = {{0, "5"}, {1, "6"}, {2, "7"}, {3, "8"}};
// Code 2 has no text here, so a row that holds it leaves the parity box as it was.
const TGatewayCode Parities[] = {{0, "none"}, {1, "odd"}, {3, "even"}};
// One stop bit is code 1, its code in CP images, so that it survives a reload; an older row's 0 shows "1"
// as well (the table below is read first match for loading: 1 then 0).
const TGatewayCode StopBits[] = {{1, "1"}, {2, "1.5"}, {3, "2"}, {0, "1"}};
const TGatewayCode Flows[] = {{0, "none"}, {1, "Hardware"}, {2, "XON/XOFF"}};

const TGatewayBox Boxes[] = {
    {"ProtokollGWBox", "Protokoll", Protocols}, {"BaudrateGWBox", "Baudrate", Bauds},
    {"DataBitsGWBox", "DataBits", DataBits},    {"ParityGWBox", "Parity", Parities},
    {"StopBitsGWBox", "StopBits", StopBits},    {"FlowControlGWBox", "FlowControl", Flows},
};

} // namespace

std::span<const TGatewayBox> GatewayBoxes() {
    return Boxes;
}

void SaveGatewaySettings(platform::ui::Component& form, platform::table::Table& table) {
    for (const auto& b : Boxes) {
        const std::string text = eth::Text(form, b.box);
        for (const auto& c : b.codes)
            if (text == c.text) {
                table.fieldByName(b.field).setAsInteger(c.code);
                break;
            }
    }
}

void LoadGatewaySettings(platform::ui::Component& form, platform::table::Table& table) {
    for (const auto& b : Boxes) {
        platform::table::Field& f = table.fieldByName(b.field);
        // A null field has no code to look up, so its box keeps the text it already had.
        if (f.isNull()) continue;
        const int code = f.asInteger();
        for (const auto& c : b.codes)
            if (code == c.code) {
                eth::SetText(form, b.box, c.text);
                break;
            }
    }
}

int CheckGatewaySettings(platform::ui::Component& form) {
    for (const auto& b : Boxes) {
        const std::string text = eth::Text(form, b.box);
        std::vector<std::string> texts;
        // The stop bits hold "1" twice, under codes 1 and 0; the repeat is dropped so that the
        // refusal lists 1, 1.5 and 2.
        for (const auto& c : b.codes)
            if (std::find(texts.begin(), texts.end(), c.text) == texts.end()) texts.push_back(c.text);
        if (std::find(texts.begin(), texts.end(), text) == texts.end())
            return eth::RefuseListValue(form, b.box, texts);
    }
    return 0;
}
