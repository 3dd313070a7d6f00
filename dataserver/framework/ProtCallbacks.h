// The server's side of the framework: the callbacks whose names begin with Prot. The framework calls
// each of them on its main thread only.
#pragma once

#include "dataserver/framework/FrameworkTypes.h"
#include "platform/msgloop/msgloop.h"

#include <cstddef>
#include <string>

namespace dataserver::framework {

class ProtCallbacks {
public:
    virtual ~ProtCallbacks() = default;
    // The driver name, at most size - 1 characters (the framework cuts it again all the same).
    virtual std::string ProtDriverName(std::size_t size) = 0;
    // Once during start-up; 0 makes the start fail. The server arms its timers here.
    virtual int ProtInit() = 0;
    // Milliseconds that a DDE request may wait for a first value.
    virtual std::uint32_t ProtDataTimeout() = 0;
    // On every protocol timer message: milliseconds since the previous call (0 on the first).
    virtual void ProtTimerTick(std::uint32_t elapsedMs) = 0;
    // Main window messages that the framework does not handle itself.
    virtual platform::msgloop::LResult ProtWindowHook(platform::msgloop::Hwnd hwnd, std::uint32_t message,
                                                      platform::msgloop::WParam wParam,
                                                      platform::msgloop::LParam lParam) = 0;
    // A client opens a topic that is not open yet: the server's handle, or 0 to refuse it.
    virtual HLogDev ProtAllocateLogicalDevice(const std::string& topic, IdLogDev idLogDev) = 0;
    virtual int ProtFreeLogicalDevice(HLogDev hLogDev) = 0;
    // A client first names an item: the server's point handle and its type (below 5), or 0.
    virtual HProt ProtCreatePoint(HLogDev hLogDev, HDb hDb, const std::string& item, std::uint16_t& type) = 0;
    virtual int ProtActivatePoint(HLogDev hLogDev, HProt hProt) = 0;
    // A client writes: discrete in the low 8 bits, integer, the bits of a real, or a string handle.
    virtual int ProtNewValueForDevice(HLogDev hLogDev, HProt hProt, std::uint32_t value) = 0;
    virtual int ProtDeactivatePoint(HLogDev hLogDev, HProt hProt) = 0;
    virtual int ProtDeletePoint(HLogDev hLogDev, HProt hProt) = 0;
    virtual int ProtExecute(HLogDev hLogDev, const std::string& command) = 0;
    virtual void ProtClose() = 0;
};

} // namespace dataserver::framework
