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

constexpr long Yellow = 0x00FFFF, Lime = 0x00FF00, Red = 0x0000FF, White = 0xFFFFFF;
constexpr long TitleColour = 0xB6B505; // RGB 5, 181, 182 as 0x00BBGGRR

const ControlRow Controls[] = {
    {ControlKind::Button, "BInit", "", 8, 8, 90, 25, "&Init"},
    {ControlKind::Label, "LAdress", "", 108, 12, 60, 17, "Adresse :"},
    {ControlKind::Edit, "CpAdress", "", 170, 8, 140, 23},
    {ControlKind::ComboBox,
     "SSComboBox",
     "",
     170,
     8,
     140,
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
    {ControlKind::Label, "LStatusText", "LStatus", 6, 2, 390, 17, "Statusfunktionen"},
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

void Field(ui::Edit& field, const std::string& text, long colour) {
    field.SetText(text);
    field.SetColor(colour);
}

bool SerialProtocol() {
    return OnlineProtocol == 2 || OnlineProtocol == 3;
}

// Results that the windows show without red and that do not count as a failure.
bool Harmless(std::uint16_t r) {
    return r == 6 || r == 0xFFFA || r == 0xFFFB || r == 0xFFFD || r == 0xFFFE;
}

} // namespace

std::span<const ControlRow> TCpTestForm::Layout() {
    return Controls;
}
std::span<const CaptionRow> TCpTestForm::CaptionRows() {
    return Captions;
}

TCpTestForm::TCpTestForm()
    : ui::Form("CpTestForm"), BInit((BuildControls(*this, Layout()), Need<ui::Button>(*this, "BInit"))),
      BConnectH1TCP(Need<ui::Button>(*this, "BConnectH1TCP")),
      BConnectSerial(Need<ui::Button>(*this, "BConnectSerial")), LAdress(Need<ui::Label>(*this, "LAdress")),
      CpAdress(Need<ui::Edit>(*this, "CpAdress")), SSComboBox(Need<ui::ComboBox>(*this, "SSComboBox")),
      CPInfo(Need<ui::Edit>(*this, "CPInfo")), CPState(Need<ui::Edit>(*this, "CPState")),
      BState(Need<ui::Button>(*this, "BState")), BStop(Need<ui::Button>(*this, "BStop")),
      BRun(Need<ui::Button>(*this, "BRun")), BPing(Need<ui::Button>(*this, "BPing")),
      LStatus(Need<ui::Panel>(*this, "LStatus")), BH1Status(Need<ui::Button>(*this, "BH1Status")),
      BTcpStatus(Need<ui::Button>(*this, "BTcpStatus")), BDgStatus(Need<ui::Button>(*this, "BDgStatus")),
      BUdpStatus(Need<ui::Button>(*this, "BUdpStatus")), BIPCStatus(Need<ui::Button>(*this, "BIPCStatus")),
      BIdentStatus(Need<ui::Button>(*this, "BIdentStatus")),
      BAnzwStatus(Need<ui::Button>(*this, "BAnzwStatus")), CPData(Need<ui::Edit>(*this, "CPData")),
      BSchliessen(Need<ui::Button>(*this, "BSchliessen")), BHelp(Need<ui::Button>(*this, "BHelp")) {
    SetCaption("Test");
    Border = ui::BorderStyle::Dialog;
    StayOnTop = true;
    SetBounds(0, 0, 428, 310);
    CpAdress.SetEnabled(false);
    for (auto* f : {&CPInfo, &CPState, &CPData})
        f->ReadOnly = true;
    SSComboBox.SetText("COM2");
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
    on(BConnectH1TCP, &TCpTestForm::BConnectH1TCPClick);
    on(BConnectSerial, &TCpTestForm::BConnectSerialClick);
    on(BState, &TCpTestForm::BStateClick);
    on(BStop, &TCpTestForm::BStopClick);
    on(BRun, &TCpTestForm::BRunClick);
    on(BPing, &TCpTestForm::BPingClick);
    on(BIdentStatus, &TCpTestForm::BIdentStatusClick);
    on(BAnzwStatus, &TCpTestForm::BAnzwStatusClick);
    on(BSchliessen, &TCpTestForm::BSchliessenClick);
    on(BHelp, &TCpTestForm::BHelpClick);
    const std::pair<ui::Button*, std::uint8_t> kinds[] = {{&BH1Status, KindTransport},
                                                          {&BTcpStatus, KindTcp},
                                                          {&BDgStatus, KindDatagram},
                                                          {&BUdpStatus, KindUdp},
                                                          {&BIPCStatus, KindIpc}};
    for (auto [button, kind] : kinds)
        button->OnClick = [this, kind = kind](ui::Component&) { BH1StatusClick(kind); };
    SSComboBox.OnExit = [this](ui::Component&) { SSComboBoxExit(); };
    CpTestForm = this;
    // The status windows' local address under IP: the local end of this window's connection.
    SetLocalAddressQuery([](std::uint8_t reply[15]) {
        OnlineLibrary lib = CpTestLibrary();
        return lib && CallCpAdr(lib, 0, 0, reply, 15) == 0;
    });
    FormCreate();
}

TCpTestForm::~TCpTestForm() {
    if (CpTestForm == this) {
        SetLocalAddressQuery(nullptr);
        CpTestForm = nullptr;
        TestFormConnected = false;
    }
}

void TCpTestForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
    // The panel shows its title through the label on it.
    Need<ui::Label>(*this, "LStatusText").SetCaption(LStatus.Caption());
    const auto text = LoadMessage(ConnectMode == 0 ? TextNo(609) : TextNo(608));
    BConnectH1TCP.SetCaption(text);
    BConnectSerial.SetCaption(text);
    if (SerialProtocol()) LAdress.SetCaption("Port");
}

