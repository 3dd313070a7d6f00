// The controls the programs use, with the properties and events their logic touches. Events fire as the
// Windows class library fires them:
// - setting an edit's text from code fires its change event (only when the text changes);
// - setting a combo box's text or item index from code fires nothing, the user's choice fires OnChange;
// - setting a check box's state or a radio group's item index from code fires its click event;
// - setting a page control's active page from code fires neither OnChanging nor OnChange.
// Lists, combo boxes, grids and trees also announce what changed in their items (ItemsChange), so that a
// view re-reads only that.
#pragma once

#include "platform/ui/Component.h"

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace platform::ui {

class TreeNode;

// A change of the items of a list or combo box, the rows or cells of a grid, or the nodes of a tree, told
// to the view as it happens. Inserting, removing and resetting come in two calls: Before (the items are
// still as they were) and After (they are as they are now); a changed item, cell or node only After.
struct ItemsChange {
    enum Kind { Reset, Insert, Remove, Change };
    enum Phase { Before, After };
    Kind kind = Reset;
    Phase phase = After;
    // Items, rows (or a grid's columns when `columns` is set) or children of `parent`, first to last.
    int first = 0;
    int last = -1;
    bool columns = false;
    // A grid's changed cell: its column (-1: the whole row).
    int column = -1;
    // A tree: the parent of inserted or removed nodes (nullptr: the roots), or the changed node.
    TreeNode* parent = nullptr;
    TreeNode* node = nullptr;
};

// The part of a control that announces its item changes; the renderer sets the hook.
class ItemsNotifier {
public:
    void setItemsHook(std::function<void(const ItemsChange&)> hook) { itemsHook_ = std::move(hook); }

protected:
    void announce(const ItemsChange& change) const {
        if (itemsHook_) itemsHook_(change);
    }
    // Announces Before, runs the change, announces After. A change that fails half-way (a handler that
    // runs inside it raised an error) is closed and followed by a reset, so the view reads everything
    // afresh instead of believing a change that did not happen.
    template <class F> void announced(ItemsChange change, F&& apply) {
        change.phase = ItemsChange::Before;
        announce(change);
        try {
            apply();
        } catch (...) {
            change.phase = ItemsChange::After;
            announce(change);
            announce({ItemsChange::Reset, ItemsChange::Before});
            announce({ItemsChange::Reset, ItemsChange::After});
            throw;
        }
        change.phase = ItemsChange::After;
        announce(change);
    }

private:
    std::function<void(const ItemsChange&)> itemsHook_;
};

class Label : public Control {
public:
    using Control::Control;
};

class Edit : public Control {
public:
    using Control::Control;
    const std::string& Text() const { return Caption(); }
    void SetText(std::string text); // fires OnChange when the text changes
    // The user types: as SetText (a data-aware edit also writes its field), unless the form refuses the
    // text (Form::OnUserText).
    virtual void UserSetText(std::string text);
    bool ReadOnly = false;
    int MaxLength = 0;
    NotifyEvent OnChange;
};

// Lines of text; Text() joins them with "\n".
class Memo : public Control {
public:
    using Control::Control;
    const std::vector<std::string>& Lines() const { return lines_; }
    void SetLines(std::vector<std::string> lines);
    void Add(std::string line);
    void Clear() { SetLines({}); }
    std::string Text() const;
    bool ReadOnly = false;
    // Long lines wrap at the right edge; without wrapping the memo scrolls both ways.
    bool WordWrap = true;
    NotifyEvent OnChange;

private:
    std::vector<std::string> lines_;
};

// Modal results, numbered as on Windows.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// A push button, a bitmap button or a tool button: a caption, an optional picture and a modal result
// that a click hands to its form.
class Button : public Control {
public:
    using Control::Control;
    std::string Glyph; // file name of the picture, or empty
    // A bitmap button: the picture beside the caption (a tool button shows the picture alone).
    bool BitBtn = false;
    int ModalResult = mrNone;
    // A tool button that stays down while checked.
    bool AllowAllUp = false;
    bool Down() const { return down_; }
    void SetDown(bool d);
    void Click() override;

private:
    bool down_ = false;
};

class CheckBox : public Control {
public:
    using Control::Control;
    bool Checked() const { return checked_; }
    void SetChecked(bool c); // fires OnClick when the state changes
    void Click() override;   // the user toggles it

private:
    bool checked_ = false;
};

// A list of texts with one selected index (-1 none): the common part of radio groups, combo and list boxes.
class ItemsControl : public Control, public ItemsNotifier {
public:
    using Control::Control;
    const std::vector<std::string>& Items() const { return items_; }
    void SetItems(std::vector<std::string> items);
    void SetItem(int index, std::string text); // ignored outside the list
    void AddItem(std::string text);
    // Inserts before index (at the end when index is the count); ignored outside the list.
    void InsertItem(int index, std::string text);
    // Removes the item; the selected index follows its item (-1 when it was the one removed).
    void DeleteItem(int index);
    int ItemIndex() const { return itemIndex_; }

protected:
    bool storeIndex(int index); // true when it changed
    // An item was inserted at or removed from index (Reset: the items were replaced).
    virtual void itemsMoved(ItemsChange::Kind, int) {}
    // The text of the item at index was replaced; `old` is the text it had.
    virtual void itemTextChanged(int, const std::string&) {}
    std::vector<std::string> items_;
    int itemIndex_ = -1;
};

class RadioGroup : public ItemsControl {
public:
    using ItemsControl::ItemsControl;
    void SetItemIndex(int index); // fires OnClick when the index changes
    // The user picks a button: as SetItemIndex (a data-aware group also writes its field).
    virtual void UserSelect(int index) { SetItemIndex(index); }
    int Columns = 1;
};

class ComboBox : public ItemsControl {
public:
    using ItemsControl::ItemsControl;
    enum Style { DropDown, DropDownList };
    Style ComboStyle = DropDown;
    const std::string& Text() const { return Caption(); }
    void SetText(std::string text); // no event
    void SetItemIndex(int index);   // no event; the text follows the item
    // The user picks an item or types a text: OnChange. Picking the item whose text an editable box shows
    // already changes nothing but the index.
    virtual void UserSelect(int index);
    virtual void UserType(std::string text);
    NotifyEvent OnChange;

protected:
    // A box that shows its chosen item shows the item's new text (a language switch), without an event.
    void itemTextChanged(int index, const std::string& old) override;
};

class ListBox : public ItemsControl {
public:
    using ItemsControl::ItemsControl;
    void SetItemIndex(int index); // no event
    void UserSelect(int index);   // OnClick
    // Multi-select: every item carries its own selection, which follows the item when items are inserted
    // or removed and is cleared when the items are replaced. Without MultiSelect the selection is the
    // item index alone.
    bool MultiSelect = false;
    bool Selected(int index) const;
    void SetSelected(int index, bool selected); // no event
    std::vector<int> SelectedIndices() const;
    int SelCount() const { return static_cast<int>(SelectedIndices().size()); }
    // The user's selection (a click, Shift or Ctrl click): exactly these items, the first of them the
    // item index; OnClick.
    void UserSetSelection(std::vector<int> indices);

protected:
    void itemsMoved(ItemsChange::Kind kind, int index) override;

private:
    std::vector<bool> selected_; // parallel to the items while MultiSelect; shorter: not selected
};

// A number edit with arrow buttons: its value stays within MinValue..MaxValue; a value set from code or
// typed by the user is clamped to the range, as the platform's spin edit does.
class SpinEdit : public Control {
public:
    using Control::Control;
    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    void SetRange(int minValue, int maxValue); // the value is clamped into the new range
    int Value() const { return value_; }
    void SetValue(int v); // clamped; fires OnChange when the value changes
    // The user types or steps: as SetValue.
    void UserSetValue(int v) { SetValue(v); }
    int Increment = 1;
    NotifyEvent OnChange;

private:
    int min_ = 0, max_ = 100, value_ = 0;
};

// A slider over Min..Max; the position is clamped to the range. Setting it from code or by the user
// fires OnChange when it changes.
class TrackBar : public Control {
public:
    using Control::Control;
    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetRange(int minValue, int maxValue);
    int Position() const { return position_; }
    void SetPosition(int p);
    void UserSetPosition(int p) { SetPosition(p); }
    int Frequency = 1; // tick marks every Frequency positions
    NotifyEvent OnChange;

private:
    int min_ = 0, max_ = 10, position_ = 0;
};

// A horizontal bar between a control above it and one below it: dragging it moves the boundary. The
// control above takes the new height, the bar follows it, and the control below keeps its bottom edge.
// Neither side may become smaller than MinSize; OnCanResize may refuse a size.
class Splitter : public Control {
public:
    using Control::Control;
    Control* Above = nullptr;
    Control* Below = nullptr;
    int MinSize = 30;
    std::function<void(Component& sender, int& newSize, bool& accept)> OnCanResize;
    NotifyEvent OnMoved;
    // Lays the three out again with the control above `aboveHeight` high; false when refused.
    bool MoveTo(int aboveHeight);
    // The user drags the bar to make the control above `aboveHeight` high.
    bool UserMoveTo(int aboveHeight) { return MoveTo(aboveHeight); }
};

class Panel : public Control {
public:
    using Control::Control;
};

// A panel whose controls scroll: where they reach past its edges, scroll bars let the user reach them.
class ScrollBox : public Panel {
public:
    using Panel::Panel;
};

class GroupBox : public Control {
public:
    using Control::Control;
};

// A picture from a file (empty: nothing drawn).
class Image : public Control {
public:
    using Control::Control;
    const std::string& Picture() const { return picture_; }
    void SetPicture(std::string file);
    bool Stretch = false;

private:
    std::string picture_;
};

class ProgressBar : public Control {
public:
    using Control::Control;
    int Min = 0;
    int Max = 100;
    int Position() const { return position_; }
    void SetPosition(int p);
    // Both ends at once, shown at once; the position is kept within them.
    void SetRange(int min, int max);

private:
    int position_ = 0;
};

class StatusBar : public Control {
public:
    using Control::Control;
    const std::string& SimpleText() const { return Caption(); }
    void SetSimpleText(std::string t) { SetCaption(std::move(t)); }
};

class TabSheet : public Control {
public:
    using Control::Control;
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool v);

private:
    bool tabVisible_ = true;
};

