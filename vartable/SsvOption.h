// The recording options dialog TOptionForm (one for all tables; its Tag is the table it edits) and the
// recording viewer TViewForm (one for all tables), which shows a recording file and prints it as plain
// text. A table's Optionen button runs TOptionForm::Edit, its Aufzeichnung button TViewForm::ShowRecording.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "vartable/SsvRecord.h"

namespace ui = platform::ui;

class TOptionForm : public ui::Form {
public:
    TOptionForm();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();

    ui::Edit &RecordName, &Intervall;
    ui::Button& Browse;
    ui::RadioGroup &Aufzeichnung, &Formattyp, &Trennzeichen;
    ui::CheckBox &ChangeBox, &ClearAlways, &AutoStart;
    ui::Button &BOK, &BAbbruch, &BHilfe;
    ui::OpenDialog& OpenDialog1;

    // TSSVForm.OptionenClick: edits the options of table n (the dialog's Tag): the controls from section
    // AOptions of the program's settings, the dialog run modally. OK takes the controls into `options`
    // and writes them to AOptions (a new interval takes effect at the table's next start); Cancel reads
    // `options` back from AOptions. Returns the modal result.
    int Edit(int n, TRecOptions& options);

    void FormActivate();
    // ChangeBox shows only while "Änderung" is chosen.
    void AufzeichnungClick();
    void BrowseClick();
    // An interval that is not a decimal number of at least 10 ms gives 5381 and keeps the dialog open
    // with nothing taken; an empty interval keeps the table's interval and is not written.
    void BOKClick();
    void BAbbruchClick();

private:
    void fillControls(const TRecOptions& o);
    TRecOptions* options_ = nullptr; // the options of the table being edited, during Edit
    CaptionSetterRegistration captions_;
};

class TViewForm : public ui::Form {
public:
    TViewForm();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();
    ui::Memo& Memo;
    ui::Button &Print, &Hilfe;
    ui::PrintDialog& PrintDialog1;

    // TSSVForm.AufzeichnungClick: an existing recording file is loaded into the memo and named in the
    // caption; a missing one leaves the memo as it was under the caption of text 804; a file that cannot
    // be read shows 5604. The viewer is shown in every case.
    void ShowRecording(const std::string& file);
    // Once the print dialog is confirmed: "Dateiausgabe vom " and today's date, an empty line and the
    // memo's lines, printed as plain text on the chosen printer (or into the chosen PDF file).
    void PrintClick();
    // The plain-text lines PrintClick prints, dated `today`.
    std::vector<std::string> PrintLines(const std::string& today) const;

private:
    CaptionSetterRegistration captions_;
};
