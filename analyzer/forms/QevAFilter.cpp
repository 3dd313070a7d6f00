/*
 * Builds the display filter dialog from static tables and moves the filter settings between its
 * controls, the Values object and the settings file. The constructor creates the controls, binds
 * the member references, wires the events, then loads Values and shows them. Edits stay in the
 * controls until the close query, which goes by Tag: it either takes them into Values and writes
 * them, or reads the stored settings back. ShowValues and TakeValues mirror each other, so a new
 * setting needs a line in both. After OK the main window and the frame list are told to follow the
 * new filter.
 */
#include "analyzer/forms/QevAFilter.h"

#include "analyzer/forms/MQevUnit.h"
#include "analyzer/forms/MSymManager.h"
#include "analyzer/forms/QevAufzeichnung.h"
#include "common/MIni.h"
#include "common/MMessage.h"

#include <algorithm>

// Can be null, so the analysis window tests it before each use.
TAnzeigeFilterForm* AnzeigeFilterForm = nullptr;

namespace {
// Which button closed the dialog. The value is kept in the form's Tag, where OnCloseQuery reads it
// to choose between taking over and discarding the edits.
constexpr long TagOk = 1, TagCancel = 2;
// The TPDU check boxes, in the order of the filter's flags.
constexpr const char* TpduBoxes[] = {"CRCheckBox", "DRCheckBox", "CCCheckBox", "DCCheckBox", "AKCheckBox",
                                     "DACheckBox", "EDCheckBox", "RJCheckBox", "ERCheckBox", "DGCheckBox"};
// Runs parallel to TpduBoxes: index i pairs a check box name with the flag it stands for, so both
// arrays must keep the same length and order. ShowValues and TakeValues walk them together; index
// 5, for example, ties DACheckBox to DA.
bool qevano::TAnzeigeFilter::*const TpduFlags[] = {&qevano::TAnzeigeFilter::CR, &qevano::TAnzeigeFilter::DR,
                                                   &qevano::TAnzeigeFilter::CC, &qevano::TAnzeigeFilter::DC,
                                                   &qevano::TAnzeigeFilter::AK, &qevano::TAnzeigeFilter::DA,
                                                   &qevano::TAnzeigeFilter::ED, &qevano::TAnzeigeFilter::RJ,
                                                   &qevano::TAnzeigeFilter::ER, &qevano::TAnzeigeFilter::DG};
} // namespace

