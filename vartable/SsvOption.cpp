#include "vartable/SsvOption.h"

#include "common/MMessage.h"
#include "platform/ui/Application.h"

namespace {
template <class F> ui::Form& built(ui::Form& f) {
    BuildControls(f, F::Layout());
    return f;
}
} // namespace

std::span<const ControlRow> TOptionForm::Layout() {
    using K = ControlKind;
    static const std::vector<ControlRow> rows = {
        {K::Label, "DateinameLabel", "", 8, 8, 120, 16, "Dateiname"},
        {K::Edit, "RecordName", "", 8, 26, 300, 21},
        {K::Button, "Browse", "", 312, 26, 24, 21, "..."},
        {K::RadioGroup, "Aufzeichnung", "", 8, 54, 160, 60, "Aufzeichnung", 0, {"&Zyklisch", "Ä&nderung"}},
        {K::RadioGroup, "Formattyp", "", 176, 54, 160, 60, "Format", 0, {"&ASC II", "&Binär"}, false},
        {K::RadioGroup,
         "Trennzeichen",
         "",
         176,
         54,
         160,
         60,
         "Trennzeichen",
         0,
         {"Tabulator", "keine Formtierung"}},
        {K::Label, "IntervallLabel", "", 8, 122, 80, 16, "Intervall"},
        {K::Edit, "Intervall", "", 90, 120, 60, 21},
        {K::Label, "MsLabel", "", 154, 122, 20, 16, "ms"},
        {K::CheckBox, "ChangeBox", "", 8, 148, 320, 17, "Nur veränderte &Werte aufzeichnen"},
        {K::CheckBox, "ClearAlways", "", 8, 168, 320, 17,
         "Auf&zeichnungsdatei vor der Aufzeichnung immer löschen"},
        {K::CheckBox, "AutoStart", "", 8, 188, 320, 17, "Auto &Start"},
        {K::Button, "BOK", "", 90, 216, 75, 25, "OK"},
        {K::Button, "BAbbruch", "", 172, 216, 75, 25, "&Abbrechen"},
        {K::Button, "BHilfe", "", 254, 216, 75, 25, "&Hilfe"},
    };
    return rows;
}

std::span<const CaptionRow> TOptionForm::Captions() {
    using T = CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(784), ""},
        {TextNo(785), "DateinameLabel"},
        {TextNo(786), "ClearAlways"},
        {TextNo(787), "Aufzeichnung"},
        {TextNo(789), "Aufzeichnung", T::Item, 0},
        {TextNo(790), "Aufzeichnung", T::Item, 1},
        {TextNo(788), "IntervallLabel"},
        {TextNo(791), "Trennzeichen"},
        {TextNo(792), "Trennzeichen", T::Item, 0},
        {TextNo(793), "Trennzeichen", T::Item, 1},
        {TextNo(794), "ChangeBox"},
        {TextNo(795), "RecordName", T::Hint},
        {TextNo(797), "Aufzeichnung", T::Hint},
        {TextNo(798), "Intervall", T::Hint},
        {TextNo(799), "Trennzeichen", T::Hint},
        {TextNo(800), "ChangeBox", T::Hint},
        {TextNo(801), "AutoStart", T::Hint},
        {TextNo(1), "BOK"},
        {TextNo(3), "BAbbruch"},
        {TextNo(4), "BHilfe"},
    };
    return rows;
}

TOptionForm::TOptionForm()
    : ui::Form("OptionForm"), captions_([this] { ApplyCaptionRows(*this, Captions()); }) {
    BuildControls(*this, Layout());
    SetCaption("Optionen");
    Border = ui::BorderStyle::Dialog;
    Position = ui::FormPosition::ScreenCenter;
    SetBounds(0, 0, 350, 280);
    HelpContext = 17;
    Need<ui::Button>(*this, "BHilfe").OnClick = [](ui::Component&) { ui::application().HelpContext(17); };
}

std::span<const ControlRow> TViewForm::Layout() {
    using K = ControlKind;
    static const std::vector<ControlRow> rows = {
        {K::Panel, "ToolBar", "", 0, 0, 600, 30},
        {K::Button, "Print", "ToolBar", 4, 3, 24, 24},
        {K::Button, "Hilfe", "ToolBar", 30, 3, 24, 24},
        {K::Memo, "Memo", "", 0, 30, 600, 370},
    };
    return rows;
}

std::span<const CaptionRow> TViewForm::Captions() {
    using T = CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(802), ""},
        {TextNo(803), "Print", T::Hint},
        {TextNo(782), "Hilfe", T::Hint},
    };
    return rows;
}

TViewForm::TViewForm()
    : ui::Form("ViewForm"), Memo((built<TViewForm>(*this), Need<ui::Memo>(*this, "Memo"))),
      captions_([this] { ApplyCaptionRows(*this, Captions()); }) {
    SetBounds(0, 0, 608, 430);
    HelpContext = 16;
    Memo.FontName = "Courier New";
    Memo.FontFixedPitch = true;
    Memo.ReadOnly = true;
    Need<ui::Button>(*this, "Hilfe").OnClick = [](ui::Component&) { ui::application().HelpContext(16); };
}
