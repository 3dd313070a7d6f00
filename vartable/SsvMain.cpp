#include "vartable/SsvMain.h"

#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/MSyntaxMessage.h"
#include "platform/bytes/bytes.h"
#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"
#include "platform/fs/userfile.h"
#include "platform/ui/MessageBoxService.h"
#include "vartable/MMessage.h"
#include "vartable/MUtil.h"
#include "vartable/SsvClient.h"
#include "vartable/SsvFormat.h"
#include "vartable/SsvParse.h"

#include "libs/valfmt/include/Wenlo.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {
constexpr long FixedColor = 0xB6B505; // RGB(5, 181, 182)
constexpr long White = 0xFFFFFF;
constexpr long Red = 0x0000FF;
constexpr long MarkColor = 0xE3A819; // RGB(25, 168, 227)
constexpr int CpPort = 7778;
constexpr int ControlStatusOk = -1; // StrToHex: the text is a valid value
const char* const TableFileKeys[] = {"Operand", "Format",    "Status",   "Steuer",
                                     "Aend",    "Timestamp", "Kommentar"};

// The text with its "%s" replaced by the arguments in their order.
std::string withArgs(std::string text, std::initializer_list<std::string> args) {
    std::size_t from = 0;
    for (const auto& a : args) {
        const auto at = text.find("%s", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, a);
        from = at + a.size();
    }
    return text;
}

// A cell's text as a value of the table file that reads back whole: the reader takes the blanks off a
// value's ends and one pair of quotes round it, so a text with a blank or tab at an end, or with the same
// quote at both ends, is saved inside one more pair of quotes. Every other text is saved as it stands, as
// the files of earlier versions hold it.
std::string tableFileValue(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const bool quoted =
        text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front();
    if (text.empty() || !(blank(text.front()) || blank(text.back()) || quoted)) return text;
    return '"' + text + '"';
}

// The code of a character (UTF-8); a byte that is no UTF-8 stands for the character of its value.
char32_t codeOf(const std::string& character) {
    char32_t cp = character.empty() ? 0 : static_cast<unsigned char>(character[0]);
    if (!character.empty()) platform::bytes::decodeUtf8(character, 0, cp);
    return cp;
}

std::string characterCode(char32_t cp) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
    return code;
}

// A character as a message names it: itself and its code ("Ω (U+03A9)"), so that one an editor does not show
// (a zero-width space) is seen too; a control or format character by its code alone, since in the message
// it would break the line or turn the text round it.
std::string characterName(const std::string& character) {
    const char32_t cp = codeOf(character);
    if (IsHiddenCharacter(cp)) return characterCode(cp);
    std::string shown;
    platform::bytes::appendUtf8(shown, cp);
    return "\"" + shown + "\" (" + characterCode(cp) + ")";
}

// A control value as a message quotes it: a control or format character as its code in angle brackets
// ("B<U+000A>"), so that the message shows what the value holds.
std::string quotedValue(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t n = platform::bytes::decodeUtf8(text, i, cp);
        if (n == 0) n = 1, cp = static_cast<unsigned char>(text[i]);
        out += IsHiddenCharacter(cp) ? "<" + characterCode(cp) + ">" : text.substr(i, n);
        i += n;
    }
    return out;
}

// The bytes of a table file, or why they cannot be a table (the number of the reason's text): only a
// regular file is opened (a pipe or device would hold the program up or never end), and its bytes must be
// a text of one of the forms the settings reader takes.
unsigned tableFileBytes(const std::string& file, std::string& bytes) {
    using platform::fs::Refusal;
    const auto opened = platform::fs::openUserFile(file, platform::fs::Want::File);
    switch (opened.refusal()) {
    case Refusal::None:
        break;
    case Refusal::Missing:
    case Refusal::DanglingLink:
        return MsgNo(7600);
    case Refusal::Folder:
        return MsgNo(7601);
    case Refusal::Fifo:
    case Refusal::Device:
    case Refusal::Socket:
    case Refusal::Other:
        return MsgNo(7602);
    case Refusal::Denied:
        return MsgNo(7603);
    default:
        return MsgNo(7604);
    }
    auto content = opened.readAll();
    if (!content) return MsgNo(7604);
    bytes = std::move(*content);
    platform::ini::TextFile text;
    if (platform::ini::DecodeText(bytes, text)) return 0;
    // The reader refuses the bytes; the reason in words: UTF-16 cut to an odd length (told by its mark or
    // by the NUL bytes of its ASCII characters, every other byte), a NUL byte in 8-bit text (NUL padding
    // too), or text of two encodings.
    std::size_t nuls[2] = {};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') ++nuls[i % 2];
    const std::size_t most = std::max(nuls[0], nuls[1]), least = std::min(nuls[0], nuls[1]);
    const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
                       (most * 4 >= bytes.size() && least * 4 <= most);
    if (utf16 && bytes.size() % 2 == 1) return MsgNo(7606);
    if (!utf16 && most > 0) return MsgNo(7605);
    return MsgNo(7607);
}

// The row number with three digits at least, as the message list's lines begin: "VAR 007 ".
std::string messageHead(int row) {
    std::string head = std::to_string(row);
    head.insert(0, head.size() < 3 ? 3 - head.size() : 0, '0');
    return "VAR " + head + " ";
}

