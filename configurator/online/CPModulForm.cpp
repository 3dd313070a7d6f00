/*
 * Moves the database image of the CP between the module and a file, and has the module flash or
 * delete it. Each of these actions first asks needConnection, then calls CallCpModul with function
 * 1 to read, 2 to write, 3 to delete or 4 to flash; a failed call goes to ShowResult, which can
 * drop the connection. When started from the tree, upload and download use fixed exchange files in
 * the program directory, with an import after or an export before. FormActivate locks the online
 * buttons of the other windows and FormCloseQuery frees them.
 */
#include "configurator/online/CPModulForm.h"

#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/TVForm1.h"
#include "configurator/ethernet/EthImpExp.h"
#include "configurator/online/AddressTexts.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/Ping.h"
#include "platform/fs/fs.h"
#include "platform/fs/mapped.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>
#include <vector>

TCPModulForm* CPModulForm = nullptr;

namespace {

constexpr long Red = 0x0000FF, White = 0xFFFFFF;
constexpr long TitleColour = 0xB6B505; // RGB 5, 181, 182 as 0x00BBGGRR
constexpr std::size_t UploadBufferSize = 1024 * 1024;

// CpAdress and SSComboBox lie on the same spot, as do the two connect buttons. The serial ones
// start hidden, and SwitchOnlineForm shows one set at a time.
const ControlRow Controls[] = {
    {ControlKind::Panel, "LDatenbasis", "", 8, 8, 404, 24, "Datenbasis"},
    {ControlKind::Button, "BInit", "", 8, 40, 90, 25, "&Init"},
    {ControlKind::Label, "LAdress", "", 108, 44, 60, 17, "Adresse :"},
    {ControlKind::Edit, "CpAdress", "", 170, 40, 140, 23},
    {ControlKind::ComboBox,
     "SSComboBox",
     "",
     170,
     40,
     140,
     23,
     "",
     0,
     {"COM1", "COM2", "COM3", "COM4"},
     false},
    {ControlKind::Button, "BConnectH1TCP", "", 320, 40, 92, 25, "&Verbindung"},
    {ControlKind::Button, "BConnectSerial", "", 320, 40, 92, 25, "&Verbindung", 0, {}, false},
    {ControlKind::Edit, "CPInfo", "", 8, 74, 404, 23},
    {ControlKind::Button, "BState", "", 8, 106, 90, 25, "CP &Status"},
    {ControlKind::Button, "BStop", "", 108, 106, 90, 25, "S&top"},
    {ControlKind::Button, "BRun", "", 208, 106, 90, 25, "&Run"},
    {ControlKind::Button, "BPing", "", 322, 106, 90, 25, "&Ping"},
    {ControlKind::Edit, "CPState", "", 8, 138, 404, 23},
    {ControlKind::Button, "BUpload", "", 8, 170, 90, 25, "&CP => PC"},
    {ControlKind::Button, "BDownload", "", 108, 170, 90, 25, "&PC => CP"},
    {ControlKind::Button, "BFlash", "", 208, 170, 90, 25, "CP=>&Flash"},
    {ControlKind::Button, "BDelete", "", 322, 170, 90, 25, "&Löschen"},
    {ControlKind::Edit, "CPData", "", 8, 202, 404, 23},
    {ControlKind::Button, "BSchliessen", "", 222, 236, 90, 25, "&Schließen"},
    {ControlKind::Button, "BHilfe", "", 322, 236, 90, 25, "&Hilfe", 65},
};

const CaptionRow Captions[] = {
    {TextNo(726), "LDatenbasis"},
    {TextNo(691), "LAdress"},
    {TextNo(608), "BConnectH1TCP"},
    {TextNo(608), "BConnectSerial"},
    {TextNo(721), "BState"},
    {TextNo(722), "BStop"},
    {TextNo(723), "BRun"},
    {TextNo(725), "BDelete"},
    {TextNo(81), "BSchliessen"},
    {TextNo(4), "BHilfe"},
    {TextNo(7588), "OpenDialog1", CaptionTarget::Filter},
    {TextNo(7588), "SaveDialog1", CaptionTarget::Filter},
};

bool Ethernet() {
    return MForm && MForm->Eth.Checked() && !MForm->Profi.Checked();
}

std::filesystem::path ProgramFile(const char* name) {
    return std::filesystem::path(GetProgramDir()) / name;
}

} // namespace

std::span<const ControlRow> TCPModulForm::Layout() {
    return Controls;
}
std::span<const CaptionRow> TCPModulForm::CaptionRows() {
    return Captions;
}