// Pages are the TabSheets it owns, in creation order.
class PageControl : public Control {
public:
    using Control::Control;
    std::vector<TabSheet*> Pages() const;
    TabSheet* ActivePage() const { return active_; }
    void SetActivePage(TabSheet* page); // fires nothing
    // The user picks a tab: OnChanging (may refuse), then OnChange.
    void UserSelectPage(TabSheet* page);
    std::function<void(Component& sender, bool& allowChange)> OnChanging;
    NotifyEvent OnChange;

private:
    TabSheet* active_ = nullptr;
};

// A tree of text nodes. Each node carries an image index and a data pointer that the tree does not own.
class TreeView;
class TreeNode {
public:
    const std::string& Text() const { return text_; }
    void SetText(std::string t);
    int ImageIndex = -1;
    // Shows the expansion button before the children are read (Windows' HasChildren).
    bool HasChildren = false;
    int SelectedIndex = -1;
    void* Data = nullptr;
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool e);
    TreeNode* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<TreeNode>>& Children() const { return children_; }
    int Count() const { return static_cast<int>(children_.size()); }
    TreeNode* Item(int i) const { return children_.at(static_cast<std::size_t>(i)).get(); }
    int Index() const; // position among its siblings
    int Level() const;
    TreeNode* GetFirstChild() const { return children_.empty() ? nullptr : children_.front().get(); }
    TreeNode* GetNextSibling() const;
    TreeNode* GetPrevSibling() const;