void TCpTestForm::FormCreate() {
    LStatus.SetColor(TitleColour);
    ConnectMode = 1;
    Library.reset();
    SerialMarker = false;
}

void TCpTestForm::FormActivate() {
    if (MForm) MForm->OnlineFormOpen = 1;
    FillAddressCombos(2);
    SSComboBox.SetText(ProgramIni ? ProgramIni->ReadString("SerialPort", "PortNrTest", "COM2") : "COM2");
    SSComboBoxExit();
    SwitchOnlineForm(*this, OnlineProtocol);
    BPing.SetEnabled(!SerialProtocol());
    if (MForm && !(TVForm1 && TVForm1->FromTree)) {
        MForm->BBCpTrans.SetEnabled(true);
        MForm->BBCpTest.SetEnabled(true);
    }
    if (TVForm1) {
        TVForm1->BBCpTrans.SetEnabled(false);
        TVForm1->BBCpTest.SetEnabled(false);
    }
}

void TCpTestForm::SSComboBoxExit() {
    const std::string text = SSComboBox.Text();
    int port = 2;
    if (text == "COM1")
        port = 1;
    else if (text == "COM3")
        port = 3;
    else if (text == "COM4")
        port = 4;
    else
        SSComboBox.SetText("COM2");
    // The port is the transfer window's; it changes only while closed.
    if (CPModulForm && !CPModulForm->ComPort.Connected())
        CPModulForm->ComPort.SetPort(static_cast<std::uint8_t>(port));
}

void TCpTestForm::BInitClick() {
    if (!CPInitForm) return;
    CPInitForm->ShowModal();
    FillAddressCombos(2);
}

bool TCpTestForm::connected() const {
    if (ConnectMode != 0) return false;
    return SerialProtocol() ? SerialMarker : Library && Library->loaded();
}

bool TCpTestForm::needConnection(ui::Edit& field) {
    if (connected()) return true;
    Field(field, LoadMessage(MsgNo(5337)), Red);
    return false;
}

void TCpTestForm::setConnected(bool on) {
    TestFormConnected = on;
    const auto text = LoadMessage(on ? TextNo(609) : TextNo(608));
    BConnectH1TCP.SetCaption(text);
    BConnectSerial.SetCaption(text);
    ConnectMode = on ? 0 : 1;
    BInit.SetEnabled(!on);
}

void TCpTestForm::BConnectH1TCPClick() {
    Field(CPInfo, LoadMessage(TextNo(611)), Yellow);
    CpAdress.SetColor(Yellow);
    Field(CPState, "", White);
    Field(CPData, "", White);
    ui::application().Repaint();
    std::uint16_t r = 0;
    if (ConnectMode == 1 && !(Library && Library->loaded())) {
        if (OnlineProtocol == 0 && CPInitForm) CPInitForm->ReadLocalAddresses();
        const bool h1 = OnlineProtocol == 0;
        auto lib = platform::dynlib::Library::load(GetProgramDir(), h1 ? "Sorvnt.dll" : "Sorvi.dll");
        if (lib.loaded())
            Library = std::make_unique<platform::dynlib::Library>(std::move(lib));
        else
            r = h1 ? MsgNo(5331) : MsgNo(5330);
    }
    if (r == 0) r = OnlineConnect(Library.get(), CpAdress.Text(), ConnectMode);
    if (r != 0) {
        ShowResult(r, CPInfo);
        return;
    }
    if (ConnectMode == 1) {
        setConnected(true);
        CpAdress.SetColor(Lime);
        Field(CPInfo, OnlineErrorText(0), Lime);
    } else {
        setConnected(false);
        Field(CPInfo, "", White);
        CpAdress.SetColor(White);
        Library.reset();
    }
    Field(CPState, "", White);
    Field(CPData, "", White);
}

