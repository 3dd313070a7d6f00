/*
 * Builds the test window from a table of controls and runs the diagnosis functions over the
 * connection held by its CpConnection base. Activation fits the window to the current online
 * protocol and restores the serial port that closing stored. A diagnosis click needs a connection,
 * loads its data first and opens its modal window when loading returned 0. The outcome then goes
 * through ShowResult, which weighs it together with PendingOnlineError and decides whether the
 * connection survives.
 */
#include "configurator/online/CpTestForm.h"

#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/TVForm1.h"
#include "configurator/online/AddressTexts.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/CPModulForm.h"
#include "configurator/online/CpDiagnosis.h"
#include "configurator/online/CpDumpAnzwForm.h"
#include "configurator/online/CpGStatusForm.h"
#include "configurator/online/CpIdentForm.h"
#include "configurator/online/CpJobTable.h"
#include "configurator/online/Ping.h"
#include "platform/ui/Application.h"

#include <filesystem>

TCpTestForm* CpTestForm = nullptr;

namespace {

constexpr long Red = 0x0000FF;
constexpr long TitleColour = 0xB6B505; // RGB 5, 181, 182 as 0x00BBGGRR

// CpAdress and SSComboBox share one rectangle, and so do BConnectH1TCP and BConnectSerial, so one
// of each pair must stay hidden. The names are lookup keys for the constructor, Captions and
// Glyphs; a renamed control must be renamed there too.
const ControlRow Controls[] = {
    {ControlKind::Button, "BInit", "", 8, 8, 90, 25, "&Init"},
    {ControlKind::Label, "LAdress", "", 104, 12, 86, 17, "Adresse :"},
    {ControlKind::Edit, "CpAdress", "", 192, 8, 122, 23},
    {ControlKind::ComboBox,
     "SSComboBox",
     "",
     192,
     8,
     122,
     23,
     "",
     0,
     {"COM1", "COM2", "COM3", "COM4"},
     false},
    {ControlKind::Button, "BConnectH1TCP", "", 320, 8, 92, 25, "&Verbindung"},
    {ControlKind::Button, "BConnectSerial", "", 320, 8, 92, 25, "&Verbindung", 0, {}, false},
    {ControlKind::Edit, "CPInfo", "", 8, 42, 404, 23},
    {ControlKind::Button, "BState", "", 8, 74, 90, 25, "CP &Status"},
    {ControlKind::Button, "BStop", "", 108, 74, 90, 25, "S&top"},
    {ControlKind::Button, "BRun", "", 208, 74, 90, 25, "&Run"},
    {ControlKind::Button, "BPing", "", 322, 74, 90, 25, "&Ping"},
    {ControlKind::Edit, "CPState", "", 8, 106, 404, 23},
    {ControlKind::Panel, "LStatus", "", 8, 138, 404, 22, "Statusfunktionen"},
    {ControlKind::Button, "BH1Status", "", 8, 166, 52, 40},
    {ControlKind::Button, "BTcpStatus", "", 66, 166, 52, 40},
    {ControlKind::Button, "BDgStatus", "", 124, 166, 52, 40},
    {ControlKind::Button, "BUdpStatus", "", 182, 166, 52, 40},
    {ControlKind::Button, "BIPCStatus", "", 240, 166, 52, 40},
    {ControlKind::Button, "BIdentStatus", "", 302, 166, 52, 40},
    {ControlKind::Button, "BAnzwStatus", "", 360, 166, 52, 40},
    {ControlKind::Edit, "CPData", "", 8, 214, 404, 23},
    {ControlKind::Button, "BSchliessen", "", 222, 246, 90, 25, "&Schließen"},
    {ControlKind::Button, "BHelp", "", 322, 246, 90, 25, "&Hilfe", 67},
};

// Both connect buttons use hint 505, because one stands in for the other. BPing has no row here,
// so it keeps its caption from Controls.
const CaptionRow Captions[] = {
    {TextNo(720), ""},
    {TextNo(81), "BSchliessen"},
    {TextNo(4), "BHelp"},
    {TextNo(500), "BState", CaptionTarget::Hint},
    {TextNo(501), "BStop", CaptionTarget::Hint},
    {TextNo(502), "BRun", CaptionTarget::Hint},
    {TextNo(503), "CPState", CaptionTarget::Hint},
    {TextNo(504), "CpAdress", CaptionTarget::Hint},
    {TextNo(505), "BConnectH1TCP", CaptionTarget::Hint},
    {TextNo(505), "BConnectSerial", CaptionTarget::Hint},
    {TextNo(506), "CPInfo", CaptionTarget::Hint},
    {TextNo(510), "CPData", CaptionTarget::Hint},
    {TextNo(512), "BInit", CaptionTarget::Hint},
    {TextNo(513), "BIdentStatus", CaptionTarget::Hint},
    {TextNo(514), "BAnzwStatus", CaptionTarget::Hint},
    {TextNo(515), "BH1Status", CaptionTarget::Hint},
    {TextNo(516), "BDgStatus", CaptionTarget::Hint},
    {TextNo(517), "BTcpStatus", CaptionTarget::Hint},
    {TextNo(518), "BUdpStatus", CaptionTarget::Hint},
    {TextNo(721), "BState"},
    {TextNo(722), "BStop"},
    {TextNo(723), "BRun"},
    {TextNo(683), "LAdress"},
    {TextNo(724), "LStatus"},
};

// The pictures of the status buttons, in the program's icon folder.
struct GlyphRow {
    const char* button;
    const char* file;
};
constexpr GlyphRow Glyphs[] = {
    {"BH1Status", "Train.xpm"},  {"BTcpStatus", "Tcp.xpm"}, {"BDgStatus", "Datagr.xpm"},
    {"BUdpStatus", "Udp.xpm"},   {"BIPCStatus", "Ipc.xpm"}, {"BIdentStatus", "Station.xpm"},
    {"BAnzwStatus", "page.xpm"},
};

} // namespace

