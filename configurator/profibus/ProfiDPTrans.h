// The Profibus transfer window "Profi Transfer" (TProfiDPTransForm): works online on a Profibus as a
// class-2 master through Dalvo.so, which it loads at every connect. It reads a DP master's state, switches
// it to STOP, CLEAR or OPERATE, downloads a DP master image into it ("P&C => Profi") and uploads its image
// ("&Profi => PC"). A button only stores a request; each tick of the 1 ms timer hands the stored request,
// or an idle one, to execute_master_class2 and evaluates the status for the service that is running.
// Opened from the network tree, a download first exports the selected DP master into "EXP$$$" and an upload
// ends with the import of "IMP$$$" under a new DP master node; opened from the main window, both work on a
// file chosen in a dialog.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "configurator/online/ShownTexts.h"
#include "libs/dpmaster/include/Dalvo.h"
#include "platform/dynlib/dynlib.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Timer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui = platform::ui;

class TProfiDPTransForm : public ui::Form {
public:
    TProfiDPTransForm();
    ~TProfiDPTransForm() override;
    // The master hears the connection end and Dalvo.so is unloaded, as when the window is destroyed
    // connected; nothing on the screen changes.
    void ReleaseLibraries() override;
    ui::Panel& LDatenbasis;
    ui::Label &LLokaleAdr, &LRemoteAdr, &LBaudrate, &InfoOpen, &InfoState, &InfoData;
    ui::ComboBox& ProfiDPLokaleAdr;
    ui::Edit& ProfiDPRemoteAdr;
    ui::ComboBox& Baudrate;
    ui::Button& BConnect;
    ui::Edit &Info, &State, &Data;
    ui::Button &BState, &BStop, &BClear, &BRun, &BUpload, &BDownload, &BDelete, &BSchliessen, &BHelp;
    ui::OpenDialog& ProfiDPOpenDialog;
    ui::SaveDialog& ProfiDPSaveDialog;
    ui::Timer& ProfiDPTimer;
    // The wait between an upload from the tree and the import of its image (500 ms, once).
    ui::Timer& ImportTimer;

    // The next call of execute_master_class2.
    struct Request {
        std::uint8_t service = 0;
        std::uint8_t remote = 0;
        std::uint32_t parameter = 0;
        std::uint8_t* buffer = nullptr;
        std::uint32_t* length = nullptr;
        std::uint8_t* state = nullptr;
    };

    // 1 while connected.
    std::uint8_t Connected = 0;
    // The bus-parameter image while connecting; the file of an upload or download afterwards.
    std::string FilePath;
    Request NextRequest;
    // 1 when NextRequest goes out at the next tick.
    std::uint8_t Pending = 0;
    // The service whose statuses the ticks evaluate; 0 when none.
    std::uint8_t CurrentService = 0;
    // The state request's buffer, its length word and the master's state byte.
    std::array<std::uint8_t, 256> StateBuffer{};
    std::uint32_t StateLength = 0;
    std::uint8_t StateByte = 0;
    // The upload: its receive buffer and length (the capacity when sent, the bytes received afterwards).
    std::vector<std::uint8_t> UploadBuffer;
    std::uint32_t UploadLength = 0;
    // The download: the whole file and its length.
    std::vector<std::uint8_t> DownloadBuffer;
    std::uint32_t DownloadLength = 0;

    static constexpr std::uint32_t UploadCapacity = 0x1FFFF;

    // The export of the tree's current DP master before a download from the tree and the import of an
    // uploaded image under a new DP master node (TProfiDPExp.ExportFile, TProfiDPImp.ImportFile; a test puts
    // others in their place): 0, or the number of the message they have shown.
    std::function<int(const std::string& directory, const std::string& target)> ExportMaster;
    std::function<int(ui::TreeNode* node, const std::string& directory, const std::string& path)>
        ImportMaster;
    // Whether the uploaded image can be imported, asked before its node is made (TProfiDPImp.CheckFile):
    // 0, or the number of the message it has shown.
    std::function<int(const std::string& path)> CheckMaster;

    void FormCreate();
    void FormActivate();
    void FormCloseQuery(bool& canClose);
    void BConnectClick();
    void BStateClick();
    void BStopClick();
    void BClearClick();
    void BRunClick();
    void BUploadClick();
    void BDownloadClick();
    void ProfiDPTimerTimer();
    void ProfiDPLokaleAdrEnter();
    void BaudrateChange();
    void BSchliessenClick();
    void BHelpClick();

    // Rewrites the bus-parameter image of the chosen baud rate with the local address and loads Dalvo.so:
    // a message number, 0 on success.
    unsigned PrepareConnect();
    unsigned PrepareTransImage();
    static std::string ResultText(std::uint8_t status);
    void FinishDownload(std::uint8_t status);
    void FinishUpload(std::uint8_t status);
    void CloseTransfer();
    // The baud-rate code of a text of the Baudrate box (6 for any text not in the list).
    static int BaudRateCode(const std::string& text);
    // The box's text of a baud-rate code; empty for code 5 and codes above 9.
    static std::string BaudRateText(int code);

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    // Shows a status text in a field with its colour; the text is made again after a language switch.
    void ShowField(ui::Edit& field, ShownTexts::Make text, long colour);
    ShownTexts texts_;
    void disconnect();
    void connectFailed();
    // The service a button stores: its remote address from the box; false (and `field` says so) when the
    // text is no address 0-255.
    bool store(Request request, ui::Edit& field);
    bool needConnection();
    void setOnlineButtons(bool enabled);
    void releaseUpload();
    void releaseDownload();
    // A buffer Dalvo may still hold (its transfer has not ended as far as the window saw) is kept until
    // the library is closed.
    void retire(std::vector<std::uint8_t>& buffer);
    void unloadLibrary();
    void importUploaded();
    // The saved cursor of a transfer: the hourglass shows from the click of an upload or a download until
    // the window sees the transfer end or the connection ends; then the saved cursor comes back.
    std::optional<ui::HourGlassCursor> transferCursor_;
    void followTransferCursor();
    struct TransferCursor { // a click's part: the hourglass from its start, followTransferCursor at its end
        explicit TransferCursor(TProfiDPTransForm& f);
        ~TransferCursor();
        TProfiDPTransForm& form;
    };

    std::unique_ptr<platform::dynlib::Library> library_;
    open_master_class2_type open_ = nullptr;
    execute_master_class2_type execute_ = nullptr;
    close_master_class2_type close_ = nullptr;
    // Set when a download or upload went to Dalvo, cleared when the window saw it end or the library
    // closed: until then Dalvo keeps pointers to the transfer buffer and its length.
    bool libraryHoldsTransfer_ = false;
    std::vector<std::vector<std::uint8_t>> retired_;
    // The upload's bytes replace the file only when all of them arrived.
    bool uploadWritten_ = false;
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TProfiDPTransForm* ProfiDPTransForm;
