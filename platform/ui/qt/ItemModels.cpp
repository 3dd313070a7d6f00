/*
 * Turns the changes a control announces into the calls Qt expects from an item model, and answers
 * Qt's questions from the control's own data. The constructors hook apply() to the control and the
 * destructors take the hook off, so the control has to outlive its model. A structural change
 * arrives in two phases: Before runs quiet(true) and the begin call, After runs the end call and
 * quiet(false), and the two must pair up. What the models keep themselves is small: a failure flag
 * for the grid, and button states and icons for the tree.
 */
#include "platform/ui/qt/ItemModels.h"

#include "platform/ui/Application.h"

#include <QAbstractItemView>
#include <QColor>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeView>

namespace platform::ui::qt {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Red sits in the lowest byte: 0xB6B505 splits into red 5, green 181 and blue 182.
QColor fromColorRef(long c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// Fixed cells are painted in the system's turquoise unless they have a colour of their own.
constexpr long FixedCellColor = 0xB6B505;

} // namespace

// Calls nest through applying_. The first quiet(true) blocks the selection model, a second raises
// the count to 2, and only the quiet(false) that brings it back to 0 unblocks.
void ItemsBinding::quiet(bool on) {
    QItemSelectionModel* selection = view_ ? view_->selectionModel() : nullptr;
    if (on) {
        // Remembers whether somebody else had blocked the signals already, so that the end of the
        // change restores that state instead of forcing them on.
        if (applying_++ == 0 && selection) wasBlocked_ = selection->blockSignals(true);
        return;
    }
    if (--applying_ > 0) return;
    if (selection) selection->blockSignals(wasBlocked_);
    // The view heard nothing of what its selection model did meanwhile: paint it afresh.
    if (view_) view_->viewport()->update();
    // Comes last, when applying() is false and the selection model can signal again, so the
    // callback works on a finished model.
    if (afterStructureChange) afterStructureChange();
}

// --- list ---

ListModel::ListModel(ItemsControl& control, QObject* parent) : QAbstractListModel(parent), control_(control) {
    control_.setItemsHook([this](const ItemsChange& c) { apply(c); });
}

ListModel::~ListModel() {
    control_.setItemsHook(nullptr);
}

int ListModel::rowCount(const QModelIndex& parent) const {
    // A list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(control_.Items().size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    const auto& items = control_.Items();
    if (!index.isValid() || index.row() >= static_cast<int>(items.size())) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return qs(items[static_cast<std::size_t>(index.row())]);
    return {};
}

// The selection model falls silent before the begin call and wakes after the end call, because Qt
// adjusts the selection inside both. A plain Change moves no rows and needs no silence.
void ListModel::apply(const ItemsChange& c) {
    const bool before = c.phase == ItemsChange::Before;
    switch (c.kind) {
    case ItemsChange::Reset:
        if (before) {
            quiet(true);
            beginResetModel();
        } else {
            endResetModel();
            quiet(false);
        }
        break;
    case ItemsChange::Insert:
        if (before) {
            quiet(true);
            beginInsertRows({}, c.first, c.last);
        } else {
            endInsertRows();
            quiet(false);
        }
        break;
    case ItemsChange::Remove:
        if (before) {
            quiet(true);
            beginRemoveRows({}, c.first, c.last);
        } else {
            endRemoveRows();
            quiet(false);
        }
        break;
    case ItemsChange::Change:
        emit dataChanged(index(c.first), index(c.last));
        break;
    }
}

// --- grid ---

GridModel::GridModel(StringGrid& grid, QObject* parent) : QAbstractTableModel(parent), grid_(grid) {
    grid_.setItemsHook([this](const ItemsChange& c) { apply(c); });
}

GridModel::~GridModel() {
    grid_.setItemsHook(nullptr);
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.RowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.ColCount();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int col = index.column(), row = index.row();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // After a failure the rows below the fixed ones are answered empty without asking the
        // source again; fixed rows are still read.
        if (sourceFailed_ && row >= grid_.FixedRows) return {};
        try {
            return qs(grid_.Cell(col, row));
        } catch (...) {
            // Painting cannot show a box: the error goes to the application's handler once the paint is
            // over, and the source's cells stay empty until the grid changes again.
            sourceFailed_ = true;
            // The exception is captured now, inside the catch block; by the time the timer runs
            // there is no current exception left to fetch.
            QTimer::singleShot(0,
                               [error = std::current_exception()] { application().HandleException(error); });
            return {};
        }
    }
    if (role == Qt::BackgroundRole) {
        long color = grid_.CellColor(col, row);
        // -1 stands for no colour of its own, so a colour set on a fixed cell wins over the
        // turquoise.
        if (color == -1 && (row < grid_.FixedRows || col < grid_.FixedCols)) color = FixedCellColor;
        if (color != -1) return fromColorRef(color);
    }
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (grid_.Editing && index.isValid() && index.row() >= grid_.FixedRows &&
        index.column() >= grid_.FixedCols)
        f |= Qt::ItemIsEditable;
    return f;
}