// What a control value of the row's format may be, for the message that refuses one.
std::string allowedControlText(const std::string& format, const ItemShape& shape) {
    if (shape.bit != 255) return LoadMessage(MsgNo(7147));
    if (shape.string)
        return withArgs(LoadMessage(MsgNo(IsCharacterFormat(format) ? 7154 : 7157)),
                        {std::to_string(shape.count)});
    const int size = shape.size;
    const int bits = 8 * size;
    if (format == "KF") {
        const long long high = (1LL << (bits - 1)) - 1;
        return withArgs(LoadMessage(MsgNo(7149)), {std::to_string(-high - 1), std::to_string(high)});
    }
    if (format == "KM") return withArgs(LoadMessage(MsgNo(7150)), {std::to_string(bits)});
    if (IsCharacterFormat(format)) return withArgs(LoadMessage(MsgNo(7154)), {std::to_string(size)});
    // One byte (DR) in the formats of a word.
    if (size == 1 && (format == "KY" || format == "KZ"))
        return withArgs(LoadMessage(MsgNo(7149)), {"0", "255"});
    if (size == 1 && format == "KT") return LoadMessage(MsgNo(7158));
    if (format == "KY") return LoadMessage(MsgNo(7151));
    if (format == "KZ") return LoadMessage(MsgNo(7152));
    if (format == "KT") return LoadMessage(MsgNo(7153));
    if (format == "KG") return LoadMessage(MsgNo(7155));
    return withArgs(LoadMessage(MsgNo(7148)), {std::to_string(2 * size), std::string(2 * size, 'F')});
}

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
        {TextNo(7456), "AdrLabel", T::Caption},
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
          // The dialogs' file type in the window's language ("Var File (*.var)" in English).
          OpenDialog1.Filter = SaveDialog1.Filter = LoadMessage(TextNo(7609));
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
    for (auto* d : {static_cast<ui::OpenDialog*>(&OpenDialog1), static_cast<ui::OpenDialog*>(&SaveDialog1)})
        d->DefaultExt = "var";
    StatusVar.SetColCount(8);
    StatusVar.SetRowCount(ItemRows + 1);
    StatusVar.DefaultRowHeight = 18;
    StatusVar.Editing = true;
    // The format and counter columns hold "Format" and a five-digit count whole, the operand column the
    // longest operands (11 characters, "DB255DW2047"); the comment column gives up the room.
    const int widths[] = {23, 90, 38, 106, 70, 34, 80, 156};
    for (int c = 0; c < 8; ++c) {
        StatusVar.SetColWidth(c, widths[c]);
        StatusVar.SetCellColor(c, 0, FixedColor);
    }
    for (int r = 1; r <= ItemRows; ++r) {
        StatusVar.SetCell(0, r, std::to_string(r));
        StatusVar.SetCellColor(0, r, FixedColor);
    }
    // The tool bar's pictures, from the program folder's icon folder as Topaxa's (the hint names each).
    const struct {
        ui::Button& button;
        const char* picture;
    } pictures[] = {{Connect, "connect.xpm"}, {SteuVar, "steuer.xpm"}, {Save, "save.xpm"},
                    {Load, "open.xpm"},       {Optionen, "setup.xpm"}, {Aufzeichnung, "record.xpm"},
                    {Help, "help.xpm"}};
    const auto icons = std::filesystem::path(GetProgramDir()) / "icon";
    for (const auto& p : pictures)
        if (auto found = platform::fs::findCaseInsensitive(icons, p.picture))
            p.button.Glyph = found->string();
    Help.OnClick = [](ui::Component&) { ui::application().HelpContext(15); };
    IpAdresse.OnExit = [this](ui::Component&) { IpAdresseExit(); };
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
    OnActivate = [this](ui::Component&) { FormActivate(); };
    // The two check-style buttons go down and up with each click before their handlers run.
    Connect.OnClick = [this](ui::Component&) {
        Connect.SetDown(!Connect.Down());
        ConnectClick();
    };
    StatVar.OnClick = [this](ui::Component&) {
        StatVar.SetDown(!StatVar.Down());
        StatVarClick();
    };
    SteuVar.OnClick = [this](ui::Component&) { SteuVarClick(); };
    Save.OnClick = [this](ui::Component&) { SaveClick(); };
    Load.OnClick = [this](ui::Component&) { OpenButtonClick(); };
    WatchConnect.OnTimer = [this](ui::Component&) { WatchConnectTimerTimer(); };
    ReadItem.OnTimer = [this](ui::Component&) { ReadItemTimer(); };
    StatusVar.OnDblClick = [this](ui::Component&) { StatusVarDblClick(); };
    // An operand or format typed while started is read and written from then on.
    StatusVar.OnSetEditText = [this](ui::Component&, int col, int row, const std::string&) {
        if (col != 1 && col != 2) return;
        // A format or operand typed anew (the same text too) is the row's own again.
        if (row >= 1 && row <= ItemRows) refusedFormat_[row].reset();
        showStatus(FollowRows());
    };
    StatusVar.OnKeyDown = [this](ui::Component&, std::uint16_t& key, unsigned shift) {
        StatusVarKeyDown(key, shift);
    };
    // The marked cells: column 4 of a row with a control mark, column 1 of a row with a recording mark.
    StatusVar.SetCellColorSource([this](int col, int row) -> long {
        if (row < 1 || row > ItemRows) return -1;
        if ((col == 4 && ControlMark[row]) || (col == 1 && RecordMark[row])) return MarkColor;
        return -1;
    });
    VcRecord.assign(NIMBO_VC_SIZE, 0);
}

int TSSVForm::ReadTableFile(const std::string& file, std::string& why) {
    std::string bytes;
    if (const unsigned reason = tableFileBytes(file, bytes)) {
        why = LoadMessage(reason);
        if (reason == MsgNo(7605)) why = withArgs(why, {std::to_string(bytes.find('\0') + 1)});
        return MsgNo(5755);
    }
    platform::ini::IniFile table(file);
    // What the bytes showed holds for the reader too, unless the file was changed in between.
    if (!table.ReadProblem().empty()) {
        why = LoadMessage(MsgNo(7604));
        return MsgNo(5755);
    }
    if (!table.SectionExists("Varlist")) {
        why = LoadMessage(MsgNo(7608));
        return MsgNo(5755);
    }
    tableCp1252_ = !platform::bytes::isValidUtf8(bytes);
    for (int r = 1; r <= ItemRows; ++r) {
        // A control mark belongs to the rows it was set on: the rows of another table are never written
        // by it (a start writes every marked row).
        ControlMark[r] = false;
        refusedFormat_[r].reset();
        for (int c = 0; c < 7; ++c)
            StatusVar.SetCell(c + 1, r,
                              table.ReadString("Varlist", TableFileKeys[c] + std::to_string(r), ""));
        RecordMark[r] = table.ReadBool("Varlist", "StatMarked" + std::to_string(r), false);
    }
    return 0;
}

bool TSSVForm::WriteTableFile(const std::string& file) {
    // One batch: the file is replaced once, with all 64 rows.
    platform::ini::IniFile table(file);
    platform::ini::IniFile::Batch batch(table);
    // In a table of the code page, a character the code page cannot hold is written as "?" (the save asks
    // first); the file keeps its code page.
    const auto value = [&](const std::string& text) {
        return tableCp1252_ ? platform::bytes::cp1252ToUtf8(platform::bytes::utf8ToCp1252(text)) : text;
    };
    for (int r = 1; r <= ItemRows; ++r) {
        for (int c = 0; c < 7; ++c)
            batch.WriteString("Varlist", TableFileKeys[c] + std::to_string(r),
                              value(tableFileValue(StatusVar.Cell(c + 1, r))));
        batch.WriteBool("Varlist", "StatMarked" + std::to_string(r), RecordMark[r]);
    }
    if (!batch.Commit()) return false;
    if (!tableCp1252_) return true;
    // A new file (saved under another name) goes into the code page the table was read in, so that the
    // programs that read it in that code page read the texts as they were.
    const auto written = platform::fs::readFile(file);
    if (!written || !platform::bytes::isValidUtf8(*written)) return true;
    return platform::fs::atomicReplace(file, platform::bytes::utf8ToCp1252(*written));
}

