/*
 * Maps handles to its own copies of texts under one mutex, handing strings out by value so that no
 * caller holds a reference into the map.
 */
#include "dataserver/framework/STRVAL.h"

namespace dataserver::framework {

HStrVal StringValues::StrValSetString(HStrVal old, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (old != 0) texts_.erase(old);
    // Passes over 0 and handles still in use once the counter wraps: after 4294967295 comes 0,
    // which is skipped, then 1 if it is free.
    do {
        ++last_;
    } while (last_ == 0 || texts_.count(last_));
    texts_.emplace(last_, std::string(text));
    return last_;
}

std::optional<std::string> StringValues::StrValString(HStrVal handle) const {
    std::lock_guard lock(mutex_);
    auto it = texts_.find(handle);
    if (it == texts_.end()) return std::nullopt;
    return it->second;
}

HStrVal StringValues::StrValFree(HStrVal handle) {
    if (handle != 0) {
        std::lock_guard lock(mutex_);
        texts_.erase(handle);
    }
    return 0;
}

bool StringValues::SameText(HStrVal a, HStrVal b) const {
    std::lock_guard lock(mutex_);
    auto ia = texts_.find(a);
    auto ib = texts_.find(b);
    // A missing handle equals nothing, so comparing 0 with 0 gives false.
    return ia != texts_.end() && ib != texts_.end() && ia->second == ib->second;
}

std::size_t StringValues::count() const {
    std::lock_guard lock(mutex_);
    return texts_.size();
}

} // namespace dataserver::framework
