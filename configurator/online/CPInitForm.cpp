/*
 * Runs two dialogs, one for the online protocol and the station addresses, one for the polling
 * period. The protocol goes from the text of a combo box through DeriveProtocol into Protocol and
 * the global OnlineProtocol, so a change of the box takes effect before OK. OK writes the texts to
 * the INI file; Cancel reads the stored protocol text back and derives again. Station addresses
 * are kept per card number, and LastCard tells whose address is in the box.
 */
#include "configurator/online/CPInitForm.h"

#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/online/AddressTexts.h"
#include "configurator/online/OnlineFct.h"
#include "libs/cponline/include/Sorvi.h"
#include "platform/ui/Application.h"

#include <algorithm>

TCPInitForm* CPInitForm = nullptr;
TCPProtZeitForm* CPProtZeitForm = nullptr;
int TCPInitForm::LastCard = 0;
// The slider of the interval window does not read this value but starts at 100 by itself, so the
// two have to be changed together.
int OnlinePollInterval = 100;
std::function<void(int)> OnPollIntervalChange;

namespace {

constexpr const char* Section = "OnlineAdressen";
constexpr long PanelColour = 0xB6B505; // RGB 5, 181, 182 as 0x00BBGGRR

// Each panel's title is a label along its top: a panel's own caption would stand in its middle, behind
// its controls.
const ControlRow InitControls[] = {
    {ControlKind::Panel, "PLokal", "", 8, 8, 300, 120},
    {ControlKind::Label, "LabelLokal", "PLokal", 8, 6, 284, 17, "Lokale Einstellung"},
    {ControlKind::Label, "LKarte", "PLokal", 8, 34, 120, 17, "&Kartennummer:"},
    {ControlKind::SpinEdit, "SpinKartenNr", "PLokal", 140, 32, 50, 22},
    {ControlKind::Label, "LRom", "PLokal", 8, 62, 120, 17, "Rom-Adresse :"},
    {ControlKind::Edit, "RomAdrLokal", "PLokal", 140, 60, 150, 22},
    {ControlKind::Label, "LStation", "PLokal", 8, 90, 120, 17, "&Stationsadresse:"},
    {ControlKind::ComboBox, "MacAdrLokal", "PLokal", 140, 88, 150, 22},
    {ControlKind::Panel, "PRemote", "", 8, 136, 300, 120},
    {ControlKind::Label, "LabelRemote", "PRemote", 8, 6, 284, 17, "Remote Einstellung"},
    {ControlKind::Label, "LMacAdr", "PRemote", 8, 34, 100, 17, "&MAC-Adresse :"},
    {ControlKind::ComboBox, "MacAdr", "PRemote", 110, 32, 184, 22},
    {ControlKind::Label, "LIpAdr", "PRemote", 8, 62, 100, 17, "&IP-Adresse :"},
    {ControlKind::ComboBox, "IpAdr", "PRemote", 110, 60, 184, 22},
    {ControlKind::Label, "LProtokoll", "PRemote", 8, 90, 100, 17, "&Protokoll :"},
    {ControlKind::ComboBox,
     "Protokoll",
     "PRemote",
     110,
     88,
     184,
     22,
     "",
     0,
     {"H1-Protokoll", "IP-Protokoll", "Seriell", "Seriell mit Connect"}},
    {ControlKind::Button, "BOK", "", 8, 266, 90, 25, "OK"},
    {ControlKind::Button, "BAbbruch", "", 112, 266, 90, 25, "Abbrechen"},
    {ControlKind::Button, "BHilfe", "", 218, 266, 90, 25, "&Hilfe", 61},
};

// The item index in the four Protokoll rows is the protocol number, since SetItemIndex is called
// with Protocol. The message numbers run in another order: item 1 takes 453, item 2 takes 451,
// item 3 takes 452. DeriveProtocol compares with the same messages, so a row and its branch change
// together.
const CaptionRow InitCaptions[] = {
    {TextNo(744), ""},
    {TextNo(707), "LabelLokal"},
    {TextNo(712), "LabelRemote"},
    {TextNo(708), "LKarte"},
    {TextNo(709), "LRom"},
    {TextNo(710), "LStation"},
    {TextNo(713), "LMacAdr"},
    {TextNo(714), "LIpAdr"},
    {TextNo(715), "LProtokoll"},
    {TextNo(450), "Protokoll", CaptionTarget::Item, 0},
    {TextNo(453), "Protokoll", CaptionTarget::Item, 1},
    {TextNo(451), "Protokoll", CaptionTarget::Item, 2},
    {TextNo(452), "Protokoll", CaptionTarget::Item, 3},
    {TextNo(1), "BOK"},
    {TextNo(3), "BAbbruch"},
    {TextNo(4), "BHilfe"},
};

std::string IniText(const std::string& key, const char* def) {
    return ProgramIni ? ProgramIni->ReadString(Section, key, def) : std::string(def);
}

} // namespace

