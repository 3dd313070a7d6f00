/*
 * Connects the PC to a DP master through a library loaded at run time and moves whole binary
 * images between the two. The button handlers do not call the library's service entry themselves:
 * they fill a Request, store() parks it, and the next timer tick hands it to execute_ and reads
 * the answer according to CurrentService. A connect has to come first, since it writes the local
 * address into the image file, binds the entry points and starts the timer. The transfer buffers
 * belong to the form and must stay alive while the library may use them. Opened from the tree,
 * transfers run through scratch files and the project data instead of a chosen file.
 */
#include "configurator/profibus/ProfiDPTrans.h"

#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPExp.h"
#include "configurator/profibus/ProfiDPImp.h"
#include "configurator/profibus/ProfiDPMap.h"
#include "platform/fs/fs.h"

#include <cerrno>
#include <cstdio>
#include <new>

TProfiDPTransForm* ProfiDPTransForm = nullptr;

namespace {

// The byte order is that of TitleColour: red sits in the lowest byte, so 0x00FFFF is red plus
// green, which is yellow.
constexpr long Yellow = 0x00FFFF, Lime = 0x00FF00, Red = 0x0000FF, White = 0xFFFFFF;
constexpr long TitleColour = 0xB6B505; // RGB 5, 181, 182 as 0x00BBGGRR
constexpr const char* Section = "ProfiTrans";
// The scratch files of a transfer from the tree, in the program folder.
constexpr const char* UploadFile = "IMP$$$";
constexpr const char* DownloadFile = "EXP$$$";
// Where the master's bus address and the baud-rate code sit in a DP master image: the station byte of
// record 0's header, the station byte of record 1's header, and the bus parameter set's first two bytes.
constexpr std::size_t MasterAddressOffsets[] = {37, 4279, 4312};
// This is the highest offset touched in an image, so one test for a size above 4313 covers this
// byte and the three address bytes as well.
constexpr std::size_t BaudRateOffset = 4313;
// The DP master node code of the tree's AddNode.
constexpr int DPMasterNodeCode = 12;

// Runs parallel to BaudRateCodes: "3000" at index 6 has code 7. The same order is repeated in the
// item list of the Baudrate box, because FinishDownload uses the index found here as the item
// index. A change to the rates must be made in all three places.
const char* const BaudRates[] = {"9.6", "19.2", "93.75", "187.5", "500", "1500", "3000", "6000", "12000"};
// The code of each item of the box (code 5 is not used).
constexpr int BaudRateCodes[] = {0, 1, 2, 3, 4, 6, 7, 8, 9};

const ControlRow Controls[] = {
    {ControlKind::Panel, "LDatenbasis", "", 8, 8, 420, 24, "Datenbasis"},
    {ControlKind::Label, "LLokaleAdr", "", 8, 44, 80, 17, "&Lokale Adr.:"},
    {ControlKind::ComboBox, "ProfiDPLokaleAdr", "", 90, 40, 64, 23},
    {ControlKind::Label, "LRemoteAdr", "", 170, 44, 84, 17, "&Remote Adr.: "},
    {ControlKind::Edit, "ProfiDPRemoteAdr", "", 256, 40, 64, 23},
    {ControlKind::Label, "LBaudrate", "", 8, 76, 80, 17, "&Baudrate:"},
    {ControlKind::ComboBox,
     "Baudrate",
     "",
     90,
     72,
     80,
     23,
     "",
     0,
     {"9.6", "19.2", "93.75", "187.5", "500", "1500", "3000", "6000", "12000"}},
    {ControlKind::Button, "BConnect", "", 336, 72, 92, 25, "&Verbindung"},
    {ControlKind::Label, "InfoOpen", "", 8, 108, 80, 17},
    {ControlKind::Edit, "Info", "", 90, 104, 338, 23},
    {ControlKind::Button, "BState", "", 8, 136, 100, 25, "&Status"},
    {ControlKind::Button, "BStop", "", 116, 136, 100, 25, "S&top"},
    {ControlKind::Button, "BClear", "", 224, 136, 100, 25, "Cle&ar"},
    {ControlKind::Button, "BRun", "", 332, 136, 96, 25, "&Oper"},
    {ControlKind::Label, "InfoState", "", 8, 172, 80, 17, "(Idle) State"},
    {ControlKind::Edit, "State", "", 90, 168, 338, 23},
    {ControlKind::Button, "BUpload", "", 8, 200, 100, 25, "&Profi => PC"},
    {ControlKind::Button, "BDownload", "", 116, 200, 100, 25, "P&C => Profi"},
    {ControlKind::Button, "BDelete", "", 224, 200, 100, 25, "&Löschen", 0, {}, false},
    {ControlKind::Label, "InfoData", "", 8, 236, 80, 17},
    {ControlKind::Edit, "Data", "", 90, 232, 338, 23},
    {ControlKind::Button, "BSchliessen", "", 236, 268, 92, 25, "&Schließen"},
    {ControlKind::Button, "BHelp", "", 336, 268, 92, 25, "&Hilfe", 112},
};

// BConnect has no row because its text depends on the connection; SetCaptions sets it separately.
const CaptionRow Captions[] = {
    {TextNo(726), "LDatenbasis"},
    {TextNo(753), "LLokaleAdr"},
    {TextNo(725), "BDelete"},
    {TextNo(81), "BSchliessen"},
    {TextNo(4), "BHelp"},
    {TextNo(752), "LRemoteAdr"},
    {TextNo(7430), "LBaudrate"},
    {TextNo(601), "InfoState"},
    {TextNo(7588), "ProfiDPOpenDialog", CaptionTarget::Filter},
    {TextNo(7588), "ProfiDPSaveDialog", CaptionTarget::Filter},
};

// For plain texts, mostly the empty one that blanks a field. Message texts go through ShowField,
// so that they can be made again for another language.
void Field(ui::Edit& field, const std::string& text, long colour) {
    field.SetText(text);
    field.SetColor(colour);
}

std::filesystem::path ProgramFile(const std::string& name) {
    return std::filesystem::path(GetProgramDir()) / name;
}

// Without a main form the answer is false, and importUploaded then neither checks nor imports an
// image.
bool ProfibusBus() {
    return MForm && MForm->Profi.Checked();
}

// A number lo..hi written as decimal digits; nothing for any other text.
std::optional<int> AddressIn(const std::string& text, int lo, int hi) {
    // Both bounds belong to the range: with 1 and 125, the texts "1" and "125" pass while "0" and
    // "126" give nothing.
    auto n = NumberOf(text);
    if (!n || *n < lo || *n > hi) return std::nullopt;
    return n;
}

} // namespace

