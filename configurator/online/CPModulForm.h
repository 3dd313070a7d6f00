// The transfer window "Transfer" (TCPModulForm): moves the CP image between the PC and a CP (read it into a
// file or a new station, write a file or the selected station, copy it to flash, delete it), connects and
// disconnects over H1, IP or the serial line, asks, stops and starts the CP and pings it. Opened from the
// main window or from the network tree; which one decides where an image comes from and goes to.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "configurator/online/CpConnection.h"
#include "configurator/online/OnlineFct.h"
#include "configurator/online/SerialCom.h"
#include "configurator/online/comm_async.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

#include <functional>
#include <memory>
#include <string>

namespace ui = platform::ui;

// The serial CP link's view of the window's port.
class CommLinkPort : public SerialLinkPort {
public:
    explicit CommLinkPort(TComm& comm) : comm_(comm) {}
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t count) override {
        return comm_.Read(buffer, count);
    }
    std::uint32_t Write(const std::uint8_t* buffer, std::uint32_t count) override {
        return comm_.Write(buffer, count);
    }
    bool WaitReadable(int ms) override { return comm_.WaitReadable(ms); }

private:
    TComm& comm_;
};

class TCPModulForm : public ui::Form, public CpConnection {
public:
    TCPModulForm();
    ~TCPModulForm() override;
    ui::Panel& LDatenbasis;
    ui::Button &BUpload, &BDownload, &BFlash, &BDelete, &BSchliessen, &BHilfe;
    ui::OpenDialog& OpenDialog1;
    ui::SaveDialog& SaveDialog1;

    // The serial port, which the serial CP link of the transfer and test windows reads and writes.
    TComm ComPort;
    CommLinkPort ComLink{ComPort};
    TSerialCom SerialLink;
    // The wait after a copy to flash (11 s; the window does not respond meanwhile). Tests shorten it.
    std::function<void(int ms)> Wait;

    void FormCreate();
    void FormActivate();
    void FormCloseQuery(bool& canClose);
    void BInitClick();
    void BUploadClick();
    void BDownloadClick();
    void BFlashClick();
    void BDeleteClick();
    void BSchliessenClick();
    void BHilfeClick();
    void ComPortCommError(std::uint32_t code);

    // The transfer window's result display: a pending error from a diagnosis window goes into CPInfo, and
    // any failure drops the connection.
    void ShowResult(std::uint16_t result, ui::Edit& field) override;

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    TComm* SerialPort() override { return &ComPort; }
    std::string SerialConnectedText() const override;
    void enableOnlineButtons(bool enabled);
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TCPModulForm* CPModulForm;

// The files an upload from the tree and a download from the tree pass through, in the program folder.
inline constexpr const char* UploadExchangeFile = "IMP$$$";
inline constexpr const char* DownloadExchangeFile = "EXP$$$";
