// The test window "Test" (TCpTestForm): connects to a running CP over H1, IP or the serial line, asks,
// stops and starts it, pings it, and opens the diagnosis windows: identification, status words and the
// overall status of one connection kind. They use this window's connection and online library. Opened from
// the main window or the network tree; it stays on top.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "configurator/online/CpConnection.h"
#include "configurator/online/OnlineFct.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

#include <memory>
#include <string>

namespace ui = platform::ui;

class TCpTestForm : public ui::Form, public CpConnection {
public:
    TCpTestForm();
    ~TCpTestForm() override;
    ui::Panel& LStatus;
    ui::Button &BH1Status, &BTcpStatus, &BDgStatus, &BUdpStatus, &BIPCStatus, &BIdentStatus, &BAnzwStatus;
    ui::Button &BSchliessen, &BHelp;

    void FormCreate();
    void FormActivate();
    void FormCloseQuery(bool& canClose);
    void BInitClick();
    // The click of the five connection-kind buttons (kind 1 transport, 2 TCP, 3 datagram, 4 UDP, 5 IPC).
    void BH1StatusClick(std::uint8_t kind);
    void BIdentStatusClick();
    void BAnzwStatusClick();
    void BSchliessenClick();
    void BHelpClick();

    // The test window's result display: a pending error from a diagnosis window turns the address red, and
    // a failure drops the connection unless the CP only had no jobs to list (5106, 5120).
    void ShowResult(std::uint16_t result, ui::Edit& field) override;

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    // The serial port is the transfer window's.
    TComm* SerialPort() override;
    std::string SerialConnectedText() const override { return "Verbindung hergestellt"; }
    // A ping is refused while the test window holds a connection.
    void ConnectionChanged(bool on) override { TestFormConnected = on; }
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TCpTestForm* CpTestForm;