std::span<const ControlRow> TProfiDPTransForm::Layout() {
    return Controls;
}
std::span<const CaptionRow> TProfiDPTransForm::CaptionRows() {
    return Captions;
}

// The comma expression in the first initialiser builds the controls before Need looks one up by
// name. Members are initialised in the order of their declaration, so LDatenbasis must stay
// declared ahead of the other control references.
TProfiDPTransForm::TProfiDPTransForm()
    : ui::Form("ProfiDPTransForm"),
      LDatenbasis((BuildControls(*this, Layout()), Need<ui::Panel>(*this, "LDatenbasis"))),
      LLokaleAdr(Need<ui::Label>(*this, "LLokaleAdr")), LRemoteAdr(Need<ui::Label>(*this, "LRemoteAdr")),
      LBaudrate(Need<ui::Label>(*this, "LBaudrate")), InfoOpen(Need<ui::Label>(*this, "InfoOpen")),
      InfoState(Need<ui::Label>(*this, "InfoState")), InfoData(Need<ui::Label>(*this, "InfoData")),
      ProfiDPLokaleAdr(Need<ui::ComboBox>(*this, "ProfiDPLokaleAdr")),
      ProfiDPRemoteAdr(Need<ui::Edit>(*this, "ProfiDPRemoteAdr")),
      Baudrate(Need<ui::ComboBox>(*this, "Baudrate")), BConnect(Need<ui::Button>(*this, "BConnect")),
      Info(Need<ui::Edit>(*this, "Info")), State(Need<ui::Edit>(*this, "State")),
      Data(Need<ui::Edit>(*this, "Data")), BState(Need<ui::Button>(*this, "BState")),
      BStop(Need<ui::Button>(*this, "BStop")), BClear(Need<ui::Button>(*this, "BClear")),
      BRun(Need<ui::Button>(*this, "BRun")), BUpload(Need<ui::Button>(*this, "BUpload")),
      BDownload(Need<ui::Button>(*this, "BDownload")), BDelete(Need<ui::Button>(*this, "BDelete")),
      BSchliessen(Need<ui::Button>(*this, "BSchliessen")), BHelp(Need<ui::Button>(*this, "BHelp")),
      ProfiDPOpenDialog(add<ui::OpenDialog>("ProfiDPOpenDialog")),
      ProfiDPSaveDialog(add<ui::SaveDialog>("ProfiDPSaveDialog")),
      ProfiDPTimer(add<ui::Timer>("ProfiDPTimer")), ImportTimer(add<ui::Timer>("ImportTimer")) {
    SetCaption("Profi Transfer");
    HelpContext = 112;
    Border = ui::BorderStyle::Dialog;
    StayOnTop = true;
    SetBounds(0, 0, 444, 332);
    Info.ReadOnly = true;
    for (auto* d : {static_cast<ui::OpenDialog*>(&ProfiDPOpenDialog),
                    static_cast<ui::OpenDialog*>(&ProfiDPSaveDialog)}) {
        d->DefaultExt = "2bf"; // the filter names the file kind in the window's language (its caption row)
    }
    // Both timers start switched off. A successful connect enables the polling timer, and a
    // completely written upload for the tree enables the import timer.
    ProfiDPTimer.SetInterval(1);
    ProfiDPTimer.SetEnabled(false);
    ImportTimer.SetInterval(500);
    ImportTimer.SetEnabled(false);
    OnCreate = [this](ui::Component&) { FormCreate(); };
    OnActivate = [this](ui::Component&) { FormActivate(); };
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
    // The handler pointer is captured by value because it is a parameter of this lambda and is
    // gone by the time a click arrives.
    auto on = [this](ui::Button& b, void (TProfiDPTransForm::*handler)()) {
        b.OnClick = [this, handler](ui::Component&) { (this->*handler)(); };
    };
    on(BConnect, &TProfiDPTransForm::BConnectClick);
    on(BState, &TProfiDPTransForm::BStateClick);
    on(BStop, &TProfiDPTransForm::BStopClick);
    on(BClear, &TProfiDPTransForm::BClearClick);
    on(BRun, &TProfiDPTransForm::BRunClick);
    on(BUpload, &TProfiDPTransForm::BUploadClick);
    on(BDownload, &TProfiDPTransForm::BDownloadClick);
    on(BSchliessen, &TProfiDPTransForm::BSchliessenClick);
    on(BHelp, &TProfiDPTransForm::BHelpClick);
    ProfiDPTimer.OnTimer = [this](ui::Component&) { ProfiDPTimerTimer(); };
    // The timer is switched off before the import starts, so that one upload leads to one import
    // and no further tick begins another while it runs.
    ImportTimer.OnTimer = [this](ui::Component&) {
        ImportTimer.SetEnabled(false);
        importUploaded();
    };
    ProfiDPLokaleAdr.OnEnter = [this](ui::Component&) { ProfiDPLokaleAdrEnter(); };
    Baudrate.OnChange = [this](ui::Component&) { BaudrateChange(); };
    // The three hooks can be replaced, and their callers test for an empty one. Without
    // ExportMaster a download from the tree fails; without CheckMaster the image check is skipped;
    // without ImportMaster the import step counts as done with result 0.
    ExportMaster = [](const std::string& directory, const std::string& target) {
        return ProfiDPExp.ExportFile(directory, target);
    };
    ImportMaster = [](ui::TreeNode* node, const std::string& directory, const std::string& path) {
        return ProfiDPImp.ImportFile(node, directory, path);
    };
    CheckMaster = [](const std::string& path) { return ProfiDPImp.CheckFile(path); };
    ProfiDPTransForm = this;
}