std::span<const ControlRow> TCPInitForm::Layout() {
    return InitControls;
}
std::span<const CaptionRow> TCPInitForm::CaptionRows() {
    return InitCaptions;
}

// The comma expression builds the controls before PLokal is bound. Members are initialised in the
// order of their declaration, so PLokal must stay the first of the references.
TCPInitForm::TCPInitForm()
    : ui::Form("CPInitForm"), PLokal((BuildControls(*this, Layout()), Need<ui::Panel>(*this, "PLokal"))),
      PRemote(Need<ui::Panel>(*this, "PRemote")), SpinKartenNr(Need<ui::SpinEdit>(*this, "SpinKartenNr")),
      RomAdrLokal(Need<ui::Edit>(*this, "RomAdrLokal")),
      MacAdrLokal(Need<ui::ComboBox>(*this, "MacAdrLokal")), MacAdr(Need<ui::ComboBox>(*this, "MacAdr")),
      IpAdr(Need<ui::ComboBox>(*this, "IpAdr")), Protokoll(Need<ui::ComboBox>(*this, "Protokoll")),
      BOK(Need<ui::Button>(*this, "BOK")), BAbbruch(Need<ui::Button>(*this, "BAbbruch")),
      BHilfe(Need<ui::Button>(*this, "BHilfe")) {
    SetCaption("Protokoll");
    Border = ui::BorderStyle::Dialog;
    SetBounds(0, 0, 324, 332);
    PLokal.SetColor(PanelColour);
    PRemote.SetColor(PanelColour);
    // Range and caption are set before OnChange is assigned, so they cannot reach
    // SpinKartenNrChange, which writes to the INI file.
    SpinKartenNr.SetRange(0, 3);
    SpinKartenNr.SetCaption("0");
    RomAdrLokal.ReadOnly = true;
    Protokoll.ComboStyle = ui::ComboBox::DropDownList;
    OnCreate = [this](ui::Component&) { FormCreate(); };
    OnActivate = [this](ui::Component&) { FormActivate(); };
    BOK.OnClick = [this](ui::Component&) { BOKClick(); };
    BAbbruch.OnClick = [this](ui::Component&) { BAbbruchClick(); };
    BHilfe.OnClick = [this](ui::Component&) { BHilfeClick(); };
    SpinKartenNr.OnChange = [this](ui::Component&) { SpinKartenNrChange(); };
    Protokoll.OnChange = [this](ui::Component&) { ProtokollChange(); };
    // Escape cancels the window unless a combo box has claimed the key through escapeDown_.
    OnKeyDown = [this](ui::Component&, std::uint16_t& key, unsigned) {
        if (key == ui::VK_ESCAPE && !escapeDown_) BAbbruchClick();
    };
    for (auto* box : {&MacAdrLokal, &MacAdr, &IpAdr})
        escapeKeeps(*box);
    CPInitForm = this;
}

TCPInitForm::~TCPInitForm() {
    if (CPInitForm == this) CPInitForm = nullptr;
}

