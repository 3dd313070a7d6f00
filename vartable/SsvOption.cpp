/*
 * Runs the dialog that edits one table's recording options, and the window that shows a recording
 * file and prints it. Both forms build their controls from a static layout table, bind references
 * to them by name and take translated texts from a caption table. Edit fills the dialog from the
 * stored settings and keeps a pointer to the caller's options while the modal loop runs; the OK
 * and Cancel handlers work through that pointer and find the table number in Tag. The viewer
 * splits the file into lines for its memo, and printing lays out those memo lines without reading
 * the file again.
 */
#include "vartable/SsvOption.h"

#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"
#include "platform/report/ReportOutput.h"
#include "platform/ui/Application.h"

#include <charconv>
#include <filesystem>
#include <optional>

namespace {
// Creates the controls and hands the form back, so that a constructor can call it inside its
// initializer list. There it stands before a comma in the initializer of the first reference
// member: members initialise in declaration order, so the controls exist before the first Need
// looks one up. Another member declared ahead of that one would be looked up too early.
template <class F> ui::Form& built(ui::Form& f) {
    BuildControls(f, F::Layout());
    return f;
}

// The viewer's print: the lines as plain text in a fixed-pitch font, as many to a page as fit, and nothing
// else on the page (no page numbers: the printout is the file as the viewer shows it).
platform::report::Document PlainTextPrint(const std::vector<std::string>& lines, const std::string& title) {
    namespace rep = platform::report;
    rep::Report r;
    r.name = title;
    r.title = title;
    rep::Font mono;
    mono.family = "Liberation Mono";
    mono.pointSize = 10;
    int index = 0;
    // The data set gets the address of index, and beforePrint picks its line through the same
    // variable. Both index and lines are held by reference, so they must outlive the Layout call
    // below.
    r.data = rep::DataSet::count(static_cast<int>(lines.size()), &index);
    // The band height is the font size turned from points into millimetres, plus a fifth for line
    // spacing: 10 * 25.4 / 72 * 1.2 gives about 4.23 mm.
    rep::Band& line = r.addBand(rep::BandKind::Detail, "Line", mono.pointSize * 25.4 / 72.0 * 1.2);
    line.text("Text", 0, 0, {}, mono.pointSize).font = mono;
    line.beforePrint = [&lines, &index](rep::Band& b) {
        b.setText("Text", lines[static_cast<std::size_t>(index)]);
        return true;
    };
    return rep::Layout(r);
}
} // namespace

// The names here are the keys the constructor's Need calls and the caption rows use, so a rename
// has to be made in all three places. Formattyp and Trennzeichen occupy the same rectangle.
std::span<const ControlRow> TOptionForm::Layout() {
    using K = ControlKind;
    // Static because the returned span only points at the rows; they have to live on after the
    // call.
    static const std::vector<ControlRow> rows = {
        {K::Label, "DateinameLabel", "", 8, 8, 120, 16, "Dateiname"},
        {K::Edit, "RecordName", "", 8, 26, 300, 21},
        {K::Button, "Browse", "", 312, 26, 24, 21, "..."},
        {K::RadioGroup, "Aufzeichnung", "", 8, 54, 160, 60, "Aufzeichnung", 0, {"&Zyklisch", "Ä&nderung"}},
        {K::RadioGroup, "Formattyp", "", 176, 54, 160, 60, "Format", 0, {"&ASC II", "&Binär"}, false},
        {K::RadioGroup,
         "Trennzeichen",
         "",
         176,
         54,
         160,
         60,
         "Trennzeichen",
         0,
         {"Tabulator", "keine Formtierung"}},
        {K::Label, "IntervallLabel", "", 8, 122, 80, 16, "Intervall"},
        {K::Edit, "Intervall", "", 90, 120, 60, 21},
        {K::Label, "MsLabel", "", 154, 122, 20, 16, "ms"},
        {K::CheckBox, "ChangeBox", "", 8, 148, 320, 17, "Nur veränderte &Werte aufzeichnen"},
        {K::CheckBox, "ClearAlways", "", 8, 168, 320, 17,
         "Auf&zeichnungsdatei vor der Aufzeichnung immer löschen"},
        {K::CheckBox, "AutoStart", "", 8, 188, 320, 17, "Auto &Start"},
        {K::Button, "BOK", "", 90, 216, 75, 25, "OK"},
        {K::Button, "BAbbruch", "", 172, 216, 75, 25, "&Abbrechen"},
        {K::Button, "BHilfe", "", 254, 216, 75, 25, "&Hilfe"},
    };
    return rows;
}

