// TCPUImp: reads a CPU image (".cfg") back under a new CPU node of the tree: the CPU row with its system
// parameters, reserved ranges and DP slave areas, one module node and row per module of the image with its
// addresses, identifier and parameter bytes, and the module labels of the label file beside it.
#pragma once

#include "platform/bytes/bytes.h"

#include <string>

class TLabelFile;
namespace platform::ui {
class TreeNode;
}

// An image the import can read: at least 6524 bytes, the mark 220, at most 32 modules, at most 16
// parameter bytes for each, counted texts within their fields. 0 or 5604.
int CheckCpuImage(platform::bytes::ByteSpan image);

class TCPUImp {
public:
    // `node`: the CPU node just added below a LAN (selected, the tree in its edit state). 0, or the number
    // of the failure, which it has shown.
    int Import(platform::ui::TreeNode* node, const std::string& dataDir, const std::string& imagePath);
    // Fills the CPU row and adds the module nodes; `label` is the open label file or nullptr. 0, 5604 (the
    // image is refused, nothing changed) or 5851 (no "DPQ20" GSD file: the row posted, no modules).
    int FillCpuTable(platform::bytes::ByteSpan image, const std::string& dataDir, TLabelFile* label);
    // Fills the current module row from module k of the image.
    void RebuildModuleTable(platform::bytes::ByteSpan image, int k);
};

extern TCPUImp CPUImp;