void TCPInitForm::ShowOver(const ui::Form& opener) {
    // Centred on the window that opens it, within the screen.
    const auto& app = ui::application();
    const int left = opener.Left() + (opener.Width() - Width()) / 2;
    const int top = opener.Top() + (opener.Height() - Height()) / 2;
    // The max is applied last, so a window larger than the screen starts at 0. With an opener at
    // left -200 and width 428, this window of width 324 gets -200 + 52 = -148 and is moved to 0.
    SetBounds(std::max(0, std::min(left, app.ScreenWidth - Width())),
              std::max(0, std::min(top, app.ScreenHeight - Height())), Width(), Height());
    ShowModal();
}

void TCPInitForm::escapeKeeps(ui::ComboBox& box) {
    // Escape does not undo the typing: the text at the key's going down is put back when it comes up.
    box.OnKeyDown = [this, &box](ui::Component&, std::uint16_t& key, unsigned) {
        if (key != ui::VK_ESCAPE) return;
        escapeText_ = box.Text();
        escapeDown_ = true;
    };
    box.OnKeyUp = [this, &box](ui::Component&, std::uint16_t& key, unsigned) {
        if (key != ui::VK_ESCAPE || !escapeDown_) return;
        box.SetText(escapeText_);
        escapeDown_ = false;
    };
}

void TCPInitForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
    // The box shows its item in the new language; the protocol stays.
    if (Protocol <= 3) Protokoll.SetItemIndex(Protocol);
    texts_.remake();
}

// Compares the box's text with the messages of the current language, so a text written in another
// language falls through to IP. With the text of message 451, Protocol and OnlineProtocol become 2
// and item 2 is selected.
void TCPInitForm::DeriveProtocol() {
    const std::string text = Protokoll.Text();
    if (text == LoadMessage(TextNo(450)))
        Protocol = 0;
    else if (text == LoadMessage(TextNo(451)))
        Protocol = 2;
    else if (text == LoadMessage(TextNo(452)))
        Protocol = 3;
    else {
        Protocol = 1;
        Protokoll.SetText(LoadMessage(TextNo(453)));
    }
    // The box's index follows, so that every window that asks the box finds the same protocol.
    if (static_cast<int>(Protokoll.Items().size()) > Protocol) Protokoll.SetItemIndex(Protocol);
    // Selecting an item may change the text in the box, so the text the protocol was derived from
    // is set once more after it.
    Protokoll.SetText(Protocol == 1 ? LoadMessage(TextNo(453)) : text);
    OnlineProtocol = Protocol;
}

// The INI text is remembered before DeriveProtocol can replace it in the box. If the file holds an
// unknown text, the box shows the IP text while storedText_ keeps the unknown one, which Cancel
// then still finds equal to the file's.
void TCPInitForm::FormCreate() {
    FillAddressCombos(3);
    storedText_ = IniText("Protokoll", "IP-Protokoll");
    Protokoll.SetText(storedText_);
    DeriveProtocol();
    storedProtocol_ = Protocol;
    SpinKartenNr.SetCaption(std::to_string(SpinKartenNr.Value()));
}

void TCPInitForm::FormActivate() {
    ReadLocalAddresses();
    FillAddressCombos(3);
}

// Controls are looked up by name and skipped where a form lacks them, so the same code serves the
// test and the transfer window.
void SwitchOnlineForm(ui::Form& form, std::uint8_t protocol) {
    const bool serial = protocol == 2 || protocol == 3;
    if (auto* l = ui::control<ui::Control>(form, "LAdress"))
        l->SetCaption(serial ? "Port" : LoadMessage(691));
    auto show = [&](const char* name, bool visible) {
        if (auto* c = ui::control<ui::Control>(form, name)) c->SetVisible(visible);
    };
    show("CpAdress", !serial);
    show("BConnectH1TCP", !serial);
    show("SSComboBox", serial);
    show("BConnectSerial", serial);
}

