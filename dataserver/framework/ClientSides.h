// The two protocol sides that serve clients on the framework's points: DDE conversations and Dazolink
// connections. Each installs itself in the framework; without one, its hooks are simply not called.
#pragma once

#include "dataserver/framework/FrameworkTypes.h"
#include "platform/msgloop/msgloop.h"

namespace dataserver::framework {

class DdeSide {
public:
    virtual ~DdeSide() = default;
    // The DDE module's start; false makes StartFramework fail.
    virtual bool StartDde(std::uint32_t dataTimeoutMs) = 0;
    // A point change for a DDE client.
    virtual void DDENewValue(HComm client, IdLogDev idLogDev, HDb hDb) = 0;
    // The client's conversation is the blocked kind with time and quality.
    virtual bool BlockedWithTimeAndQuality(HComm client) = 0;
    virtual void SendCheck() = 0;
    virtual void PostQueueCheck() = 0;
    // Ages the requests that wait for a first value.
    virtual void AgeRequests(std::uint32_t elapsedMs) = 0;
    // Messages to a conversation window (after the deferred pass).
    virtual platform::msgloop::LResult ConversationProc(platform::msgloop::Hwnd hwnd, std::uint32_t message,
                                                        platform::msgloop::WParam wParam,
                                                        platform::msgloop::LParam lParam) = 0;
};

class DazolinkSide {
public:
    virtual ~DazolinkSide() = default;
    virtual bool StartDazolinkServer() = 0;
    virtual void StopDazolinkServer() = 0;
    virtual void DazolinkFlushBuffers() = 0;
    virtual void DazolinkNewValueFromComm(HComm client, IdLogDev idLogDev, HDb hDb) = 0;
    virtual bool DazolinkReflectPokes() = 0;
};

} // namespace dataserver::framework
