// The block builder of a blocked DDE conversation: entries are appended to the open block, finished
// blocks wait in a ring until the client has acknowledged the block before them.
#pragma once

#include "protocol/ddeformat/DdeFormats.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace dataserver::framework {

// Blocks the ring holds at most; a finished block beyond them is dropped.
constexpr std::size_t kBlockRingMax = 1023;
// The block's framing (13), a time base (13) and the largest entry (a 255-character string with time and
// quality, 267), each with the room of a record header that an entry must find: a smaller DDEBlockSize is
// raised to this, so that no entry is lost and every block with data can open with its time base.
constexpr std::size_t kMinBlockSize =
    13 + (ddeformat::blocked::kRecordHeaderSize + 13) +
    (ddeformat::blocked::kRecordHeaderSize + ddeformat::blocked::kMaxString + 12);

struct BlockEntry {
    std::uint16_t blockSize = 8192;
    std::optional<ddeformat::blocked::BlockBuilder> open; // the block being filled
    bool openHasTimeBase = false;                         // kind 3: the open block carries a time base
    std::deque<ddeformat::Bytes> ring;                    // finished blocks, oldest first
};

} // namespace dataserver::framework