// An empty name addresses the form itself, and T::Item with a number one entry of a radio group.
// Formattyp and MsLabel have no row and AutoStart has one for its hint alone, so their captions
// stay as Layout gives them.
std::span<const CaptionRow> TOptionForm::Captions() {
    using T = CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(784), ""},
        {TextNo(785), "DateinameLabel"},
        {TextNo(786), "ClearAlways"},
        {TextNo(787), "Aufzeichnung"},
        {TextNo(789), "Aufzeichnung", T::Item, 0},
        {TextNo(790), "Aufzeichnung", T::Item, 1},
        {TextNo(788), "IntervallLabel"},
        {TextNo(791), "Trennzeichen"},
        {TextNo(792), "Trennzeichen", T::Item, 0},
        {TextNo(793), "Trennzeichen", T::Item, 1},
        {TextNo(794), "ChangeBox"},
        {TextNo(795), "RecordName", T::Hint},
        {TextNo(797), "Aufzeichnung", T::Hint},
        {TextNo(798), "Intervall", T::Hint},
        {TextNo(799), "Trennzeichen", T::Hint},
        {TextNo(800), "ChangeBox", T::Hint},
        {TextNo(801), "AutoStart", T::Hint},
        {TextNo(1), "BOK"},
        {TextNo(3), "BAbbruch"},
        {TextNo(4), "BHilfe"},
    };
    return rows;
}

// captions_ is declared last in the class, so its setter is registered once all control references
// are bound, and it is destroyed before them.
TOptionForm::TOptionForm()
    : ui::Form("OptionForm"), RecordName((built<TOptionForm>(*this), Need<ui::Edit>(*this, "RecordName"))),
      Intervall(Need<ui::Edit>(*this, "Intervall")), Browse(Need<ui::Button>(*this, "Browse")),
      Aufzeichnung(Need<ui::RadioGroup>(*this, "Aufzeichnung")),
      Formattyp(Need<ui::RadioGroup>(*this, "Formattyp")),
      Trennzeichen(Need<ui::RadioGroup>(*this, "Trennzeichen")),
      ChangeBox(Need<ui::CheckBox>(*this, "ChangeBox")),
      ClearAlways(Need<ui::CheckBox>(*this, "ClearAlways")),
      AutoStart(Need<ui::CheckBox>(*this, "AutoStart")), BOK(Need<ui::Button>(*this, "BOK")),
      BAbbruch(Need<ui::Button>(*this, "BAbbruch")), BHilfe(Need<ui::Button>(*this, "BHilfe")),
      OpenDialog1(add<ui::OpenDialog>("OpenDialog1")),
      captions_([this] { ApplyCaptionRows(*this, Captions()); }) {
    SetCaption("Optionen");
    Border = ui::BorderStyle::Dialog;
    Position = ui::FormPosition::ScreenCenter;
    SetBounds(0, 0, 350, 280);
    HelpContext = 17;
    RecordName.MaxLength = 255;
    OnActivate = [this](ui::Component&) { FormActivate(); };
    Aufzeichnung.OnClick = [this](ui::Component&) { AufzeichnungClick(); };
    Browse.OnClick = [this](ui::Component&) { BrowseClick(); };
    BOK.OnClick = [this](ui::Component&) { BOKClick(); };
    BAbbruch.OnClick = [this](ui::Component&) { BAbbruchClick(); };
    BHilfe.OnClick = [](ui::Component&) { ui::application().HelpContext(17); };
}

// Any stored value other than 1 selects the first entry of a group, the same mapping BOKClick uses
// on the way back. The interval is not set here; Edit does that from the raw text.
void TOptionForm::fillControls(const TRecOptions& o) {
    RecordName.SetText(o.Datei);
    Aufzeichnung.SetItemIndex(o.Aufzeich == 1 ? 1 : 0);
    Formattyp.SetItemIndex(o.Format == 1 ? 1 : 0);
    Trennzeichen.SetItemIndex(o.Trenner == 1 ? 1 : 0);
    ChangeBox.SetChecked(o.AufzAend);
    ClearAlways.SetChecked(o.ClearFile);
    AutoStart.SetChecked(o.AutoStart);
}