std::span<const ControlRow> TCpTestForm::Layout() {
    return Controls;
}
std::span<const CaptionRow> TCpTestForm::CaptionRows() {
    return Captions;
}

// CpConnection is a base class, so it receives the layout before the reference members are set.
// Those find their controls by name, which needs the controls to exist by then.
TCpTestForm::TCpTestForm()
    : ui::Form("CpTestForm"), CpConnection(*this, Layout()), LStatus(Need<ui::Panel>(*this, "LStatus")),
      BH1Status(Need<ui::Button>(*this, "BH1Status")), BTcpStatus(Need<ui::Button>(*this, "BTcpStatus")),
      BDgStatus(Need<ui::Button>(*this, "BDgStatus")), BUdpStatus(Need<ui::Button>(*this, "BUdpStatus")),
      BIPCStatus(Need<ui::Button>(*this, "BIPCStatus")),
      BIdentStatus(Need<ui::Button>(*this, "BIdentStatus")),
      BAnzwStatus(Need<ui::Button>(*this, "BAnzwStatus")),
      BSchliessen(Need<ui::Button>(*this, "BSchliessen")), BHelp(Need<ui::Button>(*this, "BHelp")) {
    SetCaption("Test");
    Border = ui::BorderStyle::Dialog;
    StayOnTop = true;
    SetBounds(0, 0, 428, 310);
    for (const auto& g : Glyphs)
        Need<ui::Button>(*this, g.button).Glyph =
            (std::filesystem::path(GetProgramDir()) / "icon" / g.file).string();
    OnCreate = [this](ui::Component&) { FormCreate(); };
    OnActivate = [this](ui::Component&) { FormActivate(); };
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
    auto on = [this](ui::Button& b, void (TCpTestForm::*handler)()) {
        b.OnClick = [this, handler](ui::Component&) { (this->*handler)(); };
    };
    on(BInit, &TCpTestForm::BInitClick);
    on(BIdentStatus, &TCpTestForm::BIdentStatusClick);
    on(BAnzwStatus, &TCpTestForm::BAnzwStatusClick);
    on(BSchliessen, &TCpTestForm::BSchliessenClick);
    on(BHelp, &TCpTestForm::BHelpClick);
    const std::pair<ui::Button*, std::uint8_t> kinds[] = {{&BH1Status, KindTransport},
                                                          {&BTcpStatus, KindTcp},
                                                          {&BDgStatus, KindDatagram},
                                                          {&BUdpStatus, KindUdp},
                                                          {&BIPCStatus, KindIpc}};
    // The init-capture copies the kind into the closure, because the loop's binding is gone by the
    // time the button is clicked.
    for (auto [button, kind] : kinds)
        button->OnClick = [this, kind = kind](ui::Component&) { BH1StatusClick(kind); };
    CpTestForm = this;
    // The status windows' local address under IP: the local end of this window's connection.
    SetLocalAddressQuery([](std::uint8_t reply[15]) {
        // The library is fetched at each query, so the answer fits the library of that moment;
        // without one the query returns false. The array parameter is really a pointer, hence the
        // length 15 passed by hand.
        OnlineLibrary lib = CpTestLibrary();
        return lib && CallCpAdr(lib, 0, 0, reply, 15) == 0;
    });
    FormCreate();
}

TCpTestForm::~TCpTestForm() {
    // An instance that no longer owns the global pointer leaves the query and the flag alone,
    // since they then belong to the newer window.
    if (CpTestForm == this) {
        SetLocalAddressQuery(nullptr);
        CpTestForm = nullptr;
        TestFormConnected = false;
    }
}

// The order matters: the caption table writes text 683 into LAdress, and on the serial line "Port"
// must then replace it.
void TCpTestForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
    connectCaptions();
    if (SerialOnlineProtocol()) LAdress.SetCaption("Port");
    remakeTexts();
}

void TCpTestForm::FormCreate() {
    LStatus.SetColor(TitleColour);
    resetConnection();
}

