// The DP master image import's readers: the label file beside an image (both variants: the DP master's with
// section lines, and the CPU image's with a leading TAB and a TAB ";" after each module), read into module
// rows, and the GSD file that a slave record of an image names.
#pragma once

#include "configurator/profibus/ProfiDPImage.h"

#include <string>
#include <vector>

namespace platform::table {
class Table;
}

// A label file read whole, line by line (CR LF or LF; Windows-1252 or UTF-8 text, given as UTF-8).
class TLabelFile {
public:
    // False when the file cannot be read.
    bool Open(const std::string& path);
    // The next line; false (and an empty line) after the last.
    bool ReadLine(std::string& line);
    bool Eof() const { return next_ >= lines_.size(); }

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

// Reads one module's 13 label lines (logo, title, eight operand and text lines, footer operand and text,
// one line ignored); lines missing at the end of the file read as empty.
dpimage::ModuleLabel ReadModuleLabel(TLabelFile& file);
// Reads one module's 13 label lines into the current row of the module table (put into edit): `Logo`,
// `EtikettTitle`, `Oper1`..`Oper9`, `EtikettLine1`..`EtikettLine9`.
void ReadModuleLabel(TLabelFile& file, platform::table::Table& modules);

class TProfiParaImp {
public:
    // Positions the label file after the section line "[Slave<count>]" (or at its end when there is none).
    static void SeekSlaveSection(TLabelFile& file, int count);
    // The GSD file named in the slave record at `record`: the GSD folder and the name (found ignoring case
    // when it exists); empty when the record names none or cannot be read.
    static std::string SlaveGsdPath(dpimage::ByteSpan image, std::size_t record);
};

extern TProfiParaImp ProfiParaImp;
