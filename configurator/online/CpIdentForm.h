// The identification window "Ident-Parameter" (TCpIdentForm): station name, firmware version, Ethernet and
// IP address, subnet mask and serial number of the CP, as its identification reply gives them.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

#include <cstdint>

namespace ui = platform::ui;

class TCpIdentForm : public ui::Form {
public:
    TCpIdentForm();
    ~TCpIdentForm() override;
    ui::Edit &Station, &EthernetAdr, &IPAdr, &Subnet, &Seriennr, &Firmware;
    ui::Button &BSchliessen, &BHilfe;

    void BSchliessenClick();
    void BHilfeClick();
    // Asks the CP through the test window's connection; 0 or the result of the request.
    std::uint16_t LoadIdent();

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TCpIdentForm* CpIdentForm;
