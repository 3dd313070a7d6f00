/*
 * Asks the CP once for its identification and shows the reply in six read-only fields. LoadIdent
 * opens the connection, sends the request and closes the connection again, then ReadIdent splits
 * the reply into texts. The window keeps no copy of the reply, so the fields show the last
 * successful request until the next one.
 */
#include "configurator/online/CpIdentForm.h"

#include "common/MMessage.h"
#include "configurator/online/AddressTexts.h"
#include "configurator/online/CpDiagnosis.h"
#include "configurator/online/CpJobTable.h"
#include "configurator/online/OnlineFct.h"
#include "platform/ui/Application.h"

TCpIdentForm* CpIdentForm = nullptr;

namespace {

// The constructor's Need calls and the Captions rows find these controls by name, so a renamed
// control has to be changed in those places too.
const ControlRow Controls[] = {
    {ControlKind::Label, "LabelStation", "", 8, 12, 120, 17, "Station :"},
    {ControlKind::Edit, "Station", "", 130, 8, 250, 23},
    {ControlKind::Label, "LabelEthernetadr", "", 8, 42, 120, 17, "Ethernetadresse :"},
    {ControlKind::Edit, "EthernetAdr", "", 130, 38, 250, 23},
    {ControlKind::Label, "LabelIPAdr", "", 8, 72, 120, 17, "IP-Adresse :"},
    {ControlKind::Edit, "IPAdr", "", 130, 68, 250, 23},
    {ControlKind::Label, "LabelSubNet", "", 8, 102, 120, 17, "Subnet-Mask :"},
    {ControlKind::Edit, "Subnet", "", 130, 98, 250, 23},
    {ControlKind::Label, "LabelSerien", "", 8, 132, 120, 17, "Seriennummer :"},
    {ControlKind::Edit, "Seriennr", "", 130, 128, 250, 23},
    {ControlKind::Label, "LabelFirmware", "", 8, 162, 120, 17, "Firmware-Version :"},
    {ControlKind::Edit, "Firmware", "", 130, 158, 250, 23},
    {ControlKind::Button, "BSchliessen", "", 184, 196, 95, 27, "&Schließen"},
    {ControlKind::Button, "BHilfe", "", 286, 196, 95, 27, "&Hilfe", 68},
};

const CaptionRow Captions[] = {
    {TextNo(700), ""},
    {TextNo(81), "BSchliessen"},
    {TextNo(4), "BHilfe"},
    {TextNo(701), "LabelStation"},
    {TextNo(702), "LabelEthernetadr"},
    {TextNo(703), "LabelIPAdr"},
    {TextNo(704), "LabelSubNet"},
    {TextNo(705), "LabelSerien"},
    {TextNo(706), "LabelFirmware"},
};

// Used both as the size of the reply buffer and as the limit given to the request, so the two
// cannot differ.
constexpr std::uint32_t IdentBufferSize = 66;

} // namespace

std::span<const ControlRow> TCpIdentForm::Layout() {
    return Controls;
}
std::span<const CaptionRow> TCpIdentForm::CaptionRows() {
    return Captions;
}

// The initialiser of Station first builds the controls and then looks its own up. This works
// because Station is the first reference member declared; the ones after it find their controls
// already there.
TCpIdentForm::TCpIdentForm()
    : ui::Form("CpIdentForm"), Station((BuildControls(*this, Layout()), Need<ui::Edit>(*this, "Station"))),
      EthernetAdr(Need<ui::Edit>(*this, "EthernetAdr")), IPAdr(Need<ui::Edit>(*this, "IPAdr")),
      Subnet(Need<ui::Edit>(*this, "Subnet")), Seriennr(Need<ui::Edit>(*this, "Seriennr")),
      Firmware(Need<ui::Edit>(*this, "Firmware")), BSchliessen(Need<ui::Button>(*this, "BSchliessen")),
      BHilfe(Need<ui::Button>(*this, "BHilfe")) {
    SetCaption("Ident-Parameter");
    Border = ui::BorderStyle::Dialog;
    SetBounds(0, 0, 396, 262);
    // The values belong to the CP and nothing here writes them back, so the fields can be read and
    // copied but not edited.
    for (auto* e : {&Station, &EthernetAdr, &IPAdr, &Subnet, &Seriennr, &Firmware})
        e->ReadOnly = true;
    BSchliessen.OnClick = [this](ui::Component&) { BSchliessenClick(); };
    BHilfe.OnClick = [this](ui::Component&) { BHilfeClick(); };
    CpIdentForm = this;
}

TCpIdentForm::~TCpIdentForm() {
    // Leaves the global pointer alone if another instance has taken it over in the meantime.
    if (CpIdentForm == this) CpIdentForm = nullptr;
}

void TCpIdentForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
}

void TCpIdentForm::BSchliessenClick() {
    Close();
}

void TCpIdentForm::BHilfeClick() {
    // The same help context as in the BHilfe row of Controls; change both together.
    ui::application().HelpContext(68);
}

// Returns the first error of connect or request. In that case no field is written, so the previous
// texts remain.
std::uint16_t TCpIdentForm::LoadIdent() {
    std::uint8_t reply[IdentBufferSize] = {}, state = 0;
    std::uint32_t length = 0;
    std::uint16_t r = SendConnectBlock();
    if (r == 0) r = CallCpTest(CpTestLibrary(), 1, 2, reply, &length, &state, IdentBufferSize);
    // Sent before the result is checked, so the connection is also closed after a failed request.
    SendDisconnectByte();
    if (r != 0) return r;
    // A short reply shows zeros where it ends.
    const IdentTexts t =
        ReadIdent(std::span<const std::uint8_t>(reply, std::min<std::uint32_t>(length, IdentReplySize)));
    Station.SetText(t.station);
    Firmware.SetText(t.firmware);
    // The Ethernet and IP addresses go through DisplayForm with the list they belong to, while the
    // subnet mask is shown just as ReadIdent formatted it.
    EthernetAdr.SetText(DisplayForm(AddressList::Mac, t.ethernet));
    IPAdr.SetText(DisplayForm(AddressList::Ip, t.ip));
    Subnet.SetText(t.subnet);
    Seriennr.SetText(t.serial);
    return 0;
}
