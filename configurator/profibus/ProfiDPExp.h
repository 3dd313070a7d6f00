// TProfiDPExp: the export of the DP master selected in the network tree into a DP master image (".2bf")
// and its label file (".seq"), built from the template "img.2bf" of the program folder. The project's rows
// are read into plain values first (ProfiDPImage.h), the image is built from them, and both files are then
// replaced in one step each, so a failed export leaves the files that were there.
#pragma once

#include "configurator/profibus/ProfiDPImage.h"

#include <string>

namespace platform::ui {
class TreeNode;
}

class TProfiDPExp {
public:
    // Writes the image of the tree's current node (a DP master) to `target` and its label file beside it;
    // 0, or the message number it has shown: 743 (no DP master), 5851 (template missing or unreadable, a
    // GSD file of a slave unreadable), 5871 or 5870 (a slave's GSD file missing or faulty: the file named,
    // with the line and why), 5641 (a slave's GSD lacks the baud rate), 5642-5645 (bus parameters),
    // 5646 (a value beyond its field), 5607 (the label file or the target not written, named with the
    // reason). A table that cannot be read (missing though a row names it, damaged, held, with a password)
    // throws its TableError to the caller. Nothing is written on any failure.
    int ExportFile(const std::string& directory, const std::string& target);

    // The values of the master node's rows in the project folder, read as the export reads them; 0 or the
    // message number that stops the export (not shown); a table that cannot be read throws.
    static int ReadMaster(const platform::ui::TreeNode* master, const std::string& directory,
                          dpimage::ImageMaster& out);
    // The position the image held after the last export (its length).
    long WritePosition = 0;
};

extern TProfiDPExp ProfiDPExp;
