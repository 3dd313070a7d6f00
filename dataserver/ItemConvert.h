// Item values to and from the raw PLC data of access blocks and write telegrams. PLC data are
// big-endian: the first byte of a word is its high byte.
#pragma once

#include "dataserver/FrameworkCalls.h"

#include <cstdint>
#include <vector>

namespace dataserver {

struct S5Item;
struct S5Zugr;

// The TCP channel reads BCD and KF and makes an item good again after an error; the H1 and IPC channels
// read plainly and keep a bad quality until the item is activated again.
enum class ChannelForm { Tcp, Reduced };

// Results of ReadConvert and WriteConvert.
constexpr int ConvOk = 0;
constexpr int ConvBadElement = -1; // an element code that does not belong to the item's type
constexpr int ConvBadType = -2;    // an item type outside 1 to 4
constexpr int ConvNoString = 1;    // a string item written without a string value
constexpr int ConvEmptyString = 2; // a string item written with a string value without text

// Sets the item's quality and value from its access block. Items without a block are left alone.
int ReadConvert(ChannelForm form, S5Item& item, const S5Zugr& block);

// The raw data of a write of `value` to the item, in `out`, with as many bytes as the item's length
// gives by the data length rule. BCD items are encoded on every channel. The item's current value (and
// its kept raw byte or word) become the written value.
int WriteConvert(S5Item& item, const PointValue& value, std::vector<std::uint8_t>& out);

// Whether a write of the item sends more than its own value: a bit goes with the other bits of its byte
// or word, a byte half with the other byte, as the item last read them.
bool WriteKeepsOtherBits(const S5Item& item);

// BCD of 1, 2 or 4 bytes; digit values above 9 are used as they are.
std::uint32_t BcdDecode(int size, std::uint32_t raw);
// Values above 99, 9999 or 99,999,999 give a top nibble above 9.
std::uint32_t BcdEncode(int size, std::uint32_t value);

} // namespace dataserver