TProfiDPTransForm::~TProfiDPTransForm() {
    // A window destroyed while connected still ends the master connection before the library goes.
    TProfiDPTransForm::ReleaseLibraries();
    // The global is cleared only if it still points here, so destroying an older window does not
    // cut off a newer one that has taken its place.
    if (ProfiDPTransForm == this) ProfiDPTransForm = nullptr;
}

// close_ points into the library, so the connection must be ended before the unload. The pointers
// and Connected are cleared afterwards, which makes a second call harmless. Unlike disconnect()
// this touches no controls.
void TProfiDPTransForm::ReleaseLibraries() {
    if (Connected && close_) close_();
    Connected = 0;
    unloadLibrary();
}

void TProfiDPTransForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
    BConnect.SetCaption(LoadMessage(Connected ? TextNo(609) : TextNo(608)));
    texts_.remake();
}

// The text arrives as a function that makes it, not as a finished string, so that SetCaptions can
// have it made again. Such a function outlives this call: whatever it needs must be captured by
// value, as the tick does with its status.
void TProfiDPTransForm::ShowField(ui::Edit& field, ShownTexts::Make text, long colour) {
    texts_.show(field, std::move(text));
    field.SetColor(colour);
}

// The comparison is exact. An empty box or an unknown text gives 6, the code of "1500", so the
// result can be used without a further check.
int TProfiDPTransForm::BaudRateCode(const std::string& text) {
    for (std::size_t i = 0; i < std::size(BaudRates); ++i)
        if (text == BaudRates[i]) return BaudRateCodes[i];
    return 6;
}

// The reverse of BaudRateCode, but without a default: code 6 gives "1500", while code 5 or
// anything above 9 gives an empty text, which FinishDownload takes as no known rate.
std::string TProfiDPTransForm::BaudRateText(int code) {
    for (std::size_t i = 0; i < std::size(BaudRateCodes); ++i)
        if (BaudRateCodes[i] == code) return BaudRates[i];
    return {};
}

std::string TProfiDPTransForm::ResultText(std::uint8_t status) {
    switch (status) {
    case 4:
        return LoadMessage(TextNo(1720));
    case 5:
        return LoadMessage(TextNo(1721));
    case 6:
        return LoadMessage(TextNo(1722));
    case 7:
        return LoadMessage(TextNo(1723));
    default:
        return {};
    }
}

void TProfiDPTransForm::FormCreate() {
    LDatenbasis.SetColor(TitleColour);
    Connected = 0;
    ProfiDPTimer.SetEnabled(false);
}

// Switching off applies to all four buttons. Switching on gives back only the two transfer
// buttons, and the main form's one only when the window was not opened from the tree; the test
// buttons are left as they are.
void TProfiDPTransForm::setOnlineButtons(bool enabled) {
    if (MForm) {
        if (enabled ? !(TVForm1 && TVForm1->FromTree) : true) MForm->BBCpTrans.SetEnabled(enabled);
        if (!enabled) MForm->BBCpTest.SetEnabled(false);
    }
    if (TVForm1) {
        TVForm1->BBCpTrans.SetEnabled(enabled);
        if (!enabled) TVForm1->BBCpTest.SetEnabled(false);
    }
}

