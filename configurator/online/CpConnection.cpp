/*
 * Connects and disconnects the CP, asks its state, stops and restarts it, over either the online
 * library or the serial port. A connection exists when ConnectMode is 0 and the link's own proof
 * agrees: a loaded Library under protocols 0 and 1, SerialMarker under 2 and 3. State and stop
 * requests pass through needConnection and cpSystemClick, and their failures go to the window's
 * own ShowResult. Texts are handed over as functions that make them, so that texts_ can build them
 * again after a language switch. A disconnect has to reach OnlineConnect before Library is
 * released.
 */
#include "configurator/online/CpConnection.h"

#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/Ping.h"
#include "platform/ui/Application.h"

namespace {

// The low byte is red and the high byte blue: 0x0000FF is red, and 0x00FFFF is red plus green,
// hence yellow.
constexpr long Yellow = 0x00FFFF, Lime = 0x00FF00, Red = 0x0000FF, White = 0xFFFFFF;

} // namespace

bool SerialOnlineProtocol() {
    return OnlineProtocol == 2 || OnlineProtocol == 3;
}

bool HarmlessOnlineResult(std::uint16_t r) {
    return r == 6 || r == 0xFFFA || r == 0xFFFB || r == 0xFFFD || r == 0xFFFE;
}

// The comma expression builds the controls before the first lookup. BInit is the first member
// declared and so the first initialised; a reference member declared ahead of it would search the
// form while it is still empty.
CpConnection::CpConnection(ui::Form& form, std::span<const ControlRow> layout)
    : BInit((BuildControls(form, layout), Need<ui::Button>(form, "BInit"))),
      BConnectH1TCP(Need<ui::Button>(form, "BConnectH1TCP")),
      BConnectSerial(Need<ui::Button>(form, "BConnectSerial")), LAdress(Need<ui::Label>(form, "LAdress")),
      CpAdress(Need<ui::Edit>(form, "CpAdress")), SSComboBox(Need<ui::ComboBox>(form, "SSComboBox")),
      CPInfo(Need<ui::Edit>(form, "CPInfo")), CPState(Need<ui::Edit>(form, "CPState")),
      CPData(Need<ui::Edit>(form, "CPData")), BState(Need<ui::Button>(form, "BState")),
      BStop(Need<ui::Button>(form, "BStop")), BRun(Need<ui::Button>(form, "BRun")),
      BPing(Need<ui::Button>(form, "BPing")) {
    CpAdress.SetEnabled(false);
    for (auto* f : {&CPInfo, &CPState, &CPData})
        f->ReadOnly = true;
    SSComboBox.SetText("COM2");
    auto on = [this](ui::Button& b, void (CpConnection::*handler)()) {
        b.OnClick = [this, handler](ui::Component&) { (this->*handler)(); };
    };
    on(BConnectH1TCP, &CpConnection::BConnectH1TCPClick);
    on(BConnectSerial, &CpConnection::BConnectSerialClick);
    on(BState, &CpConnection::BStateClick);
    on(BStop, &CpConnection::BStopClick);
    on(BRun, &CpConnection::BRunClick);
    on(BPing, &CpConnection::BPingClick);
    SSComboBox.OnExit = [this](ui::Component&) { SSComboBoxExit(); };
}

void CpConnection::connectCaptions() {
    const auto text = LoadMessage(ConnectMode == 0 ? TextNo(609) : TextNo(608));
    BConnectH1TCP.SetCaption(text);
    BConnectSerial.SetCaption(text);
}

// Sets the fields only. Captions, colours and the enabled state of the controls stay as they are,
// unlike in setConnected.
void CpConnection::resetConnection() {
    ConnectMode = 1;
    Library.reset();
    SerialMarker = false;
}

// A loaded library alone proves nothing, because BRunClick ends the connection and leaves Library
// loaded; ConnectMode is therefore checked first.
bool CpConnection::connected() const {
    if (ConnectMode != 0) return false;
    return SerialOnlineProtocol() ? SerialMarker : Library && Library->loaded();
}

bool CpConnection::needConnection(ui::Edit& field) {
    if (connected()) return true;
    showText(field, MessageText(MsgNo(5337)), Red);
    return false;
}

// ConnectionChanged comes last, so a window's override already finds the new mode, captions and
// state of BInit.
void CpConnection::setConnected(bool on) {
    ConnectMode = on ? 0 : 1;
    connectCaptions();
    BInit.SetEnabled(!on);
    ConnectionChanged(on);
}

// The comparison is exact, so "com1" ends as COM2 as well. "COM2" itself also takes the last
// branch, where port keeps its starting value 2.
void CpConnection::SSComboBoxExit() {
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
    if (TComm* p = SerialPort()) p->SetPort(static_cast<std::uint8_t>(port));
}

void CpConnection::connecting(ui::Control& box) {
    showText(CPInfo, MessageText(TextNo(611)), Yellow);
    box.SetColor(Yellow);
    showText(CPState, LiteralText(""), White);
    showText(CPData, LiteralText(""), White);
    // Repaints at once because the connect runs within the same click handler; without this the
    // yellow would not show while it is under way.
    ui::application().Repaint();
}

