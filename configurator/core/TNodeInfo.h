// TNodeInfo: the record hung on every node of the network tree. It names the node's type, its icon and
// the file name of its child table (the same text as the link field of the node's record).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct TNodeInfo {
    std::uint8_t NodeKind = 0;
    std::int32_t ImageIndex = 0;
    std::string ChildTable;
    std::array<std::int32_t, 17> Reserved{};
};

// A zero-filled record with the first three fields set.
std::unique_ptr<TNodeInfo> NewNodeInfo(int kind, int imageIndex, std::string childTable);

// The image index of a node type: 0 LAN, 1 station, 2 transport, 3 datagram, 4 TCP, 9 ICP, 5 UDP,
// 6 DP master, 7 DP slave, 8 module, 6 CPU.
int ImageIndexOfKind(int kind);
