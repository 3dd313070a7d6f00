// The ISO 8073 transport units that H1 carries in 802.3 frames with LLC FE FE 03 and an inactive network
// layer: the one-line summary of the frame list, the lines of a TPDU's variable part in the detail
// window, and the texts of disconnect reasons and reject causes. The TPDU begins at frame byte 18 with its
// length indicator (LI); byte 19 is the TPDU code.
#pragma once

#include "analyzer/FrameSlot.h"
#include "analyzer/QevDetail.h"

#include <cstdint>
#include <string>

namespace qevano {

inline constexpr std::size_t TpduOffset = 18;

// The TPDU format of the parameter dialog: 0 normal format of classes 0 and 1 (DT only), 1 normal format
// of classes 1 to 4, 2 extended format of classes 2 to 4.
enum TpduFormat : int { TpduFormatClass01 = 0, TpduFormatNormal = 1, TpduFormatExtended = 2 };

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
