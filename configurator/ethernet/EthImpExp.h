// The CP image (".tpx") of an Ethernet station, read and written through the converter tpx32: TEthImp turns
// an image into a new station node with one child node per connection, TEthExp writes the selected station
// and its connection table into an image. The converter is loaded by name ("tpx32.dll") for each call and
// freed again; the station and connection tables are closed before it runs and read afresh after.
#pragma once

#include <cstdint>
#include <string>

namespace platform::ui {
class TreeNode;
}

class TEthImp {
public:
    // `node`: the station node just added (selected, the tree in its edit state). 0 on success, else the
    // converter's status, or the number of the message shown where the converter was not called.
    int Import(platform::ui::TreeNode* node, const std::string& dataDir, const std::string& imagePath);
};

class TEthExp {
public:
    // The selected station into the image. 0 on success, else the converter's status, or the number of the
    // message shown where the converter was not called (5740 for a connection whose status word offset
    // the image cannot carry, named with its box and connection).
    int Export(const std::string& dataDir, const std::string& imagePath);
};

// The converter's callback: 11 the station's name (the selected node's caption), 0 to 4 a connection row
// (a child node of its kind below the selection, in table order), anything else 5316.
extern "C" std::int32_t ImportNodeCallback(std::int32_t kind, const char* name);

extern TEthImp EthImp;
extern TEthExp EthExp;
