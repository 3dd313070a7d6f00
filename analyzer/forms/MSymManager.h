// Qevano's symbol manager `TSymManagerForm` ("Symbol Manager", help 43): the Ethernet (MAC) and the IPv4
// address books, each entry an absolute address, a symbolic name and a comment, edited in two grids and
// kept in section AdressManager of the settings file or exchanged as address-list files (.adr) with the
// configurator and the variable table program. The list rules, checks and keys are the shared ones of
// common/AddressList; the analyzer chooses its own: MAC texts are checked (a wrong digit and a wrong
// length told apart) and kept as written, IP texts lose leading zeros. The books serve the analyzer's
// address hook (ToolAdr) with hashed lookups, so filters, pair grid, frame list and decoders show names.
// The window also pings the selected IP address through the online library.
#pragma once

#include "analyzer/ToolAdr.h"
#include "common/AddressList.h"
#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"

#include <string>
#include <unordered_map>

namespace ui = platform::ui;

class TSymManagerForm : public ui::Form, public qevano::AddressSymbols {
public:
    TSymManagerForm();
    ~TSymManagerForm() override;

    static constexpr int GridRows = 500; // the header row and 499 entries; a longer list adds rows

    ui::CheckBox& SymAnzeige;
    ui::RadioGroup &MacSort, &IpSort;
    ui::StringGrid &MacAdrGrid, &IpAdrGrid;
    ui::Label &MacGridPos, &IpGridPos;
    ui::GroupBox &LoeschenMac, &LoeschenIP;
    ui::Button &BMacLoeschen, &BIpLoeschen, &BPing, &BOK, &BAbbruch, &BHilfe, &BLoad, &BSave;
    ui::Edit& DomainMessage;
    ui::OpenDialog& OpenDialog1;
    ui::SaveDialog& SaveDialog1;

    AddressEntries MacList, IpList;

    // The hook of the decoders and filters (ToolAdr): the books' lookups.
    std::string ResolveMacSymbol(const std::string& text) const override;
    std::string ResolveIpSymbol(const std::string& text) const override;
    std::string MacName(const std::string& address) const override;
    std::string IpName(const std::string& address) const override;
    bool SymbolicDisplay() const override { return SymAnzeige.Checked(); }
    std::string MacAddressToSymbol(const std::string& address) const;
    std::string IpAddressToSymbol(const std::string& address) const;

    void FillGrid(ui::StringGrid& grid, const AddressEntries& list);
    void ClearGridRows(ui::StringGrid& grid, int first);
    void GridToList(ui::StringGrid& grid, AddressEntries& list, bool ipMode);
    bool CheckMacGrid();
    bool CheckIpGrid();
    // Re-shows addresses in another window: 4 the filter dialog, 5 the frame list, 6 the pair grid.
    void RefreshAddressDisplays(int kind);
    // The main window's Symbolik: both grids filled from their lists, the window shown centred.
    void Symbolik();

    void FormActivate();
    void FormCloseQuery(bool& canClose);
    void BOKClick();
    void BAbbruchClick();
    void BMacLoeschenClick();
    void BIpLoeschenClick();
    void BLoadClick();
    void BSaveClick();
    void BPingClick();
    void AdrGridKeyDown(ui::StringGrid& grid, std::uint16_t& key, unsigned shift);
    void GridClick(ui::StringGrid& grid, ui::Label& position);
    // A double click on a line of the message list: its row selected in the grid the list belongs to
    // (tag 0 the MAC grid, 1 the IP grid).
    void ShowMessageRow(int tag, int row);

    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();

private:
    enum class LastButton { OK, Cancel };
    AddressRules macRules() const;
    AddressRules ipRules() const;
    void lookupsChanged();
    void cancelAction();
    bool check(bool mac);
    LastButton last_ = LastButton::Cancel;
    // Hashed lookups over the two lists, rebuilt whenever a list changes: the upper-cased address to
    // the first entry's name, the exact name to the first entry's address.
    std::unordered_map<std::string, std::string> macByAddress_, macByName_, ipByAddress_, ipByName_;
    CaptionSetterRegistration captions_;
};

extern TSymManagerForm* SymManagerForm;

// The text of a ping status: WinSock and library codes by the shared map, 5330, 5333 and 5820 as they
// are, any other status in text 5334.
std::string PingErrorText(int status);
