/*
 * Shows the program's settings on four tabs and moves them between the controls, the `Values`
 * member and the settings file. `ShowValues` copies from `Values` to the controls and `TakeValues`
 * copies back. The buttons only record in `Tag` how the dialog is to end, and the close handler
 * then saves the settings or reads them again. The poll interval is the exception: moving the
 * trackbar acts on a running capture at once.
 */
#include "analyzer/forms/QevParameter.h"

#include "analyzer/forms/QevAufzeichnung.h"
#include "common/MIni.h"
#include "common/MMessage.h"

#include <utility>

TQevParameterForm* QevParameterForm = nullptr;

namespace {
// Stored in the form's `Tag`, which outlives a single showing; the close handler reads it to
// choose between saving and reading back.
constexpr long TagOk = 1, TagCancel = 2;
}

// Each row names its parent, so the page control comes before its tabs and the tabs before their
// controls. The numbers 34 to 37 on the tab rows are the help contexts that `BHilfeClick` uses.
// The vector is static because the returned span points into it.
std::span<const ControlRow> TQevParameterForm::Layout() {
    using K = ControlKind;
    static const std::vector<ControlRow> rows = {
        {K::PageControl, "PageControl1", "", 8, 8, 396, 250},
        {K::TabSheet, "Allgemein", "PageControl1", 0, 0, 0, 0, "Allgemein", 34},
        {K::TabSheet, "Darstellung", "PageControl1", 0, 0, 0, 0, "Darstellung", 35},
        {K::TabSheet, "ISOProtokoll", "PageControl1", 0, 0, 0, 0, "ISO-Protokoll", 36},
        {K::TabSheet, "Aufzeichnung", "PageControl1", 0, 0, 0, 0, "Aufzeichnung", 37},
        {K::Label, "FramegroesseLabel", "Allgemein", 12, 16, 200, 20, "Framegröße"},
        {K::SpinEdit, "Framegroesse", "Allgemein", 230, 12, 120, 24},
        {K::Label, "PuffergroesseLabel", "Allgemein", 12, 50, 200, 20, "Puffergröße (MB)"},
        {K::SpinEdit, "Puffergroesse", "Allgemein", 230, 46, 120, 24},
        {K::Label, "FramesZykLabel", "Allgemein", 12, 84, 200, 20, "Frames pro Zyklus"},
        {K::SpinEdit, "FramesZyk", "Allgemein", 230, 80, 120, 24},
        {K::Label, "ZykzeitLabel", "Allgemein", 12, 124, 116, 20, "Zykluszeit"},
        {K::TrackBar, "QevSpeed", "Allgemein", 130, 118, 220, 34},
        {K::RadioGroup,
         "AdrAnzeige",
         "Darstellung",
         12,
         12,
         170,
         90,
         "Adressanzeige",
         0,
         {"Ethernet-Adresse", "IP-Adresse"}},
        {K::RadioGroup,
         "Zeitdarstellung",
         "Darstellung",
         196,
         12,
         170,
         90,
         "Zeitdarstellung",
         0,
         {"Absolute Zeit"}},
        {K::RadioGroup,
         "TPDUFormat",
         "ISOProtokoll",
         12,
         12,
         360,
         120,
         "TPDU-Format",
         0,
         {"Normal Format Klasse 0,1", "Normal Format Klasse 1,2,3,4",
          "Erw. Format Klasse 2,3,4 (DT,ED,AK,EA,RJ)"}},
        {K::CheckBox, "RecordBox", "Aufzeichnung", 12, 12, 250, 22, "Langzeitaufzeichnung"},
        {K::Label, "RecordPathLabel", "Aufzeichnung", 12, 44, 200, 20, "Verzeichnis"},
        {K::Edit, "RecordPath", "Aufzeichnung", 12, 66, 360, 24},
        {K::Label, "MaxCapacityLabel", "Aufzeichnung", 12, 104, 200, 20, "Max. Kapazität (MB)"},
        {K::SpinEdit, "RecordCapacity", "Aufzeichnung", 230, 100, 120, 24},
        {K::CheckBox, "Ringbuffer", "Aufzeichnung", 12, 136, 250, 22, "&Ringbuffer"},
        {K::Button, "BOK", "", 80, 268, 96, 28, "OK"},
        {K::Button, "BAbbrechen", "", 184, 268, 96, 28, "Abbrechen"},
        {K::Button, "BHilfe", "", 288, 268, 96, 28, "Hilfe"},
    };
    return rows;
}

