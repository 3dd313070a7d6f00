/*
 * Keeps the state of the form controls and decides which events a change fires. Setters that code
 * calls mostly compare or clamp first, store the value, tell the view through changed() and then
 * fire what the platform fires for a change from code; the User... methods check what the user
 * did, often reuse those setters and add the user's events. Lists, trees and grids also wrap
 * insertions, removals and resets in announced(), so the view hears of them before and after the
 * data moves, while a single changed item, node or cell is announced afterwards. Handlers run in
 * the middle of these methods, so the order of storing, announcing and firing is part of the
 * behaviour.
 */
#include "platform/ui/Controls.h"

#include "platform/ui/Form.h"

#include <algorithm>
#include <utility>

namespace platform::ui {

void Edit::SetText(std::string text) {
    // An equal text ends here, so a change handler that sets the same text again does not start
    // another round of events.
    if (text == Caption()) return;
    SetCaption(std::move(text));
    if (OnChange) OnChange(*this);
}

// A refused text leaves the caption alone and fires nothing; an accepted one goes through SetText,
// so typing the text already shown fires no OnChange either.
void Edit::UserSetText(std::string text) {
    if (userTextAccepted(text)) SetText(std::move(text));
}

void Memo::SetLines(std::vector<std::string> lines) {
    if (lines == lines_) return;
    lines_ = std::move(lines);
    changed();
    if (OnChange) OnChange(*this);
}

// Works on a copy and hands it to SetLines, which needs the old lines to compare with and does the
// storing, the redraw and OnChange in one place.
void Memo::Add(std::string line) {
    auto lines = lines_;
    lines.push_back(std::move(line));
    SetLines(std::move(lines));
}

// Each line gets its "\n", the last one too: the lines "a" and "b" give "a\nb\n", and a memo
// without lines gives an empty string.
std::string Memo::Text() const {
    std::string all;
    for (auto& l : lines_)
        all += l + "\n";
    return all;
}

void Button::SetDown(bool d) {
    if (down_ == d) return;
    down_ = d;
    changed();
}

void Button::Click() {
    // A button with a modal result hands it to its form, which ends a modal run.
    if (ModalResult != mrNone)
        if (auto* form = ParentForm()) form->SetModalResult(ModalResult);
    // Comes after the form has the modal result, so a click handler already finds it set.
    Control::Click();
}

void CheckBox::SetChecked(bool c) {
    if (checked_ == c) return;
    checked_ = c;
    changed();
    // The base Click is named on purpose: a plain Click() would reach CheckBox::Click, which
    // toggles the state and calls back here without end.
    Control::Click();
}

// Only toggles; the click event comes from SetChecked, so one click by the user fires it once.
void CheckBox::Click() {
    SetChecked(!checked_);
}

// The selected index keeps its number, not its text, as long as the new list reaches that far:
// index 2 survives a list of three items and becomes -1 with a list of two.
void ItemsControl::SetItems(std::vector<std::string> items) {
    announced({ItemsChange::Reset}, [&] {
        items_ = std::move(items);
        if (itemIndex_ >= static_cast<int>(items_.size())) itemIndex_ = -1;
        // Runs inside the announced change, so a list box has dropped its old selection flags
        // before the view reads the items again.
        itemsMoved(ItemsChange::Reset, 0);
    });
    changed();
}

void ItemsControl::SetItem(int index, std::string text) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    // The old text is kept because itemTextChanged needs it to tell whether a combo box was
    // showing this item.
    const std::string old = std::exchange(items_[static_cast<std::size_t>(index)], std::move(text));
    announce({ItemsChange::Change, ItemsChange::After, index, index});
    itemTextChanged(index, old);
    if (index == itemIndex_) changed();
}

void ItemsControl::AddItem(std::string text) {
    InsertItem(static_cast<int>(items_.size()), std::move(text));
}