void TSSVForm::LoadLastTable(int n) {
    if (!ProgramIni) return;
    const std::string file = ProgramIni->ReadString("VarFile", "VarList" + std::to_string(n), "");
    // A table saved last that is gone (deleted, moved) is not looked for; one that is there and cannot be
    // read is named, so that an empty table is not taken for it.
    std::error_code ec;
    std::string why;
    if (!file.empty() && std::filesystem::status(file, ec).type() != std::filesystem::file_type::not_found) {
        if (ReadTableFile(file, why) == 0)
            TableFile = file;
        else
            ShowMessageByIdFmt(MsgNo(5755), {file, why});
    }
    IpAdresse.SetText(ProgramIni->ReadString("OnlineAdressen", "IpAdresse" + std::to_string(n), "0.0.0.0"));
}

void TSSVForm::IpAdresseExit() {
    if (ProgramIni &&
        !ProgramIni->WriteString("OnlineAdressen", "IpAdresse" + std::to_string(Tag), IpAdresse.Text()))
        ShowIniWriteError(*ProgramIni);
}

// A closed table is stopped and disconnected: opened again, it shows so (Connect and Start up, nothing to
// start or write until it is connected again).
void TSSVForm::FormCloseQuery(bool&) {
    Connect.SetDown(false);
    disconnect();
    if (OnTableClosed) OnTableClosed(static_cast<int>(Tag));
}

void TSSVForm::showStatus(int status) {
    if (status != 0) TMess::ShowMessageNr(static_cast<unsigned>(status));
}

// ---- Connection -------------------------------------------------------------------------------------

int TSSVForm::FillVcRecord(const std::string& address, int port) {
    std::uint8_t ip[4] = {};
    const int status = TUtils::ParseIpAddress(address, ip);
    platform::bytes::Writer w;
    w.le32(static_cast<std::uint32_t>(Tag));                                // 0: connection id
    w.fixedString("Nimbo" + std::to_string(Tag), NIMBO_NAME_MAX - 1).u8(0); // 4: connection name
    w.le32(0);                                                              // 85
    w.le32('A');                                                            // 89: active connection
    w.le32(0xFFFFFFFFu);                                                    // 93: -1, change-driven (IPK)
    w.le32(1);                                                              // 97: address as four bytes
    w.le32(static_cast<std::uint32_t>(port));                               // 101
    w.raw(platform::bytes::ByteSpan(ip, 4));                                // 105: first dotted number first
    w.zeros(NIMBO_VC_SIZE - w.size());
    VcRecord = w.take();
    return status == 0 ? 0 : MsgNo(5820);
}

int TSSVForm::ConnectVc(bool open, const std::string& address) {
    if (open) {
        // An address that does not parse never reaches the item library.
        int status = FillVcRecord(address, CpPort);
        if (status == 0) status = SvClient.NewVC(VcRecord.data());
        if (status != 0) {
            std::fill_n(VcRecord.begin(), 4, std::uint8_t{0}); // no connection to delete later
            return status;
        }
        watchFailing_ = false;
        lostWhileReading_ = false;
        WatchConnect.SetEnabled(true);
        return 0;
    }
    WatchConnect.SetEnabled(false);
    ReadItem.SetEnabled(false);
    StatVar.SetDown(false);
    const auto id = static_cast<std::int32_t>(platform::bytes::le32At(VcRecord, NIMBO_VC_ID).value_or(0));
    if (id != 0) SvClient.DelVC(id);
    std::fill_n(VcRecord.begin(), 4, std::uint8_t{0});
    return 0;
}

void TSSVForm::ConnectClick() {
    if (Connect.Down()) {
        if (const int status = ConnectVc(true, IpAdresse.Text()); status != 0) {
            showStatus(status);
            Connect.SetDown(false);
        }
        return;
    }
    disconnect();
}

void TSSVForm::disconnect() {
    // Items and logical device go before the connection, so the item library never holds an item
    // of a connection that is gone.
    OpenLogDev(false);
    ConnectVc(false, IpAdresse.Text());
    IpAdresse.SetColor(White);
    StatVar.SetEnabled(false);
    SteuVar.SetEnabled(false);
    Optionen.SetEnabled(true);
}

void TSSVForm::WatchConnectTimerTimer() {
    std::int32_t state = 0;
    const auto id = static_cast<std::int32_t>(platform::bytes::le32At(VcRecord, NIMBO_VC_ID).value_or(0));
    const int status = SvClient.InfoVC(id, &state);
    if (status != 0) {
        // Shown once for as long as the watch keeps failing.
        if (!watchFailing_) showStatus(status);
        watchFailing_ = true;
        return;
    }
    watchFailing_ = false;
    checkWaitingWrites();
    renewWaitedItems();
    if (state != 0) {
        IpAdresse.SetColor(FixedColor);
        StatVar.SetEnabled(true);
        if (lostWhileReading_) resumeReading();
    } else {
        IpAdresse.SetColor(Red);
        // The read goes on while the PLC is away (Start stays down): it shows the last values under the red
        // box.
        if (ReadItem.Enabled() && LogDev != 0) lostWhileReading_ = true;
    }
}

// The CP counts the data telegrams of a range anew on every connection, so after the PLC comes back an
// item's update counter can repeat the one the row last showed while the value is another: the old
// value and time stamp would stay under the connected box. The rows therefore read again on new items,
// which have no value until the PLC's first data on the new connection, and their old values go at once.
// A row whose control write still waits keeps its item until the write has ended: the library sends it on
// that item once the connection is back, and a new item with the write made again could send it a second
// time (the old one may have gone out in the meantime). The recording, the operands and the control values
// stay as the start left them.
void TSSVForm::resumeReading() {
    lostWhileReading_ = false;
    // What the rows show now is what reads again and what a waiting write goes to.
    if (const int status = FollowRows(); status != 0) {
        ReadItem.SetEnabled(false);
        showStatus(status);
        return;
    }
    checkWaitingWrites();
    int status = 0;
    for (int r = 1; r <= RowCount && status == 0; ++r) {
        if (!Items[r].Active) continue;
        Items[r].LastUpdate = -1;
        for (int c : {3, 5, 6})
            StatusVar.SetCell(c, r, "");
        if (waiting_[r].waits && waiting_[r].held == Held::No && Items[r].Handle != 0) {
            renew_[r] = true;
            continue;
        }
        status = renewItem(r);
        if (waiting_[r].held == Held::Connection) waiting_[r].held = Held::FirstRead;
    }
    if (status != 0) {
        // The table shows that it has stopped: Start up, no values.
        ReadItem.SetEnabled(false);
        following_ = recording_ = false;
        dropWaitingWrites();
        releaseItems();
        StatVar.SetDown(false);
        SteuVar.SetEnabled(false);
        Optionen.SetEnabled(true);
        showStatus(status);
        return;
    }
    StatVar.SetDown(true);
    ReadItem.SetEnabled(true);
}

