// The recording options dialog TOptionForm and the recording viewer TViewForm: their controls and
// captions. What they do with a table's recording is the tables' work (not built here).
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Form.h"

namespace ui = platform::ui;

class TOptionForm : public ui::Form {
public:
    TOptionForm();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();

private:
    CaptionSetterRegistration captions_;
};

class TViewForm : public ui::Form {
public:
    TViewForm();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();
    ui::Memo& Memo;

private:
    CaptionSetterRegistration captions_;
};
