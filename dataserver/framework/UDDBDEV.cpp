// The topic database and the replay of the new-value queue.
#include "dataserver/framework/Framework.h"

#include "platform/fs/fs.h"

#include <algorithm>
#include <cctype>

namespace dataserver::framework {

// Topics are kept in topics_, counted by reference and searched by name through topicList_.
// OpenTopic reuses or creates a record; the last CloseTopic only queues it for freeing, so a
// reopen in between can take it back. FreeTopic then releases the server's handle, the queued
// values and the points. CheckNewValueQueue, on the main thread, passes queued device values on to
// ReplayValue. The name comparison here also orders the point trees.
int CompareNames(std::string_view a, std::string_view b) {
    auto n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int x = std::tolower(static_cast<unsigned char>(a[i]));
        int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool NameLess::operator()(std::string_view a, std::string_view b) const {
    return CompareNames(a, b) < 0;
}

IdLogDev Framework::OpenTopic(std::string_view requested) {
    // Names are cut before the search, so two names that differ only after 255 characters open the
    // same topic.
    auto name = requested.substr(0, kMaxNameLength);
    for (IdLogDev id : topicList_) {
        auto* t = topics_.get(id);
        if (!platform::fs::iequals(t->name, name)) continue;
        // A topic at 0 waits for its freeing: the reopen revives it with its server handle and points.
        if (++t->refCount == 1)
            std::erase_if(deferredTopics_, [id](const DeferredEntry& e) { return e.idLogDev == id; });
        return id;
    }
    auto record = std::make_unique<TopicRecord>();
    record->refCount = 1;
    record->name = std::string(name);
    int system = Statistics::IsSystemTopic(name);
    IdLogDev id = topics_.add(std::move(record));
    auto* t = topics_.get(id);
    // The record is listed before the server is asked, so an open of the same name from within
    // that call finds it.
    topicList_.push_front(id);
    if (system >= 0) {
        t->systemIndex = system;
        stats_.Bind(system, id);
    } else {
        t->ownStats = stats_.NewBlock(id);
    }
    HLogDev handle = prot_.ProtAllocateLogicalDevice(t->name, id);
    t = topics_.get(id); // the server may have opened topics meanwhile
    // A system topic stays open with handle 0, because its items come from the statistics. Any
    // other refused topic is undone completely.
    if (handle != 0 || system >= 0) {
        t->hLogDev = handle;
        stats_.Count(AllocateLogicalDevice);
        return id;
    }
    topicList_.remove(id);
    stats_.FreeBlock(t->ownStats);
    topics_.remove(id);
    stats_.Count(AllocateLogicalDeviceFailures);
    return 0;
}

void Framework::CloseTopic(IdLogDev idLogDev) {
    auto* t = topics_.get(idLogDev);
    if (!t) return;
    if (t->refCount <= 0) {
        log_.Printf("CloseTopic: reference count of %s already %d", t->name.c_str(), t->refCount);
        t->refCount = 0;
        return;
    }
    if (--t->refCount == 0) QueueDeferred(DeferredEntry{kDeferCloseTopic, idLogDev, 0, 0, false});
}

void Framework::FreeTopic(IdLogDev idLogDev) {
    auto* t = topics_.get(idLogDev);
    if (!t) return;
    // Both queues are emptied while the points still exist: FreeValueOf needs the point's type to
    // recognise a string.
    std::erase_if(deferredPoints_, [idLogDev](const DeferredEntry& e) { return e.idLogDev == idLogDev; });
    // Values still queued for the topic go with it; a string among them is freed.
    newValues_.DropTopic(idLogDev, [this](const QueuedValue& v) { FreeValueOf(v.hDb, v.value); });
    if (t->hLogDev != 0) {
        int ok = prot_.ProtFreeLogicalDevice(t->hLogDev);
        stats_.Count(ok ? DeallocateLogicalDevice : DeallocateLogicalDeviceFailures);
    } else {
        stats_.Count(DeallocateLogicalDevice);
    }
    // Looked up again, as the server's call may have changed the topics.
    t = topics_.get(idLogDev);
    if (!t) return;
    FreePointTree(t->pointRoot);
    t->pointRoot = 0;
    topicList_.remove(idLogDev);
    if (t->ownStats) stats_.FreeBlock(t->ownStats);
    // Copied first, because removing the topic destroys its record.
    int system = t->systemIndex;
    topics_.remove(idLogDev);
    if (system >= 0) stats_.Unbind(system);
}

void Framework::CheckNewValueQueue() {
    if (!OnMainThread()) {
        log_.Line("invalid thread for CheckNewValueQueue()");
        return;
    }
    for (auto& v : newValues_.TakeAll())
        ReplayValue(v);
}

} // namespace dataserver::framework
