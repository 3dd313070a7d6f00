// What the table dispatch needs of the rest of Topaxa: the network tree (current node, parents, siblings,
// the child table each node names), the parameter form (page controls, the addresses it shows), the
// bus-address pool and the I/O maps. The program installs one host; until it does, a host that has no
// tree and does nothing answers, so the dispatch runs on its own in tests and tools.
#pragma once

#include <string>

// A node of the network tree, as the tree window identifies it. Not owned here.
using TTreeNodeRef = const void*;

// One connection page control of the parameter form, as `CheckConnectionPages` sees it.
class TConnectionPageView {
public:
    virtual ~TConnectionPageView() = default;
    // Caption of the active sheet ("Multiverbindungen", "Multiverbindung", "Indirekte Adressierung" ...).
    virtual std::string ActiveSheetCaption() const = 0;
    // Text of the first job's priority edit and of the order-type combo box.
    virtual std::string PriorityText() const = 0;
    virtual std::string OrderTypeText() const = 0;
    virtual void ShowFirstSheet() = 0;
    // The two operand edits of the indirect-addressing sheet: enabled or emptied and disabled.
    virtual void SetOperandEdits(bool enabled) = 0;
};

class TDispatchHost {
public:
    virtual ~TDispatchHost() = default;

    // --- the network tree (TTVForm1)
    virtual TTreeNodeRef CurrentNode() const { return nullptr; }
    virtual TTreeNodeRef Parent(TTreeNodeRef) const { return nullptr; }
    // The node after this one in tree order (first child, else next sibling, else the next of a parent).
    virtual TTreeNodeRef NextInTreeOrder(TTreeNodeRef) const { return nullptr; }
    // Position among its siblings, from 0.
    virtual int Position(TTreeNodeRef) const { return 0; }
    virtual int NodeType(TTreeNodeRef) const { return -1; }
    // The file name of the node's child table, kept in its TNodeInfo.
    virtual std::string ChildTable(TTreeNodeRef) const { return {}; }
    virtual bool Rebuilding() const { return false; }
    // A family table's row entered edit mode: the tree's edit state begins.
    virtual void StartEdit() {}

    // --- the parameter form (DBForm)
    // Every page control back on its first sheet (the module page only when asked).
    virtual void ResetPageControls(bool /*modulePage*/) {}
    // Binds (module) or unbinds the cell-selection handlers of the I/O map window's grids.
    virtual void BindIOMapSelection(bool /*bind*/) {}
    // The bus address the form shows for a master (kind 7, `MasterAdresse`) or slave (8, `SlaveAdresse`).
    virtual int FormBusAddress(int /*kind*/) const { return 0; }
    // The transport (2), TCP (4), ICP (5) and UDP (6) page controls; nullptr while there is no form.
    virtual TConnectionPageView* ConnectionPage(int /*kind*/) { return nullptr; }

    // --- the bus-address pool and the I/O maps
    virtual void ReleaseBusAddress(int /*address*/) {}
    // Saves the pool into the LAN record, for the given node kind.
    virtual void SavePool(int /*kind*/) {}
    // Releases the addresses of the module being deleted in the I/O maps.
    virtual void ReleaseModuleAddresses() {}
    // Writes the I/O maps into the record of the module's parent: its master's (8) or its CPU's (10).
    virtual void WriteMapsToParent(int /*parentKind*/) {}
    // Writes the slot numbers of the modules left below the deleted module's owner, by their new places.
    virtual void NumberSlots() {}
};

// The host in use; never null.
TDispatchHost& DispatchHost();
// Installs a host (not owned; nullptr puts the idle host back).
void SetDispatchHost(TDispatchHost* host);
