// The transfer window "Transfer" (TCPModulForm): moves the CP image between the PC and a CP (read it into a
// file or a new station, write a file or the selected station, copy it to flash, delete it), connects and
// disconnects over H1, IP or the serial line, asks, stops and starts the CP and pings it. Opened from the
// main window or from the network tree; which one decides where an image comes from and goes to.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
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

class TCPModulForm : public ui::Form {
public:
    TCPModulForm();
    ~TCPModulForm() override;
    ui::Panel& LDatenbasis;
    ui::Button &BInit, &BConnectH1TCP, &BConnectSerial;
    ui::Label& LAdress;
    ui::Edit& CpAdress;
    ui::ComboBox& SSComboBox;
    ui::Edit &CPInfo, &CPState, &CPData;
    ui::Button &BState, &BStop, &BRun, &BUpload, &BDownload, &BFlash, &BDelete, &BPing, &BSchliessen, &BHilfe;
    ui::OpenDialog& OpenDialog1;
    ui::SaveDialog& SaveDialog1;

    // 1: the next connect click connects; 0: connected.
    unsigned char ConnectMode = 1;
    // The online library while connected over H1 or IP (kept loaded after Run for the next connect).
    std::unique_ptr<platform::dynlib::Library> Library;
    // The serial line is open (the handle marker of the serial protocols).
    bool SerialMarker = false;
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
    void BConnectH1TCPClick();
    void BConnectSerialClick();
    void BCPStateClick();
    void BStopClick();
    void BRunClick();
    void BUploadClick();
    void BDownloadClick();
    void BFlashClick();
    void BDeleteClick();
    void BPingClick();
    void BSchliessenClick();
    void BHilfeClick();
    void SSComboBoxExit();
    void ComPortCommError(std::uint32_t code);

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    bool connected() const;
    bool needConnection(ui::Edit& field);
    void showResult(std::uint16_t result, ui::Edit& field);
    void dropConnection();
    void enableOnlineButtons(bool enabled);
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TCPModulForm* CPModulForm;

// The files an upload from the tree and a download from the tree pass through, in the program folder.
inline constexpr const char* UploadExchangeFile = "IMP$$$";
inline constexpr const char* DownloadExchangeFile = "EXP$$$";