// The rows are built once, on the first call, and stay in a static vector, so the returned span
// remains valid. A parent is named by its control name and stands in the table before its
// children.
std::span<const ControlRow> TAnzeigeFilterForm::Layout() {
    using K = ControlKind;
    static const std::vector<ControlRow> rows = [] {
        std::vector<ControlRow> r = {
            {K::PageControl, "PageControl1", "", 8, 8, 440, 330},
            {K::TabSheet, "Stationen", "PageControl1", 0, 0, 0, 0, "Stationen", 39},
            {K::TabSheet, "Protokolle", "PageControl1", 0, 0, 0, 0, "Protokolle", 40},
            {K::TabSheet, "TPDU", "PageControl1", 0, 0, 0, 0, "TPDU´s", 41},
            {K::TabSheet, "Adressen", "PageControl1", 0, 0, 0, 0, "Adressen", 42},
            {K::CheckBox, "PairFilterAktiv", "Stationen", 8, 8, 200, 22, "Filter aktiv"},
            {K::RadioGroup,
             "Richtung",
             "Stationen",
             8,
             36,
             140,
             100,
             "Richtung",
             0,
             {" A    ->  B", " A  <->  B", " A  <-    B"}},
            {K::Label, "LabelJedeStationA", "Stationen", 160, 40, 120, 18, "Jede Station A"},
            {K::CheckBox, "JedeStationA", "Stationen", 290, 38, 24, 22},
            {K::Label, "LabelJedeStationB", "Stationen", 160, 66, 120, 18, "Jede Station B"},
            {K::CheckBox, "JedeStationB", "Stationen", 290, 64, 24, 22},
            {K::ComboBox, "NewStat", "Stationen", 160, 100, 250, 24},
            {K::StringGrid, "FilterPairGrid", "Stationen", 8, 140, 410, 150},
            {K::CheckBox, "ProtFilterAktiv", "Protokolle", 8, 8, 200, 22, "Filter aktiv"},
            {K::Label, "Verfugbar", "Protokolle", 8, 36, 150, 18, "Verfügbar"},
            {K::ListBox, "ProtBoxSource", "Protokolle", 8, 56, 160, 200},
            {K::Button, "BProtHinzu", "Protokolle", 180, 100, 60, 28, ">>"},
            {K::Button, "BProtEntfernen", "Protokolle", 180, 140, 60, 28, "<<"},
            {K::Label, "Ausgewahlt", "Protokolle", 252, 36, 150, 18, "Ausgewählt"},
            {K::ListBox, "ProtBoxDest", "Protokolle", 252, 56, 160, 200},
            {K::CheckBox, "TPDUFilterAktiv", "TPDU", 8, 8, 200, 22, "Filter aktiv"},
            {K::GroupBox, "TPDUTypen", "TPDU", 8, 36, 410, 150, "TPDU"},
            {K::CheckBox, "AdressFilterAktiv", "Adressen", 8, 8, 200, 22, "Filter aktiv"},
            {K::RadioGroup,
             "Verknuepfung",
             "Adressen",
             240,
             4,
             180,
             60,
             "Verknüpfung",
             0,
             {"&Und ", "&Oder "}},
            {K::Label, "MacLabel", "Adressen", 8, 72, 100, 18, "MAC"},
            {K::Edit, "MacSource", "Adressen", 110, 70, 150, 22},
            {K::Edit, "MacDest", "Adressen", 270, 70, 150, 22},
            {K::Label, "RefLabel", "Adressen", 8, 102, 100, 18, "Ref"},
            {K::Edit, "ScrRef", "Adressen", 110, 100, 150, 22},
            {K::Edit, "DestRef", "Adressen", 270, 100, 150, 22},
            {K::Label, "IpLabel", "Adressen", 8, 132, 100, 18, "TCP/IP"},
            {K::Edit, "TcpIpSource", "Adressen", 110, 130, 150, 22},
            {K::Edit, "TcpIpDest", "Adressen", 270, 130, 150, 22},
            {K::Label, "PortLabel", "Adressen", 8, 162, 100, 18, "Port"},
            {K::Edit, "SourcePort", "Adressen", 110, 160, 150, 22},
            {K::Edit, "DestPort", "Adressen", 270, 160, 150, 22},
            {K::Label, "AlternativLabel", "Adressen", 8, 192, 100, 18, "Alternativ"},
            {K::Edit, "AlterPort", "Adressen", 110, 190, 150, 22},
            {K::CheckBox, "Swap", "Adressen", 8, 222, 250, 22, "Quelle und Ziel tauschen"},
            {K::Label, "SymLabel", "Adressen", 8, 252, 400, 18, ""},
            {K::Button, "BOK", "", 120, 346, 96, 28, "OK"},
            {K::Button, "BAbbruch", "", 224, 346, 96, 28, "Abbrechen"},
            {K::Button, "BHilfe", "", 328, 346, 96, 28, "Hilfe"},
        };
        // The ten TPDU boxes are appended by computation, five to a line. Index 7 (RJ) gets x = 12
        // + 2 * 78 = 168 and y = 24 + 1 * 40 = 64. The last column ends at 324 + 70 = 394, inside
        // the 410 wide group box.
        int i = 0;
        for (const char* name : TpduBoxes) {
            static const char* captions[] = {"CR", "DR", "CC", "DC", "AK", "DT", "ED", "RJ", "ER", "DG"};
            // The captions follow the order of TpduBoxes by index. They need not match the control
            // name: DACheckBox is labelled DT.
            r.push_back(
                {K::CheckBox, name, "TPDUTypen", 12 + (i % 5) * 78, 24 + (i / 5) * 40, 70, 22, captions[i]});
            ++i;
        }
        return r;
    }();
    return rows;
}

