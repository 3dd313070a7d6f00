// The protocol window "Protokoll" (TCPInitForm): the online protocol (H1, IP, serial, serial with connect
// block), the remote station's MAC and IP address and, for H1, the local card and its station address, kept
// in section OnlineAdressen of the program INI file. And the poll-interval window "Test Intervall"
// (TCPProtZeitForm), which sets the period of the status windows' polling timers.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "configurator/online/OnlineFct.h"
#include "configurator/online/ShownTexts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ui = platform::ui;

class TCPInitForm : public ui::Form {
public:
    TCPInitForm();
    ~TCPInitForm() override;
    ui::Panel &PLokal, &PRemote;
    ui::SpinEdit& SpinKartenNr;
    ui::Edit& RomAdrLokal;
    ui::ComboBox &MacAdrLokal, &MacAdr, &IpAdr, &Protokoll;
    ui::Button &BOK, &BAbbruch, &BHilfe;

    // The protocol the box shows: 0 H1, 1 IP, 2 serial, 3 serial with connect block (also OnlineProtocol).
    std::uint8_t Protocol = 1;
    // The card whose station address MacAdrLokal shows (program-wide, 0 at start).
    static int LastCard;

    // Shown modally over the window that opens it (the test or the transfer window's Init).
    void ShowOver(const ui::Form& opener);

    void FormCreate();
    void FormActivate();
    void BOKClick();
    void BAbbruchClick();
    void SpinKartenNrChange();
    void ProtokollChange();
    void BHilfeClick();
    void ReadLocalAddresses();
    // The H1 library opened, asked and closed again for a card address (function -1: read).
    std::uint16_t QueryLocalAddress(OnlineLibrary lib, std::int32_t function, std::uint8_t* buffer,
                                    std::int32_t size);
    // The protocol from the box's text; any text but the H1 and serial ones is IP and shows the IP text.
    void DeriveProtocol();

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    void escapeKeeps(ui::ComboBox& box);
    std::string escapeText_;
    // The protocol text last stored (read at creation, written by OK) and the protocol it stood for then:
    // what Cancel goes back to while the stored text is still that one, whatever its language.
    std::string storedText_;
    std::uint8_t storedProtocol_ = 1;
    bool escapeDown_ = false;
    // The local boxes' run-time texts (a library's failure in the language of the moment).
    ShownTexts texts_;
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

// Switches an online window's address controls to the protocol: the serial protocols show the port box and
// the serial connect button, H1 and IP the address box and their connect button.
void SwitchOnlineForm(ui::Form& form, std::uint8_t protocol);

class TCPProtZeitForm : public ui::Form {
public:
    TCPProtZeitForm();
    ~TCPProtZeitForm() override;
    ui::TrackBar& ProtSpeed;
    ui::Label& LScale;
    ui::Button& BSchliessen;

    void ProtSpeedChange();
    void BSchliessenClick();

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

// The period in ms of the polling timers of the overall status, single status, trace and status-word
// windows (100 at start, not stored); the windows that poll register to hear of a change.
extern int OnlinePollInterval;
extern std::function<void(int)> OnPollIntervalChange;

extern TCPInitForm* CPInitForm;
extern TCPProtZeitForm* CPProtZeitForm;