void ItemsControl::InsertItem(int index, std::string text) {
    if (index < 0 || index > static_cast<int>(items_.size())) return;
    announced({ItemsChange::Insert, ItemsChange::Before, index, index}, [&] {
        items_.insert(items_.begin() + index, std::move(text));
        itemsMoved(ItemsChange::Insert, index);
    });
    // The selection stays with its item: with index 2 selected, inserting at 2 or before moves it
    // to 3, and inserting at 3 leaves it. With nothing selected, -1 is below every valid index and
    // stays.
    if (itemIndex_ >= index) {
        ++itemIndex_;
        changed();
    }
}

void ItemsControl::DeleteItem(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    announced({ItemsChange::Remove, ItemsChange::Before, index, index}, [&] {
        items_.erase(items_.begin() + index);
        itemsMoved(ItemsChange::Remove, index);
    });
    if (itemIndex_ >= index) {
        // With index 2 selected, deleting item 0 gives 1 and deleting item 2 itself gives -1. No
        // event is fired for either.
        itemIndex_ = itemIndex_ == index ? -1 : itemIndex_ - 1;
        changed();
    }
}

// Every index outside the list counts as -1, "none". Fires no event itself: the result tells the
// caller whether anything changed, and each control decides what to fire.
bool ItemsControl::storeIndex(int index) {
    if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
    if (index == itemIndex_) return false;
    itemIndex_ = index;
    changed();
    return true;
}

void RadioGroup::SetItemIndex(int index) {
    if (storeIndex(index)) Control::Click();
}

void ComboBox::itemTextChanged(int index, const std::string& old) {
    // items_ already holds the new text here, so the caption is compared with the old one. A text
    // that differs from the item's old text, such as one typed by the user, is left alone.
    if (index == itemIndex_ && Caption() == old) SetCaption(items_[static_cast<std::size_t>(index)]);
}

void ComboBox::SetText(std::string text) {
    // Leaves the item index as it is, even when the text matches another item or none.
    SetCaption(std::move(text));
}

void ComboBox::SetItemIndex(int index) {
    storeIndex(index);
    // Runs even when the index did not change, so choosing the same item again from code replaces
    // a text typed over it. With index -1 the text stays as it was.
    if (itemIndex_ >= 0) SetCaption(items_[static_cast<std::size_t>(itemIndex_)]);
}

void ComboBox::UserSelect(int index) {
    // The item of the text an editable box shows already (Qt picks it when the user leaves the box): the
    // index follows, the text has not changed.
    if (ComboStyle == DropDown && index >= 0 && index < static_cast<int>(items_.size()) &&
        items_[static_cast<std::size_t>(index)] == Caption()) {
        storeIndex(index);
        return;
    }
    // Reached also when the chosen item was already the current one in a DropDownList box, so
    // OnChange fires for that pick as well.
    SetItemIndex(index);
    if (OnChange) OnChange(*this);
}

void ComboBox::UserType(std::string text) {
    if (!userTextAccepted(text)) return;
    // The index follows the typed text: an exact match selects the item, the first one among
    // duplicates, and any other text gives -1. The search must come before the text is moved into
    // the caption.
    auto it = std::find(items_.begin(), items_.end(), text);
    storeIndex(it == items_.end() ? -1 : static_cast<int>(it - items_.begin()));
    SetCaption(std::move(text));
    if (OnChange) OnChange(*this);
}

void ListBox::SetItemIndex(int index) {
    storeIndex(index);
}

void ListBox::UserSelect(int index) {
    // UserSetSelection fires the click itself, so returning here keeps it to one.
    if (MultiSelect) return UserSetSelection({index});
    storeIndex(index);
    Control::Click();
}

// With MultiSelect the item index plays no part. The flags may be fewer than the items, because
// they grow only when needed; an item past their end counts as not selected.
bool ListBox::Selected(int index) const {
    if (!MultiSelect) return index >= 0 && index == itemIndex_;
    return index >= 0 && index < static_cast<int>(selected_.size()) &&
           selected_[static_cast<std::size_t>(index)];
}