// Ties message numbers to controls by name, so a control renamed in Layout must be renamed here as
// well. A number may serve several controls: 838 labels the activation box on all four pages, and
// source and destination fields share their hints. Item rows address one entry of a radio group,
// here 0 and 1 of Verknuepfung.
std::span<const CaptionRow> TAnzeigeFilterForm::Captions() {
    using T = CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(833), ""},
        {TextNo(834), "Stationen"},
        {TextNo(835), "Protokolle"},
        {TextNo(836), "TPDU"},
        {TextNo(845), "Adressen"},
        {TextNo(837), "Richtung"},
        {TextNo(839), "LabelJedeStationA"},
        {TextNo(840), "LabelJedeStationB"},
        {TextNo(838), "PairFilterAktiv"},
        {TextNo(838), "ProtFilterAktiv"},
        {TextNo(838), "TPDUFilterAktiv"},
        {TextNo(838), "AdressFilterAktiv"},
        {TextNo(841), "Verfugbar"},
        {TextNo(842), "Ausgewahlt"},
        {TextNo(800), "AlternativLabel"},
        {TextNo(774), "SymLabel"},
        {TextNo(746), "Verknuepfung"},
        {TextNo(747), "Verknuepfung", T::Item, 0},
        {TextNo(748), "Verknuepfung", T::Item, 1},
        {TextNo(7455), "Swap"},
        {TextNo(1), "BOK"},
        {TextNo(3), "BAbbruch"},
        {TextNo(4), "BHilfe"},
        {TextNo(847), "JedeStationA", T::Hint},
        {TextNo(848), "JedeStationB", T::Hint},
        {TextNo(849), "Richtung", T::Hint},
        {TextNo(850), "PairFilterAktiv", T::Hint},
        {TextNo(851), "ProtFilterAktiv", T::Hint},
        {TextNo(852), "TPDUFilterAktiv", T::Hint},
        {TextNo(775), "NewStat", T::Hint},
        {TextNo(956), "FilterPairGrid", T::Hint},
        {TextNo(853), "BProtHinzu", T::Hint},
        {TextNo(855), "BProtEntfernen", T::Hint},
        {TextNo(856), "TPDUTypen", T::Hint},
        {TextNo(757), "MacSource", T::Hint},
        {TextNo(757), "MacDest", T::Hint},
        {TextNo(758), "ScrRef", T::Hint},
        {TextNo(758), "DestRef", T::Hint},
        {TextNo(759), "TcpIpSource", T::Hint},
        {TextNo(759), "TcpIpDest", T::Hint},
        {TextNo(760), "SourcePort", T::Hint},
        {TextNo(760), "DestPort", T::Hint},
        {TextNo(761), "AlterPort", T::Hint},
        {TextNo(762), "Swap", T::Hint},
        {TextNo(846), "Verknuepfung", T::Hint},
    };
    return rows;
}

namespace {
// Creates the controls and hands the same form back, so that the call fits inside a member
// initialiser, ahead of the first lookup.
ui::Form& built(ui::Form& f) {
    BuildControls(f, TAnzeigeFilterForm::Layout());
    return f;
}
} // namespace