// Item rows address a choice by its position, so their numbers must follow the order of the item
// texts in `Layout`. The same control may appear several times, for its caption, its items and its
// hint.
std::span<const CaptionRow> TQevParameterForm::Captions() {
    using T = CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(818), ""},
        {TextNo(815), "Allgemein"},
        {TextNo(816), "Darstellung"},
        {TextNo(817), "ISOProtokoll"},
        {TextNo(789), "Aufzeichnung"},
        {TextNo(819), "FramegroesseLabel"},
        {TextNo(820), "PuffergroesseLabel"},
        {TextNo(821), "FramesZykLabel"},
        {TextNo(822), "ZykzeitLabel"},
        {TextNo(803), "AdrAnzeige"},
        {TextNo(806), "AdrAnzeige", T::Item, 0},
        {TextNo(807), "AdrAnzeige", T::Item, 1},
        {TextNo(804), "Zeitdarstellung"},
        {TextNo(810), "Zeitdarstellung", T::Item, 0},
        {TextNo(823), "TPDUFormat", T::Item, 0},
        {TextNo(824), "TPDUFormat", T::Item, 1},
        {TextNo(825), "TPDUFormat", T::Item, 2},
        {TextNo(785), "RecordBox"},
        {TextNo(786), "RecordPathLabel"},
        {TextNo(787), "MaxCapacityLabel"},
        {TextNo(918), "Ringbuffer"},
        {TextNo(1), "BOK"},
        {TextNo(3), "BAbbrechen"},
        {TextNo(4), "BHilfe"},
        {TextNo(826), "Framegroesse", T::Hint},
        {TextNo(827), "Puffergroesse", T::Hint},
        {TextNo(828), "FramesZyk", T::Hint},
        {TextNo(829), "QevSpeed", T::Hint},
        {TextNo(830), "AdrAnzeige", T::Hint},
        {TextNo(831), "Zeitdarstellung", T::Hint},
        {TextNo(832), "TPDUFormat", T::Hint},
        {TextNo(959), "Ringbuffer", T::Hint},
        {TextNo(904), "RecordBox", T::Hint},
    };
    return rows;
}

namespace {
// Builds the controls within the initializer of `PageControl1`. Members are initialized in the
// order of their declaration, so `PageControl1` has to stay ahead of the other control references
// in the class, or those would be looked up before they exist.
ui::Form& built(ui::Form& f) {
    BuildControls(f, TQevParameterForm::Layout());
    return f;
}
} // namespace

TQevParameterForm::TQevParameterForm()
    : ui::Form("QevParameterForm"), PageControl1(Need<ui::PageControl>(built(*this), "PageControl1")),
      Allgemein(Need<ui::TabSheet>(*this, "Allgemein")),
      Darstellung(Need<ui::TabSheet>(*this, "Darstellung")),
      ISOProtokoll(Need<ui::TabSheet>(*this, "ISOProtokoll")),
      Aufzeichnung(Need<ui::TabSheet>(*this, "Aufzeichnung")),
      Framegroesse(Need<ui::SpinEdit>(*this, "Framegroesse")),
      Puffergroesse(Need<ui::SpinEdit>(*this, "Puffergroesse")),
      FramesZyk(Need<ui::SpinEdit>(*this, "FramesZyk")),
      RecordCapacity(Need<ui::SpinEdit>(*this, "RecordCapacity")),
      QevSpeed(Need<ui::TrackBar>(*this, "QevSpeed")), AdrAnzeige(Need<ui::RadioGroup>(*this, "AdrAnzeige")),
      Zeitdarstellung(Need<ui::RadioGroup>(*this, "Zeitdarstellung")),
      TPDUFormat(Need<ui::RadioGroup>(*this, "TPDUFormat")),
      RecordBox(Need<ui::CheckBox>(*this, "RecordBox")), Ringbuffer(Need<ui::CheckBox>(*this, "Ringbuffer")),
      RecordPath(Need<ui::Edit>(*this, "RecordPath")), BOK(Need<ui::Button>(*this, "BOK")),
      BAbbrechen(Need<ui::Button>(*this, "BAbbrechen")), BHilfe(Need<ui::Button>(*this, "BHilfe")),
      captions_([this] { ApplyCaptionRows(*this, Captions()); }) {
    SetCaption("Parameter");
    SetBounds(0, 0, 420, 340);
    Border = ui::BorderStyle::Dialog;
    Position = ui::FormPosition::ScreenCenter;
    PageControl1.SetActivePage(&Allgemein);
    // The ranges of the spin edits; a value from the settings file beyond them is clamped.
    Framegroesse.SetRange(0, 1550);
    Puffergroesse.SetRange(1, 100);
    FramesZyk.SetRange(1, 100);
    RecordCapacity.SetRange(10, 10000);
    // The lower limit of 10 also keeps the timer interval above zero and makes the cast to
    // unsigned below harmless.
    QevSpeed.SetRange(10, 100);
    QevSpeed.Frequency = 10;
    // The trackbar sets the capture window's poll interval at once, also while a capture runs.
    QevSpeed.OnChange = [this](ui::Component&) {
        Values.QevSpeed = QevSpeed.Position();
        if (AufzeichnungForm)
            AufzeichnungForm->TimerCapture.SetInterval(static_cast<unsigned>(QevSpeed.Position()));
    };
    // `Tag` is set before `Close` because the close handler decides by it. The values are taken
    // here already so that `ShowRecordBox` runs with the new ones; the close handler takes them
    // again and writes the file.
    BOK.OnClick = [this](ui::Component&) {
        Tag = TagOk;
        if (AufzeichnungForm) {
            TakeValues();
            AufzeichnungForm->ShowRecordBox();
        }
        Close();
    };
    BAbbrechen.OnClick = [this](ui::Component&) {
        Tag = TagCancel;
        Close();
    };
    BHilfe.OnClick = [this](ui::Component&) { BHilfeClick(); };
    // The flag that could refuse the close is left alone, so the dialog closes even when writing
    // fails; the user sees the error and the result is still OK. Without a settings file, OK keeps
    // the values in memory only, and Cancel puts the values held in memory back into the controls.
    OnCloseQuery = [this](ui::Component&, bool&) {
        // Closing by any means repeats the last button's action: OK writes, Cancel reads back.
        if (Tag == TagOk) {
            TakeValues();
            if (ProgramIni && !Values.Write(*ProgramIni)) ShowIniWriteError(*ProgramIni);
        } else {
            if (ProgramIni) Values.Read(*ProgramIni);
            ShowValues();
        }
        SetModalResult(Tag == TagOk ? ui::mrOk : ui::mrCancel);
    };
    // Created with the values read as by Cancel; the ring buffer box ticked and the trackbar at 35.
    if (ProgramIni) Values.Read(*ProgramIni);
    // Set after the read so that these two win over whatever it loaded.
    Values.Ringbuffer = true;
    Values.QevSpeed = 35;
    // Makes closing the dialog before any button was pressed count as Cancel.
    Tag = TagCancel;
    ShowValues();
}

