// The main window's records: the deferred removal queue and the DDE conversations that HandleInitiate
// opens (their traffic belongs to the DDE module).
#pragma once

#include "dataserver/framework/DDEBLOCK.h"
#include "dataserver/framework/FrameworkTypes.h"
#include "platform/msgloop/msgloop.h"

#include <deque>
#include <memory>

namespace dataserver::framework {

// Operation codes of deferred work.
constexpr std::uint16_t kDeferDeactivatePoint = 33;
constexpr std::uint16_t kDeferDeletePoint = 34;
constexpr std::uint16_t kDeferCloseTopic = 49;

struct DeferredEntry {
    std::uint16_t code = 0;
    IdLogDev idLogDev = 0;
    HProt hProt = 0;
    HDb hDb = 0;
    bool systemItem = false; // the point is a system item, not a server point
};

// Messages to one client that the system would not take yet, posted again later in order.
struct PostQueue {
    std::deque<platform::msgloop::Message> waiting;
};

// One DDE conversation, held by its window (the window's extra word holds its id).
struct DdeConversation {
    platform::msgloop::Hwnd window = 0;
    IdLogDev topic = 0; // 0 once the conversation has ended
    platform::msgloop::Hwnd client = 0;
    HComm ddeHead = 0;          // first client record
    std::uint16_t kind = 0;     // 0 plain, 2 blocked, 3 blocked with time and quality
    std::uint16_t nesting = 0;  // depth of blocked-record processing: no block is sent while above 0
    bool blockOutstanding = false;
    std::unique_ptr<BlockEntry> block; // a blocked conversation's block builder and ring
    std::deque<HComm> dataList;        // client records whose data waits for a send check
    int dataOutstanding = 0;           // advise data posted with an acknowledgement awaited
    bool terminating = false;          // ended, waits until its post queue is empty
    std::uint64_t timeBase = 0;        // FILETIME of the time-and-quality records; 0: none yet
    std::unique_ptr<PostQueue> postQueue;
};

// Timer ids of the main window.
constexpr std::uintptr_t kProtocolTimer = 1;
constexpr std::uintptr_t kRequestTimer = 2;
constexpr std::uintptr_t kStatTimer = 3;
// Posted to a conversation window to end it from the server's side.
constexpr std::uint32_t WM_USER_END_CONVERSATION = platform::msgloop::WM_USER + 1;

} // namespace dataserver::framework