// The references are bound in the order of their declaration, not of this list. PageControl1 is
// the first reference declared in the class, so its initialiser runs built(*this) before the other
// Need calls look for their controls. A reference declared above it would search a form that has
// no controls yet. captions_ is declared last because its setter uses references bound before it.
TAnzeigeFilterForm::TAnzeigeFilterForm()
    : ui::Form("AnzeigeFilterForm"), PageControl1(Need<ui::PageControl>(built(*this), "PageControl1")),
      Stationen(Need<ui::TabSheet>(*this, "Stationen")), Protokolle(Need<ui::TabSheet>(*this, "Protokolle")),
      TPDU(Need<ui::TabSheet>(*this, "TPDU")), Adressen(Need<ui::TabSheet>(*this, "Adressen")),
      PairFilterAktiv(Need<ui::CheckBox>(*this, "PairFilterAktiv")),
      JedeStationA(Need<ui::CheckBox>(*this, "JedeStationA")),
      JedeStationB(Need<ui::CheckBox>(*this, "JedeStationB")),
      ProtFilterAktiv(Need<ui::CheckBox>(*this, "ProtFilterAktiv")),
      TPDUFilterAktiv(Need<ui::CheckBox>(*this, "TPDUFilterAktiv")),
      AdressFilterAktiv(Need<ui::CheckBox>(*this, "AdressFilterAktiv")),
      Swap(Need<ui::CheckBox>(*this, "Swap")), Richtung(Need<ui::RadioGroup>(*this, "Richtung")),
      Verknuepfung(Need<ui::RadioGroup>(*this, "Verknuepfung")),
      FilterPairGrid(Need<ui::StringGrid>(*this, "FilterPairGrid")),
      ProtBoxSource(Need<ui::ListBox>(*this, "ProtBoxSource")),
      ProtBoxDest(Need<ui::ListBox>(*this, "ProtBoxDest")), BProtHinzu(Need<ui::Button>(*this, "BProtHinzu")),
      BProtEntfernen(Need<ui::Button>(*this, "BProtEntfernen")), BOK(Need<ui::Button>(*this, "BOK")),
      BAbbruch(Need<ui::Button>(*this, "BAbbruch")), BHilfe(Need<ui::Button>(*this, "BHilfe")),
      MacSource(Need<ui::Edit>(*this, "MacSource")), MacDest(Need<ui::Edit>(*this, "MacDest")),
      ScrRef(Need<ui::Edit>(*this, "ScrRef")), DestRef(Need<ui::Edit>(*this, "DestRef")),
      TcpIpSource(Need<ui::Edit>(*this, "TcpIpSource")), TcpIpDest(Need<ui::Edit>(*this, "TcpIpDest")),
      SourcePort(Need<ui::Edit>(*this, "SourcePort")), DestPort(Need<ui::Edit>(*this, "DestPort")),
      AlterPort(Need<ui::Edit>(*this, "AlterPort")), captions_([this] {
          // The two headings of the pair grid are cells rather than control captions, so they are
          // set here beside the table and change together with it.
          ApplyCaptionRows(*this, Captions());
          FilterPairGrid.SetCell(0, 0, LoadMessage(860));
          FilterPairGrid.SetCell(1, 0, LoadMessage(861));
      }) {
    SetCaption("Filter ");
    SetBounds(0, 0, 460, 410);
    Border = ui::BorderStyle::Dialog;
    Position = ui::FormPosition::ScreenCenter;
    PageControl1.SetActivePage(&Stationen);
    FilterPairGrid.SetColCount(2);
    FilterPairGrid.SetRowCount(11);
    FilterPairGrid.FixedCols = 0;
    FilterPairGrid.Editing = true;
    FilterPairGrid.SetColWidth(0, 180);
    FilterPairGrid.SetColWidth(1, 180);
    FilterPairGrid.SetCellColor(0, 0, 0xB6B505);
    FilterPairGrid.SetCellColor(1, 0, 0xB6B505);
    ProtBoxSource.MultiSelect = true;
    ProtBoxDest.MultiSelect = true;
    // The list of available groups is filled once. ShowValues leaves it alone and replaces only
    // the chosen groups in ProtBoxDest.
    std::vector<std::string> groups(qevano::ProtocolGroups.begin(), qevano::ProtocolGroups.end());
    ProtBoxSource.SetItems(groups);
    BProtHinzu.OnClick = [this](ui::Component&) { BProtHinzuClick(); };
    BProtEntfernen.OnClick = [this](ui::Component&) { BProtEntfernenClick(); };
    BOK.OnClick = [this](ui::Component&) {
        // Tag has to be set before Close, because the close query decides by it. The calls after
        // Close rely on Values already holding the new settings.
        Tag = TagOk;
        Close();
        if (MForm) MForm->MMenu_NetzwerkCaptions();
        // The list's title says which filters are on: the list shows what they let through.
        if (AufzeichnungForm) AufzeichnungForm->ApplyDisplayFilters();
    };
    BAbbruch.OnClick = [this](ui::Component&) {
        Tag = TagCancel;
        Close();
    };
    // Help follows the page in front; without an active page, or on a page whose help context is
    // 0, the button does nothing.
    BHilfe.OnClick = [this](ui::Component&) {
        if (auto* page = PageControl1.ActivePage(); page && page->HelpContext)
            ui::application().HelpContext(page->HelpContext);
    };
    // The veto parameter is left unnamed, so this handler never holds the window open.
    OnCloseQuery = [this](ui::Component&, bool&) {
        if (Tag == TagOk) {
            TakeValues();
            // A failed write is reported, but the dialog still closes and Values keeps the new
            // settings for the running program.
            if (ProgramIni && !Values.Write(*ProgramIni)) ShowIniWriteError(*ProgramIni);
        } else {
            // Cancel goes back to what the settings file holds. Without ProgramIni, Values is
            // unchanged since the last take-over, and ShowValues alone undoes the edits in the
            // controls.
            if (ProgramIni) Values.Read(*ProgramIni);
            ShowValues();
        }
        SetModalResult(Tag == TagOk ? ui::mrOk : ui::mrCancel);
    };
    // Without a settings file the defaults of Values are shown.
    if (ProgramIni) Values.Read(*ProgramIni);
    // Cancel is the starting state, so closing the window before any button was pressed discards
    // the edits.
    Tag = TagCancel;
    ShowValues();
    // Kind 4 stands for this dialog. Running it on activation lets the address fields follow
    // changes made in the symbol manager.
    OnActivate = [](ui::Component&) {
        if (SymManagerForm) SymManagerForm->RefreshAddressDisplays(4);
    };
}