// Changes the controls only; edits not yet taken over by `TakeValues` are lost.
void TQevParameterForm::ShowValues() {
    Framegroesse.SetValue(Values.Framegroesse);
    Puffergroesse.SetValue(Values.Puffergroesse);
    FramesZyk.SetValue(Values.FramesZyk);
    RecordCapacity.SetValue(Values.RecordCapacity);
    AdrAnzeige.SetItemIndex(Values.AdrAnzeige);
    Zeitdarstellung.SetItemIndex(Values.Zeitdarstellung);
    TPDUFormat.SetItemIndex(Values.TPDUFormat);
    RecordBox.SetChecked(Values.RecordOn);
    RecordPath.SetText(Values.RecordPath);
    Ringbuffer.SetChecked(Values.Ringbuffer);
    // The trackbar keeps its own position: its value is written but never read back.
    auto onChange = std::exchange(QevSpeed.OnChange, nullptr);
    // With the handler taken off, setting the position does not touch the interval of the capture
    // timer. The handler is moved back right after.
    QevSpeed.SetPosition(Values.QevSpeed);
    QevSpeed.OnChange = std::move(onChange);
}

// Copies into memory only; writing the file is left to the close handler.
void TQevParameterForm::TakeValues() {
    Values.Framegroesse = Framegroesse.Value();
    Values.Puffergroesse = Puffergroesse.Value();
    Values.FramesZyk = FramesZyk.Value();
    Values.RecordCapacity = RecordCapacity.Value();
    Values.QevSpeed = QevSpeed.Position();
    // A radio group with nothing selected reports a negative index, which becomes 0, the first
    // choice.
    Values.AdrAnzeige = std::max(0, AdrAnzeige.ItemIndex());
    Values.Zeitdarstellung = std::max(0, Zeitdarstellung.ItemIndex());
    // Here no selection means index 2, the extended format, and not the first entry as in the
    // other two groups.
    Values.TPDUFormat = TPDUFormat.ItemIndex() < 0 ? 2 : TPDUFormat.ItemIndex();
    Values.RecordOn = RecordBox.Checked();
    Values.RecordPath = RecordPath.Text();
    Values.Ringbuffer = Ringbuffer.Checked();
}

// Without an active page, or with a help context of 0, the button does nothing.
void TQevParameterForm::BHilfeClick() {
    // Help by page: 34 Allgemein, 35 Darstellung, 36 ISO-Protokoll, 37 Aufzeichnung.
    if (auto* page = PageControl1.ActivePage(); page && page->HelpContext)
        ui::application().HelpContext(page->HelpContext);
}
