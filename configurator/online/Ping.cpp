#include "configurator/online/Ping.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/online/AddressTexts.h"
#include "libs/cponline/include/Sorvi.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"

#include <cstdio>

namespace ui = platform::ui;

std::uint32_t PingTimeoutMs = 5000;

namespace {
constexpr long Yellow = 0x00FFFF, Lime = 0x00FF00, Red = 0x0000FF;

void Show(ui::Control& field, const std::string& text, long colour) {
    field.SetCaption(text);
    field.SetColor(colour);
}
} // namespace

std::uint16_t CallPingFct(OnlineLibrary lib, const std::string& address, std::uint8_t reply[12],
                          std::uint32_t& time) {
    auto ping = lib ? lib->bind<PingFctType>("PingFct") : nullptr;
    if (!ping) return MsgNo(5333);
    std::uint8_t bytes[4] = {};
    if (int r = ParseIpAddress(address, bytes)) return static_cast<std::uint16_t>(r);
    return ping(bytes, 32, reply, &time);
}

void PingAddress(ui::Control& stateField, const ui::Control& addressField) {
    if (TestFormConnected) return;
    PingAddressText(stateField, addressField.Caption());
}

void PingAddressText(ui::Control& stateField, const std::string& address) {
    Show(stateField, LoadMessage(TextNo(611)), Yellow);
    ui::application().Repaint();
    auto lib = platform::dynlib::Library::load(GetProgramDir(), "Sorvi.dll");
    if (!lib.loaded()) {
        Show(stateField, IpErrorText(MsgNo(5330)), Red);
        return;
    }
    std::uint16_t r = static_cast<std::uint16_t>(CheckIpAddress(ResolveIpSymbol(address)));
    std::uint32_t time = PingTimeoutMs;
    std::uint8_t reply[12] = {};
    if (r == 0) r = CallPingFct(&lib, address, reply, time);
    if (r != 0) {
        Show(stateField, IpErrorText(r), Red);
        return;
    }
    char text[300];
    std::snprintf(text, sizeof text, "%s %u ms", LoadMessage(TextNo(742)).c_str(), time == 0 ? 1u : time);
    Show(stateField, text, Lime);
}