int TSSVForm::renewItem(int row) {
    TItemRecord& item = Items[row];
    renew_[row] = false;
    if (item.Handle != 0) SvClient.DelItem(LogDev, item.Handle);
    item.Handle = 0;
    item.LastUpdate = -1;
    return item.Active ? DefineItem(row, item.Address) : 0;
}

void TSSVForm::renewWaitedItems() {
    for (int r = 1; r <= ItemRows; ++r) {
        if (!renew_[r] || waiting_[r].waits) continue;
        if (const int status = renewItem(r); status != 0) {
            Items[r].Status = status;
            addMessageLine(r, TMess::GetText(static_cast<unsigned>(status)));
        }
    }
}

void TSSVForm::handOverHeldWrite(int row, const std::uint8_t* buffer) {
    WaitingWrite& w = waiting_[row];
    auto& data = Items[row].WriteData;
    if (w.held != Held::FirstRead || data.empty()) return;
    w.held = Held::No;
    data.back() = buffer[NIMBO_STAMP_BYTES + data.size() - 1];
    const int status =
        SvClient.WriteItem(LogDev, Items[row].Handle, data.data(), static_cast<std::int32_t>(data.size()));
    if (status == 0) return;
    w.waits = false;
    addMessageLine(row, withArgs(LoadMessage(MsgNo(7163)),
                                 {w.operand, w.value, TMess::GetText(static_cast<unsigned>(status))}));
}

void TSSVForm::addMessageLine(int row, const std::string& text) {
    if (!MessageForm) return;
    std::vector<std::string> lines;
    if (MessageForm->Tag == Tag) lines = MessageForm->MessBox.Items();
    lines.push_back(messageHead(row) + text);
    MessageForm->MessBox.SetItems(lines);
    MessageForm->Tag = Tag;
    MessageForm->Show();
}

void TSSVForm::checkWaitingWrites() {
    for (int r = 1; r <= ItemRows; ++r)
        checkWaitingWrite(r);
}

void TSSVForm::checkWaitingWrite(int r) {
    WaitingWrite& w = waiting_[r];
    if (!w.waits || w.held != Held::No || Items[r].Handle == 0) return;
    std::int32_t state = NimboWriteWaiting;
    std::uint8_t stamp[NIMBO_STAMP_BYTES] = {};
    if (SvClient.WriteState(LogDev, Items[r].Handle, &state, stamp) != 0) return;
    if (state != NimboWriteDone && state != NimboWriteRefused && state != NimboWriteGivenUp) return;
    w.waits = false;
    unsigned text = state == NimboWriteRefused ? MsgNo(7143) : state == NimboWriteGivenUp ? MsgNo(7144) : 0;
    if (state == NimboWriteDone && w.told) text = MsgNo(7142);
    if (text == 0) return;
    platform::bytes::Reader at({stamp + 8, 6});
    const int h = at.le16(), m = at.le16(), sec = at.le16();
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", h % 100, m % 100, sec % 100);
    addMessageLine(r, withArgs(LoadMessage(text), {w.operand, w.value, time}));
}

void TSSVForm::dropWaitingWrites() {
    checkWaitingWrites();
    for (int r = 1; r <= ItemRows; ++r) {
        if (waiting_[r].waits && waiting_[r].told)
            addMessageLine(r, withArgs(LoadMessage(MsgNo(7145)), {waiting_[r].operand, waiting_[r].value}));
        waiting_[r].waits = false;
    }
}

// ---- Logical device and items -----------------------------------------------------------------------

void TSSVForm::releaseItem(int row, unsigned notSent) {
    TItemRecord& item = Items[row];
    renew_[row] = false;
    if (item.Handle == 0) return;
    checkWaitingWrite(row);
    if (waiting_[row].waits && waiting_[row].told)
        addMessageLine(row,
                       withArgs(LoadMessage(MsgNo(notSent)), {waiting_[row].operand, waiting_[row].value}));
    waiting_[row] = {};
    SvClient.DelItem(LogDev, item.Handle);
    item.Handle = 0;
}

void TSSVForm::releaseItems() {
    for (int r = 1; r <= ItemRows; ++r)
        renew_[r] = false;
    for (int r = 1; r <= ItemRows; ++r)
        if (Items[r].Handle != 0) {
            SvClient.DelItem(LogDev, Items[r].Handle);
            Items[r].Handle = 0;
        }
    if (LogDev != 0) {
        SvClient.DelLogDev(LogDev);
        LogDev = 0;
    }
}

int TSSVForm::OpenLogDev(bool open) {
    if (open) {
        const std::string name = "Nimbo" + std::to_string(Tag);
        char buffer[NIMBO_NAME_MAX] = {};
        TUtils::StrToBuffer(name, reinterpret_cast<std::uint8_t*>(buffer), NIMBO_NAME_MAX - 1);
        LogDev = SvClient.NewLogDev(buffer, NIMBO_NAME_MAX - 1);
        return LogDev == 0 ? MsgNo(5907) : 0;
    }
    // The connection watch runs on while connected, so that the address box shows a PLC that cannot be
    // reached also while the table is stopped.
    ReadItem.SetEnabled(false);
    lostWhileReading_ = false;
    following_ = recording_ = false;
    dropWaitingWrites();
    releaseItems();
    return 0;
}

