#include "vartable/SsvMain.h"

#include "common/MIni.h"
#include "common/MMessage.h"
#include "platform/fs/fs.h"

namespace {
constexpr long FixedColor = 0xB6B505; // RGB(5, 181, 182)
constexpr long White = 0xFFFFFF;
const char* const TableFileKeys[] = {"Operand", "Format",    "Status",   "Steuer",
                                     "Aend",    "Timestamp", "Kommentar"};

ui::Form& built(ui::Form& f) {
    BuildControls(f, TSSVForm::Layout());
    return f;
}
} // namespace

std::span<const ControlRow> TSSVForm::Layout() {
    using K = ControlKind;
    static const std::vector<ControlRow> rows = {
        {K::Panel, "ToolBar", "", 0, 0, 620, 30},
        {K::Label, "AdrLabel", "ToolBar", 4, 8, 30, 16, "Adr.: "},
        {K::ComboBox, "IpAdresse", "ToolBar", 36, 4, 130, 21},
        {K::Button, "Connect", "ToolBar", 170, 3, 24, 24},
        {K::Button, "StatVar", "ToolBar", 196, 3, 44, 24, "Start"},
        {K::Button, "SteuVar", "ToolBar", 242, 3, 24, 24},
        {K::Button, "Save", "ToolBar", 272, 3, 24, 24},
        {K::Button, "Load", "ToolBar", 298, 3, 24, 24},
        {K::Button, "Optionen", "ToolBar", 324, 3, 24, 24},
        {K::Button, "Aufzeichnung", "ToolBar", 350, 3, 24, 24},
        {K::Button, "Help", "ToolBar", 376, 3, 24, 24},
        {K::StringGrid, "StatusVar", "", 0, 30, 620, 290},
    };
    return rows;
}

std::span<const CaptionRow> TSSVForm::Captions() {
    using T = CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(775), "Connect", T::Hint},      {TextNo(776), "StatVar", T::Hint},
        {TextNo(777), "SteuVar", T::Hint},      {TextNo(779), "Save", T::Hint},
        {TextNo(778), "Load", T::Hint},         {TextNo(780), "Optionen", T::Hint},
        {TextNo(781), "Aufzeichnung", T::Hint}, {TextNo(782), "Help", T::Hint},
    };
    return rows;
}

TSSVForm::TSSVForm(int number)
    : ui::Form("SSVForm" + std::to_string(number)),
      IpAdresse((built(*this), Need<ui::ComboBox>(*this, "IpAdresse"))),
      Connect(Need<ui::Button>(*this, "Connect")), StatVar(Need<ui::Button>(*this, "StatVar")),
      SteuVar(Need<ui::Button>(*this, "SteuVar")), Save(Need<ui::Button>(*this, "Save")),
      Load(Need<ui::Button>(*this, "Load")), Optionen(Need<ui::Button>(*this, "Optionen")),
      Aufzeichnung(Need<ui::Button>(*this, "Aufzeichnung")), Help(Need<ui::Button>(*this, "Help")),
      StatusVar(Need<ui::StringGrid>(*this, "StatusVar")), WatchConnect(add<ui::Timer>("WatchConnect")),
      ReadItem(add<ui::Timer>("ReadItem")), OpenDialog1(add<ui::OpenDialog>("OpenDialog1")),
      SaveDialog1(add<ui::SaveDialog>("SaveDialog1")), captions_([this] {
          ApplyCaptionRows(*this, Captions());
          const std::pair<int, unsigned> titles[] = {{1, TextNo(760)}, {2, TextNo(761)}, {3, TextNo(762)},
                                                     {4, TextNo(763)}, {6, TextNo(766)}, {7, TextNo(765)}};
          for (auto [col, n] : titles)
              StatusVar.SetCell(col, 0, LoadMessage(n));
          StatusVar.SetCell(5, 0, "Seq");
      }) {
    Tag = number;
    Border = ui::BorderStyle::ToolWindow;
    HelpContext = 15;
    SetBounds(30 * number - 30, 50 * number + 35, 628, 360);
    Connect.AllowAllUp = true;
    StatVar.AllowAllUp = true;
    WatchConnect.SetEnabled(false);
    WatchConnect.SetInterval(1000);
    ReadItem.SetEnabled(false);
    for (auto* d : {static_cast<ui::OpenDialog*>(&OpenDialog1), static_cast<ui::OpenDialog*>(&SaveDialog1)}) {
        d->DefaultExt = "var";
        d->Filter = "Var File (*.var)|*.var";
    }
    StatusVar.SetColCount(8);
    StatusVar.SetRowCount(ItemRows + 1);
    StatusVar.DefaultRowHeight = 18;
    StatusVar.Editing = true;
    const int widths[] = {23, 67, 35, 106, 70, 31, 80, 179};
    for (int c = 0; c < 8; ++c) {
        StatusVar.SetColWidth(c, widths[c]);
        StatusVar.SetCellColor(c, 0, FixedColor);
    }
    for (int r = 1; r <= ItemRows; ++r) {
        StatusVar.SetCell(0, r, std::to_string(r));
        StatusVar.SetCellColor(0, r, FixedColor);
    }
    Help.OnClick = [](ui::Component&) { ui::application().HelpContext(15); };
    IpAdresse.OnExit = [this](ui::Component&) { IpAdresseExit(); };
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
}

void TSSVForm::ReadTableFile(const std::string& file) {
    platform::ini::IniFile table(file);
    for (int r = 1; r <= ItemRows; ++r) {
        for (int c = 0; c < 7; ++c)
            StatusVar.SetCell(c + 1, r,
                              table.ReadString("Varlist", TableFileKeys[c] + std::to_string(r), ""));
        RecordMark[r] = table.ReadBool("Varlist", "StatMarked" + std::to_string(r), false);
    }
}

void TSSVForm::LoadLastTable(int n) {
    if (!ProgramIni) return;
    const std::string file = ProgramIni->ReadString("VarFile", "VarList" + std::to_string(n), "");
    if (!file.empty() && std::filesystem::exists(file)) ReadTableFile(file);
    IpAdresse.SetText(ProgramIni->ReadString("OnlineAdressen", "IpAdresse" + std::to_string(n), "0.0.0.0"));
}

void TSSVForm::IpAdresseExit() {
    if (ProgramIni &&
        !ProgramIni->WriteString("OnlineAdressen", "IpAdresse" + std::to_string(Tag), IpAdresse.Text()))
        ShowIniWriteError(*ProgramIni);
}

void TSSVForm::FormCloseQuery(bool&) {
    WatchConnect.SetEnabled(false);
    ReadItem.SetEnabled(false);
    Connect.SetDown(false);
    StatVar.SetDown(false);
    IpAdresse.SetColor(White);
    if (OnTableClosed) OnTableClosed(static_cast<int>(Tag));
}