TCPModulForm::TCPModulForm()
    : ui::Form("CPModulForm"), CpConnection(*this, Layout()),
      LDatenbasis(Need<ui::Panel>(*this, "LDatenbasis")), BUpload(Need<ui::Button>(*this, "BUpload")),
      BDownload(Need<ui::Button>(*this, "BDownload")), BFlash(Need<ui::Button>(*this, "BFlash")),
      BDelete(Need<ui::Button>(*this, "BDelete")), BSchliessen(Need<ui::Button>(*this, "BSchliessen")),
      BHilfe(Need<ui::Button>(*this, "BHilfe")), OpenDialog1(add<ui::OpenDialog>("OpenDialog1")),
      SaveDialog1(add<ui::SaveDialog>("SaveDialog1")), SerialLink(ComLink, ui::application().clock()) {
    SetCaption("Transfer");
    Border = ui::BorderStyle::Dialog;
    StayOnTop = true;
    SetBounds(0, 0, 428, 300);
    for (auto* d : {static_cast<ui::OpenDialog*>(&OpenDialog1), static_cast<ui::OpenDialog*>(&SaveDialog1)}) {
        d->DefaultExt = "tpx"; // the filter names the file kind in the window's language (its caption row)
    }
    Wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    // The port as the window streams it: COM2, 9600 baud, 8 data bits, even parity, one stop bit, no flow
    // control, 4096-byte queues, no events.
    ComPort.SetPort(2);
    ComPort.SetBaudRate(cbr9600);
    ComPort.SetByteSize(8);
    ComPort.SetParity(cpEVEN);
    ComPort.SetStopBits(csbONE);
    ComPort.SetFlowControl(cfcNone);
    ComPort.SetInBufSize(4096);
    ComPort.SetOutBufSize(4096);
    ComPort.SetEventMask(0);
    ComPort.OnCommError = [this](void*, std::uint32_t code) { ComPortCommError(code); };
    // Hands out the address of a member, so the destructor has to withdraw it before SerialLink
    // goes; it does so before it closes the port.
    SetSerialCpLink(&SerialLink);
    OnCreate = [this](ui::Component&) { FormCreate(); };
    OnActivate = [this](ui::Component&) { FormActivate(); };
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
    auto on = [this](ui::Button& b, void (TCPModulForm::*handler)()) {
        b.OnClick = [this, handler](ui::Component&) { (this->*handler)(); };
    };
    on(BInit, &TCPModulForm::BInitClick);
    on(BUpload, &TCPModulForm::BUploadClick);
    on(BDownload, &TCPModulForm::BDownloadClick);
    on(BFlash, &TCPModulForm::BFlashClick);
    on(BDelete, &TCPModulForm::BDeleteClick);
    on(BSchliessen, &TCPModulForm::BSchliessenClick);
    on(BHilfe, &TCPModulForm::BHilfeClick);
    CPModulForm = this;
}

TCPModulForm::~TCPModulForm() {
    SetSerialCpLink(nullptr);
    ComPort.Close();
    if (CPModulForm == this) CPModulForm = nullptr;
}

void TCPModulForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
    // The connect buttons say what the next click does.
    connectCaptions();
    // The caption row has just put message 691 back on the label, so the serial protocols need
    // their fixed text again.
    if (SerialOnlineProtocol()) LAdress.SetCaption("Port");
    remakeTexts();
}

void TCPModulForm::FormCreate() {
    LDatenbasis.SetColor(TitleColour);
    resetConnection();
}

// Locking reaches both windows. Unlocking leaves the main window's buttons alone while
// TVForm1->FromTree is set and then frees only those of TVForm1.
void TCPModulForm::enableOnlineButtons(bool enabled) {
    if (MForm && (enabled ? !(TVForm1 && TVForm1->FromTree) : true)) {
        MForm->BBCpTrans.SetEnabled(enabled);
        MForm->BBCpTest.SetEnabled(enabled);
        MForm->MMenu_Transfer_Cp.SetEnabled(enabled);
        MForm->MMenu_Test_Cp.SetEnabled(enabled);
    }
    if (TVForm1) {
        TVForm1->BBCpTrans.SetEnabled(enabled);
        TVForm1->BBCpTest.SetEnabled(enabled);
    }
}