int TOptionForm::Edit(int n, TRecOptions& options) {
    Tag = n;
    // The controls start from the stored settings, not from what `options` holds at the moment;
    // without a settings file they start from the table's defaults.
    const TRecOptions stored = ProgramIni ? ReadRecOptions(*ProgramIni, n) : DefaultRecOptions(n);
    fillControls(stored);
    // The interval is shown as the key's text, so that a text the table does not take is seen as it is.
    Intervall.SetText(ProgramIni ? ProgramIni->ReadString("AOptions", "Intervall" + std::to_string(n), "100")
                                 : std::string("100"));
    AufzeichnungClick();
    // Valid during ShowModal only: the handlers write through this pointer into the caller's
    // object, so it is cleared as soon as the modal loop returns.
    options_ = &options;
    // The same dialog object serves every call, so the result of the run before must not be left
    // standing.
    SetModalResult(ui::mrNone);
    int result = ShowModal();
    options_ = nullptr;
    return result;
}

void TOptionForm::FormActivate() {
    AufzeichnungClick();
}

void TOptionForm::AufzeichnungClick() {
    ChangeBox.SetVisible(Aufzeichnung.ItemIndex() == 1);
}

void TOptionForm::BrowseClick() {
    // The file dialog starts from the name in the box; when it is cancelled the box keeps its
    // text.
    OpenDialog1.FileName = RecordName.Text();
    if (OpenDialog1.Execute()) RecordName.SetText(OpenDialog1.FileName);
}

namespace {
// A decimal number of at least 10 that fits the timer's interval; nullopt otherwise.
std::optional<int> intervalOf(std::string text) {
    // Only spaces are trimmed, on the function's own copy of the text; a tab stays and makes the
    // number invalid.
    while (!text.empty() && text.front() == ' ')
        text.erase(text.begin());
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    int value = 0;
    // from_chars stops at the first character that is no digit and reports overflow through ec, so
    // the end position has to be checked as well. " 250 " gives 250, while "100ms", "9" and
    // "99999999999" give nullopt.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.front() == '-' || text.front() == '+' || ec != std::errc() ||
        end != text.data() + text.size() || value < 10)
        return std::nullopt;
    return value;
}

// True for an empty text too, since nothing but spaces is found in it.
bool blank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}
} // namespace

void TOptionForm::BOKClick() {
    const int n = static_cast<int>(Tag);
    // Starting from the table's current options keeps the interval it has when the box is blank.
    TRecOptions o = options_ ? *options_ : DefaultRecOptions(n);
    const bool withInterval = !blank(Intervall.Text());
    if (withInterval) {
        // Checked before anything is stored: on a bad interval the function returns with the
        // caller's options and the settings untouched, and the focus goes back to the box.
        auto interval = intervalOf(Intervall.Text());
        if (!interval) {
            ShowMessageByIdFmt(MsgNo(5381), LoadMessage(TextNo(788)));
            Intervall.SetFocus();
            return;
        }
        o.Intervall = *interval;
    }
    o.Datei = RecordName.Text();
    o.Aufzeich = static_cast<std::uint8_t>(Aufzeichnung.ItemIndex() == 1 ? 1 : 0);
    o.Format = static_cast<std::uint8_t>(Formattyp.ItemIndex() == 1 ? 1 : 0);
    o.Trenner = static_cast<std::uint8_t>(Trennzeichen.ItemIndex() == 1 ? 1 : 0);
    // The check mark is taken even while ChangeBox is hidden, so the choice survives a switch to
    // cyclic recording and back.
    o.AufzAend = ChangeBox.Checked();
    o.ClearFile = ClearAlways.Checked();
    o.AutoStart = AutoStart.Checked();
    // The table gets its options before the settings are written. A failed write is reported, but
    // the dialog still closes with OK and the table uses the new values.
    if (options_) *options_ = o;
    if (ProgramIni && !WriteRecOptions(*ProgramIni, n, o, withInterval)) ShowIniWriteError(*ProgramIni);
    SetModalResult(ui::mrOk);
    Close();
}

void TOptionForm::BAbbruchClick() {
    // Absent keys read as the options a table is created with, so that a table whose options were never
    // saved keeps recording on change into its own file.
    if (options_ && ProgramIni) *options_ = ReadRecOptions(*ProgramIni, static_cast<int>(Tag));
    SetModalResult(ui::mrCancel);
    Close();
}