void ListBox::SetSelected(int index, bool selected) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    // Without MultiSelect there is just the item index: selecting moves it, and deselecting clears
    // it only if this item holds it.
    if (!MultiSelect) {
        if (selected)
            storeIndex(index);
        else if (index == itemIndex_)
            storeIndex(-1);
        return;
    }
    // Flags are created on demand, since adding items at the end of the list does not extend them.
    if (selected_.size() < items_.size()) selected_.resize(items_.size(), false);
    if (selected_[static_cast<std::size_t>(index)] == selected) return;
    selected_[static_cast<std::size_t>(index)] = selected;
    changed();
}

std::vector<int> ListBox::SelectedIndices() const {
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(items_.size()); ++i)
        if (Selected(i)) out.push_back(i);
    return out;
}

void ListBox::UserSetSelection(std::vector<int> indices) {
    const int n = static_cast<int>(items_.size());
    // Indices outside the list go first, because the rest are used below to address the flags and
    // to choose the item index. With five items, {9, 2, 0} becomes {2, 0} and the item index is 2.
    std::erase_if(indices, [n](int i) { return i < 0 || i >= n; });
    if (MultiSelect) {
        selected_.assign(items_.size(), false);
        for (int i : indices)
            selected_[static_cast<std::size_t>(i)] = true;
        changed();
    }
    storeIndex(indices.empty() ? -1 : indices.front());
    Control::Click();
}

// Called after items_ has changed, to keep each flag with its item. Flags {no, yes} become {no,
// no, yes} when an item is inserted at 1; an insertion at 2 needs nothing, as missing flags
// already mean not selected.
void ListBox::itemsMoved(ItemsChange::Kind kind, int index) {
    if (kind == ItemsChange::Reset) {
        selected_.clear();
        return;
    }
    if (index >= static_cast<int>(selected_.size())) return;
    if (kind == ItemsChange::Insert)
        selected_.insert(selected_.begin() + index, false);
    else if (kind == ItemsChange::Remove)
        selected_.erase(selected_.begin() + index);
}

// --- spin edit, track bar, splitter ---

void SpinEdit::SetRange(int minValue, int maxValue) {
    min_ = minValue;
    // The upper end never falls below the lower one, which std::clamp requires: a range of 10 to 5
    // becomes 10 to 10.
    max_ = std::max(minValue, maxValue);
    changed();
    // Brings the value into the new range and fires OnChange if that moves it. The changed() above
    // is still needed, since SetValue returns early when the value already fits.
    SetValue(value_);
}

void SpinEdit::SetValue(int v) {
    v = std::clamp(v, min_, max_);
    if (v == value_) return;
    value_ = v;
    changed();
    if (OnChange) OnChange(*this);
}

void TrackBar::SetRange(int minValue, int maxValue) {
    min_ = minValue;
    max_ = std::max(minValue, maxValue);
    changed();
    // A position the new range cuts off moves to the nearest end and fires OnChange, as any other
    // move does.
    SetPosition(position_);
}

void TrackBar::SetPosition(int p) {
    p = std::clamp(p, min_, max_);
    if (p == position_) return;
    position_ = p;
    changed();
    if (OnChange) OnChange(*this);
}

// Works from the bottom edge of the lower control, which stays fixed. With the upper control at 0,
// a bar 5 high and that edge at 200, room is 195, so with MinSize 30 heights from 30 to 165 pass
// the check.
bool Splitter::MoveTo(int aboveHeight) {
    if (!Above || !Below) return false;
    const int bottom = Below->Top() + Below->Height();
    const int room = bottom - Above->Top() - Height();
    if (aboveHeight < MinSize || room - aboveHeight < MinSize) return false;
    bool accept = true;
    // The handler gets the height by reference, so it can change it as well as refuse it; the
    // layout below uses the value it leaves.
    if (OnCanResize) OnCanResize(*this, aboveHeight, accept);
    if (!accept) return false;
    Above->SetHeight(aboveHeight);
    // The order matters: the bar is placed under the resized upper control, and the lower control
    // is then measured from the bar's new top.
    SetTop(Above->Top() + aboveHeight);
    Below->SetBounds(Below->Left(), Top() + Height(), Below->Width(), bottom - Top() - Height());
    if (OnMoved) OnMoved(*this);
    return true;
}

