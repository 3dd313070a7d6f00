// The test window "Test" (TCpTestForm): connects to a running CP over H1, IP or the serial line, asks,
// stops and starts it, pings it, and opens the diagnosis windows: identification, status words and the
// overall status of one connection kind. They use this window's connection and online library. Opened from
// the main window or the network tree; it stays on top.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "configurator/online/OnlineFct.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

#include <memory>
#include <string>

namespace ui = platform::ui;

class TCpTestForm : public ui::Form {
public:
    TCpTestForm();
    ~TCpTestForm() override;
    ui::Button &BInit, &BConnectH1TCP, &BConnectSerial;
    ui::Label& LAdress;
    ui::Edit& CpAdress;
    ui::ComboBox& SSComboBox;
    ui::Edit &CPInfo, &CPState;
    ui::Button &BState, &BStop, &BRun, &BPing;
    ui::Panel& LStatus;
    ui::Button &BH1Status, &BTcpStatus, &BDgStatus, &BUdpStatus, &BIPCStatus, &BIdentStatus, &BAnzwStatus;
    ui::Edit& CPData;
    ui::Button &BSchliessen, &BHelp;

    // 1: the next connect click connects; 0: connected.
    unsigned char ConnectMode = 1;
    // The online library while connected over H1 or IP.
    std::unique_ptr<platform::dynlib::Library> Library;
    // The serial line is open (the handle marker of the serial protocols).
    bool SerialMarker = false;

    void FormCreate();
    void FormActivate();
    void FormCloseQuery(bool& canClose);
    void BInitClick();
    void BConnectH1TCPClick();
    void BConnectSerialClick();
    void BStateClick();
    void BStopClick();
    void BRunClick();
    void BPingClick();
    // The click of the five connection-kind buttons (kind 1 transport, 2 TCP, 3 datagram, 4 UDP, 5 IPC).
    void BH1StatusClick(std::uint8_t kind);
    void BIdentStatusClick();
    void BAnzwStatusClick();
    void BSchliessenClick();
    void BHelpClick();
    void SSComboBoxExit();

    // The result display: the result's text in the field, the pending error reported, and the connection
    // dropped after a real failure.
    void ShowResult(std::uint16_t result, ui::Edit& field);

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    bool connected() const;
    bool needConnection(ui::Edit& field);
    void dropConnection();
    void setConnected(bool on);
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TCpTestForm* CpTestForm;
