/*
 * Carries requests to a CP and turns the 16-bit results into message texts. System, module and
 * test calls go to the serial link under the serial protocols and otherwise to an entry point
 * bound from the caller's library; connect and address calls use the library in any case. Results
 * travel back as numbers, 0 meaning success, and only the text functions look them up in the
 * catalogue. A connect opens the library once and then connects the station; OnlineOpened
 * remembers the open between calls, so a disconnect without one does nothing.
 */
#include "configurator/online/OnlineFct.h"

#include "common/MMessage.h"
#include "configurator/online/AddressTexts.h"
#include "libs/cponline/include/Sorvi.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ui = platform::ui;

std::uint8_t OnlineProtocol = 1;
std::uint8_t OnlineOpened = 0;
bool CpRequestMark = false;
std::uint16_t PendingOnlineError = 0;
bool TestFormConnected = false;

namespace {

// Borrowed, not owned: the link must stay valid until SetSerialCpLink replaces it or clears it
// with nullptr.
SerialCpLink* serialLink = nullptr;

bool SerialProtocol() {
    return OnlineProtocol == 2 || OnlineProtocol == 3;
}

// Gives nullptr without a library, so callers need a single null test, which they answer with
// 5333.
template <class F> F Bind(OnlineLibrary lib, const char* name) {
    return lib ? lib->bind<F>(name) : nullptr;
}

// Looks the window up at each call, so the text is what the field holds now; without the window or
// the control it is empty.
std::string ProtocolWindowText(const char* control) {
    ui::Form* form = ui::application().FindForm("CPInitForm");
    auto* c = form ? dynamic_cast<ui::Control*>(form->findComponent(control)) : nullptr;
    return c ? c->Caption() : std::string();
}

int ProtocolWindowCard() {
    ui::Form* form = ui::application().FindForm("CPInitForm");
    auto* spin = form ? dynamic_cast<ui::SpinEdit*>(form->findComponent("SpinKartenNr")) : nullptr;
    return spin ? spin->Value() : 0;
}

// Clears the request mark when the call returns, whatever its outcome.
struct RequestMark {
    RequestMark() { CpRequestMark = true; }
    ~RequestMark() { CpRequestMark = false; }
};

} // namespace

void SetSerialCpLink(SerialCpLink* link) {
    serialLink = link;
}

std::uint16_t CheckStationAddress(const std::string& address) {
    std::uint8_t bytes[6] = {};
    int n = 4;
    // Only the first n bytes are judged: six under H1, four otherwise. A text that fails to parse
    // gives 0 here, so OnlineConnect goes on to its own parse and returns that error.
    if (OnlineProtocol == 0) {
        n = 6;
        if (ParseMacAddress(address, bytes, n) != 0) return 0;
    } else if (ParseIpAddress(address, bytes) != 0) {
        return 0;
    }
    return std::all_of(bytes, bytes + n, [](std::uint8_t b) { return b == 0; }) ? MsgNo(5770) : 0;
}

std::uint16_t OnlineConnect(OnlineLibrary lib, const std::string& address, int mode) {
    const platform::ui::HourGlassCursor busy; // for the whole call, which blocks on the CP
    // Before anything is opened: on Linux a connect to 0.0.0.0 reaches this computer's own servers.
    if (mode == 1 && !SerialProtocol())
        if (std::uint16_t r = CheckStationAddress(address)) return r;
    auto connect = Bind<CpConnectFctType>(lib, "CpConnectFct");
    if (!connect) return MsgNo(5333);
    std::uint8_t buffer[20] = {};
    // Step 1 is skipped while OnlineOpened is still set, so a second connect goes straight to step
    // 2.
    if (OnlineOpened == 0 && mode == 1) {
        if (std::uint16_t r = connect(1, buffer, sizeof buffer)) return r;
    }
    if (mode == 1) {
        // Set as soon as the open has succeeded: when an address or step 2 fails below, a later
        // disconnect still runs step 3.
        OnlineOpened = 1;
        int r = 0;
        if (OnlineProtocol == 0) {
            std::uint8_t local[6] = {};
            // H1 hands the local MAC address to the card before it parses the station's. Each step
            // runs only while r is 0, so the first failure is the one returned.
            r = ParseMacAddress(ProtocolWindowText("MacAdrLokal"), local, 6);
            if (r == 0) r = CallCpAdr(lib, 0, ProtocolWindowCard(), local, 6);
            if (r == 0) r = ParseMacAddress(address, buffer, 6);
        } else {
            r = ParseIpAddress(address, buffer);
        }
        if (r != 0) return static_cast<std::uint16_t>(r);
        return connect(2, buffer, sizeof buffer);
    }
    if (OnlineOpened == 1) {
        // Cleared before the close, so a close that fails is not tried again and a repeated
        // disconnect returns 0.
        OnlineOpened = 0;
        return connect(3, buffer, sizeof buffer);
    }
    return 0;
}

