/*
 * Finds the entry points of the item library by name and forwards the tables' calls to them.
 * BindEntries fills the function pointers from Module, which has to be loaded before; the wrappers
 * test their pointer on every call, so they may be called before binding and after Release.
 * SvClient is the shared instance. CpServerProblem turns the state of the library's request server
 * into a message number.
 */
#include "vartable/SsvClient.h"

#include "common/MMessage.h"
#include "vartable/MMessage.h"
#include "vartable/MUtil.h"

TSvClient SvClient;

namespace {
constexpr std::int32_t NotLoaded = MsgNo(5330);
}

int TSvClient::BindEntries() {
    struct Entry {
        const char* name;
        void** slot;
    };
    // The slots are the members themselves, written through void**, so each name must stand beside
    // its own pointer; a mismatch would compile and then call with the wrong signature.
    const Entry entries[] = {
        {"IPQXInit", reinterpret_cast<void**>(&IPQXInit)},
        {"IPQXExit", reinterpret_cast<void**>(&IPQXExit)},
        {"IPQXNewVC", reinterpret_cast<void**>(&IPQXNewVC)},
        {"IPQXDelVC", reinterpret_cast<void**>(&IPQXDelVC)},
        {"IPQXNewLogDev", reinterpret_cast<void**>(&IPQXNewLogDev)},
        {"IPQXDelLogDev", reinterpret_cast<void**>(&IPQXDelLogDev)},
        {"IPQXNewItem", reinterpret_cast<void**>(&IPQXNewItem)},
        {"IPQXDelItem", reinterpret_cast<void**>(&IPQXDelItem)},
        {"IPQXReadItem", reinterpret_cast<void**>(&IPQXReadItem)},
        {"IPQXWriteItem", reinterpret_cast<void**>(&IPQXWriteItem)},
        {"IPQXInfoVC", reinterpret_cast<void**>(&IPQXInfoVC)},
    };
    for (const auto& e : entries) {
        void* proc = nullptr;
        // Returns before the optional names, so these are not looked up when one of the eleven is
        // missing.
        if (TUtils::GetProc(&Module, e.name, proc) != 0) return MsgNo(5333);
        *e.slot = proc;
    }
    // The names from here on are optional: a missing one leaves its pointer as it was and the
    // result stays 0.
    void* proc = nullptr;
    if (TUtils::GetProc(&Module, "IPQXWriteState", proc) == 0)
        IPQXWriteState = reinterpret_cast<IPQXWriteStateType>(proc);
    if (TUtils::GetProc(&Module, "IPQXWriteItemPart", proc) == 0)
        IPQXWriteItemPart = reinterpret_cast<IPQXWriteItemPartType>(proc);
    if (TUtils::GetProc(&Module, "IPQXCpServerState", proc) == 0)
        IPQXCpServerState = reinterpret_cast<IPQXCpServerStateType>(proc);
    return 0;
}

unsigned TSvClient::CpServerProblem(std::string& port, std::string& why) const {
    std::int32_t p = 0, error = 0;
    // Without the entry point, or when the query itself fails, the answer is 0 as for a serving
    // server, and port and why are left alone.
    if (!IPQXCpServerState || IPQXCpServerState(&p, &error) != 0 || error == 0) return 0;
    port = std::to_string(p);
    if (error == NimboCpServerSettings) return MsgNo(5752);
    if (error == 10048) return MsgNo(5750); // another program holds the port
    why = TMess::ErrorToMessageNr(error);
    return MsgNo(5751);
}

// Assigning a fresh client clears every pointer along with Module, so no wrapper can call into the
// library once it is freed.
void TSvClient::Release() {
    *this = TSvClient{};
}

std::int32_t TSvClient::Init() {
    return IPQXInit ? IPQXInit() : NotLoaded;
}
std::int32_t TSvClient::Exit() {
    return IPQXExit ? IPQXExit() : NotLoaded;
}
std::int32_t TSvClient::NewVC(const std::uint8_t* descriptor) {
    return IPQXNewVC ? IPQXNewVC(descriptor) : NotLoaded;
}
std::int32_t TSvClient::DelVC(std::int32_t id) {
    return IPQXDelVC ? IPQXDelVC(id) : NotLoaded;
}
std::int32_t TSvClient::InfoVC(std::int32_t id, std::int32_t* state) {
    return IPQXInfoVC ? IPQXInfoVC(id, state) : NotLoaded;
}
std::uint32_t TSvClient::NewLogDev(const char* name, std::int32_t size) {
    // 0 and not 5330, which a caller would take for a handle.
    return IPQXNewLogDev ? IPQXNewLogDev(name, size) : 0;
}
std::int32_t TSvClient::DelLogDev(std::uint32_t device) {
    return IPQXDelLogDev ? IPQXDelLogDev(device) : NotLoaded;
}
std::uint32_t TSvClient::NewItem(std::uint32_t device, const std::uint8_t* definition) {
    return IPQXNewItem ? IPQXNewItem(device, definition) : 0;
}
std::int32_t TSvClient::DelItem(std::uint32_t device, std::uint32_t item) {
    return IPQXDelItem ? IPQXDelItem(device, item) : NotLoaded;
}
std::int32_t TSvClient::ReadItem(std::uint32_t device, std::uint32_t item, std::uint8_t* buffer,
                                 std::int32_t* count, std::int32_t* update) {
    return IPQXReadItem ? IPQXReadItem(device, item, buffer, count, update) : NotLoaded;
}
std::int32_t TSvClient::WriteItem(std::uint32_t device, std::uint32_t item, const std::uint8_t* data,
                                  std::int32_t count) {
    return IPQXWriteItem ? IPQXWriteItem(device, item, data, count) : NotLoaded;
}
std::int32_t TSvClient::WriteItemPart(std::uint32_t device, std::uint32_t item, const std::uint8_t* data,
                                      std::int32_t count) {
    // Also 5330 when the library is loaded but lacks this optional entry point.
    return IPQXWriteItemPart ? IPQXWriteItemPart(device, item, data, count) : NotLoaded;
}
std::int32_t TSvClient::WriteState(std::uint32_t device, std::uint32_t item, std::int32_t* state,
                                   std::uint8_t* stamp) {
    return IPQXWriteState ? IPQXWriteState(device, item, state, stamp) : NotLoaded;
}
