// The CPU image (".cfg") of an IEC-family CPU and its label file: ExportCpuImage writes both for the CPU row
// shown on the parameter form; FillCpuImage fills the image block from a CPU row and its module table;
// WriteModuleLabelLines writes one module's 13 label lines (also used by the data-block file).
#pragma once

#include "platform/bytes/bytes.h"

#include <string>

namespace platform::table {
class Table;
}

// The label file of an image: the path with everything from the first "." of the file name on replaced by
// ".seq" (a name without "." gets ".seq" in the same folder).
std::string LabelFileOf(const std::string& imagePath);

// The 13 label lines of the module row, CR LF ended, Windows-1252, appended to `label`.
void WriteModuleLabelLines(std::string& label, platform::table::Table& module);

// The first value that does not fit its field of the image: what it is as the user knows it (the caption
// of its box, with the module it belongs to), the value, and the largest value the field takes: 5647
// names them (the value, the name, 0, the largest value).
struct CpuImageUnfit {
    std::string name;
    long long value = 0, max = 0;
};

// Fills the 6524-byte block from the CPU row `cpu` and the module table it names in `dataDir`, and appends
// the modules' label lines. `cpuTypeText` is the text of the form's CPU type box. 0; 5854 when a module's
// type is not in the module type table (that module has no type code and no descriptors); 5647 when a
// value does not fit its field (over 32 modules, over 16 parameter bytes, an address over 255, a number
// beyond its word or byte), `unfit` then says which: the block is not to be written.
int FillCpuImage(platform::bytes::Writer& image, std::string& label, platform::table::Table& cpu,
                 const std::string& dataDir, const std::string& cpuTypeText, CpuImageUnfit* unfit = nullptr);

// Writes the image and its label file for the current row of the CPU table: 0, 5854 (image written),
// 5647 (nothing written; `unfit` says which value), 5606 the target is its own label file, -1 a file
// could not be written (neither is left), which has been named with its reason (ShowFileNotWritten).
int ExportCpuImage(const std::string& dataDir, const std::string& imagePath, CpuImageUnfit* unfit = nullptr);

// Replaces both files through temporary files: false when either could not be written, and then neither
// is changed; the file that could not be written has been named with its reason (ShowFileNotWritten).
bool ReplaceBoth(const std::string& first, std::string_view firstContent, const std::string& second,
                 std::string_view secondContent);