void Image::SetPicture(std::string file) {
    if (picture_ == file) return;
    picture_ = std::move(file);
    changed();
}

void ProgressBar::SetRange(int min, int max) {
    Min = min;
    Max = std::max(min, max);
    // Clamps the stored position directly, so that the new ends and the position reach the view
    // with a single changed().
    position_ = std::clamp(position_, Min, Max);
    changed();
}

void ProgressBar::SetPosition(int p) {
    p = std::clamp(p, Min, Max);
    if (p == position_) return;
    position_ = p;
    changed();
}

void TabSheet::SetTabVisible(bool v) {
    if (tabVisible_ == v) return;
    tabVisible_ = v;
    changed();
    // Sets the same active page again, which applies the pages' visibility afresh and tells the
    // page control's view that its tabs differ. The active page stays active even if its tab was
    // just hidden.
    if (auto* pc = dynamic_cast<PageControl*>(Owner())) pc->SetActivePage(pc->ActivePage());
}

std::vector<TabSheet*> PageControl::Pages() const {
    std::vector<TabSheet*> pages;
    for (auto& c : Components())
        if (auto* t = dynamic_cast<TabSheet*>(c.get())) pages.push_back(t);
    return pages;
}

// A page of another owner is ignored; nullptr is allowed and hides every page.
void PageControl::SetActivePage(TabSheet* page) {
    if (page && page->Owner() != this) return;
    active_ = page;
    for (auto* p : Pages())
        p->SetVisible(p == page);
    changed();
}

void PageControl::UserSelectPage(TabSheet* page) {
    // Picking the page already shown does not even ask OnChanging, and a page with a hidden tab
    // cannot be picked.
    if (!page || page == active_ || !page->TabVisible()) return;
    bool allow = true;
    if (OnChanging) OnChanging(*this, allow);
    if (!allow) return;
    SetActivePage(page);
    if (OnChange) OnChange(*this);
}

// --- tree ---

void TreeNode::SetText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    if (tree_) tree_->nodeChanged(this);
}

void TreeNode::SetExpanded(bool e) {
    // Expanding goes through the tree, whose OnExpanding handler may refuse it or add children
    // first. Collapsing asks nobody and only announces the node.
    if (e && tree_) {
        tree_->expand(this);
        return;
    }
    if (expanded_ == e) return;
    expanded_ = e;
    if (tree_) tree_->nodeChanged(this);
}

// Searches the siblings one by one, so the cost grows with their number. A root finds its siblings
// through its tree, so it must belong to one.
int TreeNode::Index() const {
    auto& sibs = parent_ ? parent_->children_ : tree_->Roots();
    for (std::size_t i = 0; i < sibs.size(); ++i)
        if (sibs[i].get() == this) return static_cast<int>(i);
    return -1;
}

int TreeNode::Level() const {
    int level = 0;
    for (auto* p = parent_; p; p = p->parent_)
        ++level;
    return level;
}

TreeNode* TreeNode::GetNextSibling() const {
    auto& sibs = parent_ ? parent_->children_ : tree_->Roots();
    auto i = static_cast<std::size_t>(Index()) + 1;
    return i < sibs.size() ? sibs[i].get() : nullptr;
}

TreeNode* TreeNode::GetPrevSibling() const {
    int i = Index();
    if (i <= 0) return nullptr;
    auto& sibs = parent_ ? parent_->children_ : tree_->Roots();
    return sibs[static_cast<std::size_t>(i - 1)].get();
}

std::vector<std::unique_ptr<TreeNode>>& TreeView::siblingsOf(TreeNode* parent) {
    return parent ? parent->children_ : roots_;
}