// Overwrites whatever the controls hold, including edits not yet taken over, so Values must be up
// to date before the call.
void TAnzeigeFilterForm::ShowValues() {
    PairFilterAktiv.SetChecked(Values.PairFilterAktiv);
    Richtung.SetItemIndex(Values.Richtung);
    JedeStationA.SetChecked(Values.JedeStationA);
    JedeStationB.SetChecked(Values.JedeStationB);
    // Row 0 of the grid is the heading and entry 0 of the stored pairs is its unused counterpart,
    // so both sides use the same index. At least two rows are kept: an empty list gives the
    // heading and one blank row to type in, while 11 entries give 10 editable rows.
    FilterPairGrid.SetRowCount(std::max<int>(2, static_cast<int>(Values.FilterPairGrid.size())));
    // Cells without a stored pair are blanked explicitly, otherwise text from an earlier showing
    // would stay in them.
    for (int r = 1; r < FilterPairGrid.RowCount(); ++r)
        for (int c = 0; c < 2; ++c)
            FilterPairGrid.SetCell(
                c, r,
                static_cast<std::size_t>(r) < Values.FilterPairGrid.size()
                    ? Values.FilterPairGrid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]
                    : "");
    ProtFilterAktiv.SetChecked(Values.ProtFilterAktiv);
    ProtBoxDest.SetItems(Values.ProtBoxDest);
    TPDUFilterAktiv.SetChecked(Values.TPDUFilterAktiv);
    // These boxes have no member reference and are looked up by name, each paired with its flag
    // through the shared index.
    for (std::size_t i = 0; i < std::size(TpduBoxes); ++i)
        Need<ui::CheckBox>(*this, TpduBoxes[i]).SetChecked(Values.*TpduFlags[i]);
    AdressFilterAktiv.SetChecked(Values.AdressFilterAktiv);
    Verknuepfung.SetItemIndex(Values.Verknuepfung);
    MacSource.SetText(Values.MacSource);
    MacDest.SetText(Values.MacDest);
    ScrRef.SetText(Values.ScrRef);
    DestRef.SetText(Values.DestRef);
    TcpIpSource.SetText(Values.TcpIpSource);
    TcpIpDest.SetText(Values.TcpIpDest);
    SourcePort.SetText(Values.SourcePort);
    DestPort.SetText(Values.DestPort);
    AlterPort.SetText(Values.AlterPort);
    Swap.SetChecked(Values.Swap);
}

