// TETHStation: the record class of node type 1, an Ethernet CP station. Its settings are one row of the
// station table S<n>.db, the child table of a LAN row; the row names the station's connection table in
// `DBVerbindungen`. The class fills a new row with defaults, moves a row into the station page of the
// parameter form and back (the address boxes and the gateway boxes are copied here, the other controls are
// bound to their fields), adds the station nodes to the tree and checks the page before it is saved.
#pragma once

#include "configurator/core/RecordClass.h"

#include <string>

namespace platform::ui {
class Component;
}

class TETHStation : public TFamilyRecord {
public:
    TETHStation();

    void SetDefaults(int kind, int position, const std::string& caption) override;
    bool SaveRecord(int kind) override;
    bool AppendRecord(int kind, int position, const std::string& caption) override;
    bool InsertRecord(int kind, int position, const std::string& caption) override;
    void CancelEdit(int kind) override;
    void LoadRecord(int kind, int position) override;
    void ShowPage(int kind) override;
    void AddChildNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table) override;
    int CheckRecord(int kind) override;

private:
    platform::ui::Component& Form() const;
    bool newRecord(int kind, int position, const std::string& caption, bool append);
    // The address boxes from the row; the DNS server in its absolute form unless `dnsSymbolic`.
    void showAddresses(bool dnsSymbolic);
};

extern TETHStation EthStation;