TreeNode* TreeView::insertAt(TreeNode* parent, std::size_t index, std::string text) {
    auto& sibs = siblingsOf(parent);
    auto node = std::make_unique<TreeNode>();
    node->tree_ = this;
    node->parent_ = parent;
    node->text_ = std::move(text);
    // Taken before the node is moved into the list, as the caller needs the pointer afterwards.
    // Tree, parent and text are set by then too, so a view told of the insertion finds a complete
    // node.
    auto* raw = node.get();
    const int at = static_cast<int>(index);
    ItemsChange change{ItemsChange::Insert, ItemsChange::Before, at, at};
    change.parent = parent;
    announced(change, [&] { sibs.insert(sibs.begin() + at, std::move(node)); });
    return raw;
}

TreeNode* TreeView::AddChild(TreeNode* parent, std::string text) {
    return insertAt(parent, siblingsOf(parent).size(), std::move(text));
}

TreeNode* TreeView::Insert(TreeNode* before, std::string text) {
    if (!before) return AddChild(nullptr, std::move(text));
    return insertAt(before->parent_, static_cast<std::size_t>(before->Index()), std::move(text));
}

// Children go before their parent and the last child first: for A with children B and C, the
// handler sees C, B, A. Nothing is freed here, so the handler can still read the node and its
// Data; the caller removes it afterwards.
void TreeView::deleting(TreeNode* node) {
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it)
        deleting(it->get());
    if (OnDeletion) OnDeletion(*this, node);
    if (selected_ == node) selected_ = nullptr;
}

void TreeView::Delete(TreeNode* node) {
    if (!node) return;
    TreeNode* selectedBefore = selected_;
    // Deleting the selected node (or its ancestor) selects a neighbour as the platform's tree does: the
    // next sibling, else the parent, else the previous sibling.
    TreeNode* neighbour = nullptr;
    bool selectionGoes = false;
    // Walks from the selected node up to its root, so deleting any ancestor of the selection
    // counts as well as deleting the node itself.
    for (TreeNode* n = selected_; n; n = n->parent_)
        if (n == node) selectionGoes = true;
    if (selectionGoes) {
        // The neighbour must be found now, while the node still has its place among its siblings.
        neighbour = node->GetNextSibling();
        if (!neighbour) neighbour = node->parent_;
        if (!neighbour) neighbour = node->GetPrevSibling();
    }
    const int at = node->Index();
    ItemsChange change{ItemsChange::Remove, ItemsChange::Before, at, at};
    change.parent = node->parent_;
    // The view hears of the node once; its children go with it.
    announced(change, [&] {
        deleting(node);
        auto& sibs = siblingsOf(node->parent_);
        // The position is looked up again because the OnDeletion handlers have run since `at` was
        // taken and may have added or removed siblings.
        sibs.erase(sibs.begin() + node->Index());
    });
    // Tells the view that the old selection is gone even when there is no neighbour or OnChanging
    // refuses it; SetSelected then starts from no selection.
    if (selected_ != selectedBefore) changed();
    if (neighbour) SetSelected(neighbour); // OnChanging (may refuse), then OnChange
}

// Takes the roots from last to first, freeing each with its subtree right after its OnDeletion
// calls. A lost selection is not replaced, and OnChange does not fire.
void TreeView::Clear() {
    if (roots_.empty()) return;
    TreeNode* selectedBefore = selected_;
    announced({ItemsChange::Reset}, [&] {
        while (!roots_.empty()) {
            deleting(roots_.back().get());
            roots_.pop_back();
        }
    });
    if (selected_ != selectedBefore) changed();
}

void TreeView::nodeChanged(TreeNode* node) {
    ItemsChange change{ItemsChange::Change, ItemsChange::After};
    change.node = node;
    change.parent = node->parent_;
    announce(change);
}

std::vector<TreeNode*> TreeView::AllNodes() const {
    std::vector<TreeNode*> out;
    // A std::function, because the lambda has to call itself by name. Each node is stored before
    // its children, which gives the order seen in a fully expanded tree.
    std::function<void(const std::vector<std::unique_ptr<TreeNode>>&)> walk = [&](auto& nodes) {
        for (auto& n : nodes) {
            out.push_back(n.get());
            walk(n->Children());
        }
    };
    walk(roots_);
    return out;
}