// The settings are read again at each activation, with 120, 1 and 1500 as defaults. BaudrateChange
// stores the rate at once, the two addresses are stored in FormCloseQuery.
void TProfiDPTransForm::FormActivate() {
    if (ProgramIni) {
        ProfiDPLokaleAdr.SetText(ProgramIni->ReadString(Section, "LokaleAdr", "120"));
        ProfiDPRemoteAdr.SetText(ProgramIni->ReadString(Section, "FremdeAdr", "1"));
        Baudrate.SetText(ProgramIni->ReadString(Section, "Baudrate", "1500"));
    }
    setOnlineButtons(false);
    Field(State, "", White);
    Field(Data, "", White);
}

// The order matters: the address now in the box is released before the free ones are listed, so
// that it can be offered again.
void TProfiDPTransForm::ProfiDPLokaleAdrEnter() {
    ProfiDPLokaleAdr.SetItems({});
    ProfiAdress.ReleaseAddress(ProfiDPLokaleAdr.Text());
    ProfiAdress.FillFreeAddresses(ProfiDPLokaleAdr);
}

void TProfiDPTransForm::BaudrateChange() {
    if (ProgramIni && !ProgramIni->WriteString(Section, "Baudrate", Baudrate.Text()))
        ShowIniWriteError(*ProgramIni);
}

// --- connect and disconnect ---------------------------------------------------------------------------

void TProfiDPTransForm::BConnectClick() {
    // The button is a toggle: with a connection open, a click ends it and does nothing more.
    if (Connected) {
        disconnect();
        return;
    }
    Connected = 1;
    ShowField(Info, MessageText(TextNo(611)), Yellow);
    Field(State, "", White);
    ui::application().Repaint();
    for (auto* b : {&BState, &BStop, &BRun, &BUpload, &BDownload})
        b->SetEnabled(true);
    // Tested before the library is loaded, so a bad remote address costs no load. store() tests
    // again, because the box stays editable while connected.
    if (!AddressIn(ProfiDPRemoteAdr.Text(), 0, 255)) {
        connectFailed();
        return;
    }
    unsigned r = PrepareConnect();
    // open_ may be null after a failed preparation, so it is called only when r is 0. It receives
    // the path of the image that PrepareTransImage has just patched. Any answer other than 0 is a
    // refusal.
    if (r == 0 && open_(FilePath.c_str()) != 0) r = 1;
    if (r != 0) {
        connectFailed();
    } else {
        ShowField(Info, MessageText(TextNo(1724)), Lime);
        BConnect.SetCaption(LoadMessage(TextNo(609)));
        // From here on each tick calls execute_, with or without a stored request.
        ProfiDPTimer.SetEnabled(true);
        ProfiDPRemoteAdr.SetEnabled(true);
        Baudrate.SetEnabled(true);
    }
    Field(State, "", White);
    Field(Data, "", White);
}

// A refused connect: the library is not kept, the address and rate boxes stay usable for another try.
void TProfiDPTransForm::connectFailed() {
    ShowField(Info, MessageText(TextNo(1725)), Red);
    // Cleared before the unload and without calling close_, since no connection was opened that
    // would have to be ended.
    Connected = 0;
    BConnect.SetCaption(LoadMessage(TextNo(608)));
    ProfiDPRemoteAdr.SetEnabled(true);
    Baudrate.SetEnabled(true);
    unloadLibrary();
}

// Gives 0 when the image is patched and all three entry points are bound. A message number from
// the image step is shown here as well as returned; a missing library or entry point returns 1
// without a message of its own, and the caller then shows just the refused connect.
unsigned TProfiDPTransForm::PrepareConnect() {
    texts_.show(Info, MessageText(TextNo(1730)));
    unsigned r = PrepareTransImage();
    bool bound = false;
    if (r == 0) {
        auto lib = platform::dynlib::Library::load(GetProgramDir(), "Dalvo.DLL");
        if (lib.loaded()) {
            // The form keeps the library loaded for as long as the three pointers taken from it
            // are in use; unloadLibrary drops them together.
            library_ = std::make_unique<platform::dynlib::Library>(std::move(lib));
            open_ = library_->bind<open_master_class2_type>("open_master_class2");
            execute_ = library_->bind<execute_master_class2_type>("execute_master_class2");
            close_ = library_->bind<close_master_class2_type>("close_master_class2");
            bound = open_ && execute_ && close_;
        }
    }
    Field(Info, "", White);
    Field(State, "", White);
    Field(Data, "", White);
    // A request left over from an earlier connection must not go out on the new one: its pointers
    // may refer to a buffer that has been released since.
    Pending = 0;
    ProfiDPTimer.SetInterval(1);
    if (r != 0) ShowMessageById(r);
    setOnlineButtons(false);
    // A library or an entry point that is missing fails the connect as a refused open does.
    if (r == 0 && !bound) return 1;
    return r;
}

