// The footer dialog `TPrintForm` of Qevano's reports: the three footer texts (author, company, project),
// read from section PrintData of the settings file when the window is made and written back by OK. The
// reports print the boxes' current texts, so a text typed and left with Close prints until the end.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"

namespace ui = platform::ui;

class TPrintForm : public ui::Form {
public:
    TPrintForm();

    ui::GroupBox& PrintFuss;
    ui::Label &LName, &LCompany, &LProjekt;
    ui::Edit &EName, &ECompany, &EProjekt;
    ui::Button &BOK, &BSchliessen, &BHilfe;

    void FormCreate();
    void BOKClick();

    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();

private:
    CaptionSetterRegistration captions_;
};

extern TPrintForm* PrintForm;
