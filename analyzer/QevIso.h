// The detail decoder of H1 frames (protocol kind 0, LLC FE FE 03): after the MAC block the 802.3
// length, the LLC header, the inactive ISO network layer, the transport header with its variable part,
// then an S5 application header or a session block, and the padding.
#pragma once

#include "analyzer/QevDetail.h"

namespace qevano {

void ShowIsoFrame(const SlotView& slot, int tpduFormat, DetailRows& rows, int utcOffsetMinutes);

} // namespace qevano
