// The address book TSymManagerForm ("Adress Manager"): the IPv4 addresses of the CPs with symbolic names
// and comments, kept in section AdressManager of "velmo.ini", exchanged with address-list files (.adr),
// offered in the tables' address boxes, and pinged through the item library. The list rules live in
// common/AddressList.
#pragma once

#include "common/AddressList.h"
#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <string>

namespace ui = platform::ui;

// The address list of the program (the book's list; empty before the book loads it).
extern AddressEntries VelmoAddressList;
// ResolveIpSymbol against the program's list (usable before the window exists).
std::string ResolveIpSymbolOfBook(const std::string& text);

class TSymManagerForm : public ui::Form {
public:
    TSymManagerForm();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();

    ui::StringGrid& IpAdrGrid;
    ui::CheckBox& SymAnzeige;
    ui::RadioGroup& IpSort;
    ui::Button &Save, &Open, &Hilfe, &PingAdr, &BOK, &BAbbruch;
    ui::Edit& PingMessage;
    ui::OpenDialog& OpenAdresslist;
    ui::SaveDialog& SaveAdresslist;

    static constexpr int GridRows = 500;

    std::string ResolveIpSymbol(const std::string& text) const;
    std::string AbsToSymbol(const std::string& text) const;
    // Fills a table's address box with the entries and sets its text from OnlineAdressen/IpAdresse<n>.
    void FillAddressBox(int table, ui::ComboBox& box) const;
    void GridToList(bool sort);
    void AddEntry(const std::string& absolut, const std::string& symbol, const std::string& kommentar,
                  bool sort);
    // Lists bad addresses and duplicate names in the message list; true when there were faults.
    bool CheckAddresses();
    void ClearGridRows(int first);
    void ListToGrid();

    void FormCloseQuery(bool& canClose);
    void BOKClick();
    void BAbbruchClick();
    void BLoadClick();
    void BSaveClick();
    void PingAdrClick();
    void IpAdrGridKeyDown(std::uint16_t& key, unsigned shift);

    // Refills the address boxes of the tables (installed by the holder of the tables).
    std::function<void()> RefillAddressBoxes;

private:
    AddressRules rules() const;
    CaptionSetterRegistration captions_;
};

extern TSymManagerForm* SymManagerForm;