// Copies the controls into Values only; writing the settings file is left to the close query.
void TAnzeigeFilterForm::TakeValues() {
    Values.PairFilterAktiv = PairFilterAktiv.Checked();
    Values.Richtung = Richtung.ItemIndex();
    Values.JedeStationA = JedeStationA.Checked();
    Values.JedeStationB = JedeStationB.Checked();
    // Empties the stored pairs and sizes them like the grid. Entry 0 stays blank for the heading
    // row, which keeps grid row r and entry r the same pair when ShowValues reads them back.
    Values.FilterPairGrid.assign(static_cast<std::size_t>(FilterPairGrid.RowCount()), {});
    for (int r = 1; r < FilterPairGrid.RowCount(); ++r)
        for (int c = 0; c < 2; ++c)
            Values.FilterPairGrid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                FilterPairGrid.Cell(c, r);
    Values.ProtFilterAktiv = ProtFilterAktiv.Checked();
    Values.ProtBoxDest = ProtBoxDest.Items();
    Values.TPDUFilterAktiv = TPDUFilterAktiv.Checked();
    for (std::size_t i = 0; i < std::size(TpduBoxes); ++i)
        Values.*TpduFlags[i] = Need<ui::CheckBox>(*this, TpduBoxes[i]).Checked();
    Values.AdressFilterAktiv = AdressFilterAktiv.Checked();
    // A radio group without a selection reports a negative index; it is stored as 0, the first
    // choice.
    Values.Verknuepfung = std::max(0, Verknuepfung.ItemIndex());
    Values.MacSource = MacSource.Text();
    Values.MacDest = MacDest.Text();
    Values.ScrRef = ScrRef.Text();
    Values.DestRef = DestRef.Text();
    Values.TcpIpSource = TcpIpSource.Text();
    Values.TcpIpDest = TcpIpDest.Text();
    Values.SourcePort = SourcePort.Text();
    Values.DestPort = DestPort.Text();
    Values.AlterPort = AlterPort.Text();
    Values.Swap = Swap.Checked();
    // Both updates come last, after the chosen groups and the TPDU flags are stored, so that they
    // work from the new settings and not the previous ones.
    Values.UpdateProtocolFlags();
    Values.UpdateTpduFlags();
}

// Copies the selected groups to the chosen list and leaves them in the source list. With two
// groups selected, one of them already chosen, only the other is added.
void TAnzeigeFilterForm::BProtHinzuClick() {
    for (int i : ProtBoxSource.SelectedIndices()) {
        const auto& group = ProtBoxSource.Items()[static_cast<std::size_t>(i)];
        // Fetched anew for each group, so the duplicate test also sees what this loop has just
        // added.
        const auto& have = ProtBoxDest.Items();
        if (std::find(have.begin(), have.end(), group) == have.end()) ProtBoxDest.AddItem(group);
    }
}

// Deletes from the highest index down, because each deletion moves the later entries up. With 1
// and 3 selected, 3 goes first and 1 second; the other way round, the old entry 3 would already
// sit at 2 and the wrong one would be hit. This relies on SelectedIndices being in ascending
// order.
void TAnzeigeFilterForm::BProtEntfernenClick() {
    auto selected = ProtBoxDest.SelectedIndices();
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        ProtBoxDest.DeleteItem(*it);
}