// One button serves both directions: ConnectMode goes to OnlineConnect as the request, 1 to
// connect and 0 to disconnect. A failure in either direction ends in ShowResult.
void CpConnection::BConnectH1TCPClick() {
    connecting(CpAdress);
    std::uint16_t r = 0;
    // After Run the mode is 1 but the library is still loaded, so the load is skipped and the same
    // library is used again.
    if (ConnectMode == 1 && !(Library && Library->loaded())) {
        if (OnlineProtocol == 0 && CPInitForm) CPInitForm->ReadLocalAddresses();
        const bool h1 = OnlineProtocol == 0;
        auto lib = platform::dynlib::Library::load(GetProgramDir(), h1 ? "Sorvnt.dll" : "Sorvi.dll");
        // Library takes over only a library that did load. Otherwise r carries the error, and
        // OnlineConnect is not called.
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
    // ConnectMode still holds the value from before the click, so 1 means that a connect has just
    // succeeded. setConnected changes it, which is why the test has to come first.
    if (ConnectMode == 1) {
        setConnected(true);
        CpAdress.SetColor(Lime);
        showText(CPInfo, ResultText(0), Lime);
    } else {
        setConnected(false);
        showText(CPInfo, LiteralText(""), White);
        CpAdress.SetColor(White);
        Library.reset();
    }
    showText(CPState, LiteralText(""), White);
    showText(CPData, LiteralText(""), White);
}

void CpConnection::BConnectSerialClick() {
    connecting(SSComboBox);
    TComm* port = SerialPort();
    if (!port) {
        showText(CPInfo, ResultText(MsgNo(5338)), Red);
        return;
    }
    if (ConnectMode == 0) {
        setConnected(false);
        SerialMarker = false;
        showText(CPInfo, LiteralText(""), White);
        SSComboBox.SetColor(White);
        SSComboBox.SetEnabled(true);
        port->Close();
        return;
    }
    // A port that does not open leaves the window disconnected and says so.
    SSComboBoxExit();
    // The port may still be open from before (closing a window leaves it open).
    if (!port->Connected() && !port->Open()) {
        showText(CPInfo, ResultText(MsgNo(5338)), Red);
        SSComboBox.SetColor(White);
        return;
    }
    setConnected(true);
    SerialMarker = true;
    SSComboBox.SetColor(Lime);
    showText(
        CPInfo, [this] { return SerialConnectedText(); }, Lime);
    // Locked while connected, since the port accepts another number only while closed. Each path
    // that ends the connection has to enable the box again.
    SSComboBox.SetEnabled(false);
}

std::uint16_t CpConnection::showResultText(std::uint16_t result, ui::Edit& field) {
    if (result == 0) {
        showText(field, LiteralText(""), White);
        return 0;
    }
    // No colour is passed here, so a harmless result such as 6 shows its text on the colour the
    // field already had, and the caller gets 0 as after a success.
    showText(field, ResultText(result));
    if (HarmlessOnlineResult(result)) return 0;
    field.SetColor(Red);
    return result;
}

void CpConnection::showText(ui::Edit& field, ShownTexts::Make make, long colour) {
    texts_.show(field, std::move(make));
    if (colour != -1) field.SetColor(colour);
}

// OnlineConnect needs the library for the disconnect, so the reset follows it. The result fields
// are left alone, which keeps the text of the failure readable.
void CpConnection::dropConnection() {
    OnlineConnect(Library.get(), "", 0);
    setConnected(false);
    if (!SerialOnlineProtocol()) Library.reset();
    SerialMarker = false;
    SSComboBox.SetEnabled(true);
}

void CpConnection::closeConnection() {
    OnlineConnect(Library.get(), "", 0);
    setConnected(false);
    showText(CPInfo, LiteralText(""), White);
    showText(CPState, LiteralText(""), White);
    CpAdress.SetColor(White);
    SSComboBox.SetColor(White);
    SSComboBox.SetEnabled(true);
    if (!SerialOnlineProtocol()) Library.reset();
    SerialMarker = false;
}

void CpConnection::cpSystemClick(std::uint8_t function) {
    if (!needConnection(CPState)) return;
    std::uint8_t state = 0;
    // state is captured by value: the function is kept and called again on a language switch, long
    // after this handler has returned.
    if (auto r = CallCpSystem(Library.get(), function, &state))
        ShowResult(r, CPState);
    else
        showText(
            CPState, [state] { return CpStateText(state); }, White);
}

void CpConnection::BStateClick() {
    cpSystemClick(1);
}

void CpConnection::BStopClick() {
    cpSystemClick(2);
}

void CpConnection::BRunClick() {
    if (!needConnection(CPState)) return;
    showText(CPState, MessageText(TextNo(610)));
    // Shows the text 610 before the restart request, which holds up this handler until it returns.
    ui::application().Repaint();
    std::uint8_t state = 0;
    CallCpSystem(Library.get(), 3, &state); // the CP restarts: its answer is not shown
    showText(CPInfo, LiteralText(""), White);
    if (!SerialOnlineProtocol()) {
        CpAdress.SetColor(White);
        OnlineConnect(Library.get(), "", 0);
    } else {
        SSComboBox.SetColor(White);
        SSComboBox.SetEnabled(true);
        SerialMarker = false;
    }
    setConnected(false);
}

void CpConnection::BPingClick() {
    std::function<std::string()> made;
    PingAddress(CPState, CpAdress, &made);
    // The ping result joins the texts that follow a language switch. If PingAddress hands back no
    // function, nothing is registered.
    if (made) texts_.show(CPState, std::move(made));
}
