// For tests that need a network of their own: moves the calling process (a child forked for the test) into
// a new network namespace and brings its loopback up. Needs root; nothing outside the namespace is seen.
#pragma once

namespace platform::net {

// 0, or the errno of the step that failed (EPERM without root).
int enterOwnNetworkNamespace();

} // namespace platform::net