private:
    friend class TreeView;
    TreeView* tree_ = nullptr;
    TreeNode* parent_ = nullptr;
    std::string text_;
    bool expanded_ = false;
    std::vector<std::unique_ptr<TreeNode>> children_;
};

class TreeView : public Control, public ItemsNotifier {
public:
    using Control::Control;
    // Picture files of the nodes' image indices (the image list); an index without a file shows none.
    std::vector<std::string> Images;
    int ImageSize = 16;
    // Appends a node as the last child of parent (nullptr: a root), or inserts it before `before`.
    TreeNode* AddChild(TreeNode* parent, std::string text);
    TreeNode* Insert(TreeNode* before, std::string text);
    // With its children; fires OnDeletion for each, deepest first. When the selection goes with it, the
    // next sibling, else the parent, else the previous sibling is selected (OnChanging, OnChange).
    void Delete(TreeNode* node);
    void Clear();
    const std::vector<std::unique_ptr<TreeNode>>& Roots() const { return roots_; }
    // Nodes in tree order (depth first, as the system walks them).
    std::vector<TreeNode*> AllNodes() const;
    TreeNode* Selected() const { return selected_; }
    // Selecting from code fires OnChanging (may refuse) and OnChange, as on Windows.
    void SetSelected(TreeNode* node);
    // The user clicks a node: the selection as from code, then OnClick.
    void UserSelect(TreeNode* node);
    // The user moves the highlight with the keyboard: the selection as from code (OnChanging, which may
    // refuse, then OnChange); no OnClick.
    void UserSelectByKey(TreeNode* node) { SetSelected(node); }
    std::function<void(Component& sender, TreeNode* node, bool& allowChange)> OnChanging;
    std::function<void(Component& sender, TreeNode* node)> OnChange;
    std::function<void(Component& sender, TreeNode* node)> OnDeletion;
    std::function<void(Component& sender, TreeNode* node, bool& allowExpansion)> OnExpanding;
    // Tells the view that the tree's look changed (images, image size) or that one node did (text,
    // expansion; a node calls it itself).
    void nodeChanged() { changed(); }
    void nodeChanged(TreeNode* node);
    bool expand(TreeNode* node); // fires OnExpanding; true when expanded

private:
    std::vector<std::unique_ptr<TreeNode>>& siblingsOf(TreeNode* parent);
    TreeNode* insertAt(TreeNode* parent, std::size_t index, std::string text);
    // Fires OnDeletion for the node's subtree, deepest first, and drops a selection inside it.
    void deleting(TreeNode* node);
    TreeNode* selected_ = nullptr;
    std::vector<std::unique_ptr<TreeNode>> roots_;
};

