// The symbol manager "Symbol Manager" (TSymManagerForm): the MAC addresses of H1 stations and the IPv4
// addresses of TCP/IP stations with symbolic names and comments, edited in two tables, checked (faulty
// rows listed in the message window), kept in section AdressManager of the program INI file, loaded from
// and saved to address-list files (.adr), and an IPv4 address pinged. The tables are an editing copy of
// MacAddressList and IpAddressList (AddressTexts): the lists change only when a table is read back (OK,
// Save, a change of sort choice) or when a file or the INI section is loaded.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "configurator/online/AddressTexts.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

#include <span>
#include <string>
#include <vector>

namespace ui = platform::ui;

class TSymManagerForm : public ui::Form {
public:
    TSymManagerForm();
    ~TSymManagerForm() override;

    ui::StringGrid &MacAdrGrid, &IpAdrGrid;
    ui::RadioGroup &MacSort, &IpSort;
    ui::CheckBox& SymAnzeige;
    ui::Label &MacGridPos, &IpGridPos;
    ui::GroupBox &LoeschenMac, &LoeschenIP;
    ui::Button &BMacLoeschenZeile, &BMacLoeschen, &BIPLoeschenZeile, &BIpLoeschen;
    ui::Button &BOK, &BAbbruch, &BHilfe, &BLoad, &BSave, &BPing;
    ui::Edit& DomainMessage;
    ui::OpenDialog& OpenDialog;
    ui::SaveDialog& SaveDialog;

    // Rows 1 to 499 hold lines; row 0 the column titles.
    static constexpr int GridRows = 500;

    void FormCreate();
    void FormActivate();
    void FormCloseQuery(bool& canClose);
    void BOKClick();
    void BAbbruchClick();
    void MacSortClick();
    void IpSortClick();
    void BMacLoeschenZeileClick();
    void BIPLoeschenZeileClick();
    void BMacLoeschenClick();
    void BIpLoeschenClick();
    void MacAdrGridClick();
    void IpAdrGridClick();
    void BLoadClick();
    void BSaveClick();
    void BHilfeClick();
    void BPingClick();

    // Empties rows 1 to 499 of the table and writes the list's lines into rows 1, 2, ...
    void FillGrid(ui::StringGrid& grid, const std::vector<SYMABSLINE>& list);
    // Empties the three cells of every row from `first` to 499.
    void ClearGridRows(ui::StringGrid& grid, int first);
    // Reads a table back into its list: addresses in their stored form, empty rows and repeated addresses
    // dropped, sorted by the table's sort choice; the table then shows the list compacted.
    void GridToList(ui::StringGrid& grid);
    // Check a table and list its faulty rows in the message window; true when faults were found.
    bool CheckMacGrid();
    bool CheckIpGrid();
    // Shows the current row and column of a table in its position label ("%-.03d : %d").
    void ShowGridPos(ui::StringGrid& grid);

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    std::vector<SYMABSLINE>& listOf(const ui::StringGrid& grid);
    int sortOf(const ui::StringGrid& grid) const;
    void deleteRow(ui::StringGrid& grid);
    void clearTable(ui::StringGrid& grid);
    void loadInto(ui::StringGrid& grid, std::vector<SYMABSLINE> list);
    // The message window shows the lines of the table `tag` (0 MAC, 1 IP); false when there are none.
    bool showMessages(std::vector<std::string> lines, std::vector<int> rows, int tag);
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TSymManagerForm* SymManagerForm;
