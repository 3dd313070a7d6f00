// TNodeCopy: copy and paste of tree nodes. A paste duplicates the copied node's record into a new node and,
// when the node has a subtree, every table below it under new table names, so the pasted node brings its
// whole subtree along; the subtree shows up when the new node is expanded.
#pragma once

#include "configurator/core/HandOver.h"
#include "platform/bytes/bytes.h"
#include "platform/ui/Controls.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui = platform::ui;

class TNodeCopy {
public:
    ui::TreeNode* WalkNode = nullptr;
    ui::TreeNode* SourceNode = nullptr;
    // During a paste: the new table that holds the duplicates of the nodes at each tree level.
    std::array<std::string, 5> LevelTables;

    // Remembers the selected node and its record.
    void CopyNode();
    // Duplicates the remembered node relative to the selected node.
    void PasteNode();
    // Forgets the copy (the tree that held the node is gone).
    void Forget();
    // The tree deletes a node (a rebuild of its parent, a deletion): the copy finds its source again by
    // its place in the tree.
    void NodeDeleted(const ui::TreeNode* node);

    // Gives a pasted module free image addresses when its copied ones are taken (the I/O map's part); the
    // copied addresses stay while it is unset.
    HandOver<void()> relocateModule{"TNodeCopy", "relocateModule", SlotKind::Query};
    // Whether the copied module (its row's type, identifier and station type, as copied: the slave it was
    // copied from may be gone) may go below the slave or CPU `to`: 0, or the number of the message it has
    // shown (the GSD file of `to` does not list the module). A paste is refused before anything changes.
    // Takes any module while unset.
    HandOver<int(const std::string& type, const std::string& identifier, const std::string& stationType,
                 ui::TreeNode* to)>
        moduleRefusal{"TNodeCopy", "moduleRefusal", SlotKind::Query, 0};

private:
    // One field of the copied row, by position.
    struct Value {
        std::string name;
        bool null = true;
        std::string text;
        std::int32_t integer = 0;
        bool boolean = false;
        double number = 0;
        platform::bytes::Bytes bytes;
    };
    // The copied row as it was when the user copied it: a later move of the copy table does not change
    // what is pasted.
    std::vector<Value> row_;
    // Positions from the root down to the source node.
    std::vector<int> sourcePath_;
    ui::TreeNode* resolveSource();
    // The text of the copied row's field of that name; empty for a null field or none of that name.
    std::string copiedText(const std::string& name) const;
    int copyDuplicatedTables(const std::string& from, const std::string& to);
};

extern TNodeCopy NodeCopy;