int TSSVForm::DefineItem(int row, const std::string& itemAddress) {
    TItemRecord& item = Items[row];
    platform::bytes::Writer w;
    w.fixedString("Item" + std::to_string(row), NIMBO_NAME_MAX - 1).u8(0);
    w.le32(76); // 'L': only this item's connection serves its block
    w.zeros(NIMBO_NAME_MAX);
    w.le32(0); // its own block
    w.raw(std::string_view(reinterpret_cast<const char*>(VcRecord.data() + NIMBO_VC_NAME), NIMBO_NAME_MAX));
    w.fixedString(LibraryAddress(itemAddress, item.Shape), NIMBO_NAME_MAX - 1).u8(0);
    w.zeros(NIMBO_ITEM_SIZE - (NIMBO_ITEM_ADDRESS + NIMBO_NAME_MAX));
    item.Definition = w.take();
    item.Handle = SvClient.NewItem(LogDev, item.Definition.data());
    return item.Handle == 0 ? MsgNo(5902) : 0;
}

// ---- Start and stop ---------------------------------------------------------------------------------

int TSSVForm::readRow(int row, int& blockNumber, TItemRecord& item) {
    item.Active = false;
    item.Address.clear();
    item.Status = 0;
    item.Refused.clear();
    item.RefusedAt = 0;
    const std::string operand = StatusVar.Cell(1, row);
    if (operand.find_first_not_of(' ') != std::string::npos) {
        ParsedOperand p;
        item.Status = SvParse.ParseOperand(operand, StatusVar.Cell(2, row), blockNumber, p);
        item.Refused = p.refused;
        item.RefusedAt = p.refusedAt;
        if (item.Status == 0 && p.area != 0) {
            const std::string typed = StatusVar.Cell(2, row);
            if (typed.find_first_not_of(" \t") != std::string::npos && !NamesFormat(typed, p.format))
                refusedFormat_[row] = RefusedFormat{typed, FormatNames(p.formats), p.normalized, p.format};
            StatusVar.SetCell(2, row, p.format);
        } else if (item.Status == 0) {
            for (int c : {5, 3, 4, 2})
                StatusVar.SetCell(c, row, "");
        }
        // An operand the parser recognised nothing of keeps its text, so the user can mend it.
        if (!p.normalized.empty()) StatusVar.SetCell(1, row, p.normalized);
        if (item.Status == 0 && !p.normalized.empty() && p.area != 0) {
            item.Active = true;
            item.Shape = ShapeOf(p);
            item.Format = p.format.substr(0, 8);
            item.Address = p.itemAddress.substr(0, 16);
        }
    }
    madeFrom_[row] = {StatusVar.Cell(1, row), StatusVar.Cell(2, row)};
    return item.Status;
}

// Only marked rows that are read get a column: the tick records values of defined items only, so a marked
// row without an operand (or with a block prefix alone) would shift every later column.
std::vector<std::string> TSSVForm::recordedItems() const {
    std::vector<std::string> marked;
    for (int r = 1; r <= ItemRows; ++r)
        if (RecordMark[r] && Items[r].Handle != 0) marked.push_back(Items[r].Address);
    return marked;
}

std::vector<std::string> TSSVForm::recordedColumns() const {
    std::vector<std::string> columns;
    for (int r = 1; r <= ItemRows; ++r)
        if (RecordMark[r] && Items[r].Handle != 0)
            columns.push_back(Items[r].Address + " " + Items[r].Format);
    return columns;
}

std::string TSSVForm::statusText(const TItemRecord& item) const {
    if (item.Status != OperandCharacterRefused) return TMess::GetText(static_cast<unsigned>(item.Status));
    return withArgs(LoadMessage(MsgNo(OperandCharacterRefused)),
                    {characterName(item.Refused), std::to_string(item.RefusedAt)});
}

int TSSVForm::FollowRows() {
    if (!following_) return 0;
    // Nothing typed over, loaded or moved since the rows were last read: the items are what they show.
    const std::pair revisions{StatusVar.ColumnRevision(1), StatusVar.ColumnRevision(2)};
    if (revisions == followed_ && !marksMoved_) return 0;
    marksMoved_ = false;
    bool changed = false;
    for (int r = 1; r <= ItemRows && !changed; ++r)
        changed = madeFrom_[r] != std::pair{StatusVar.Cell(1, r), StatusVar.Cell(2, r)};
    // The texts give the items they gave at the start (a moved row brings its item along): nothing to do
    // unless the recorded rows moved.
    if (changed) {
        // The rows are read as at the start: with the block kind the start began with, whatever another
        // table's start has parsed since, and leaving the program's block kind as it was.
        const std::uint8_t kind = BlockKind;
        BlockKind = startBlockKind_;
        int blockNumber = NoBlockRow;
        for (int r = 1; r <= ItemRows; ++r) {
            TItemRecord& item = Items[r];
            TItemRecord now;
            const int status = readRow(r, blockNumber, now);
            const bool sameItem =
                now.Active == item.Active &&
                (!now.Active || (now.Address == item.Address && now.Shape == item.Shape && item.Handle != 0));
            if (status != 0 && (status != item.Status || now.Refused != item.Refused))
                addMessageLine(r, statusText(now));
            item.Status = status;
            item.Refused = now.Refused;
            item.RefusedAt = now.RefusedAt;
            if (sameItem && (!now.Active || now.Format == item.Format)) continue;
            // The value shown goes with the item it was read from; a new format shows the value anew at the
            // next read, which is no change of the value.
            for (int c : {3, 5, 6})
                StatusVar.SetCell(c, r, "");
            // A control write that waits holds the bytes of the format it was made in: it goes with the item
            // (the row shows another format now, in which that value means other bytes).
            if (sameItem && waiting_[r].waits) {
                item.LastUpdate = -1;
                reshow_[r] = false;
                releaseItem(r, MsgNo(7162));
                item.Format = now.Format;
                item.WriteData.clear();
                if (const int defined = DefineItem(r, item.Address); defined != 0) {
                    item.Status = defined;
                    addMessageLine(r, TMess::GetText(static_cast<unsigned>(defined)));
                }
                continue;
            }
            if (sameItem) {
                item.Format = now.Format;
                reshow_[r] = true;
                continue;
            }
            item.LastUpdate = -1;
            reshow_[r] = false;
            releaseItem(r);
            item.Active = now.Active;
            item.Address = now.Address;
            item.Format = now.Format;
            item.Shape = now.Shape;
            item.WriteData.clear();
            if (!item.Active) continue;
            if (const int defined = DefineItem(r, item.Address); defined != 0) {
                item.Status = defined;
                addMessageLine(r, TMess::GetText(static_cast<unsigned>(defined)));
            }
        }
        BlockKind = kind;
        StatusVar.RowsChanged(1, ItemRows);
    }
    followed_ = {StatusVar.ColumnRevision(1), StatusVar.ColumnRevision(2)};
    if (!recording_ || recordedColumns() == recorded_) return 0;
    recorded_ = recordedColumns();
    return Rec.NewHeader(recordedItems());
}

