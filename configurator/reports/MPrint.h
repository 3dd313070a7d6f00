// The print options dialog TPrintForm: detail or list reports, the whole tree, module labels, and the
// texts of the page footer; all six kept in section PrintData of the program INI file.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Form.h"

namespace ui = platform::ui;

class TPrintForm : public ui::Form {
public:
    TPrintForm();
    ui::CheckBox &PrintAll, &PrintDetail, &PrintEtiketten;
    ui::Edit &EName, &ECompany, &EProjekt;
    ui::Button &BOK, &BSchliessen, &BHilfe;

    void FormCreate();
    void BOKClick();
    void BSchliessenClick();
    void BHilfeClick();

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TPrintForm* PrintForm;
