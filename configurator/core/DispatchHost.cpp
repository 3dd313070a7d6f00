/*
 * Holds one current host pointer that falls back to a static idle host.
 */
#include "configurator/core/DispatchHost.h"

namespace {

TDispatchHost idleHost;
TDispatchHost* currentHost = &idleHost;

} // namespace

TDispatchHost& DispatchHost() {
    return *currentHost;
}

void SetDispatchHost(TDispatchHost* host) {
    currentHost = host ? host : &idleHost;
}