bool TSSVForm::start() {
    // A logical device left by a failed start goes first.
    lostWhileReading_ = false;
    following_ = recording_ = false;
    dropWaitingWrites();
    releaseItems();
    if (const int status = OpenLogDev(true); status != 0) {
        showStatus(status);
        StatVar.SetDown(false);
        return false;
    }
    SteuVar.SetEnabled(true);
    Optionen.SetEnabled(false);
    if (MessageForm) MessageForm->MessBox.SetItems({});
    RowCount = ItemRows;
    ChangeCounter = 0;
    startBlockKind_ = BlockKind;
    int blockNumber = NoBlockRow;
    // The first line says that the table did not start; the rows' lines follow.
    std::vector<std::string> lines{withArgs(LoadMessage(MsgNo(7615)), {std::to_string(Tag)})};
    for (int r = 1; r <= ItemRows; ++r) {
        TItemRecord& item = Items[r];
        item.LastUpdate = -1;
        reshow_[r] = false;
        // What the rows showed before is no value of this start: a row shows a value once it is read.
        for (int c : {3, 5, 6})
            StatusVar.SetCell(c, r, "");
        if (readRow(r, blockNumber, item) != 0) lines.push_back(messageHead(r) + statusText(item));
    }
    if (lines.size() > 1) {
        // Not started: the options are open again and there is nothing to write to.
        StatVar.SetDown(false);
        SteuVar.SetEnabled(false);
        Optionen.SetEnabled(true);
        if (MessageForm) {
            MessageForm->MessBox.SetItems(lines);
            MessageForm->Tag = Tag;
            MessageForm->Show();
        }
        return false;
    }
    following_ = true;
    followed_ = {StatusVar.ColumnRevision(1), StatusVar.ColumnRevision(2)};
    marksMoved_ = false;
    for (int r = 1; r <= ItemRows; ++r)
        if (Items[r].Active)
            if (const int status = DefineItem(r, Items[r].Address); status != 0) {
                showStatus(status);
                return false;
            }
    recorded_ = recordedColumns();
    if (const int status = Rec.Start(recordedItems()); status != 0) {
        showStatus(status);
        return false;
    }
    recording_ = true;
    SteuVarClick();
    ReadItem.SetInterval(static_cast<unsigned>(Rec.Options.Intervall));
    ReadItemTimer();
    ReadItem.SetEnabled(true);
    return true;
}

void TSSVForm::StatVarClick() {
    if (StatVar.Down()) {
        start();
        return;
    }
    OpenLogDev(false);
    SteuVar.SetEnabled(false);
    Optionen.SetEnabled(true);
}

void TSSVForm::FormActivate() {
    if (!Rec.Options.AutoStart || AutoStartDone) return;
    Connect.SetDown(true);
    ConnectClick();
    StatVar.SetDown(true);
    StatVarClick();
    AutoStartDone = true;
}

// ---- Reading ----------------------------------------------------------------------------------------

std::string TSSVForm::timeText(int hour, int minute, int second, int millisecond) const {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", hour % 100, minute % 100, second % 100,
                  millisecond % 1000);
    return text;
}

std::string TSSVForm::ValueText(int row, const std::uint8_t* buffer, std::uint32_t& raw) const {
    const TItemRecord& item = Items[row];
    return ItemValueText(item.Shape, item.Format, buffer, ItemReadBufferSize, raw);
}

void TSSVForm::ReadItemTimer() {
    // Between two looks of the connection watch the read says when a waiting write went.
    checkWaitingWrites();
    int status = FollowRows();
    if (status != 0) {
        ReadItem.SetEnabled(false);
        showStatus(status);
        return;
    }
    int itemsRead = 0, lastChanged = 0;
    bool pending = false;
    std::string lastTime;
    std::uint8_t buffer[ItemReadBufferSize];
    renewWaitedItems();
    for (int r = 1; r <= RowCount; ++r) {
        TItemRecord& item = Items[r];
        if (item.Handle == 0) continue;
        ++itemsRead;
        if (renew_[r]) {
            // Its item waits for its control write; the row shows a value once its new item reads one.
            if (RecordMark[r]) Rec.AddValue("");
            continue;
        }
        std::int32_t count = item.Shape.bytes();
        std::int32_t update = 0;
        std::fill(std::begin(buffer), std::end(buffer), std::uint8_t{0});
        status = SvClient.ReadItem(LogDev, item.Handle, buffer, &count, &update);
        if (status != 0) {
            pending = false;
            break;
        }
        handOverHeldWrite(r, buffer);
        std::uint32_t raw = 0;
        std::string text = ValueText(r, buffer, raw);
        if (item.Shape.bit != 255) text = raw != 0 ? "TRUE" : "FALSE";
        bool changed = false;
        if (Rec.Options.Aufzeich == 1) {
            const bool newValue = update != item.LastUpdate;
            if (newValue || reshow_[r]) {
                platform::bytes::Reader stamp({buffer + 8, 8});
                const int h = stamp.le16(), m = stamp.le16(), s = stamp.le16(), ms = stamp.le16();
                const std::string time = timeText(h, m, s, ms);
                StatusVar.SetCell(3, r, text);
                StatusVar.SetCell(5, r, std::to_string(update));
                StatusVar.SetCell(6, r, time);
                // A value shown anew in its new format came before: its time is no time of this tick.
                if (newValue) {
                    ++ChangeCounter;
                    item.LastUpdate = update;
                    lastChanged = r;
                    changed = true;
                    lastTime = time;
                }
            }
            reshow_[r] = false;
        } else {
            const auto now = ui::application().clock().now();
            const std::time_t t = std::chrono::system_clock::to_time_t(now);
            std::tm local{};
            localtime_r(&t, &local);
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
            lastTime = timeText(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms % 1000));
            StatusVar.SetCell(3, r, text);
            StatusVar.SetCell(6, r, lastTime);
        }
        if (!Rec.Options.AufzAend || Rec.Options.Aufzeich == 0) changed = true;
        if (RecordMark[r]) {
            if (changed) {
                pending = true;
                Rec.AddValue(text);
                if (Rec.Options.Trenner == 1) status = Rec.WriteValueLine();
            } else {
                Rec.AddValue("");
            }
        }
    }
    if (pending && Rec.Options.Trenner != 1) {
        const bool write = Rec.Options.Aufzeich == 0 || (itemsRead < ChangeCounter && lastChanged != 0);
        status = Rec.WriteTickLine(write, lastTime);
    } else if (!pending) {
        Rec.ResetLine();
    }
    if (status != 0 && status != MsgNo(5908)) {
        ReadItem.SetEnabled(false);
        showStatus(status);
    }
}

