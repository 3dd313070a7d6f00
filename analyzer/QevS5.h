// The S5 fetch/write application header as the detail window shows it: when the user data of an ISO
// transport DT or of a TCP segment begin with the letters "S5" and hold the whole header, its 16 bytes
// are listed field by field.
#pragma once

#include "analyzer/QevDetail.h"
#include "analyzer/QevFields.h"

#include <cstdint>
#include <string>

namespace qevano {

inline constexpr std::size_t S5HeaderSize = 16;

// The text of an ORG label (operand area) 1 to 12; empty for any other value.
std::string S5AreaText(std::uint8_t area);
// The op-codes of requests (3, 5, 19-21) and of their acknowledgements (4, 6, 22-24) by name.
inline constexpr NamedValue S5OpCodes[] = {
    {3, "Write"},
    {5, "Read"},
    {19, "IPK Fetch"},
    {20, "IPK Fetch"},
    {21, "IPK Fetch"},
    {4, "Write Quittung"},
    {6, "Read Quittung"},
    {22, "IPK Fetch Quittung"},
    {23, "IPK Fetch Quittung"},
    {24, "IPK Fetch Quittung"},
};
// The name of a request or acknowledgement op-code; empty for any other.
const char* S5OpCodeName(std::uint8_t opCode);
// True when user data that begin at the offset hold an S5 header: the letters "S5" and the whole header
// behind them before `dataEnd`, where the carrier's own length (the IP datagram's, the TPDU's) ends the
// data. Shorter data that only begin with "S5" are data, whatever the Ethernet padding behind them reads.
// `dataEnd` may lie beyond the frame's end: a frame cut short inside the header still holds one.
bool IsS5Header(const Frame& frame, std::size_t offset, std::size_t dataEnd);

// Writes the header that begins at `start` as rows labelled "API" (layer 6). Returns the header length
// of its byte 2 (normally 16), by which the ISO decoder moves past it.
std::size_t DecodeS5Header(const Frame& frame, std::size_t start, DetailRows& rows);

} // namespace qevano