// nullptr clears the selection and is put to OnChanging like any node. After a refusal the old
// selection stays and OnChange is not called.
void TreeView::SetSelected(TreeNode* node) {
    if (node == selected_) return;
    bool allow = true;
    if (OnChanging) OnChanging(*this, node, allow);
    if (!allow) return;
    selected_ = node;
    changed();
    if (OnChange) OnChange(*this, node);
}

void TreeView::UserSelect(TreeNode* node) {
    SetSelected(node);
    // The click fires even when the node was already selected or OnChanging refused it.
    Control::Click();
}

// OnExpanding is asked each time, also for a node already expanded; the view is told only when the
// state really changes. The result is false only on a refusal.
bool TreeView::expand(TreeNode* node) {
    bool allow = true;
    if (OnExpanding) OnExpanding(*this, node, allow);
    if (!allow) return false;
    if (!node->expanded_) {
        node->expanded_ = true;
        nodeChanged(node);
    }
    return true;
}

// --- grid ---

void StringGrid::SetRowCount(int n) {
    n = std::max(0, n);
    if (n == rows_) return;
    // The range covers just the rows that come or go: from 5 to 8 rows it is an insertion of 5..7,
    // from 8 to 5 a removal of 5..7. Stored texts are not erased, so rows that return show them
    // again.
    ItemsChange change{n > rows_ ? ItemsChange::Insert : ItemsChange::Remove, ItemsChange::Before,
                       std::min(n, rows_), std::max(n, rows_) - 1};
    announced(change, [&] { rows_ = n; });
    changed();
}

void StringGrid::SetColCount(int n) {
    n = std::max(0, n);
    if (n == cols_) return;
    ItemsChange change{n > cols_ ? ItemsChange::Insert : ItemsChange::Remove, ItemsChange::Before,
                       std::min(n, cols_), std::max(n, cols_) - 1, true};
    announced(change, [&] { cols_ = n; });
    changed();
}

std::string StringGrid::Cell(int col, int row) const {
    // The source answers only for rows from FixedRows on; the headings above them always come from
    // the grid's own cells.
    if (source_ && row >= FixedRows) {
        if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return {};
        return source_(col, row);
    }
    auto it = cells_.find(cellKey(col, row));
    return it == cells_.end() ? std::string() : it->second;
}

void StringGrid::SetCell(int col, int row, std::string text) {
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return;
    cells_[cellKey(col, row)] = std::move(text);
    // Columns not written yet get revision 0. A first write to column 2 leaves {0, 0, 1}; as the
    // counter is shared by the whole grid, no number is given out twice.
    if (revisions_.size() <= static_cast<std::size_t>(col))
        revisions_.resize(static_cast<std::size_t>(col) + 1);
    revisions_[static_cast<std::size_t>(col)] = ++revision_;
    ItemsChange change{ItemsChange::Change, ItemsChange::After, row, row};
    change.column = col;
    announce(change);
}

void StringGrid::SetCellSource(CellSource source) {
    announced({ItemsChange::Reset}, [&] { source_ = std::move(source); });
    // The new number is higher than every column's own, so ColumnRevision rises for all columns at
    // once without touching revisions_.
    sourceRevision_ = ++revision_;
}

std::uint64_t StringGrid::ColumnRevision(int col) const {
    const std::uint64_t own = col >= 0 && static_cast<std::size_t>(col) < revisions_.size()
                                  ? revisions_[static_cast<std::size_t>(col)]
                                  : 0;
    return std::max(own, sourceRevision_);
}

// Clips the range to the grid: with five rows, -1..9 is announced as 0..4, and 7..9 is dropped
// because nothing of it is left.
void StringGrid::RowsChanged(int firstRow, int lastRow) {
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, rows_ - 1);
    if (firstRow > lastRow) return;
    announce({ItemsChange::Change, ItemsChange::After, firstRow, lastRow});
}