// ---- Control writes ---------------------------------------------------------------------------------

void TSSVForm::SteuVarClick() {
    // Every marked row is written first; what was refused or could not be written is told afterwards, a
    // box each in the rows' order, so that a box waiting for OK holds no other row's write up.
    std::vector<std::string> told;
    // Each row is written to the operand it shows.
    if (const int status = FollowRows(); status != 0)
        told.push_back(TMess::GetText(static_cast<unsigned>(status)));
    int lastRefused = 0;
    for (int r = 1; r <= ItemRows; ++r) {
        const std::string control = StatusVar.Cell(4, r);
        if (!ControlMark[r] || control.empty()) continue;
        TItemRecord& item = Items[r];
        if (item.Handle == 0) {
            // Nothing to write to: the row names no operand, a block (DB10, for the rows below), or an
            // operand that is out of range, has no block row above or could not be made an item.
            const std::string operand = StatusVar.Cell(1, r), format = StatusVar.Cell(2, r);
            const bool blank = operand.find_first_not_of(' ') == std::string::npos;
            const std::string why = item.Status != 0 ? statusText(item)
                                    : item.Active    ? TMess::GetText(MsgNo(5902))
                                    : blank          ? TMess::GetText(MsgNo(7140))
                                                     : LoadMessage(MsgNo(7613));
            const std::string value = quotedValue(control);
            if (blank)
                told.push_back(withArgs(LoadMessage(MsgNo(7160)), {std::to_string(r), value, why}));
            else if (format.find_first_not_of(' ') == std::string::npos)
                told.push_back(withArgs(LoadMessage(MsgNo(7614)), {std::to_string(r), operand, value, why}));
            else
                told.push_back(
                    withArgs(LoadMessage(MsgNo(7156)), {std::to_string(r), operand, format, value, why}));
            continue;
        }
        // A value typed for a format the operand does not take is never written in the one the row now
        // reads in.
        if (auto& f = refusedFormat_[r]) {
            const bool same = f->operand == StatusVar.Cell(1, r) && f->format == StatusVar.Cell(2, r);
            if (same) {
                told.push_back(withArgs(
                    LoadMessage(MsgNo(7156)),
                    {std::to_string(r), f->operand, f->typed, control,
                     withArgs(LoadMessage(MsgNo(7161)), {f->operand, f->typed, f->formats, f->format})}));
                ControlMark[r] = false;
                StatusVar.RowsChanged(r, r);
                lastRefused = r;
            }
            f.reset();
            if (same) continue;
        }
        std::string normalized, refused;
        std::vector<std::uint8_t> data;
        const int status = ControlData(item.Shape, item.Format, control, normalized, data, refused);
        StatusVar.SetCell(4, r, normalized);
        if (status != ControlStatusOk) {
            told.push_back(refusedControlText(r, control, status, refused));
            ControlMark[r] = false;
            StatusVar.RowsChanged(r, r);
            lastRefused = r;
            continue;
        }
        // The byte behind a string of odd length goes as the PLC holds it: the words are written whole. The
        // library takes that byte from what the PLC holds when the write goes out (also after an outage),
        // when the table hands over the string's own bytes alone. A library that cannot take them so gets the
        // byte the row read: while the PLC cannot be reached that may be another by the time it is back, so
        // the table holds the write until the row has read the PLC's byte on the new connection.
        int written = 0;
        const bool oddString = static_cast<int>(data.size()) > item.Shape.count && item.Shape.string;
        const bool ownBytes = oddString && SvClient.IPQXWriteItemPart;
        const auto vc = static_cast<std::int32_t>(platform::bytes::le32At(VcRecord, NIMBO_VC_ID).value_or(0));
        const auto away = [&] {
            std::int32_t state = 1;
            return SvClient.InfoVC(vc, &state) == 0 && state == 0;
        };
        if (ownBytes) {
            item.WriteData = data;
            written = SvClient.WriteItemPart(LogDev, item.Handle, data.data(), item.Shape.count);
        } else if (oddString && SvClient.IPQXWriteState && away()) {
            item.WriteData = data;
            waiting_[r] = {true, true, StatusVar.Cell(1, r), normalized, Held::Connection};
            lostWhileReading_ = true; // the rows read on new items when the PLC is back
            addMessageLine(r, withArgs(LoadMessage(MsgNo(7141)), {StatusVar.Cell(1, r), normalized}));
            continue;
        } else if (oddString) {
            std::uint8_t buffer[ItemReadBufferSize] = {};
            std::int32_t count = static_cast<std::int32_t>(data.size()), update = 0;
            written = SvClient.ReadItem(LogDev, item.Handle, buffer, &count, &update);
            data.back() = buffer[NIMBO_STAMP_BYTES + data.size() - 1];
            // A row that has read nothing yet (a start writes before the first read) hands its string over
            // with the PLC's byte once it has.
            if (written == MsgNo(5908) && SvClient.IPQXWriteState) {
                item.WriteData = data;
                waiting_[r] = {true, false, StatusVar.Cell(1, r), normalized, Held::FirstRead};
                continue;
            }
        }
        if (written == 0 && !ownBytes) {
            item.WriteData = data;
            written =
                SvClient.WriteItem(LogDev, item.Handle, data.data(), static_cast<std::int32_t>(data.size()));
        }
        waiting_[r] = {};
        if (written != 0) {
            told.push_back(withArgs(LoadMessage(MsgNo(7156)),
                                    {std::to_string(r), StatusVar.Cell(1, r), item.Format, normalized,
                                     TMess::GetText(static_cast<unsigned>(written))}));
            continue;
        }
        // The library keeps a write while the PLC cannot be reached and sends it when it is back; the
        // message list says so, and later when it went. A write it gives up or the PLC refuses is named in
        // any case.
        if (SvClient.IPQXWriteState) {
            const bool waits = away();
            waiting_[r] = {true, waits, StatusVar.Cell(1, r), normalized};
            if (waits)
                addMessageLine(r, withArgs(LoadMessage(MsgNo(7141)), {StatusVar.Cell(1, r), normalized}));
        }
    }
    if (lastRefused != 0) {
        StatusVar.SetSelection(4, lastRefused);
        StatusVar.SetFocus();
    }
    for (const auto& text : told) {
        ui::BoxRequest box;
        box.kind = ui::BoxKind::Error;
        box.buttons = ui::BoxButtons::Ok;
        box.text = text;
        box.caption = MGlobalRecord.LanguageLibrary != "Englisch.Dll" ? "Fehler" : "Error";
        ui::messageBoxes().show(box);
    }
}