void TCpTestForm::FormActivate() {
    if (MForm) MForm->OnlineFormOpen = 1;
    FillAddressCombos(2);
    SSComboBox.SetText(ProgramIni ? ProgramIni->ReadString("SerialPort", "PortNrTest", "COM2") : "COM2");
    SSComboBoxExit();
    SwitchOnlineForm(*this, OnlineProtocol);
    BPing.SetEnabled(!SerialOnlineProtocol());
    // If the window was opened from the tree, the main window's two buttons keep their state. The
    // tree window's own buttons are disabled in either case, until FormCloseQuery enables them
    // again.
    if (MForm && !(TVForm1 && TVForm1->FromTree)) {
        MForm->BBCpTrans.SetEnabled(true);
        MForm->BBCpTest.SetEnabled(true);
    }
    if (TVForm1) {
        TVForm1->BBCpTrans.SetEnabled(false);
        TVForm1->BBCpTest.SetEnabled(false);
    }
}

// The port is borrowed, not owned, and is null while the transfer window does not exist.
TComm* TCpTestForm::SerialPort() {
    return CPModulForm ? &CPModulForm->ComPort : nullptr;
}

void TCpTestForm::BInitClick() {
    if (!CPInitForm) return;
    CPInitForm->ShowOver(*this);
    FillAddressCombos(2);
}

// An error that is already pending keeps precedence; otherwise the result becomes the pending one,
// unless it is 6. showResultText may hand back a different value, and the decision to drop the
// connection uses that one.
void TCpTestForm::ShowResult(std::uint16_t result, ui::Edit& field) {
    if (PendingOnlineError == 0 && result != 6) PendingOnlineError = result;
    result = showResultText(result, field);
    // A harmless pending error is forgotten before the connection is judged. With result 0 but a
    // harmful error left by a diagnosis window, the address turns red and the connection is
    // dropped.
    if (HarmlessOnlineResult(PendingOnlineError))
        PendingOnlineError = 0;
    else if (PendingOnlineError != 0)
        CpAdress.SetColor(Red);
    // 5106 and 5120 keep the connection even if an error is pending. With nothing pending, a 0
    // from showResultText keeps it too, while a 6 drops it.
    if ((result != 0 || PendingOnlineError != 0) && result != 5106 && result != 5120) dropConnection();
    PendingOnlineError = 0;
}

// The three steps build on each other, so the first result other than 0 skips the rest and is
// shown in CPData. ShowModal returns once the window has closed, so ShowResult also sees an error
// that became pending meanwhile.
void TCpTestForm::BH1StatusClick(std::uint8_t kind) {
    if (!needConnection(CPData) || !CpGStatusForm) return;
    std::uint16_t r = CpGStatusForm->LoadJobList(kind);
    if (r == 0) r = CpGStatusForm->LoadJobStatus(kind, true);
    if (r == 0) r = CpGStatusForm->ShowJobs(kind, true);
    if (r == 0)
        CpGStatusForm->ShowModal();
    else
        SendDisconnectByte(); // the window that closes the connect block's frame does not open
    ShowResult(r, CPData);
}

void TCpTestForm::BIdentStatusClick() {
    if (!needConnection(CPData) || !CpIdentForm) return;
    const std::uint16_t r = CpIdentForm->LoadIdent();
    if (r == 0) CpIdentForm->ShowModal();
    ShowResult(r, CPData);
}

void TCpTestForm::BAnzwStatusClick() {
    if (!needConnection(CPData) || !CpDumpAnzwForm) return;
    std::uint16_t r = SendConnectBlock();
    if (r == 0) {
        // Zeroed, so a short reply leaves no random bytes for IdentStation, which gets the first
        // 32 of the 66 bytes.
        std::uint8_t reply[66] = {}, state = 0;
        std::uint32_t length = 0;
        r = CallCpTest(Library.get(), 1, 2, reply, &length, &state, sizeof reply);
        if (r == 0)
            CpDumpAnzwForm->SetCaption(LoadMessage(TextNo(680)) + "  " +
                                       IdentStation(std::span<const std::uint8_t>(reply, 32)));
    }
    if (r == 0) r = CpDumpAnzwForm->LoadDump();
    if (r == 0)
        CpDumpAnzwForm->ShowModal();
    else
        SendDisconnectByte(); // the window that closes the connect block's frame does not open
    ShowResult(r, CPData);
}

void TCpTestForm::BSchliessenClick() {
    Close();
}

void TCpTestForm::BHelpClick() {
    ui::application().HelpContext(67);
}

// The flag is left unnamed: this handler never refuses to close.
void TCpTestForm::FormCloseQuery(bool&) {
    closeConnection();
    if (MForm) MForm->OnlineFormOpen = 0;
    if (TVForm1) {
        TVForm1->BBCpTrans.SetEnabled(true);
        TVForm1->BBCpTest.SetEnabled(true);
    }
    // FormActivate reads this key at the next opening. A failed write is reported but does not
    // keep the window open.
    if (ProgramIni && !ProgramIni->WriteString("SerialPort", "PortNrTest", SSComboBox.Text()))
        ShowIniWriteError(*ProgramIni);
}
