// The network tree window TTVForm1. This is the shell that the main window and the project lifecycle
// call; the tree itself (nodes from the project tables, tool buttons, edit state) is built on it later.
#pragma once

#include "platform/ui/Form.h"

#include <string>
#include <vector>

namespace ui = platform::ui;

class TTVForm1 : public ui::Form {
public:
    TTVForm1();
    ui::TreeView& TreeView1;

    ui::TreeNode* CurrentNode = nullptr;
    unsigned char FromTree = 0;
    unsigned char NewNodePending = 0;
    unsigned char Rebuilding = 0;

    // Builds the tree of an opened project, as a new project or from its tables; 0 or a message number.
    int LoadTree(bool isNew, const std::string& dataDir);
    // Disposes every node and closes the window.
    void ClearTree();
    // Expands the tree and selects the first node below the first root whose caption is `text`.
    void SelectNodeByText(const std::string& text);
    // Refreshes the tool buttons after a selection, a bus-type switch or an opened project.
    void TreeView1Click();
    // Moves the selection to the last sibling of the selected node.
    void SelectLastSibling();
    // The node type of the current node, or -1 without one.
    int CurrentNodeType() const;
    void PrintAllNodes();

    // What the shell was asked to do, for the callers' tests.
    struct LoadTreeCall {
        bool isNew;
        std::string dataDir;
    };
    std::vector<LoadTreeCall> LoadTreeCalls;
    int TreeView1Clicks = 0;
    int PrintAllCalls = 0;
    std::vector<std::string> SelectNodeByTextCalls;
};

extern TTVForm1* TVForm1;