// Picks the bus parameter image by the code of the rate, "1500" giving Trans6.2bf and "9.6" giving
// Trans0.2bf, and writes the local address into it at three places. The result is 0 or the number
// of the message that tells what failed. The file itself is changed, so the address stays in it
// after the connect.
unsigned TProfiDPTransForm::PrepareTransImage() {
    const int code = BaudRateCode(Baudrate.Text());
    // An unknown text has also become code 6, so the box is set to the rate that is really used.
    if (code == 6) Baudrate.SetText("1500");
    char name[32];
    std::snprintf(name, sizeof name, "Trans%d.2bf", code);
    const auto found = platform::fs::findCaseInsensitive(GetProgramDir(), name);
    // FilePath is shared: the connect leaves the image's path here for open_, and each transfer
    // later puts its own file in its place.
    FilePath = (found ? *found : ProgramFile(name)).string();
    if (!found) return MsgNo(5605);
    auto content = platform::fs::readFile(*found);
    // The image must reach the bus parameter set; anything shorter is no bus-parameter image.
    if (!content || content->size() <= BaudRateOffset) return MsgNo(5851);
    // The range is narrower than the 0 to 255 accepted for the remote address, because this value
    // is written into the image as the master's own address.
    const auto local = AddressIn(ProfiDPLokaleAdr.Text(), 1, 125);
    if (!local) return MsgNo(7008);
    for (std::size_t at : MasterAddressOffsets)
        (*content)[at] = static_cast<char>(*local);
    // Replaced in one step: a failed write leaves the image as it was and the connect is refused.
    if (!platform::fs::atomicReplace(*found, *content)) return MsgNo(5603);
    return 0;
}

void TProfiDPTransForm::disconnect() {
    // Must be cleared first: CloseTransfer calls this method when Connected is still set, and the
    // two would call each other without end.
    Connected = 0;
    Field(Info, "", White);
    Field(State, "", White);
    ui::application().Repaint();
    // Has to come before CloseTransfer, which unloads the library and sets close_ to null.
    if (close_) close_();
    ProfiDPTimer.SetEnabled(false);
    ProfiDPRemoteAdr.SetEnabled(true);
    Baudrate.SetEnabled(true);
    CloseTransfer();
}

// Reached both from disconnect() and from the closing window. With a connection open, the first
// line runs disconnect(), which comes back here with Connected at 0; the remaining steps then run
// a second time, which changes nothing further.
void TProfiDPTransForm::CloseTransfer() {
    if (Connected) disconnect();
    Connected = 0;
    BConnect.SetCaption(LoadMessage(TextNo(608)));
    if (MForm && !(TVForm1 && TVForm1->FromTree)) MForm->BBCpTrans.SetEnabled(true);
    if (TVForm1) TVForm1->BBCpTrans.SetEnabled(true);
    unloadLibrary();
    if (MForm) MForm->ProfiTransOpen = 0;
    transferCursor_.reset();
}

void TProfiDPTransForm::unloadLibrary() {
    // The pointers lead into the library's code, so they go before the library does. A tick that
    // still arrives finds execute_ null and returns.
    open_ = nullptr;
    execute_ = nullptr;
    close_ = nullptr;
    library_.reset();
    // The library is gone: nothing holds the transfer buffers any more.
    libraryHoldsTransfer_ = false;
    retired_.clear();
}

void TProfiDPTransForm::FormCloseQuery(bool& canClose) {
    if (ProgramIni) {
        // The three values are collected and written together by Commit. A failed write is
        // reported but does not keep the window open.
        platform::ini::IniFile::Batch batch(*ProgramIni);
        batch.WriteString(Section, "LokaleAdr", ProfiDPLokaleAdr.Text());
        batch.WriteString(Section, "FremdeAdr", ProfiDPRemoteAdr.Text());
        batch.WriteString(Section, "Baudrate", Baudrate.Text());
        if (!batch.Commit()) ShowIniWriteError(*ProgramIni);
    }
    Field(Info, "", White);
    Field(State, "", White);
    Field(Data, "", White);
    // The unload comes before the two releases: it clears libraryHoldsTransfer_, so the buffers
    // are simply emptied instead of being put aside once more.
    CloseTransfer();
    releaseUpload();
    releaseDownload();
    canClose = true;
}

void TProfiDPTransForm::BSchliessenClick() {
    Close();
}

void TProfiDPTransForm::BHelpClick() {
    ui::application().HelpContext(112);
}

// --- the services ---------------------------------------------------------------------------------------

bool TProfiDPTransForm::needConnection() {
    if (Connected) return true;
    ShowField(State, MessageText(MsgNo(5337)), Red);
    return false;
}