void TCpTestForm::BConnectSerialClick() {
    Field(CPInfo, LoadMessage(TextNo(611)), Yellow);
    SSComboBox.SetColor(Yellow);
    Field(CPState, "", White);
    Field(CPData, "", White);
    ui::application().Repaint();
    if (!CPModulForm) {
        Field(CPInfo, H1ErrorText(MsgNo(5338)), Red);
        return;
    }
    TComm& port = CPModulForm->ComPort;
    if (ConnectMode == 0) {
        setConnected(false);
        SerialMarker = false;
        Field(CPInfo, "", White);
        SSComboBox.SetColor(White);
        SSComboBox.SetEnabled(true);
        port.Close();
        return;
    }
    SSComboBoxExit();
    // The port may still be open from before (closing a window leaves it open).
    if (!port.Connected() && !port.Open()) {
        Field(CPInfo, H1ErrorText(MsgNo(5338)), Red);
        SSComboBox.SetColor(White);
        return;
    }
    setConnected(true);
    SerialMarker = true;
    SSComboBox.SetColor(Lime);
    Field(CPInfo, "Verbindung hergestellt", Lime);
    SSComboBox.SetEnabled(false);
}

void TCpTestForm::ShowResult(std::uint16_t result, ui::Edit& field) {
    if (PendingOnlineError == 0 && result != 6) PendingOnlineError = result;
    if (result == 0) {
        Field(field, "", White);
    } else {
        field.SetText(OnlineErrorText(result));
        if (Harmless(result))
            result = 0;
        else
            field.SetColor(Red);
    }
    if (Harmless(PendingOnlineError))
        PendingOnlineError = 0;
    else if (PendingOnlineError != 0)
        CpAdress.SetColor(Red);
    if ((result != 0 || PendingOnlineError != 0) && result != 5106 && result != 5120) dropConnection();
    PendingOnlineError = 0;
}

void TCpTestForm::dropConnection() {
    OnlineConnect(Library.get(), "", 0);
    setConnected(false);
    if (!SerialProtocol()) Library.reset();
    SerialMarker = false;
    SSComboBox.SetEnabled(true);
}

void TCpTestForm::BStateClick() {
    if (!needConnection(CPState)) return;
    std::uint8_t state = 0;
    if (auto r = CallCpSystem(Library.get(), 1, &state))
        ShowResult(r, CPState);
    else
        Field(CPState, CpStateText(state), White);
}

void TCpTestForm::BStopClick() {
    if (!needConnection(CPState)) return;
    std::uint8_t state = 0;
    if (auto r = CallCpSystem(Library.get(), 2, &state))
        ShowResult(r, CPState);
    else
        Field(CPState, CpStateText(state), White);
}

void TCpTestForm::BRunClick() {
    if (!needConnection(CPState)) return;
    CPState.SetText(LoadMessage(TextNo(610)));
    ui::application().Repaint();
    std::uint8_t state = 0;
    CallCpSystem(Library.get(), 3, &state); // the CP restarts: its answer is not shown
    if (!SerialProtocol()) {
        Field(CPInfo, "", White);
        CpAdress.SetColor(White);
        OnlineConnect(Library.get(), "", 0);
    } else {
        Field(CPInfo, "", White);
        SSComboBox.SetColor(White);
        SSComboBox.SetEnabled(true);
        SerialMarker = false;
    }
    setConnected(false);
}

void TCpTestForm::BPingClick() {
    PingAddress(CPState, CpAdress);
}

void TCpTestForm::BH1StatusClick(std::uint8_t kind) {
    if (!needConnection(CPData) || !CpGStatusForm) return;
    std::uint16_t r = CpGStatusForm->LoadJobList(kind);
    if (r == 0) r = CpGStatusForm->LoadJobStatus(kind, true);
    if (r == 0) r = CpGStatusForm->ShowJobs(kind, true);
    if (r == 0) CpGStatusForm->ShowModal();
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
        std::uint8_t reply[66] = {}, state = 0;
        std::uint32_t length = 0;
        r = CallCpTest(Library.get(), 1, 2, reply, &length, &state, sizeof reply);
        if (r == 0)
            CpDumpAnzwForm->SetCaption(LoadMessage(TextNo(680)) + "  " +
                                       IdentStation(std::span<const std::uint8_t>(reply, 32)));
    }
    if (r == 0) r = CpDumpAnzwForm->LoadDump();
    if (r == 0) CpDumpAnzwForm->ShowModal();
    ShowResult(r, CPData);
}

void TCpTestForm::BSchliessenClick() {
    Close();
}

void TCpTestForm::BHelpClick() {
    ui::application().HelpContext(67);
}

void TCpTestForm::FormCloseQuery(bool&) {
    OnlineConnect(Library.get(), "", 0);
    setConnected(false);
    Field(CPInfo, "", White);
    Field(CPState, "", White);
    CpAdress.SetColor(White);
    SSComboBox.SetColor(White);
    SSComboBox.SetEnabled(true);
    if (!SerialProtocol()) Library.reset();
    SerialMarker = false;
    if (MForm) MForm->OnlineFormOpen = 0;
    if (TVForm1) {
        TVForm1->BBCpTrans.SetEnabled(true);
        TVForm1->BBCpTest.SetEnabled(true);
    }
    if (ProgramIni && !ProgramIni->WriteString("SerialPort", "PortNrTest", SSComboBox.Text()))
        ShowIniWriteError(*ProgramIni);
}
