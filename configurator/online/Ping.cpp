/*
 * Pings one IPv4 station and shows the progress in a field's text and colour. The steps run in
 * turn within the call: show yellow, load the library, check the address, ping, show the outcome.
 * Each text is also handed over as a function, so the caller can make it again after a language
 * switch.
 */
#include "configurator/online/Ping.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/online/AddressTexts.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"

#include <cstdio>

namespace ui = platform::ui;

std::uint32_t PingTimeoutMs = 5000;

namespace {
constexpr long Yellow = 0x00FFFF, Lime = 0x00FF00, Red = 0x0000FF;

// The text is made before the function is moved into *made; the other way round an emptied
// function would be called.
void Show(ui::Control& field, std::function<std::string()> make, long colour,
          std::function<std::string()>* made) {
    field.SetCaption(make());
    field.SetColor(colour);
    if (made) *made = std::move(make);
}
} // namespace

void PingAddress(ui::Control& stateField, const ui::Control& addressField,
                 std::function<std::string()>* made) {
    if (TestFormConnected) return;
    PingAddressText(stateField, addressField.Caption(), made);
}

void PingAddressText(ui::Control& stateField, const std::string& address,
                     std::function<std::string()>* made) {
    Show(
        stateField, [] { return LoadMessage(TextNo(611)); }, Yellow, made);
    // Painted at once, since the steps below hold up this call until the outcome is known.
    ui::application().Repaint();
    auto lib = platform::dynlib::Library::load(GetProgramDir(), "Sorvi.dll");
    if (!lib.loaded()) {
        Show(
            stateField, [] { return IpErrorText(MsgNo(5330)); }, Red, made);
        return;
    }
    std::uint16_t r = static_cast<std::uint16_t>(CheckIpAddress(ResolveIpSymbol(address)));
    // Goes in as the time-out and is read afterwards as the round-trip time.
    std::uint32_t time = PingTimeoutMs;
    std::uint8_t reply[12] = {};
    // The configurator's reading of the address: its symbolic names resolved.
    if (r == 0)
        r = CallPingFct(&lib, address, reply, time, [](const std::string& text, std::uint8_t bytes[4]) {
            return ParseIpAddress(text, bytes);
        });
    if (r != 0) {
        Show(
            stateField, [r] { return IpErrorText(r); }, Red, made);
        return;
    }
    // A time of 0 is shown as 1 ms.
    const unsigned ms = time == 0 ? 1u : time;
    Show(
        stateField,
        [ms] {
            char text[300];
            std::snprintf(text, sizeof text, "%s %u ms", LoadMessage(TextNo(742)).c_str(), ms);
            return std::string(text);
        },
        Lime, made);
}