// There is one slot, so a second click before the next tick replaces the first request. A refusal
// leaves the slot and CurrentService untouched, and the caller has to release the buffer it
// prepared. CurrentService outlives the sending, because the answer may come many ticks later.
bool TProfiDPTransForm::store(Request request, ui::Edit& field) {
    const std::string text = ProfiDPRemoteAdr.Text();
    // A blank box counts as remote address 0, whereas a text such as "abc" or "256" is refused.
    const bool empty = text.find_first_not_of(' ') == std::string::npos;
    const auto remote = AddressIn(text, 0, 255);
    if (!empty && !remote) {
        ShowField(field, MessageText(MsgNo(7008)), Red);
        return false;
    }
    request.remote = static_cast<std::uint8_t>(remote.value_or(0));
    NextRequest = request;
    CurrentService = request.service;
    Pending = 1;
    return true;
}

void TProfiDPTransForm::BStateClick() {
    if (!needConnection()) return;
    Field(State, "", White);
    Request r;
    r.service = 3;
    // The call is made later, from the tick, so buffer, length and state must point to members;
    // locals would be gone by then. The length is set back to the full buffer size for every
    // request.
    r.buffer = StateBuffer.data();
    StateLength = static_cast<std::uint32_t>(StateBuffer.size());
    r.length = &StateLength;
    r.state = &StateByte;
    store(r, State);
}

// Services 5, 6 and 7 carry no buffer, so nothing has to be released when store() refuses one.
void TProfiDPTransForm::BStopClick() {
    if (!needConnection()) return;
    ShowField(State, MessageText(TextNo(1726)), Yellow);
    store(Request{5}, State);
}

void TProfiDPTransForm::BClearClick() {
    if (!needConnection()) return;
    ShowField(State, MessageText(TextNo(1726)), Yellow);
    store(Request{6}, State);
}

void TProfiDPTransForm::BRunClick() {
    if (!needConnection()) return;
    ShowField(State, MessageText(TextNo(1726)), Yellow);
    store(Request{7}, State);
}

// Emptying a buffer the library may still use would pull the memory from under it. Such a buffer
// is moved to retired_ instead, where its storage keeps its address until unloadLibrary; otherwise
// it is just emptied.
void TProfiDPTransForm::retire(std::vector<std::uint8_t>& buffer) {
    if (libraryHoldsTransfer_ && !buffer.empty()) retired_.push_back(std::move(buffer));
    buffer = {};
}

void TProfiDPTransForm::releaseUpload() {
    retire(UploadBuffer);
    UploadLength = 0;
}

void TProfiDPTransForm::releaseDownload() {
    retire(DownloadBuffer);
    DownloadLength = 0;
}

// Puts up the transfer cursor for the length of a click handler. The destructor decides whether it
// stays, so the handlers' many early returns need no clean-up of their own.
TProfiDPTransForm::TransferCursor::TransferCursor(TProfiDPTransForm& f) : form(f) {
    if (!form.transferCursor_) form.transferCursor_.emplace();
}

TProfiDPTransForm::TransferCursor::~TransferCursor() {
    form.followTransferCursor();
}

// A click that stored no transfer, and the tick that sees a transfer end, put the saved cursor back.
void TProfiDPTransForm::followTransferCursor() {
    // After a cancelled file dialog with CurrentService at 0 this is false and the cursor goes.
    // After a stored upload the service is 9, so the cursor stays until a tick sees the end.
    const bool transferring = Connected && (CurrentService == 8 || CurrentService == 9);
    if (!transferring)
        transferCursor_.reset();
    else if (!transferCursor_)
        transferCursor_.emplace();
}

void TProfiDPTransForm::BUploadClick() {
    if (!needConnection()) return;
    const TransferCursor cursor(*this);
    std::error_code ec;
    std::filesystem::current_path(GetProgramDir(), ec);
    const bool fromTree = TVForm1 && TVForm1->FromTree;
    if (fromTree) {
        FilePath = ProgramFile(UploadFile).string();
    } else {
        if (!ProfiDPSaveDialog.Execute() || ProfiDPSaveDialog.FileName.empty()) return;
        FilePath = ProfiDPSaveDialog.FileName;
    }
    ShowField(Data, MessageText(TextNo(1726)), Yellow);
    // The file is replaced only by a complete image (FinishUpload); here only that there can be one.
    const std::filesystem::path file(FilePath);
    // A bare file name has an empty parent path, which would fail the folder test, so the current
    // directory stands in for it.
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::current_path(ec);
    if (!std::filesystem::is_directory(folder, ec) || std::filesystem::is_directory(file, ec)) {
        releaseUpload();
        ShowField(Data, MessageText(MsgNo(5600), " " + FilePath), Red);
        return;
    }
    // An earlier buffer may still be in the library's hands, so it is retired before assign could
    // overwrite or reallocate it.
    releaseUpload();
    try {
        UploadBuffer.assign(UploadCapacity, 0);
    } catch (const std::bad_alloc&) {
        releaseUpload();
        ShowField(Data, MessageText(MsgNo(5601), " " + FilePath + " Code=" + std::to_string(ENOMEM)), Red);
        return;
    }
    // The size of the image is not known beforehand, so the whole capacity is offered. The library
    // gets a pointer to this length, and FinishUpload takes the number of bytes to write from it.
    UploadLength = UploadCapacity;
    Request r;
    r.service = 9;
    r.buffer = UploadBuffer.data();
    r.length = &UploadLength;
    if (!store(r, Data)) releaseUpload();
}

