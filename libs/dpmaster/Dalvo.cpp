// The entry points of Dalvo.so. The interface library Lutrix is loaded from the library's own folder at
// open and bound by the names its header gives to the ordinals 1, 3, 12 and 20.
#include "libs/dpmaster/include/Dalvo.h"
#include "libs/dpmaster/DalvoMaster.h"
#include "outside/lutrix/include/Lutrix.h"
#include "platform/dynlib/LibraryState.h"
#include "platform/dynlib/dynlib.h"
#include "platform/export/export.h"

#include <memory>

namespace {

struct Connection {
    platform::dynlib::Library lutrix;
    std::unique_ptr<dalvo::Master> master;
};

// The one master connection of the process (all calls come from the caller's one thread). It lasts until
// the library is unloaded, so that a caller can still close it while its own objects go at exit.
platform::dynlib::LibraryState<Connection> theConnection;
[[gnu::destructor]] void releaseConnection() {
    theConnection.Release();
}

Connection& connection() {
    return *theConnection;
}

dalvo::InterfaceCalls bind(const platform::dynlib::Library& lib) {
    auto start = lib.bind<LutrixStartType>("LutrixStart");
    auto end = lib.bind<LutrixEndType>("LutrixEnd");
    auto poll = lib.bind<LutrixPollType>("LutrixPoll");
    auto send = lib.bind<LutrixSendType>("LutrixSend");
    // A missing interface fails every call: the start and each request are refused, a poll is an error.
    dalvo::InterfaceCalls calls;
    calls.start = [start](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return start ? start(a, b, c) : 1;
    };
    calls.end = [end] { return end ? end() : 1; };
    calls.poll = [poll](std::uint8_t* h, std::uint8_t* d, std::uint32_t* s) {
        return poll ? poll(h, d, s) : 2;
    };
    calls.send = [send](std::uint8_t* h, const std::uint8_t* d, std::uint32_t r) {
        return send ? send(h, d, r) : 1;
    };
    return calls;
}

} // namespace

SUITE_C_EXPORT uint8_t open_master_class2(const char* path) {
    if (!path) return DalvoError;
    try {
        Connection& c = connection();
        // The image is read before the interface is touched.
        if (!dalvo::ReadBusParameters(std::filesystem::path(path))) return DalvoError;
        if (!c.lutrix.loaded())
            c.lutrix = platform::dynlib::Library::load(
                platform::dynlib::folderOf(reinterpret_cast<const void*>(&open_master_class2)), "Lutrix.dll");
        c.master = std::make_unique<dalvo::Master>(bind(c.lutrix));
        return c.master->Open(path);
    } catch (...) {
        return DalvoError;
    }
}

SUITE_C_EXPORT uint8_t execute_master_class2(uint8_t service, uint8_t remote, uint32_t /*parameter*/,
                                             uint8_t* buffer, uint32_t* length, uint8_t* state) {
    try {
        Connection& c = connection();
        if (!c.master) return DalvoError;
        return c.master->Execute(service, remote, buffer, length, state);
    } catch (...) {
        return DalvoError;
    }
}

SUITE_C_EXPORT uint8_t close_master_class2(void) {
    try {
        Connection& c = connection();
        if (!c.master) return 0;
        uint8_t r = c.master->Close();
        c.master.reset();
        return r;
    } catch (...) {
        return DalvoError;
    }
}