// A grid of text cells with fixed rows and columns and per-cell colours. Its cells are its own, or, for
// virtual rows, come from a cell source that the view asks only for the cells it shows.
class StringGrid : public Control, public ItemsNotifier {
public:
    using Control::Control;
    using CellSource = std::function<std::string(int col, int row)>;
    int RowCount() const { return rows_; }
    int ColCount() const { return cols_; }
    void SetRowCount(int n);
    void SetColCount(int n);
    int FixedRows = 1;
    int FixedCols = 1;
    std::string Cell(int col, int row) const;
    void SetCell(int col, int row, std::string text);
    // Virtual rows: the cells of the rows below the fixed ones come from `source` (nullptr: the grid's
    // own cells again); the row count stays the grid's. The owner tells of changed rows with RowsChanged.
    void SetCellSource(CellSource source);
    void RowsChanged(int firstRow, int lastRow);
    // A number that changes whenever a text of the column may have changed (a cell set from code or by the
    // user, a new cell source), so that an owner that follows a column's texts compares one number
    // instead of every cell.
    std::uint64_t ColumnRevision(int col) const;
    // Colour of a cell as 0x00BBGGRR, or -1 for the default; with a colour source (virtual rows) the
    // cells below the fixed rows ask the source first and take the cell's own colour when it says -1.
    using ColorSource = std::function<long(int col, int row)>;
    long CellColor(int col, int row) const;
    void SetCellColor(int col, int row, long color);
    void SetCellColorSource(ColorSource source);
    // Column widths and the row height in pixels (0: the view's own).
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    int DefaultRowHeight = 0;
    // Editable cells (the grid's editing option): the user may type into cells below and right of the
    // fixed ones; each typed text is stored and told through OnSetEditText.
    bool Editing = false;
    // The user confirmed a text typed into a cell: false when it was not taken (a fixed cell, no Editing, or
    // the form's OnUserText refused it).
    bool UserEditCell(int col, int row, std::string text);
    std::function<void(Component& sender, int col, int row, const std::string& text)> OnSetEditText;
    int Col() const { return col_; }
    int Row() const { return row_; }
    // The user selects a cell: OnSelectCell (may refuse), then OnClick.
    void UserSelectCell(int col, int row);
    void SetSelection(int col, int row); // no event
    // A mouse button pressed on a cell: the cell is selected (OnSelectCell, OnClick), then OnMouseDown.
    void UserMouseDownCell(int col, int row, unsigned shift);
    std::function<void(Component& sender, int col, int row, bool& canSelect)> OnSelectCell;
    // The selected range, columns Left..Right and rows Top..Bottom (inclusive). Selecting one cell makes
    // it that cell alone; setting a range from code fires no event and makes its bottom-right corner the
    // current cell (Col, Row), as the grid keeps its anchor at the top-left.
    struct Rect {
        int Left = 1, Top = 1, Right = 1, Bottom = 1;
        bool operator==(const Rect&) const = default;
    };
    Rect Selection() const { return sel_; }
    void SetSelection(Rect range);
    // With RangeSelect the user may drag or shift-click a range; it is stored without an event.
    bool RangeSelect = false;
    void UserSelectRange(Rect range); // ignored without RangeSelect
    // The first scrollable row shown below the fixed rows, FixedRows..RowCount-1; setting it scrolls.
    int TopRow() const { return top_; }
    void SetTopRow(int row);
    void UserScrollTopRow(int row); // the user scrolled: stored, no event

private:
    Rect clampRect(Rect r) const;
    int rows_ = 5, cols_ = 5, col_ = 1, row_ = 1, top_ = 1;
    Rect sel_;
    CellSource source_;
    ColorSource colorSource_;
    std::map<int, int> widths_;
    static std::uint64_t cellKey(int col, int row) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(col)) << 32 |
               static_cast<std::uint32_t>(row);
    }
    std::unordered_map<std::uint64_t, std::string> cells_; // (column, row) -> text
    std::map<std::pair<int, int>, long> colors_;
    std::uint64_t revision_ = 0;           // the last revision given out
    std::uint64_t sourceRevision_ = 0;     // the revision of the last cell source set
    std::vector<std::uint64_t> revisions_; // each column's last revision
};

} // namespace platform::ui
