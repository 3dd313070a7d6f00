// The messages between the Lutrix stand-in (and tests) and the simulated DP master dpsim, one
// SOCK_SEQPACKET message each way: every message to dpsim is answered by exactly one message.
#pragma once

#include <cstdint>
#include <string_view>

namespace dplink {

inline constexpr std::string_view kDeviceName = "dpsim";
inline constexpr std::size_t kHeaderBytes = 8;
inline constexpr std::size_t kDataMax = 240;

// First byte of a message to dpsim.
enum Op : std::uint8_t {
    OpStart = 'B',   // the interface starts: answered by OpAnswer with its code
    OpEnd = 'X',     // the interface ends: OpAnswer
    OpSend = 'S',    // header and data of a request: OpAnswer with code and the header's result
    OpPoll = 'P',    // OpNothing, OpMessage (header and data) or OpCode (an error code)
    OpControl = 'C', // a test's command (below): OpAnswer, or OpData with bytes
};
// First byte of dpsim's answers.
enum Answer : std::uint8_t {
    OpAnswer = 'A', // code byte, then the 16-bit little-endian result (OpSend)
    OpNothing = 'N',
    OpMessage = 'M',
    OpCode = 'E', // the code byte
    OpData = 'D',
};
// Commands of OpControl (second byte) and their arguments.
enum Command : std::uint8_t {
    CmdSilent = 'q',        // 1 byte: 1 confirms nothing any more, 0 again
    CmdRefuseSend = 'r',    // 1 byte: the next n requests are not accepted (the send returns 1)
    CmdNegative = 'n',      // 1 byte: the next n requests are confirmed with result 1
    CmdPollCode = 'e',      // 1 byte: the next poll returns this code
    CmdIndication = 'i',    // layer, code, data: an unsolicited indication is queued
    CmdHoldStart = 'h',     // 1 byte: 1 holds back the confirmation of the start request (194), 0 sends it
    CmdSegments = 'u',      // 16-bit: segment 0 of an upload announces this many segments (0: the true count)
    CmdSetImage = 'K',      // the stored image's bytes
    CmdGetImage = 'k',      // OpData: the stored image
    CmdGetParameters = 'g', // OpData: the data of the last request 11/225 as it came
    CmdGetLog = 'l',        // OpData: layer and code of every request, in order
    CmdGetMode = 'w',       // OpData: the master's mode byte
    CmdSetMode = 'm',       // 1 byte: the master's mode
};

} // namespace dplink
