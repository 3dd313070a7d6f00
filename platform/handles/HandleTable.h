// Records addressed by 32-bit ids, so that handles crossing 32-bit interfaces are never pointers. Ids
// count up and are not reused until the counter wraps, so a stale id finds nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace platform::handles {

template <class T> class HandleTable {
public:
    std::uint32_t add(std::unique_ptr<T> record) {
        do {
            ++last_;
        } while (last_ == 0 || records_.count(last_));
        records_.emplace(last_, std::move(record));
        return last_;
    }
    T* get(std::uint32_t id) const {
        if (id == 0) return nullptr;
        auto it = records_.find(id);
        return it == records_.end() ? nullptr : it->second.get();
    }
    bool remove(std::uint32_t id) { return records_.erase(id) != 0; }
    std::size_t size() const { return records_.size(); }
    void clear() { records_.clear(); }

private:
    std::unordered_map<std::uint32_t, std::unique_ptr<T>> records_;
    std::uint32_t last_ = 0;
};

} // namespace platform::handles
