// The decoders' field and value tables. A header's fields are stated once each (offset from the header's
// start, length, the bits that count) and read through the table by the frame list's summary and by the
// detail rows alike; names of codes come from value tables.
#pragma once

#include "analyzer/FrameSlot.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace qevano {

struct Field {
    std::uint8_t offset = 0;         // from the header's start
    std::uint8_t length = 1;         // 1 to 4 bytes, big-endian
    std::uint32_t mask = 0xFFFFFFFF; // the bits that count, before the shift
    std::uint8_t shift = 0;

    std::uint32_t read(const Frame& f, std::size_t base = 0) const {
        const std::size_t at = base + offset;
        const std::uint32_t raw = length == 1   ? f.u8(at)
                                  : length == 2 ? f.be16(at)
                                  : length == 3 ? f.be24(at)
                                                : f.be32(at);
        return (raw & mask) >> shift;
    }
    // The frame bytes the field lies in, for the highlight of its detail row.
    std::uint32_t first(std::size_t base = 0) const { return static_cast<std::uint32_t>(base + offset); }
    std::uint32_t last(std::size_t base = 0) const {
        return static_cast<std::uint32_t>(base + offset + length - 1);
    }
};

// A code and its name.
struct NamedValue {
    std::uint32_t value;
    const char* name;
};

// The name of the value in the table; nullptr when the table does not have it.
inline const char* NameOf(std::span<const NamedValue> table, std::uint32_t value) {
    for (const auto& e : table)
        if (e.value == value) return e.name;
    return nullptr;
}

} // namespace qevano
