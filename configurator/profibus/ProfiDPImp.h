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
namespace platform::ui {
class TreeNode;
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
    // The steps of one import, on the tree's current node (the new DP master) and the family tables.
    // The LAN record from records 0 and 1; the master record's station and address parts.
    void ReadBusParameters(platform::ui::TreeNode* node, dpimage::ByteSpan image);
    void ReadHost(dpimage::ByteSpan image);
    void ReadMaster(dpimage::ByteSpan image);
    // One slave node and record per slave record, one module node and record per module entry; 0, or 5851
    // for a slave whose GSD file is found neither by name nor by ident number.
    int ReadSlaves(dpimage::ByteSpan image, TLabelFile* labels);

    // Positions the label file after the section line "[Slave<count>]" (or at its end when there is none).
    static void SeekSlaveSection(TLabelFile& file, int count);
    // The GSD file named in the slave record at `record`: the GSD folder and the name (found ignoring case
    // when it exists); empty when the record names none or cannot be read.
    static std::string SlaveGsdPath(dpimage::ByteSpan image, std::size_t record);
};

// TProfiDPImp: a DP master image (and the label file beside it) imported under a new DP master node.
class TProfiDPImp {
public:
    // Reads the image at `path` into the LAN of `node`, the master record of `node` (just added by the
    // caller) and new slave and module nodes below it: 0 (also when no file is there), 5604 (the image
    // cannot be read, is no image or a position in it leads outside it: nothing is changed), 5606 (its
    // label file cannot be read), 5851 (a slave's GSD file is missing: what was read before stays). Every
    // failure is shown here.
    int ImportFile(platform::ui::TreeNode* node, const std::string& directory, const std::string& path);
    // Whether the image at `path` (and its label file) would be taken, before a node is made for it: 0
    // (also when no file is there), or 5604 / 5606 as ImportFile refuses them, shown (5604 with the path).
    int CheckFile(const std::string& path);
};

extern TProfiParaImp ProfiParaImp;
extern TProfiDPImp ProfiDPImp;