void TCPInitForm::BOKClick() {
    DeriveProtocol();
    for (const char* name : {"CpTestForm", "CPModulForm"})
        if (auto* f = ui::application().FindForm(name)) SwitchOnlineForm(*f, Protocol);
    std::uint8_t ip[4];
    if (!IpAdr.Text().empty() && ParseIpAddress(IpAdr.Text(), ip) == 0) {
        // Only an absolute text is rewritten; a symbolic name stays as it is shown.
        if (ResolveIpSymbol(IpAdr.Text()) == IpAdr.Text()) IpAdr.SetText(FormatIpAddress(ip));
    }
    if (ProgramIni) {
        // The four values go to the file in one Commit. Only its success moves storedText_ and
        // storedProtocol_ on; after a failure they still describe the last stored text, and the
        // window closes with OK all the same.
        platform::ini::IniFile::Batch batch(*ProgramIni);
        batch.WriteString(Section, "IpAdresse", IpAdr.Text());
        batch.WriteString(Section, "MacAdresse", MacAdr.Text());
        batch.WriteString(Section, "Protokoll", Protokoll.Text());
        batch.WriteString(Section, "StationsAdr" + std::to_string(SpinKartenNr.Value()), MacAdrLokal.Text());
        if (batch.Commit()) {
            storedText_ = Protokoll.Text();
            storedProtocol_ = Protocol;
        } else
            ShowIniWriteError(*ProgramIni);
    }
    SetModalResult(ui::mrOk);
    Close();
}

void TCPInitForm::BAbbruchClick() {
    // The stored text comes back. The text this window stored itself (or read at its creation) stands for
    // the protocol it had then, whatever language it was written in: after a language switch it would not
    // match the box's items and would fall back to IP.
    const std::string stored = IniText("Protokoll", "H1-Protokoll");
    Protokoll.SetText(stored);
    if (stored == storedText_ && storedProtocol_ <= 3 &&
        static_cast<int>(Protokoll.Items().size()) > storedProtocol_)
        Protokoll.SetText(Protokoll.Items()[storedProtocol_]);
    // The protocol follows the restored text, so that the box and the online functions agree.
    DeriveProtocol();
    SetModalResult(ui::mrCancel);
    Close();
}

// MacAdrLokal still holds the address of the card being left, so it is stored under LastCard
// before LastCard moves on. Going from card 0 to 2 writes StationsAdr0 and then shows
// StationsAdr2. ReadLocalAddresses may fill the same box in between, but the stored text, or an
// empty one if there is none, replaces it.
void TCPInitForm::SpinKartenNrChange() {
    SpinKartenNr.SetCaption(std::to_string(SpinKartenNr.Value()));
    if (ProgramIni &&
        !ProgramIni->WriteString(Section, "StationsAdr" + std::to_string(LastCard), MacAdrLokal.Text()))
        ShowIniWriteError(*ProgramIni);
    LastCard = SpinKartenNr.Value();
    ReadLocalAddresses();
    texts_.show(MacAdrLokal, LiteralText(IniText("StationsAdr" + std::to_string(LastCard), "")));
}

// OnlineProtocol changes here already, which is why Cancel has to derive it back. The local card
// is asked only when the choice is H1.
void TCPInitForm::ProtokollChange() {
    DeriveProtocol();
    if (Protocol == 0) {
        ReadLocalAddresses();
        ui::application().Repaint();
    }
}

void TCPInitForm::BHilfeClick() {
    ui::application().HelpContext(61);
}

// Loads the H1 library for this one query; only protocol 1 is left out. If the library does not
// load, the station box gets the message and the ROM field keeps its text.
void TCPInitForm::ReadLocalAddresses() {
    if (Protocol == 1) return;
    auto lib = platform::dynlib::Library::load(GetProgramDir(), "Sorvnt.dll");
    if (!lib.loaded()) {
        texts_.show(MacAdrLokal, MessageText(MsgNo(5331)));
        return;
    }
    std::uint8_t buffer[15] = {};
    const std::uint16_t r = QueryLocalAddress(&lib, -1, buffer, sizeof buffer);
    if (r == 0) {
        std::string rom, station;
        // Both addresses come from the same 15-byte reply: the ROM address from bytes 8 to 13, the
        // station address from bytes 2 to 7. Bytes 00 1A 2B 3C 4D 5E give 001A2B3C4D5E.
        FormatHexBytes(buffer, rom, 6, 8);
        FormatHexBytes(buffer, station, 6, 2);
        texts_.show(RomAdrLokal, LiteralText(SymAnzeige ? AddressToSymbol(AddressList::Mac, rom) : rom));
        texts_.show(MacAdrLokal,
                    LiteralText(SymAnzeige ? AddressToSymbol(AddressList::Mac, station) : station));
    } else {
        // The local-address query goes to the H1 library, whose texts these are.
        texts_.show(RomAdrLokal, [r] { return H1ErrorText(r); });
        // The result is captured by value because the text can be built again on a language
        // switch, after this call has returned.
        texts_.show(MacAdrLokal, [r] { return H1ErrorText(r); });
    }
}

