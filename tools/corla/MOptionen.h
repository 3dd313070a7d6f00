// Corla's options dialog TOptionForm: the GSD file name that chooses the slaves and whether the labels
// carry the channels' comments or symbols, kept in section AOptions of "corla.ini". A run takes the
// options from the dialog's controls (TakeOptions).
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ini/ini.h"
#include "platform/ui/Form.h"
#include "tools/corla/LabelTable.h"

namespace ui = platform::ui;

inline constexpr const char* OptionSection = "AOptions";
inline constexpr const char* DefaultGsdFile = "TELKAR07.GSD";

class TOptionForm : public ui::Form {
public:
    explicit TOptionForm(platform::ini::IniFile& ini);
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();

    ui::Label& Label1;
    ui::Edit& GSDName;
    ui::RadioGroup& Beschriftung;
    ui::Button &BOK, &BAbbruch, &BHilfe;

    void FormActivate();
    void FormCloseQuery(bool& canClose);
    void BOKClick();
    void BAbbruchClick();
    void BHilfeClick();
    // Copies the two controls into the label options in force.
    void TakeOptions();

private:
    // The stored options into the controls.
    void readStored();
    platform::ini::IniFile& ini_;
    bool closing_ = false; // BOK and BAbbruch close the dialog themselves
    CaptionSetterRegistration captions_;
};

extern TOptionForm* OptionForm;
// The label options in force for a run.
extern LabelOptions CurrentLabelOptions;
