// The entry points of Nimbo.so: the library starts when it is loaded and stops when it is unloaded.
#include "dataserver/cpserver/CpServerSettings.h"
#include "libs/itemio/NimboLibrary.h"
#include "libs/itemio/NimboPing.h"
#include "libs/itemio/include/Nimbo.h"
#include "platform/dynlib/dynlib.h"
#include "platform/export/export.h"
#include "platform/net/wsaerror.h"
#include "platform/process/cmdline.h"
#include "platform/registry/registry.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#define NIMBO_EXPORT SUITE_C_EXPORT

namespace {

// The CP request server's port: NIMBO_CPSERVER_PORT (empty or unset: 7777). A value that cannot be read is
// named in `problem` and no port is given, so that the server stays closed rather than taking another.
std::optional<std::uint16_t> cpServerPort(std::string& problem) {
    const char* p = std::getenv("NIMBO_CPSERVER_PORT");
    if (!p || !*p) return 7777;
    if (auto v = platform::cmdline::ReadNumber(p, 1, 65535)) return static_cast<std::uint16_t>(*v);
    problem = std::string("NIMBO_CPSERVER_PORT \"") + p + "\" cannot be read (a port from 1 to 65535)";
    return std::nullopt;
}

// Made when the library is loaded, ended when it is unloaded.
struct Instance {
    std::unique_ptr<nimbo::Library> lib;
    Instance() {
        try {
            nimbo::LibraryOptions o;
            if (auto port = cpServerPort(o.cpServerProblem)) o.cpServerPort = *port;
            // The CP request server takes the data server's access settings from the registry file
            // beside the library (both answer the configurator's requests on this computer), from one
            // reading: a file that cannot be read, or a value of the key that no program knows, says
            // nothing sure of which hosts may come, and the server stays closed.
            platform::registry::Registry registry(
                platform::dynlib::folderOf(reinterpret_cast<const void*>(&cpServerPort)));
            registry.Hold();
            const cponline::CpServerAccess access = cponline::ReadCpServerAccess(registry);
            if (!access.problem.empty() && o.cpServerProblem.empty()) o.cpServerProblem = access.problem;
            o.cpServerAddress = access.address;
            o.cpServerAllow = access.allow;
            lib = std::make_unique<nimbo::Library>(o);
        } catch (...) {
            lib.reset();
        }
    }
} instance;

nimbo::Library* L() {
    return instance.lib.get();
}

template <class F, class R> R guarded(R failure, F&& f) {
    if (!L()) return failure;
    try {
        return f(*L());
    } catch (...) {
        return failure;
    }
}

} // namespace

NIMBO_EXPORT int32_t IPQXInit(void) {
    return 0;
}
NIMBO_EXPORT int32_t IPQXExit(void) {
    return guarded(int32_t{0}, [](nimbo::Library& l) { return l.Exit(); });
}
NIMBO_EXPORT int32_t IPQXNewVC(const uint8_t* d) {
    return guarded(int32_t{5900}, [&](nimbo::Library& l) { return l.NewVC(d); });
}
NIMBO_EXPORT int32_t IPQXDelVC(int32_t id) {
    return guarded(int32_t{5900}, [&](nimbo::Library& l) { return l.DelVC(id); });
}
NIMBO_EXPORT int32_t IPQXInfoVC(int32_t id, int32_t* state) {
    return guarded(int32_t{5900}, [&](nimbo::Library& l) { return l.InfoVC(id, state); });
}
NIMBO_EXPORT uint32_t IPQXNewLogDev(const char* name, int32_t /*nameSize*/) {
    return guarded(uint32_t{0}, [&](nimbo::Library& l) { return l.NewLogDev(name); });
}
NIMBO_EXPORT int32_t IPQXDelLogDev(uint32_t device) {
    return guarded(int32_t{5900}, [&](nimbo::Library& l) { return l.DelLogDev(device); });
}
NIMBO_EXPORT uint32_t IPQXNewItem(uint32_t device, const uint8_t* def) {
    return guarded(uint32_t{0}, [&](nimbo::Library& l) { return l.NewItem(device, def); });
}
NIMBO_EXPORT int32_t IPQXDelItem(uint32_t device, uint32_t item) {
    return guarded(int32_t{5900}, [&](nimbo::Library& l) { return l.DelItem(device, item); });
}
NIMBO_EXPORT int32_t IPQXReadItem(uint32_t device, uint32_t item, uint8_t* buffer, int32_t* count,
                                  int32_t* update) {
    return guarded(int32_t{5900},
                   [&](nimbo::Library& l) { return l.ReadItem(device, item, buffer, count, update); });
}
NIMBO_EXPORT int32_t IPQXWriteItem(uint32_t device, uint32_t item, const uint8_t* data, int32_t count) {
    return guarded(int32_t{5900}, [&](nimbo::Library& l) { return l.WriteItem(device, item, data, count); });
}
NIMBO_EXPORT int32_t IPQXWriteItemPart(uint32_t device, uint32_t item, const uint8_t* data, int32_t count) {
    return guarded(int32_t{5900},
                   [&](nimbo::Library& l) { return l.WriteItem(device, item, data, count, true); });
}
NIMBO_EXPORT int32_t IPQXWriteState(uint32_t device, uint32_t item, int32_t* state, uint8_t* stamp) {
    return guarded(int32_t{5900},
                   [&](nimbo::Library& l) { return l.WriteState(device, item, state, stamp); });
}
NIMBO_EXPORT int32_t IPQXCpServerState(int32_t* port, int32_t* error) {
    return guarded(int32_t{5900}, [&](nimbo::Library& l) { return l.CpServerState(port, error); });
}
NIMBO_EXPORT uint16_t PingFct(uint8_t* address, int32_t /*size*/, uint8_t* reply, uint32_t* time) {
    if (!address || !reply || !time) return platform::net::WSAEFAULT;
    return nimbo::Ping(address, reply, *time, platform::clock::systemClock());
}