std::uint16_t CallCpSystem(OnlineLibrary lib, std::uint8_t function, std::uint8_t* state) {
    if (SerialProtocol()) return serialLink ? serialLink->SystemFunction(function, state) : MsgNo(5338);
    auto fct = Bind<CpSystemFctType>(lib, "CpSystemFct");
    if (!fct) return MsgNo(5333);
    return fct(function, state);
}

std::uint16_t CallCpModul(OnlineLibrary lib, std::uint8_t function, std::uint8_t subFunction,
                          std::uint8_t* buffer, std::uint32_t* length, std::uint8_t* state) {
    if (SerialProtocol())
        return serialLink ? serialLink->ModulFunction(function, subFunction, buffer, length, state)
                          : MsgNo(5338);
    auto fct = Bind<CpModulFctType>(lib, "CpModulFct");
    if (!fct) return MsgNo(5333);
    return fct(function, subFunction, buffer, length, state);
}

std::uint16_t CallCpTest(OnlineLibrary lib, std::uint8_t function, std::uint8_t subFunction,
                         std::uint8_t* buffer, std::uint32_t* length, std::uint8_t* state,
                         std::uint32_t capacity) {
    RequestMark mark;
    // The library writes as much as the CP sends (up to its largest reply); the caller gets at most
    // what its buffer holds.
    std::vector<std::uint8_t> reply(SORVI_MAX_REPLY_BYTES);
    // One buffer carries both request and reply, so the request bytes go in first, no more than
    // the caller's buffer or the reply buffer holds.
    const std::uint32_t out =
        std::min<std::uint32_t>(*length, std::min<std::uint32_t>(capacity, SORVI_MAX_REPLY_BYTES));
    std::memcpy(reply.data(), buffer, out);
    std::uint16_t r;
    if (SerialProtocol()) {
        if (!serialLink) return MsgNo(5338);
        r = serialLink->TestFunction(function, subFunction, reply.data(), length, state);
    } else {
        auto fct = Bind<CpTestFctType>(lib, "CpTestFct");
        if (!fct) return MsgNo(5333);
        r = fct(function, subFunction, reply.data(), length, state);
    }
    // *length now holds the reply's count and is not cut: with a capacity of 100 and a reply of
    // 300, 100 bytes are copied and *length stays 300, so callers must bound their reading by
    // their own capacity.
    std::memcpy(buffer, reply.data(), std::min<std::uint32_t>({*length, capacity, SORVI_MAX_REPLY_BYTES}));
    return r;
}

std::uint16_t CallCpAdr(OnlineLibrary lib, std::int32_t function, std::int32_t card, std::uint8_t* buffer,
                        std::int32_t size) {
    auto fct = Bind<CpAdrFctType>(lib, "CpAdrFct");
    if (!fct) return MsgNo(5333);
    return fct(function, card, buffer, size);
}