std::string TSSVForm::refusedControlText(int row, const std::string& control, int status,
                                         const std::string& refused) const {
    const TItemRecord& item = Items[row];
    // A character the row does not show is named with its place; one the format cannot take with what the
    // format takes: in KC and KS one that Windows-1252 does not hold.
    if (!refused.empty() && IsHiddenCharacter(codeOf(refused)))
        return withArgs(LoadMessage(MsgNo(7616)),
                        {std::to_string(row), StatusVar.Cell(1, row), item.Format, quotedValue(control),
                         characterName(refused), std::to_string(status + 1)});
    if (!refused.empty())
        return withArgs(LoadMessage(MsgNo(IsCharacterFormat(item.Format) ? 7611 : 7612)),
                        {std::to_string(row), StatusVar.Cell(1, row), item.Format, control,
                         characterName(refused), allowedControlText(item.Format, item.Shape)});
    if (!S5Format.Module.bind<StrToHexFn>("StrToHex")) {
        std::string text = TMess::GetText(MsgNo(5945));
        if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(status));
        return text;
    }
    // The row, its operand and format, and what the format allows (a value too wide for the operand is
    // refused as well as one that does not read).
    return withArgs(LoadMessage(MsgNo(7146)), {std::to_string(row), StatusVar.Cell(1, row), item.Format,
                                               control, allowedControlText(item.Format, item.Shape)});
}

// ---- Table file and grid ----------------------------------------------------------------------------

void TSSVForm::SaveClick() {
    // The dialog proposes the file the table's rows came from (loaded or saved last), never another
    // table's file that the dialog saved to before.
    SaveDialog1.FileName = TableFile;
    if (!SaveDialog1.Execute()) return;
    const std::string file = SaveDialog1.FileName;
    // A table in the Windows code page stays in it: a character it cannot hold is saved as "?" only
    // when the user says so, and the grid then shows what the file holds.
    std::vector<std::pair<int, int>> lossy;
    if (tableCp1252_)
        for (int r = 1; r <= ItemRows; ++r)
            for (int c = 1; c <= 7; ++c) {
                const std::string text = StatusVar.Cell(c, r);
                if (platform::bytes::cp1252ToUtf8(platform::bytes::utf8ToCp1252(text)) != text)
                    lossy.push_back({c, r});
            }
    if (!lossy.empty() && TMess::ShowMessageNr(MsgNo(6014)) != 6) return;
    if (!WriteTableFile(file)) {
        TMess::ShowMessageNr(MsgNo(5350));
        return;
    }
    for (auto [c, r] : lossy)
        StatusVar.SetCell(c, r,
                          platform::bytes::cp1252ToUtf8(platform::bytes::utf8ToCp1252(StatusVar.Cell(c, r))));
    if (!lossy.empty()) StatusVar.RowsChanged(1, ItemRows);
    TableFile = file;
    if (ProgramIni && !ProgramIni->WriteString("VarFile", "VarList" + std::to_string(Tag), file))
        ShowIniWriteError(*ProgramIni);
}

void TSSVForm::OpenButtonClick() {
    if (!OpenDialog1.Execute()) return;
    std::string why;
    if (ReadTableFile(OpenDialog1.FileName, why) != 0) {
        ShowMessageByIdFmt(MsgNo(5755), {OpenDialog1.FileName, why});
        return;
    }
    TableFile = OpenDialog1.FileName;
    // A table loaded while started is read and written as it is shown, its values, counters and times
    // those read from now on, not the file's.
    if (following_)
        for (int r = 1; r <= ItemRows; ++r) {
            Items[r].LastUpdate = -1;
            StatusVar.SetCell(5, r, "");
            StatusVar.SetCell(6, r, "");
        }
    StatusVar.RowsChanged(1, ItemRows);
    marksMoved_ = true;
    showStatus(FollowRows());
}

void TSSVForm::StatusVarDblClick() {
    const int col = StatusVar.Col(), row = StatusVar.Row();
    if (row < 1 || row > ItemRows) return;
    if (col == 4) {
        ControlMark[row] = !ControlMark[row];
    } else if (col == 1 && !StatVar.Down()) {
        RecordMark[row] = !RecordMark[row];
        marksMoved_ = true; // the recording's columns follow while the table reads on with Start up
    } else {
        return;
    }
    StatusVar.SetCell(col, row, StatusVar.Cell(col, row));
    StatusVar.RowsChanged(row, row);
}

void TSSVForm::StatusVarKeyDown(std::uint16_t& key, unsigned shift) {
    if (!(shift & ui::ShiftCtrl) || (key != ui::VK_DELETE && key != ui::VK_INSERT)) return;
    const int row = StatusVar.Row();
    if (row < 1 || row >= ItemRows) return;
    const bool insert = key == ui::VK_INSERT;
    key = 0;
    // A text typed into a cell and not yet confirmed belongs to the row it was typed into.
    if (!ui::application().CommitEdits()) return;
    // The last row would be pushed out of the table with what it holds.
    if (insert)
        for (int c = 1; c <= 7; ++c)
            if (!StatusVar.Cell(c, ItemRows).empty()) {
                ShowMessageByIdFmt(MsgNo(5754), std::to_string(ItemRows));
                return;
            }
    // A row takes its texts, marks and item (with a control write that waits) along; the row that goes
    // lets its item go.
    auto copyRow = [this](int to, int from) {
        for (int c = 1; c <= 7; ++c)
            StatusVar.SetCell(c, to, from ? StatusVar.Cell(c, from) : std::string());
        ControlMark[to] = from ? ControlMark[from] : false;
        RecordMark[to] = from ? RecordMark[from] : false;
        Items[to] = from ? Items[from] : TItemRecord{};
        waiting_[to] = from ? waiting_[from] : WaitingWrite{};
        refusedFormat_[to] = from ? refusedFormat_[from] : std::nullopt;
        renew_[to] = from ? renew_[from] : false;
    };
    if (!insert) {
        releaseItem(row);
        for (int r = row; r < ItemRows; ++r)
            copyRow(r, r + 1);
        copyRow(ItemRows, 0);
    } else {
        releaseItem(ItemRows);
        for (int r = ItemRows; r > row; --r)
            copyRow(r, r - 1);
        copyRow(row, 0);
    }
    StatusVar.RowsChanged(row, ItemRows);
    // The rows below read again: a block row moved changes the operands under it.
    marksMoved_ = true;
    showStatus(FollowRows());
}
