/*
 * Builds the records for tree nodes and picks their icons by node type.
 */
#include "configurator/core/TNodeInfo.h"

std::unique_ptr<TNodeInfo> NewNodeInfo(int kind, int imageIndex, std::string childTable) {
    auto info = std::make_unique<TNodeInfo>();
    info->NodeKind = static_cast<std::uint8_t>(kind);
    info->ImageIndex = imageIndex;
    info->ChildTable = std::move(childTable);
    return info;
}

int ImageIndexOfKind(int kind) {
    // Indexed by kind: 5 gives 9, while 7 and 10 share 6.
    static constexpr int images[] = {0, 1, 2, 3, 4, 9, 5, 6, 7, 8, 6};
    return kind >= 0 && kind <= 10 ? images[kind] : 0;
}