std::span<const ControlRow> TViewForm::Layout() {
    using K = ControlKind;
    static const std::vector<ControlRow> rows = {
        {K::Panel, "ToolBar", "", 0, 0, 600, 30},
        {K::Button, "Print", "ToolBar", 4, 3, 24, 24},
        {K::Button, "Hilfe", "ToolBar", 30, 3, 24, 24},
        {K::Memo, "Memo", "", 0, 30, 600, 370},
    };
    return rows;
}

std::span<const CaptionRow> TViewForm::Captions() {
    using T = CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(802), ""},
        {TextNo(803), "Print", T::Hint},
        {TextNo(782), "Hilfe", T::Hint},
    };
    return rows;
}

TViewForm::TViewForm()
    : ui::Form("ViewForm"), Memo((built<TViewForm>(*this), Need<ui::Memo>(*this, "Memo"))),
      Print(Need<ui::Button>(*this, "Print")), Hilfe(Need<ui::Button>(*this, "Hilfe")),
      PrintDialog1(add<ui::PrintDialog>("PrintDialog1")),
      captions_([this] { ApplyCaptionRows(*this, Captions()); }) {
    SetBounds(0, 0, 608, 430);
    HelpContext = 16;
    Memo.FontName = "Courier New";
    Memo.FontFixedPitch = true;
    Memo.ReadOnly = true;
    Memo.WordWrap = false; // both scroll bars
    // The two tool buttons show their pictures from the program folder's icon folder, as the tables' do.
    const auto icons = std::filesystem::path(GetProgramDir()) / "icon";
    // A picture that is not found leaves the button's glyph unset. The search ignores case, so the
    // files may be spelled differently on a case-sensitive file system.
    for (auto [button, picture] : {std::pair{&Print, "print.xpm"}, std::pair{&Hilfe, "help.xpm"}})
        if (auto found = platform::fs::findCaseInsensitive(icons, picture)) button->Glyph = found->string();
    Print.OnClick = [this](ui::Component&) { PrintClick(); };
    Hilfe.OnClick = [](ui::Component&) { ui::application().HelpContext(16); };
}

void TViewForm::ShowRecording(const std::string& file) {
    std::error_code ec;
    // With the error code overload a path that cannot be examined counts as missing instead of
    // throwing.
    if (!file.empty() && std::filesystem::exists(file, ec)) {
        // A folder or device exists but is no regular file; it is not opened and ends in message
        // 5604, with memo and caption left as they were.
        auto text = std::filesystem::is_regular_file(file, ec) ? platform::fs::readFile(file) : std::nullopt;
        if (!text) {
            ShowMessageById(MsgNo(5604));
        } else {
            std::vector<std::string> lines;
            std::size_t at = 0;
            // Splits at line feeds and drops one carriage return before each. "a\r\nb\n" gives the
            // two lines "a" and "b": the final line feed adds no empty line, while empty lines in
            // between are kept. A last line without a line feed ends at the end of the text.
            while (at < text->size()) {
                std::size_t end = text->find('\n', at);
                if (end == std::string::npos) end = text->size();
                // A recording is Windows-1252 text.
                std::string line = platform::bytes::cp1252ToUtf8(text->substr(at, end - at));
                if (!line.empty() && line.back() == '\r') line.pop_back();
                lines.push_back(std::move(line));
                at = end + 1;
            }
            Memo.SetLines(std::move(lines));
            SetCaption(file);
        }
    } else {
        SetCaption(LoadMessage(TextNo(804)));
    }
    Show();
}

// The date comes in as a parameter, so the lines depend on nothing but it and the memo. Three memo
// lines give five printed ones, the heading and the empty line included.
std::vector<std::string> TViewForm::PrintLines(const std::string& today) const {
    std::vector<std::string> lines{"Dateiausgabe vom " + today, ""};
    lines.insert(lines.end(), Memo.Lines().begin(), Memo.Lines().end());
    return lines;
}

void TViewForm::PrintClick() {
    if (!PrintDialog1.Execute()) return;
    namespace rep = platform::report;
    // The window caption becomes the title of the print job: the file's path after a successful
    // load, or text 804 when the file was missing.
    rep::output().print(PlainTextPrint(PrintLines(rep::TodayText()), Caption()), PrintDialog1.Request);
}