void TProfiDPTransForm::BDownloadClick() {
    if (!needConnection()) return;
    const TransferCursor cursor(*this);
    std::error_code ec;
    std::filesystem::current_path(GetProgramDir(), ec);
    const bool fromTree = TVForm1 && TVForm1->FromTree;
    if (fromTree) {
        FilePath = ProgramFile(DownloadFile).string();
        // The DP master of the selection: a module's and a slave's master become the current node.
        ui::TreeNode* node = TVForm1->TreeView1.Selected();
        // No selection counts as level 0, and the test on level 0 below stops NodeType from being
        // called with a null node. level keeps the value of the original selection while node
        // climbs: a module at level 3 goes up two steps without also meeting the level 2 case, and
        // a level other than 1 later tells that the selection must be moved.
        const int level = node ? node->Level() : 0;
        if (level == 3) node = node->Parent()->Parent();
        if (level == 2) node = node->Parent();
        if (level == 0 || TTVForm1::NodeType(node) != NodeDPHost) {
            texts_.show(Data, MessageText(TextNo(743)));
            return;
        }
        if (level != 1) TVForm1->TreeView1.SetSelected(node);
        TVForm1->CurrentNode = node;
        // Always the selected master, exported now: never what an earlier export left in the file.
        ShowField(Data, MessageText(TextNo(1726)), Yellow);
        ui::application().Repaint(Data);
        // The old exchange file goes first: an export that fails without saying so leaves no file to send.
        const bool cleared = platform::fs::deleteFile(FilePath);
        // An old file that could not be deleted, or an empty hook, gives 1 and ends as a failed
        // export.
        const int r = cleared && ExportMaster ? ExportMaster(ProjectDataDir(), FilePath) : 1;
        if (r != 0 || !platform::fs::exists(FilePath)) {
            ShowField(Data, MessageText(TextNo(1732)), Red);
            return;
        }
    } else {
        if (!ProfiDPOpenDialog.Execute() || ProfiDPOpenDialog.FileName.empty()) return;
        FilePath = ProfiDPOpenDialog.FileName;
    }
    auto content = platform::fs::readFile(FilePath);
    if (!content) {
        ShowField(Data, MessageText(MsgNo(5851), " " + FilePath), Red);
        return;
    }
    // The new content is read before the old buffer is given up, and the old one is retired rather
    // than overwritten, since the library may still be reading it.
    releaseDownload();
    DownloadBuffer.assign(content->begin(), content->end());
    DownloadLength = static_cast<std::uint32_t>(DownloadBuffer.size());
    ShowField(Data, MessageText(TextNo(1726)), Yellow);
    ui::application().Repaint(Data);
    Request r;
    r.service = 8;
    r.parameter = DALVO_DOWNLOAD_MARKER;
    r.buffer = DownloadBuffer.data();
    r.length = &DownloadLength;
    if (!store(r, Data)) releaseDownload();
}

// --- the timer --------------------------------------------------------------------------------------------

void TProfiDPTransForm::ProfiDPTimerTimer() {
    // Each tick makes one call to execute_. A pending request is taken out of the slot and sent;
    // otherwise an empty one is passed, which polls the answer to a service already running.
    if (!execute_) return;
    Request r;
    if (Pending) {
        Pending = 0;
        r = NextRequest;
    }
    NextRequest = Request{};
    // Set before the call, because the library may keep the pointers from that moment. It stays
    // set until the transfer ends, with status 0 or above 3, or the library is unloaded.
    if (r.service == 8 || r.service == 9) libraryHoldsTransfer_ = true;
    const std::uint8_t s = execute_(r.service, r.remote, r.parameter, r.buffer, r.length, r.state);
    // Idle is no answer to a service: the library did not take it yet (the master has not confirmed its
    // start). It goes again at the next tick instead of being lost, so that the window neither waits for it
    // for ever nor reports it done.
    if (r.service != 0 && s == DalvoIdle && !Pending) {
        // A request stored by a click while execute_ ran is newer and keeps the slot; the
        // unanswered one is put back only if the slot is empty.
        NextRequest = r;
        Pending = 1;
        return;
    }
    // For services 5 to 7 a status above 4 leaves the connection open. For anything else it ends
    // the connection, and disconnect() must run before the text is shown because it blanks Info.
    const bool control = CurrentService >= 5 && CurrentService <= 7;
    if (!control && s > 4) {
        disconnect();
        ShowField(
            Info, [s] { return ResultText(s); }, Red);
    }
    // The case is chosen by CurrentService, not by r.service, which is empty on polling ticks. For
    // the transfers 0 means finished, 3 still running and above 3 failed; 1 and 2 leave the
    // display alone.
    switch (CurrentService) {
    // CurrentService is not cleared here, so later ticks show StateByte again until another
    // service is stored. A value other than 64, 128 or 192 leaves the text as it was.
    case 3:
        State.SetColor(White);
        if (StateByte == 64)
            State.SetText("STOP Mode");
        else if (StateByte == 128)
            State.SetText("CLEAR Mode");
        else if (StateByte == 192)
            State.SetText("OPERATING Mode");
        if (s > 3)
            ShowField(
                State, [s] { return ResultText(s); }, Red);
        break;
    case 5:
    case 6:
    case 7:
        CurrentService = 0;
        ShowField(State, MessageText(TextNo(1731)), White);
        break;
    case 8:
        if (s == 0) {
            libraryHoldsTransfer_ = false;
            // Comes before FinishDownload, since disconnect() blanks State, where FinishDownload
            // then puts its message. The download buffer is not affected by it.
            if (Connected) disconnect();
            FinishDownload(0);
            CurrentService = 0;
        } else if (s > 3) {
            libraryHoldsTransfer_ = false;
            ShowField(
                Data, [s] { return ResultText(s); }, Red);
            CurrentService = 0;
            releaseDownload();
        } else if (s == 3) {
            ShowField(Data, MessageText(TextNo(1726)), Yellow);
        }
        break;
    case 9:
        if (s == 0) {
            libraryHoldsTransfer_ = false;
            // Sets uploadWritten_, which decides below whether the import timer is started. It
            // fills only Data, a field disconnect() does not blank, so its message survives.
            FinishUpload(0);
            CurrentService = 0;
            if (Connected) disconnect();
            // The image goes into the tree only when the file holds all of it.
            if (TVForm1 && TVForm1->FromTree && uploadWritten_) ImportTimer.SetEnabled(true);
        } else if (s > 3) {
            // Cleared first, so that releaseUpload empties the buffer instead of retiring it.
            libraryHoldsTransfer_ = false;
            ShowField(
                Data, [s] { return ResultText(s); }, Red);
            CurrentService = 0;
            releaseUpload();
        } else if (s == 3) {
            ShowField(Data, MessageText(TextNo(1726)), Yellow);
        }
        break;
    default:
        break;
    }
    followTransferCursor();
}

