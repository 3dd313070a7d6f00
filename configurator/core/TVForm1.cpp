#include "configurator/core/TVForm1.h"

TTVForm1* TVForm1 = nullptr;

TTVForm1::TTVForm1() : ui::Form("TVForm1"), TreeView1(add<ui::TreeView>("TreeView1")) {
    SetCaption("Netzwerk");
    SetBounds(0, 86, 275, 420);
    TreeView1.SetBounds(0, 0, 275, 420);
}

int TTVForm1::LoadTree(bool isNew, const std::string& dataDir) {
    LoadTreeCalls.push_back({isNew, dataDir});
    Show();
    return 0;
}

void TTVForm1::ClearTree() {
    CurrentNode = nullptr;
    TreeView1.Clear();
    Close();
}

void TTVForm1::SelectNodeByText(const std::string& text) {
    SelectNodeByTextCalls.push_back(text);
    for (auto* node : TreeView1.AllNodes())
        if (node->Parent() && node->Text() == text) {
            TreeView1.SetSelected(node);
            CurrentNode = node;
            return;
        }
}

void TTVForm1::TreeView1Click() {
    ++TreeView1Clicks;
}

void TTVForm1::SelectLastSibling() {
    auto* node = TreeView1.Selected();
    if (!node) return;
    while (auto* next = node->GetNextSibling())
        node = next;
    TreeView1.SetSelected(node);
    CurrentNode = node;
}

int TTVForm1::CurrentNodeType() const {
    return -1;
}

void TTVForm1::PrintAllNodes() {
    ++PrintAllCalls;
}