void TCPModulForm::FormActivate() {
    if (MForm) MForm->OnlineFormOpen = 1;
    FillAddressCombos(1);
    // FormCloseQuery writes this entry; without one the default is COM2, the port the constructor
    // sets. The text must be in the box before SSComboBoxExit runs.
    SSComboBox.SetText(ProgramIni ? ProgramIni->ReadString("SerialPort", "PortNrModul", "COM2") : "COM2");
    SSComboBoxExit();
    SwitchOnlineForm(*this, OnlineProtocol);
    enableOnlineButtons(false);
}

void TCPModulForm::BInitClick() {
    if (!CPInitForm) return;
    FillAddressCombos(3);
    // ShowOver is modal, so the fill after it runs once the protocol window is closed and picks up
    // what was entered there.
    CPInitForm->ShowOver(*this);
    FillAddressCombos(1);
}

std::string TCPModulForm::SerialConnectedText() const {
    return LoadMessage(TextNo(669));
}

// The first error counts: one already in PendingOnlineError is kept and, unless harmless, shown in
// CPInfo, while the field gets the text of the new result. Results 5106 and 5120 are not made
// pending here, so on their own they show only in the field. The connection is dropped if the
// result from showResultText or the pending error is still not 0. PendingOnlineError ends at 0,
// ready for the next request.
void TCPModulForm::ShowResult(std::uint16_t result, ui::Edit& field) {
    if (PendingOnlineError == 0 && result != 5106 && result != 5120) PendingOnlineError = result;
    result = showResultText(result, field);
    if (HarmlessOnlineResult(PendingOnlineError)) {
        PendingOnlineError = 0;
    } else if (PendingOnlineError != 0) {
        CpAdress.SetColor(Red);
        showText(CPInfo, ResultText(PendingOnlineError), Red);
    }
    if (result != 0 || PendingOnlineError != 0) dropConnection();
    PendingOnlineError = 0;
}

void TCPModulForm::BUploadClick() {
    if (!needConnection(CPData)) return;
    // Changes the directory of the whole process, so relative names from here on resolve against
    // the program directory.
    std::filesystem::current_path(GetProgramDir());
    const bool fromTree = TVForm1 && TVForm1->FromTree;
    std::filesystem::path file;
    if (fromTree) {
        file = ProgramFile(UploadExchangeFile);
    } else {
        if (!SaveDialog1.Execute()) return;
        file = SaveDialog1.FileName;
    }
    const std::string name = fromTree ? UploadExchangeFile : file.string();
    showText(CPData, MessageText(TextNo(626)));
    ui::application().Repaint();
    std::uint16_t r = 0;
    {
        // The inner block frees the buffer before the node is added and the import runs; r lives
        // outside because it decides about both.
        std::vector<std::uint8_t> buffer;
        try {
            buffer.resize(UploadBufferSize);
        } catch (const std::bad_alloc&) {
            showText(CPData, MessageText(MsgNo(5601), " " + name + " Code=" + std::to_string(ENOMEM)), Red);
            return;
        }
        std::uint32_t length = 0;
        std::uint8_t state = 0;
        // The length goes in as 0 and comes back as the size of the image. The view written to the
        // file ends with the buffer: a length of 1200000 would give 1048576 bytes.
        r = CallCpModul(Library.get(), 1, 1, buffer.data(), &length, &state);
        if (r != 0) {
            ShowResult(r, CPData);
        } else {
            // The file is replaced only by a complete image: a failed write leaves the old one.
            const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()),
                                         std::min<std::size_t>(length, buffer.size()));
            if (!platform::fs::atomicReplace(file, bytes)) {
                showText(CPData, MessageText(MsgNo(5600), " " + name), Red);
                r = MsgNo(5600);
            } else {
                showText(CPData, MessageText(TextNo(612), " " + std::to_string(length) + " Bytes"), White);
            }
        }
    }
    if (!fromTree || !TVForm1) return;
    // A failed upload makes no node and imports nothing.
    if (r != 0) return;
    ui::TreeNode* node = TVForm1->AddNode(11);
    TVForm1->NewNodePending = 0;
    // Without a node the import is skipped, but the uploaded exchange file stays in the program
    // directory.
    if (!node) {
        ShowMessageById(MsgNo(5000));
        return;
    }
    if (Ethernet()) EthImp.Import(node, ProjectDataDir(), file.string());
}