long StringGrid::CellColor(int col, int row) const {
    if (colorSource_ && row >= FixedRows && row < rows_ && col >= 0 && col < cols_) {
        long c = colorSource_(col, row);
        if (c != -1) return c;
    }
    auto it = colors_.find({col, row});
    return it == colors_.end() ? -1 : it->second;
}

void StringGrid::SetCellColor(int col, int row, long color) {
    colors_[{col, row}] = color;
    ItemsChange change{ItemsChange::Change, ItemsChange::After, row, row};
    change.column = col;
    announce(change);
}

void StringGrid::SetCellColorSource(ColorSource source) {
    announced({ItemsChange::Reset}, [&] { colorSource_ = std::move(source); });
}

int StringGrid::ColWidth(int col) const {
    auto it = widths_.find(col);
    return it == widths_.end() ? 0 : it->second;
}

void StringGrid::SetColWidth(int col, int width) {
    widths_[col] = width;
    changed();
}

bool StringGrid::UserEditCell(int col, int row, std::string text) {
    if (!Editing || col < FixedCols || row < FixedRows || col >= cols_ || row >= rows_) return false;
    if (!userTextAccepted(text, col, row)) return false;
    // Passes a copy, since OnSetEditText needs the text afterwards. The cell is stored first, so
    // the handler already reads the new text from the grid.
    SetCell(col, row, text);
    if (OnSetEditText) OnSetEditText(*this, col, row, text);
    return true;
}

void StringGrid::UserMouseDownCell(int col, int row, unsigned shift) {
    UserSelectCell(col, row);
    MouseDown(0, 0, shift);
}

void StringGrid::SetSelection(int col, int row) {
    col_ = col;
    row_ = row;
    // Stored unclamped, unlike a range; UserSelectCell therefore checks its cell before calling
    // this.
    sel_ = {col, row, col, row};
    changed();
}

StringGrid::Rect StringGrid::clampRect(Rect r) const {
    const auto clampTo = [](int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); };
    // Corners may come in any order, so they are sorted before clamping: in a grid of five
    // columns, 7..2 becomes 2..7 and then 2..4. An empty grid gives 0 throughout.
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    r.Left = clampTo(r.Left, 0, std::max(0, cols_ - 1));
    r.Right = clampTo(r.Right, 0, std::max(0, cols_ - 1));
    r.Top = clampTo(r.Top, 0, std::max(0, rows_ - 1));
    r.Bottom = clampTo(r.Bottom, 0, std::max(0, rows_ - 1));
    return r;
}

void StringGrid::SetSelection(Rect range) {
    sel_ = clampRect(range);
    col_ = sel_.Right;
    row_ = sel_.Bottom;
    changed();
}

void StringGrid::UserSelectRange(Rect range) {
    if (!RangeSelect) return;
    // Leaves the current cell where it is and does not call changed(), unlike setting a range from
    // code.
    sel_ = clampRect(range);
}

void StringGrid::SetTopRow(int row) {
    // FixedRows is applied last and so wins: with one fixed row and five rows, 9 becomes 4 and 0
    // becomes 1, and a grid holding only its fixed row still gives 1.
    row = std::max(FixedRows, std::min(row, rows_ - 1));
    if (row == top_) return;
    top_ = row;
    changed();
}

void StringGrid::UserScrollTopRow(int row) {
    top_ = std::max(FixedRows, std::min(row, rows_ - 1));
}

void StringGrid::UserSelectCell(int col, int row) {
    if (col < FixedCols || row < FixedRows || col >= cols_ || row >= rows_) return;
    bool can = true;
    // Asked before anything is stored, so during the handler Col() and Row() still name the old
    // cell. A refusal also suppresses the click.
    if (OnSelectCell) OnSelectCell(*this, col, row, can);
    if (!can) return;
    SetSelection(col, row);
    Control::Click();
}

} // namespace platform::ui
