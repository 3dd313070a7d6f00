// The ISO 8073 transport units that H1 carries in 802.3 frames with LLC FE FE 03 and an inactive network
// layer: the one-line summary of the frame list, the lines of a TPDU's variable part in the detail
// window, and the texts of disconnect reasons and reject causes. The TPDU begins at frame byte 18 with its
// length indicator (LI); byte 19 is the TPDU code.
#pragma once

#include "analyzer/FrameSlot.h"
#include "analyzer/QevDetail.h"
#include "analyzer/QevFields.h"

#include <cstdint>
#include <string>

namespace qevano {

inline constexpr std::size_t TpduOffset = 18;

// The TPDU format of the parameter dialog: 0 normal format of classes 0 and 1 (DT only), 1 normal format
// of classes 1 to 4, 2 extended format of classes 2 to 4.
enum TpduFormat : int { TpduFormatClass01 = 0, TpduFormatNormal = 1, TpduFormatExtended = 2 };

// The fields of the TPDU's fixed part, at frame offsets (LI at byte 18, the code at byte 19). NR is the
// TPDU number with the EOT flag in the top bit of its first byte; YR-TU-NR the number acknowledged.
namespace tpdu {
inline constexpr Field Li{18, 1};
inline constexpr Field Code{19, 1, 0xF0};
inline constexpr Field Credit{19, 1, 0x0F};
inline constexpr Field DstRef{20, 2};
inline constexpr Field SrcRef{22, 2};
inline constexpr Field Class{24, 1, 0xF0, 4};
inline constexpr Field Options{24, 1, 0x03};
inline constexpr Field Reason{24, 1};
inline constexpr Field EotClass01{20, 1, 0x80, 7}; // DT in the format of classes 0 and 1
inline constexpr Field NrClass01{20, 1, 0x7F};
inline constexpr Field Eot{22, 1, 0x80, 7};
inline constexpr Field NrNormal{22, 1, 0x7F};
inline constexpr Field NrExtended{22, 4, 0x7FFFFFFF};
inline constexpr Field YrTuNrNormal{22, 1}; // all eight bits
inline constexpr Field YrTuNrExtended{22, 4};
inline constexpr Field CreditExtended{26, 2};
inline constexpr Field RejectCause{22, 1};
} // namespace tpdu

// The TPDU types by the high nibble of the code: the list's two letters, the detail window's type row,
// and the length of the fixed part after LI up to the variable part in the normal and the extended
// format (-1: no variable part is decoded).
struct TpduType {
    std::uint8_t code;
    const char* name;
    const char* detail;
    int fixedNormal;
    int fixedExtended;
};
inline constexpr TpduType TpduTypes[] = {
    {0xE0, "CR", "Type: CR (Connect Request)", 6, 6},
    {0xD0, "CC", "Type: CC (Connect Confirm)", 6, 6},
    {0x80, "DR", "Type: DR (Disconnect Request)", 6, 6},
    {0xC0, "DC", "Type: DC (Disconnect Confirm)", 5, 5},
    {0xF0, "DT", "Type: DT (Data)", 4, 7},
    {0x10, "ED", "Type: ED (Expedited Data)", 4, 7},
    {0x60, "AK", "Type: AK (Data Acknowlege)", 4, 9},
    {0x20, "EA", "Type: EA (Expedited Data Acknowledge)", 4, 7},
    {0x50, "RJ", "Type: RJ (Reject)", -1, -1},
    {0x70, "ER", "Type: ER (Error)", 4, 4},
    {0x40, "DG", "Type: DG (Datagramm)", 1, 1},
};
// The type of a TPDU code (its high nibble); nullptr for a code of no known type.
const TpduType* FindTpduType(std::uint8_t code);

struct TpduSummaryText {
    std::string type;       // "CR", "DT", ... or "UNDEF"
    std::string parameters; // the parameter column of the frame list
};

TpduSummaryText TpduSummary(const Frame& frame, int format);

std::string DisconnectReasonText(std::uint8_t reason);
std::string RejectCauseText(std::uint8_t cause);

// Decodes the variable part of the TPDU, which begins at byte 19 + fixedPart, into detail rows (label
// "ISO", transport layer). Returns the offset just past the TPDU header (19 + LI), where user data begin.
std::size_t DecodeTpduParameters(const Frame& frame, int fixedPart, DetailRows& rows);

} // namespace qevano
