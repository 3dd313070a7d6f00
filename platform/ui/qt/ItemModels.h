// The Qt item models behind list boxes, combo boxes, grids and trees. Each reads the control's items on
// demand (only what the view shows) and turns the control's ItemsChange announcements into the model's
// signals as they happen, so a changed cell or an appended line costs the same on 50 rows as on 2000.
// While a model applies a structural change, the selection model of its view keeps quiet: the control's
// own selection is what counts, and the renderer puts it on the view afterwards.
#pragma once

#include "platform/ui/Controls.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <map>
#include <unordered_map>

class QAbstractItemView;
class QTreeView;

namespace platform::ui::qt {

// What every model shares: the view whose selection model is quiet during a change, and the hook on its
// control (removed when the model goes).
class ItemsBinding {
public:
    // The view that shows the model (nullptr for a combo box, whose list Qt keeps to itself).
    void setView(QAbstractItemView* view) { view_ = view; }
    QAbstractItemView* view() const { return view_; }
    // True between the Before and the After of a structural change.
    bool applying() const { return applying_ > 0; }
    // Called after each structural change is complete (the renderer puts the control's selection back).
    std::function<void()> afterStructureChange;

protected:
    // Quiet from Before to After of a structural change.
    void quiet(bool on);

private:
    QAbstractItemView* view_ = nullptr;
    int applying_ = 0;
    bool wasBlocked_ = false;
};

// The items of a list box or combo box, one row each.
class ListModel : public QAbstractListModel, public ItemsBinding {
public:
    ListModel(ItemsControl& control, QObject* parent);
    ~ListModel() override;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void apply(const ItemsChange& change);
    ItemsControl& control_;
};

// The cells of a string grid: fixed cells in the system's turquoise unless they have a colour of their
// own; cells of virtual rows come from the grid's cell source.
class GridModel : public QAbstractTableModel, public ItemsBinding {
public:
    GridModel(StringGrid& grid, QObject* parent);
    ~GridModel() override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    void apply(const ItemsChange& change);
    StringGrid& grid_;
    // A cell source that failed is reported once, not at every paint, until the grid changes again.
    mutable bool sourceFailed_ = false;
};

// The nodes of a tree view; an index carries its TreeNode (also as Qt::UserRole). The view's expansion
// follows the nodes' Expanded().
class TreeModel : public QAbstractItemModel, public ItemsBinding {
public:
    TreeModel(TreeView& tree, QObject* parent);
    ~TreeModel() override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    static TreeNode* nodeOf(const QModelIndex& index);
    QModelIndex indexOf(const TreeNode* node) const;
    // Puts every node's expansion on the tree widget (after it is built or reset).
    void expandAsModel();
    // After the tree's look changed (images, sizes) or code set HasChildren on a node the view had laid
    // out: forget the pictures and tell the view of nodes whose expansion button changed.
    void refresh();

private:
    void apply(const ItemsChange& change);
    void forgetSubtree(const TreeNode* node);
    void setViewExpanded(const TreeNode* node);
    QTreeView* treeView() const;
    TreeView& tree_;
    // Whether each node the view asked about showed an expansion button (a node's HasChildren is a plain
    // field that code sets without telling anyone).
    mutable std::unordered_map<const TreeNode*, bool> shownButton_;
    mutable std::map<std::string, QIcon> icons_; // by picture file
};

} // namespace platform::ui::qt
