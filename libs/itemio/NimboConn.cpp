/*
 * Turns the bytes of a data block into the value of one item and back, and works out time stamps
 * and poll waits. Reads and writes both begin with itemOffset, which finds the item inside its
 * block; TakeValue then copies bytes out, while MergeWrite puts a pending write in and returns the
 * bytes to send. Neither takes a lock, so the caller must hold the connection's lock.
 */
#include "libs/itemio/NimboConn.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace nimbo {

bool IsByteArea(std::uint8_t area) {
    switch (area) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
    case 11:
    case kAreaSFlags:
        return true;
    default:
        return false;
    }
}

std::uint32_t AreaBytes(std::uint8_t area, std::uint32_t length) {
    return IsByteArea(area) ? length : 2 * length;
}

Stamp LocalStamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const int fields[8] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_wday, tm.tm_mday,
                           tm.tm_hour,        tm.tm_min,     tm.tm_sec,  static_cast<int>(ms)};
    Stamp s{};
    for (int i = 0; i < 8; ++i) {
        // The low byte goes first whatever the machine's byte order: the year 2024 is 0x07E8 and
        // is stored as E8 07.
        s[2 * i] = static_cast<std::uint8_t>(fields[i] & 0xFF);
        s[2 * i + 1] = static_cast<std::uint8_t>((fields[i] >> 8) & 0xFF);
    }
    return s;
}

namespace {
int low16(std::int64_t v) {
    // Only 16 bits survive, so a period of 70000 comes out as 4464.
    return static_cast<int>(static_cast<std::uint64_t>(v) & 0xFFFF);
}
} // namespace

int PollingWait(std::int32_t period) {
    return low16(std::max<std::int32_t>(period, 10));
}

int IpkReceiveTimeout(std::int32_t period) {
    // Zero has to be caught before the limit, which would turn it into 500 as it does a negative
    // period.
    if (period == 0) return -1;
    return low16(std::max<std::int32_t>(period, 500));
}

int ServerReceiveTimeout(std::int32_t period) {
    return low16(std::max<std::int32_t>(period, 10));
}

namespace {
std::uint32_t itemOffset(const Item& item, const DataBlock& block) {
    // The result means nothing when the item starts before the block, so both callers compare the
    // starts before they use it. Word 12 in a block from word 10 lies at byte 4.
    std::uint32_t units = static_cast<std::uint32_t>(item.address.start - block.start);
    return IsByteArea(block.area) ? units : 2 * units;
}
} // namespace

bool TakeValue(Item& item, const DataBlock& block) {
    const std::uint32_t n = item.size();
    const std::uint32_t off = itemOffset(item, block);
    if (item.readBuffer.size() < n || item.address.start < block.start || block.buffer.size() < off + n ||
        n == 0)
        return false;
    std::copy_n(block.buffer.begin() + off, n, item.readBuffer.begin());
    const std::uint32_t bit = item.address.bit;
    switch (item.access) {
    case Access::Whole:
        break;
    case Access::ByteBit:
        item.readBuffer[0] = (block.buffer[off] >> (bit & 7)) & 1;
        break;
    case Access::WordBit: {
        // The first byte is the high one: bit 9 of the bytes 02 00 is set, and the item reads 01
        // 00.
        std::uint16_t word = static_cast<std::uint16_t>(block.buffer[off] << 8 | block.buffer[off + 1]);
        item.readBuffer[0] = (word >> (bit & 15)) & 1;
        item.readBuffer[1] = 0;
        break;
    }
    case Access::Left:
        // The chosen byte becomes the low half of a word: from 12 34, Left gives 00 12 and Right
        // gives 00 34.
        item.readBuffer[0] = 0;
        item.readBuffer[1] = block.buffer[off];
        break;
    case Access::Right:
        item.readBuffer[0] = 0;
        item.readBuffer[1] = block.buffer[off + 1];
        break;
    }
    item.readStamp = block.stamp;
    item.updateCounter = block.updateCounter;
    return true;
}

bool WriteTakesPlcBytes(const Item& item) {
    return item.access != Access::Whole || item.writeOwn < item.size();
}

std::vector<std::uint8_t> MergeWrite(Item& item, DataBlock& block) {
    const std::uint32_t n = item.size();
    const std::uint32_t off = itemOffset(item, block);
    // Bytes added here are zeros and not the PLC's, which is why WriteTakesPlcBytes exists to hold
    // back writes that depend on them.
    if (block.buffer.size() < block.bytes()) block.buffer.resize(block.bytes(), 0);
    if (item.writeBuffer.size() < n || item.address.start < block.start || block.buffer.size() < off + n)
        return {};
    std::uint8_t* b = block.buffer.data() + off;
    const std::uint8_t* w = item.writeBuffer.data();
    const std::uint32_t bit = item.address.bit;
    switch (item.access) {
    case Access::Whole:
        // Bytes past writeOwn stay as the block has them and still go out in the returned range.
        std::copy_n(w, std::min(item.writeOwn, n), b);
        break;
    case Access::ByteBit: {
        std::uint8_t mask = static_cast<std::uint8_t>(1u << (bit & 7));
        b[0] = (w[0] & 1) ? (b[0] | mask) : (b[0] & ~mask);
        break;
    }
    case Access::WordBit: {
        std::uint16_t word = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
        std::uint16_t mask = static_cast<std::uint16_t>(1u << (bit & 15));
        word = (w[0] & 1) ? (word | mask) : (word & ~mask);
        b[0] = static_cast<std::uint8_t>(word >> 8);
        b[1] = static_cast<std::uint8_t>(word);
        break;
    }
    case Access::Left:
        b[0] = w[1];
        break;
    case Access::Right:
        b[1] = w[1];
        break;
    }
    return std::vector<std::uint8_t>(b, b + n);
}

} // namespace nimbo