void TCPModulForm::BDownloadClick() {
    if (!needConnection(CPData)) return;
    std::filesystem::current_path(GetProgramDir());
    const bool fromTree = TVForm1 && TVForm1->FromTree;
    std::filesystem::path file;
    if (fromTree) {
        ui::TreeNode* sel = TVForm1->TreeView1.Selected();
        // Only a node of level 1 can be sent; with no selection or another level the request ends
        // before the exchange file is touched.
        if (!sel || sel->Level() != 1) {
            showText(CPData, MessageText(TextNo(743)));
            return;
        }
        showText(CPData, MessageText(TextNo(626)));
        file = ProgramFile(DownloadExchangeFile);
        // The export writes the exchange file from the project data. When the condition does not
        // hold, the file already in the program directory is sent as it stands.
        if (Ethernet() && TVForm1->BBStation.Enabled())
            if (EthExp.Export(ProjectDataDir(), file.string()) != 0) return; // the export reported it
    } else {
        if (!OpenDialog1.Execute()) return;
        file = OpenDialog1.FileName;
        showText(CPData, MessageText(TextNo(626)));
    }
    ui::application().Repaint();
    const std::string name = fromTree ? DownloadExchangeFile : file.string();
    std::error_code ec;
    // This overload reports through ec and does not throw. A missing file or a directory gives
    // 5604; a regular file that cannot be mapped gives 5601 below.
    if (!std::filesystem::is_regular_file(file, ec)) {
        showText(CPData, MessageText(MsgNo(5604), " " + name), Red);
        return;
    }
    // Has to outlive CallCpModul, which reads through the view taken from it.
    platform::fs::MappedFile mapped;
    if (!mapped.open(file, 0, platform::fs::MappedFile::Mode::ReadOnly)) {
        showText(CPData, MessageText(MsgNo(5601), " " + name), Red);
        return;
    }
    // The request reads the mapped view in place; a write request never writes into its buffer.
    auto bytes = mapped.bytes();
    std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
    std::uint8_t state = 0;
    // The length is passed by address and could come back changed, so the success text takes the
    // size from the view.
    const std::uint16_t r = CallCpModul(Library.get(), 2, 1, bytes.data(), &length, &state);
    if (r == 0)
        showText(CPData, MessageText(TextNo(613), " " + std::to_string(bytes.size()) + " Bytes"), White);
    else
        ShowResult(r, CPData);
}

void TCPModulForm::BFlashClick() {
    if (!needConnection(CPData)) return;
    // Function 4 carries no data: the zero bytes only give the call a valid pointer, and the
    // length is 0.
    std::uint8_t none[16] = {}, state = 0;
    std::uint32_t length = 0;
    if (auto r = CallCpModul(Library.get(), 4, 1, none, &length, &state)) {
        ShowResult(r, CPData);
        return;
    }
    showText(CPData, MessageText(TextNo(614)), White);
    ui::application().Repaint();
    // Holds this thread for 11 seconds, so Repaint has to come first or text 614 might not be
    // drawn until the wait is over. The module is not asked again: text 616 follows on time alone.
    Wait(11000);
    showText(CPData, MessageText(TextNo(616)));
}

// The connection is checked before the question, so nobody confirms a deletion that cannot be
// sent. Any answer but yes ends the method before the request.
void TCPModulForm::BDeleteClick() {
    if (!needConnection(CPData)) return;
    if (ShowMessageById(MsgNo(6004)) != ui::mrYes) return;
    std::uint8_t none[16] = {}, state = 0;
    std::uint32_t length = 0;
    if (auto r = CallCpModul(Library.get(), 3, 1, none, &length, &state))
        ShowResult(r, CPData);
    else
        showText(CPData, MessageText(TextNo(615)), White);
}

void TCPModulForm::BSchliessenClick() {
    Close();
}

void TCPModulForm::BHilfeClick() {
    // Without a main window, or with neither Profi nor Eth checked, the button does nothing.
    if (MForm && (MForm->Profi.Checked() || MForm->Eth.Checked())) ui::application().HelpContext(65);
}

// The parameter is unnamed and unused, so this handler never forbids closing. It reverses
// FormActivate, closing the connection before the flag and the buttons are reset, and stores the
// port name that the next activation reads. A failed write is reported but does not keep the
// window open.
void TCPModulForm::FormCloseQuery(bool&) {
    closeConnection();
    if (MForm) MForm->OnlineFormOpen = 0;
    enableOnlineButtons(true);
    if (ProgramIni && !ProgramIni->WriteString("SerialPort", "PortNrModul", SSComboBox.Text()))
        ShowIniWriteError(*ProgramIni);
}

// Only the low 16 bits are shown, so the number has exactly four digits and fits the buffer. Code
// 0x10 shows as 0010, and 0x12340008 as 0008.
void TCPModulForm::ComPortCommError(std::uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", code & 0xFFFF);
    CPInfo.SetText(std::string("<ERR: ") + text + ">");
}