void TProfiDPTransForm::FinishDownload(std::uint8_t) {
    ShowField(Data, MessageText(TextNo(613), " " + std::to_string(DownloadLength) + " Bytes"), White);
    ShowField(State, MessageText(TextNo(1731)), White);
    // The rate is taken from the image just sent, so that the next connect uses the one now in the
    // master. A byte of 6 gives "1500", selects item 5 and is saved; a shorter image or an unknown
    // code leaves the setting alone.
    if (DownloadBuffer.size() > BaudRateOffset) {
        const std::string rate = BaudRateText(DownloadBuffer[BaudRateOffset]);
        if (!rate.empty()) {
            for (std::size_t i = 0; i < std::size(BaudRates); ++i)
                if (rate == BaudRates[i]) Baudrate.SetItemIndex(static_cast<int>(i));
            if (ProgramIni && !ProgramIni->WriteString(Section, "Baudrate", rate))
                ShowIniWriteError(*ProgramIni);
        }
    }
    releaseDownload();
}

void TProfiDPTransForm::FinishUpload(std::uint8_t) {
    // The length comes back from the library, so it is limited to the buffer's size before that
    // many bytes are read. A reported length of 200 writes the first 200 bytes.
    const std::size_t n = std::min<std::size_t>(UploadLength, UploadBuffer.size());
    uploadWritten_ = platform::fs::atomicReplace(
        FilePath, std::string_view(reinterpret_cast<const char*>(UploadBuffer.data()), n));
    if (uploadWritten_)
        ShowField(Data, MessageText(TextNo(612), " " + std::to_string(n) + " Bytes"), White);
    else
        ShowField(Data, MessageText(MsgNo(5603), " " + FilePath + " Code= " + std::to_string(errno)), White);
    ui::application().Repaint(Data);
    releaseUpload();
}

void TProfiDPTransForm::importUploaded() {
    // The import runs from a timer after the upload has ended, and the tree window may be gone by
    // then.
    if (!TVForm1) return;
    ShowField(Data, MessageText(TextNo(1727)), Yellow);
    ui::application().Repaint(Data);
    const bool profibus = ProfibusBus();
    const std::string uploaded = ProgramFile(UploadFile).string();
    // An upload that holds no image (a master without one answers with a few bytes, or none) is refused
    // before a master node is made for it.
    if (profibus && CheckMaster && CheckMaster(uploaded) != 0) {
        ShowField(Data, MessageText(TextNo(1728)), Red);
        return;
    }
    // The new node is handed to the callback, which fills it from the scratch file. When the bus
    // is not Profibus, the callback gives 0 without importing.
    const auto imported = TVForm1->ImportUnderNewNode(DPMasterNodeCode, [&](ui::TreeNode* node) {
        return profibus && ImportMaster ? ImportMaster(node, ProjectDataDir(), uploaded) : 0;
    });
    if (imported == MsgNo(5000)) ShowMessageById(MsgNo(5000));
    // An empty result becomes -1 and so counts as a failure. It also compares unequal to 5000
    // above, so no message box appears for it.
    const int r = imported.value_or(-1);
    if (r != 0)
        ShowField(Data, MessageText(TextNo(1728)), Red);
    else
        ShowField(Data, MessageText(TextNo(1729)), White);
}
