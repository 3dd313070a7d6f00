// The CP connection that the transfer window and the test window each hold: the address box or port, the
// connect buttons, the online library under H1 or IP and the serial marker, the three result fields, and
// the handlers both windows have (connect, CP state, stop, run, ping, the port box). A window derives from
// it beside its form; its layout must hold the controls named here. What differs stays with the window:
// its result display, the serial port it uses, the text of a serial connect and what else follows the
// connection. Main thread only.
#pragma once

#include "common/FormLayout.h"
#include "configurator/online/OnlineFct.h"
#include "configurator/online/ShownTexts.h"
#include "configurator/online/comm_async.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace ui = platform::ui;

// Under protocols 2 and 3 the windows speak over the serial link, under 0 and 1 through the online library.
bool SerialOnlineProtocol();
// Results that the windows show without red and that do not count as a failure.
bool HarmlessOnlineResult(std::uint16_t result);

class CpConnection {
public:
    ui::Button &BInit, &BConnectH1TCP, &BConnectSerial;
    ui::Label& LAdress;
    ui::Edit& CpAdress;
    ui::ComboBox& SSComboBox;
    ui::Edit &CPInfo, &CPState, &CPData;
    ui::Button &BState, &BStop, &BRun, &BPing;

    // 1: the next connect click connects; 0: connected.
    unsigned char ConnectMode = 1;
    // The online library while connected over H1 or IP (kept loaded after Run for the next connect).
    std::unique_ptr<platform::dynlib::Library> Library;
    // The serial line is open (the handle marker of the serial protocols).
    bool SerialMarker = false;

    void BConnectH1TCPClick();
    void BConnectSerialClick();
    // CP Status and Stop show the CP's state after the request; Run restarts the CP, which ends the
    // connection.
    void BStateClick();
    void BStopClick();
    void BRunClick();
    void BPingClick();
    // The port box: COM1 to COM4 (any other text becomes COM2) for the serial port, which takes it only
    // while closed.
    void SSComboBoxExit();

    // The result display: the result's text in the field, the pending error reported, and the connection
    // dropped after a real failure (each window by its own rules).
    virtual void ShowResult(std::uint16_t result, ui::Edit& field) = 0;

protected:
    // Builds the window's controls from its layout and finds the shared ones.
    CpConnection(ui::Form& form, std::span<const ControlRow> layout);
    virtual ~CpConnection() = default;

    // The serial port of the link; nullptr: none (a serial connect then fails with 5338).
    virtual TComm* SerialPort() = 0;
    // CPInfo's text after a serial connect.
    virtual std::string SerialConnectedText() const = 0;
    // The connection was made or ended (the connect buttons already say so).
    virtual void ConnectionChanged(bool) {}

    bool connected() const;
    // Connected, or 5337 in red in the field.
    bool needConnection(ui::Edit& field);
    // The mode, the connect buttons' captions and Init follow the connection.
    void setConnected(bool on);
    // After a failure: disconnect and unload the library under H1 or IP.
    void dropConnection();
    // A window just made: not connected, no library.
    void resetConnection();
    // The window closes: disconnect, clear the fields, free the port box.
    void closeConnection();
    // The connect buttons' caption for the connection state (608 or 609).
    void connectCaptions();
    // A run-time text in a field, in a colour (-1: the colour stays), made again after a language switch.
    void showText(ui::Edit& field, ShownTexts::Make make, long colour = -1);
    // The caption setter's part: the run-time texts in the new language.
    void remakeTexts() { texts_.remake(); }
    ShownTexts texts_;
    // The field part of the result display: 0 clears the field, any other result shows its text, in red
    // unless harmless. Gives the result, or 0 for a harmless one.
    std::uint16_t showResultText(std::uint16_t result, ui::Edit& field);

private:
    // A connect click starts: CPInfo says so, the address or port box turns yellow, the results are emptied.
    void connecting(ui::Control& box);
    void cpSystemClick(std::uint8_t function);
};
