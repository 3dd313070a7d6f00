// String values: texts that points and values carry by handle (0 is no string). Any thread may use
// them; a handle handed to the point database belongs to the framework from then on.
#pragma once

#include "dataserver/framework/FrameworkTypes.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace dataserver::framework {

class StringValues {
public:
    // Frees `old` (may be 0) and returns a new handle holding a copy of `text`.
    HStrVal StrValSetString(HStrVal old, std::string_view text);
    // The text of a handle; nullopt for 0 or a handle that is not (or no longer) there.
    std::optional<std::string> StrValString(HStrVal handle) const;
    // Frees a non-zero handle; returns 0 so that the caller can clear its copy.
    HStrVal StrValFree(HStrVal handle);
    // Both texts exist and are equal (case-sensitive).
    bool SameText(HStrVal a, HStrVal b) const;
    std::size_t count() const;

private:
    mutable std::mutex mutex_; // guards texts_ and last_
    std::map<HStrVal, std::string> texts_;
    HStrVal last_ = 0;
};

} // namespace dataserver::framework
