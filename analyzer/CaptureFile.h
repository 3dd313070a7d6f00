// The capture file (".cap"): the frames of the ring on disk. A 16-byte header (tag length and up to nine
// tag characters, slot size S as 16 bits, frame count N as 32 bits, little-endian) is followed by N
// records, each the 32-byte slot header and the L frame bytes it counts.
#pragma once

#include "analyzer/FrameSlot.h"
#include "analyzer/QevProgress.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace qevano {

inline constexpr std::size_t CaptureFileHeaderSize = 16;

// Writes slots 0 .. min(C, T) - 1 of the ring. 0 done; 7050 nothing to save (no file is written);
// 5800 a frame longer than 1550 bytes (the file is then not written); 5803 the file cannot be written.
// The progress ("Frame Save in progress", one step per slot) goes to `progress` when given.
int SaveCaptureFile(const std::filesystem::path& file, const FrameRing& ring, std::int32_t captured,
                    const ProgressCalls* progress = nullptr);

// Reads a capture file into a new ring of N slots of the file's slot size; `frames` := N. 0 done;
// 5806 the file is not opened (missing, not a plain file, not readable); 5801 not a capture file or a
// damaged one (a record that overruns its slot, a file cut short, a slot size without room for a frame);
// 5800 a slot size above 1550; 5255 no ring (N = 0 or no memory). `reason`, where given, gets the
// catalogue's words for why the file was refused (the reason of 5806 or 5813). The ring given is replaced
// only when the whole file was read. The progress ("Frame Load in progress", one step per record) goes to
// `progress` when given.
int LoadCaptureFile(const std::filesystem::path& file, FrameRing& ring, std::uint32_t& frames,
                    const ProgressCalls* progress = nullptr, std::string* reason = nullptr);
// The same from the file's bytes.
int ParseCaptureFile(ByteSpan content, FrameRing& ring, std::uint32_t& frames,
                     const ProgressCalls* progress = nullptr, std::string* reason = nullptr);

} // namespace qevano