// The user typed into a cell: the grid stores it and tells its handler.
bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Checks the flags again, so fixed cells and a grid with Editing off refuse the value whoever
    // calls.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const int col = index.column(), row = index.row();
    const std::string text = value.toString().toStdString();
    // Stays false unless UserEditCell completes, so an edit that ends in an error is not reported
    // as taken.
    bool taken = false;
    application().Dispatch([&] { taken = grid_.UserEditCell(col, row, text); });
    return taken;
}

void GridModel::apply(const ItemsChange& c) {
    const bool before = c.phase == ItemsChange::Before;
    // Any announced change gives a failed cell source another try at the next paint.
    sourceFailed_ = false;
    switch (c.kind) {
    case ItemsChange::Reset:
        if (before) {
            quiet(true);
            beginResetModel();
        } else {
            endResetModel();
            quiet(false);
        }
        break;
    case ItemsChange::Insert:
        if (before) {
            quiet(true);
            // The columns flag has to be the same in both phases, since it also picks the matching
            // end call.
            if (c.columns)
                beginInsertColumns({}, c.first, c.last);
            else
                beginInsertRows({}, c.first, c.last);
        } else {
            if (c.columns)
                endInsertColumns();
            else
                endInsertRows();
            quiet(false);
        }
        break;
    case ItemsChange::Remove:
        if (before) {
            quiet(true);
            if (c.columns)
                beginRemoveColumns({}, c.first, c.last);
            else
                beginRemoveRows({}, c.first, c.last);
        } else {
            if (c.columns)
                endRemoveColumns();
            else
                endRemoveRows();
            quiet(false);
        }
        break;
    case ItemsChange::Change: {
        // Without columns the right edge would be -1, which makes no valid index.
        if (grid_.ColCount() == 0) break;
        // A negative column means the whole row: with 4 columns the range is 0 to 3, while column
        // 2 gives 2 to 2.
        const int left = c.column >= 0 ? c.column : 0;
        const int right = c.column >= 0 ? c.column : grid_.ColCount() - 1;
        emit dataChanged(index(c.first, left), index(c.last, right));
        break;
    }
    }
}

// --- tree ---

TreeModel::TreeModel(TreeView& tree, QObject* parent) : QAbstractItemModel(parent), tree_(tree) {
    tree_.setItemsHook([this](const ItemsChange& c) { apply(c); });
}

TreeModel::~TreeModel() {
    tree_.setItemsHook(nullptr);
}

// The index holds a bare node pointer, so it must not be used once the node is gone.
TreeNode* TreeModel::nodeOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<TreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TreeModel::indexOf(const TreeNode* node) const {
    if (!node) return {};
    const int row = node->Index();
    // A negative row means the node has no place among its siblings, and it gets an invalid index.
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<TreeNode*>(node));
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const TreeNode* p = nodeOf(parent);
    const auto& siblings = p ? p->Children() : tree_.Roots();
    if (row >= static_cast<int>(siblings.size())) return {};
    return createIndex(row, 0, siblings[static_cast<std::size_t>(row)].get());
}

QModelIndex TreeModel::parent(const QModelIndex& index) const {
    const TreeNode* node = nodeOf(index);
    // A node without a parent yields the invalid index, Qt's way of naming the invisible root.
    return node ? indexOf(node->Parent()) : QModelIndex();
}

int TreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    const TreeNode* p = nodeOf(parent);
    return p ? p->Count() : static_cast<int>(tree_.Roots().size());
}

int TreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool TreeModel::hasChildren(const QModelIndex& parent) const {
    const TreeNode* p = nodeOf(parent);
    if (!p) return !tree_.Roots().empty();
    // HasChildren lets a node show its button before any child exists.
    const bool button = p->Count() > 0 || p->HasChildren;
    // Noted for refresh(), which compares this answer with the node's later state.
    shownButton_[p] = button;
    return button;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const {
    const TreeNode* node = nodeOf(index);
    if (!node) return {};
    switch (role) {
    case Qt::DisplayRole:
        return qs(node->Text());
    case Qt::DecorationRole: {
        // An image index outside the list means no picture, not an error.
        if (node->ImageIndex < 0 || node->ImageIndex >= static_cast<int>(tree_.Images.size())) return {};
        const std::string& file = tree_.Images[static_cast<std::size_t>(node->ImageIndex)];
        auto it = icons_.find(file);
        if (it == icons_.end()) it = icons_.emplace(file, QIcon(qs(file))).first;
        return it->second;
    }
    case Qt::UserRole:
        return QVariant::fromValue(static_cast<void*>(const_cast<TreeNode*>(node)));
    default:
        return {};
    }
}

QTreeView* TreeModel::treeView() const {
    return dynamic_cast<QTreeView*>(view());
}

void TreeModel::setViewExpanded(const TreeNode* node) {
    QTreeView* view = treeView();
    const QModelIndex index = indexOf(node);
    // Equal states end here, so the view is touched only when it differs from the node.
    if (!view || !index.isValid() || view->isExpanded(index) == node->Expanded()) return;
    // The view's own expanded/collapsed signals are the user's; this one is the model's.
    QSignalBlocker block(view);
    view->setExpanded(index, node->Expanded());
}

// Visits just the expanded nodes: a tree view starts out collapsed after a reset, so the others
// are right already.
void TreeModel::expandAsModel() {
    for (TreeNode* node : tree_.AllNodes())
        if (node->Expanded()) setViewExpanded(node);
}

void TreeModel::refresh() {
    icons_.clear();
    // Collected first and announced afterwards: dataChanged can make the view call hasChildren,
    // which writes to shownButton_ while it would still be iterated. A node noted as false whose
    // HasChildren is now true ends up in this list.
    std::vector<const TreeNode*> changed;
    for (auto& [node, shown] : shownButton_)
        if ((node->Count() > 0 || node->HasChildren) != shown) changed.push_back(node);
    for (const TreeNode* node : changed) {
        const QModelIndex index = indexOf(node);
        emit dataChanged(index, index);
    }
    if (view()) view()->viewport()->update();
}

// Drops the node and all its descendants from the map; refresh() dereferences the keys, so none
// may outlive its node.
void TreeModel::forgetSubtree(const TreeNode* node) {
    shownButton_.erase(node);
    for (auto& child : node->Children())
        forgetSubtree(child.get());
}

void TreeModel::apply(const ItemsChange& c) {
    const bool before = c.phase == ItemsChange::Before;
    switch (c.kind) {
    case ItemsChange::Reset:
        if (before) {
            quiet(true);
            beginResetModel();
            // Done in the Before phase, ahead of the reset that may destroy the nodes used as
            // keys.
            shownButton_.clear();
        } else {
            endResetModel();
            // Needs the new rows, so it follows endResetModel; it precedes quiet(false) so that
            // afterStructureChange finds the tree already expanded.
            expandAsModel();
            quiet(false);
        }
        break;
    case ItemsChange::Insert:
        if (before) {
            quiet(true);
            beginInsertRows(indexOf(c.parent), c.first, c.last);
        } else {
            endInsertRows();
            quiet(false);
        }
        break;
    case ItemsChange::Remove:
        if (before) {
            quiet(true);
            // The nodes are still in place in this phase, so their subtrees can be walked and
            // forgotten before the control removes them.
            const auto& siblings = c.parent ? c.parent->Children() : tree_.Roots();
            for (int row = c.first; row <= c.last && row < static_cast<int>(siblings.size()); ++row)
                forgetSubtree(siblings[static_cast<std::size_t>(row)].get());
            beginRemoveRows(indexOf(c.parent), c.first, c.last);
        } else {
            endRemoveRows();
            quiet(false);
        }
        break;
    case ItemsChange::Change: {
        const QModelIndex index = indexOf(c.node);
        // A node that has no row in the tree has nothing on the view to update.
        if (!index.isValid()) break;
        emit dataChanged(index, index);
        setViewExpanded(c.node);
        break;
    }
    }
}

} // namespace platform::ui::qt