unsigned H1ErrorNumber(std::uint16_t result) {
    switch (result) {
    case 0:
        return MsgNo(5119);
    case 17:
        return MsgNo(5117);
    case 18:
        return MsgNo(5118);
    case 5011: // the serial link's reply buffer
    case 5106:
    case 5331:
    case 5333:
    case 5338:
    case 5770:
    case 5821:
    case 5822:
    case 5824:
    case 5825:
        return result;
    default:
        break;
    }
    // Result 7 becomes 5107.
    if (result >= 1 && result <= 15) return 5100u + result;
    // The top seven values count down: 0xFFFF gives 5200, 0xFFFE gives 5201 and 0xFFF9 gives 5206.
    if (result >= 0xFFF9) return 5200u + (0xFFFFu - result);
    return TextNo(9);
}

namespace {
struct WsaText {
    std::uint16_t code;
    unsigned message;
};
// Windows Sockets error codes with their message numbers. The search runs from the front, so row
// order has no meaning as long as each code appears once.
constexpr WsaText WsaTexts[] = {
    {10004, 5143}, {10013, 5130}, {10014, 5139}, {10022, 5144}, {10024, 5146}, {10035, 5163}, {10036, 5142},
    {10037, 5134}, {10038, 5154}, {10039, 5138}, {10040, 5147}, {10041, 5159}, {10042, 5152}, {10043, 5158},
    {10044, 5161}, {10045, 5155}, {10046, 5156}, {10047, 5133}, {10048, 5131}, {10049, 5132}, {10050, 5148},
    {10051, 5150}, {10052, 5149}, {10053, 5135}, {10054, 5137}, {10055, 5151}, {10056, 5145}, {10057, 5153},
    {10058, 5160}, {10060, 5162}, {10061, 5136}, {10064, 5140}, {10065, 5141}, {10067, 5157}, {10091, 5168},
    {10092, 5170}, {10093, 5165}, {10094, 5171}, {11001, 5164}, {11002, 5169}, {11003, 5167}, {11004, 5166},
};
} // namespace

unsigned IpErrorNumber(std::uint16_t result) {
    switch (result) {
    case 0:
        return MsgNo(5122);
    case 3:
        return MsgNo(5123);
    case 6:
        return MsgNo(5120);
    case 18:
        return MsgNo(5121);
    case 19:
        return MsgNo(5124);
    case 5330:
    case 5333:
    case 5770:
    case 5820:
        return result;
    default:
        break;
    }
    if (result >= 0xFFF9) return 5200u + (0xFFFFu - result);
    // 10061 gives 5136; a code found nowhere gives 0, which makes IpErrorText build a text with
    // the number in it.
    for (const auto& t : WsaTexts)
        if (t.code == result) return t.message;
    return 0;
}

std::string H1ErrorText(std::uint16_t result) {
    return LoadMessage(H1ErrorNumber(result));
}

std::string IpErrorText(std::uint16_t result) {
    if (unsigned n = IpErrorNumber(result)) return LoadMessage(n);
    // The catalogue's text takes the result as its one integer argument.
    const std::string format = LoadMessage(MsgNo(5334));
    std::string out;
    // The first %d is replaced by hand, so the catalogue text never serves as a printf format; a
    // text without %d is shown as it stands.
    if (auto at = format.find("%d"); at != std::string::npos)
        out = format.substr(0, at) + std::to_string(result) + format.substr(at + 2);
    else
        out = format;
    return out;
}

// The serial protocols share the H1 texts: TSerialCom's 5824 and 5825 pass through H1ErrorNumber
// unchanged.
std::string OnlineErrorText(std::uint16_t result) {
    return OnlineProtocol == 1 ? IpErrorText(result) : H1ErrorText(result);
}

std::string CpStateText(std::uint8_t state) {
    static constexpr unsigned texts[] = {TextNo(604), TextNo(605), TextNo(606), TextNo(607)};
    // State 1 takes index 0 and state 4 index 3; 0, which the serial link sets when it has read no
    // state, gets text 9.
    if (state >= 1 && state <= 4) return LoadMessage(texts[state - 1]);
    return LoadMessage(TextNo(9));
}
