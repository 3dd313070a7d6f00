// The serial conversions between a serial CP station with its connection rows and the smaller serial CP
// image (4096 bytes): system block 1 with the tile count and the interface module, one block of kind 146
// per connection with its port settings, a send and a receive job.
#pragma once

#include "converter/EthKonvert.h"

namespace tpx {

// Result 0, 252 (no memory) or kKonvertFailed (more connections than the image holds).
int BuildSerialImage(const RowReader& station, const std::vector<MemoryRow>* connections,
                     cpimage::CpImage& image);

// Reads a validated serial image. Result 0, or kKonvertFailed for a damaged block or record.
int ParseSerialImage(const cpimage::CpImage& image, ImageImport& out);

} // namespace tpx