// Opens with connect(1), asks, and closes with connect(3). A null library, a missing CpConnectFct
// and a failed opening all return 5333 before the query. After a successful opening the closing
// call runs whatever the query gave, and its own result is dropped so that the caller sees the one
// of CallCpAdr.
std::uint16_t TCPInitForm::QueryLocalAddress(OnlineLibrary lib, std::int32_t function, std::uint8_t* buffer,
                                             std::int32_t size) {
    auto connect = lib ? lib->bind<CpConnectFctType>("CpConnectFct") : nullptr;
    if (!connect) return MsgNo(5333);
    std::uint8_t none[20] = {};
    if (connect(1, none, sizeof none) != 0) return MsgNo(5333);
    const std::uint16_t kept = CallCpAdr(lib, function, SpinKartenNr.Value(), buffer, size);
    connect(3, none, sizeof none);
    return kept;
}

// --- the poll-interval window

namespace {
const ControlRow ZeitControls[] = {
    {ControlKind::TrackBar, "ProtSpeed", "", 8, 8, 420, 32},
    {ControlKind::Label, "LScale", "", 8, 42, 420, 17,
     "min  100  200  300  400  500   600  700  800  900  1000  "},
    {ControlKind::Button, "BSchliessen", "", 170, 70, 90, 25, "&Schließen"},
};
const CaptionRow ZeitCaptions[] = {
    {TextNo(740), ""},
    {TextNo(741), "ProtSpeed", CaptionTarget::Hint},
    {TextNo(81), "BSchliessen"},
};
} // namespace

std::span<const ControlRow> TCPProtZeitForm::Layout() {
    return ZeitControls;
}
std::span<const CaptionRow> TCPProtZeitForm::CaptionRows() {
    return ZeitCaptions;
}

TCPProtZeitForm::TCPProtZeitForm()
    : ui::Form("CPProtZeitForm"),
      ProtSpeed((BuildControls(*this, Layout()), Need<ui::TrackBar>(*this, "ProtSpeed"))),
      LScale(Need<ui::Label>(*this, "LScale")), BSchliessen(Need<ui::Button>(*this, "BSchliessen")) {
    SetCaption("Test Intervall");
    Border = ui::BorderStyle::Dialog;
    SetBounds(0, 0, 444, 130);
    ProtSpeed.SetRange(0, 1000);
    // Set before OnChange is assigned, so creating the window does not change OnlinePollInterval.
    ProtSpeed.SetPosition(100);
    ProtSpeed.Frequency = 100;
    ProtSpeed.OnChange = [this](ui::Component&) { ProtSpeedChange(); };
    BSchliessen.OnClick = [this](ui::Component&) { BSchliessenClick(); };
    CPProtZeitForm = this;
}

TCPProtZeitForm::~TCPProtZeitForm() {
    if (CPProtZeitForm == this) CPProtZeitForm = nullptr;
}

void TCPProtZeitForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
}

void TCPProtZeitForm::ProtSpeedChange() {
    // Positions 0 to 10 leave the former period in force, so the slider cannot set a period of 0.
    // Position 10 changes nothing, 11 gives 11 ms and 250 gives 250 ms.
    if (ProtSpeed.Position() <= 10) return;
    OnlinePollInterval = ProtSpeed.Position();
    if (OnPollIntervalChange) OnPollIntervalChange(OnlinePollInterval);
}

void TCPProtZeitForm::BSchliessenClick() {
    Close();
}
