// Address texts of the analyzer: MAC and IPv4 addresses between text and bytes, and a search by halving
// in a column of ascending numbers. Address texts may be symbolic names; the conversions resolve them
// through the symbol lists first.
#pragma once

#include "analyzer/FrameSlot.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qevano {

// The analyzer's address symbol lists as the decoders and filters see them. The symbol manager window
// supplies the real lists; without one every text stands for itself.
class AddressSymbols {
public:
    virtual ~AddressSymbols() = default;
    // A symbolic name of the MAC (IP) list turned into its address text; any other text unchanged.
    virtual std::string ResolveMacSymbol(const std::string& text) const { return text; }
    virtual std::string ResolveIpSymbol(const std::string& text) const { return text; }
    // The name of an address of the Ethernet (IP) list, or an empty text when it has none.
    virtual std::string MacName(const std::string& /*address*/) const { return {}; }
    virtual std::string IpName(const std::string& /*address*/) const { return {}; }
    // Whether the symbol manager's symbolic display is ticked.
    virtual bool SymbolicDisplay() const { return false; }
};

// The lists in use; a default object without symbols until the symbol manager installs its own.
const AddressSymbols& Symbols();
void SetSymbols(const AddressSymbols* symbols); // nullptr restores the default

// The address text or, when the list has a non-empty name for it, that name.
std::string MacAddressToSymbol(const std::string& address);
std::string IpAddressToSymbol(const std::string& address);

// The n bytes from the offset as 2n upper-case hex digits; bytes beyond the frame are left out.
std::string FormatHexBytes(ByteSpan bytes, std::size_t n, std::size_t offset);
// 0, 5822 when the text is not 12 characters long, 5821 when one is no hex digit. On 0 the first n
// bytes (n <= 6) are written.
int ParseMacAddress(const std::string& text, std::uint8_t* bytes, std::size_t n);
int CheckMacAddress(const std::string& text);
// 0 or 5820. At most four parts: a fifth would not fit the four-byte result and is refused.
int ParseIpAddress(const std::string& text, std::uint8_t bytes[4]);
int CheckIpAddress(const std::string& text);
// The four bytes from the offset as dotted decimal; bytes beyond the span count as 0.
std::string FormatIpAddress(ByteSpan bytes, std::size_t offset);

// Search by halving over a column of ascending numbers (empty cells repeat the number read before).
// The row holding `number`, or -1. A cell that is no number ends the search with -1.
int FindGridRow(const std::vector<std::string>& column, int count, long number);

} // namespace qevano
