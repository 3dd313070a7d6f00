/*
 * Runs the capture window: buttons and timers call the engine, and the window then copies the
 * engine's counters and pairs back into its boxes and grid. The engine holds the capture state, so
 * handlers ask Engine.Running() instead of keeping a flag of their own. showRunning and
 * showStopped switch timers, LED picture and Analyse button together, and Refresh redraws the
 * numbers. Analysis, filtering and loading write into the frame list owned by AnalyseForm, which
 * is why those paths call ListChanged on it once the engine returns. Status numbers from the
 * engine are message numbers, with 0 for nothing to report.
 */
#include "analyzer/forms/QevAufzeichnung.h"

#include "analyzer/QevDll.h"
#include "analyzer/ToolAdr.h"
#include "analyzer/forms/MQevUnit.h"
#include "analyzer/forms/MSymManager.h"
#include "analyzer/forms/QevAFilter.h"
#include "analyzer/forms/QevAnalyse.h"
#include "analyzer/forms/QevDetail.h"
#include "analyzer/forms/QevParameter.h"
#include "analyzer/forms/QevRecord.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/MProgress.h"
#include "platform/ui/MessageBoxService.h"

#include <filesystem>

TAufzeichnungForm* AufzeichnungForm = nullptr;

// Builds the title from the message text each time instead of appending to the current title, so
// repeated calls cannot add the mark twice. Without a filter form the title stays plain.
void TAufzeichnungForm::ShowFilterCaption() {
    std::string caption = LoadMessage(921);
    if (AnzeigeFilterForm && AnzeigeFilterForm->Values.PairFilterAktiv)
        caption += " ~~~ Hardwarefilter aktiv ~~~";
    SetCaption(caption);
}

namespace {

// The status text of the capture library in an error box with OK.
void showCaptureText(const std::string& text) {
    // Takes finished text, not a number: callers pass either a loaded message or the text made
    // from a library status.
    ui::BoxRequest r;
    r.kind = ui::BoxKind::Error;
    r.text = text;
    r.caption = ui::application().Title;
    ui::messageBoxes().show(r);
}

// The pair grid's columns.
constexpr int PairColumns = 8;
// The widths add up to 590, which leaves 14 of the grid's 604 for lines and a scroll bar.
constexpr int PairWidths[PairColumns] = {25, 126, 127, 66, 65, 65, 59, 57};

} // namespace

// The control names here are the keys by which the constructor's Need calls find the controls, so
// a renamed row needs the same change there and in Captions.
std::span<const ControlRow> TAufzeichnungForm::Layout() {
    using K = ControlKind;
    // Static, because the returned span only points at the rows and must stay valid after the
    // call.
    static const std::vector<ControlRow> rows = {
        {K::Button, "BStart", "", 8, 6, 100, 30, "Start"},
        {K::Button, "BClear", "", 112, 6, 96, 30, "Löschen"},
        {K::Button, "BAnalyse", "", 212, 6, 96, 30, "Analyse"},
        {K::Button, "BDrucken", "", 312, 6, 96, 30, "Drucken"},
        {K::Button, "BHilfe", "", 412, 6, 96, 30, "Hilfe", 25},
        {K::Button, "BAbbruch", "", 512, 6, 96, 30, "Schließen"},
        {K::Label, "LabelPaare", "", 8, 42, 140, 16, "Paare"},
        {K::Edit, "EditPaare", "", 8, 58, 140, 22},
        {K::Label, "LabelFrames", "", 160, 42, 140, 16, "Frames"},
        {K::Edit, "EditFrames", "", 160, 58, 140, 22},
        {K::Label, "LabelKBytes", "", 312, 42, 140, 16, "KBytes"},
        {K::Edit, "EditKBytes", "", 312, 58, 140, 22},
        {K::Label, "LabelUsed", "", 464, 42, 140, 16, "Belegt"},
        {K::Edit, "EditApiBuffer", "", 464, 58, 140, 22},
        {K::Label, "LabelBroadcast", "", 8, 84, 140, 16, "Broadcast"},
        {K::Edit, "EditBroadcast", "", 8, 100, 140, 22},
        {K::Label, "LabelFPS", "", 160, 84, 140, 16, "Frames/s"},
        {K::Edit, "EditFrames_s", "", 160, 100, 140, 22},
        {K::Label, "LabelPeak", "", 312, 84, 140, 16, "Peak"},
        {K::Edit, "EditPeak", "", 312, 100, 140, 22},
        {K::Label, "LabelBuffer", "", 464, 84, 140, 16, "Treiber"},
        {K::Edit, "DrvIdx", "", 464, 100, 140, 22},
        {K::Label, "LabelTime", "", 8, 126, 140, 16, "Zeit"},
        {K::Edit, "EditElapsed", "", 8, 142, 140, 22},
        {K::Label, "LangzeitLabel", "", 160, 126, 292, 16, "Langzeitaufzeichnung"},
        {K::Edit, "Langzeitaufzeichnung", "", 160, 142, 292, 22},
        {K::StringGrid, "AufzeichnungGrid", "", 8, 172, 604, 214},
    };
    return rows;
}

// A row with an empty name addresses the window itself, and T::Hint sets the hint instead of the
// caption. BStart has only a hint row: its caption depends on whether a capture runs and is set in
// the caption setter, showRunning and showStopped.
std::span<const CaptionRow> TAufzeichnungForm::Captions() {
    using T = CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(921), ""},
        {TextNo(922), "BClear"},
        {TextNo(923), "BAnalyse"},
        {TextNo(924), "BDrucken"},
        {TextNo(2), "BAbbruch"},
        {TextNo(4), "BHilfe"},
        {TextNo(925), "LabelPaare"},
        {TextNo(926), "LabelFrames"},
        {TextNo(927), "LabelKBytes"},
        {TextNo(928), "LabelUsed"},
        {TextNo(929), "LabelBroadcast"},
        {TextNo(930), "LabelFPS"},
        {TextNo(931), "LabelPeak"},
        {TextNo(932), "LabelBuffer"},
        {TextNo(934), "LabelTime"},
        {TextNo(791), "LangzeitLabel"},
        {TextNo(945), "EditPaare", T::Hint},
        {TextNo(946), "EditFrames", T::Hint},
        {TextNo(947), "EditKBytes", T::Hint},
        {TextNo(948), "EditApiBuffer", T::Hint},
        {TextNo(949), "EditBroadcast", T::Hint},
        {TextNo(950), "EditFrames_s", T::Hint},
        {TextNo(750), "BStart", T::Hint},
        {TextNo(751), "BClear", T::Hint},
        {TextNo(752), "BAnalyse", T::Hint},
        {TextNo(753), "BDrucken", T::Hint},
        {TextNo(951), "EditPeak", T::Hint},
        {TextNo(952), "DrvIdx", T::Hint},
        {TextNo(955), "EditElapsed", T::Hint},
    };
    return rows;
}

namespace {
// Creates the controls and hands the form back, so that it can be called inside the initializer
// list. The reference members need existing controls, so it is wrapped around the first lookup,
// that of BStart.
ui::Form& built(ui::Form& f) {
    BuildControls(f, TAufzeichnungForm::Layout());
    return f;
}
} // namespace

// Members are initialised in the order the class declares them: Engine first, then BStart, whose
// lookup builds all controls, then the other references. Moving another control reference ahead of
// BStart in the class would look it up before it exists. captions_ is declared last, so its setter
// finds every member it uses already initialised.
TAufzeichnungForm::TAufzeichnungForm(qevano::TQevParameter& params, qevano::TAnzeigeFilter& filter,
                                     const std::string& programDir)
    : ui::Form("AufzeichnungForm"), Engine(params, filter, programDir),
      BStart(Need<ui::Button>(built(*this), "BStart")), BClear(Need<ui::Button>(*this, "BClear")),
      BAnalyse(Need<ui::Button>(*this, "BAnalyse")), BDrucken(Need<ui::Button>(*this, "BDrucken")),
      BHilfe(Need<ui::Button>(*this, "BHilfe")), BAbbruch(Need<ui::Button>(*this, "BAbbruch")),
      AufzeichnungGrid(Need<ui::StringGrid>(*this, "AufzeichnungGrid")),
      EditPaare(Need<ui::Edit>(*this, "EditPaare")), EditFrames(Need<ui::Edit>(*this, "EditFrames")),
      EditKBytes(Need<ui::Edit>(*this, "EditKBytes")), EditApiBuffer(Need<ui::Edit>(*this, "EditApiBuffer")),
      EditBroadcast(Need<ui::Edit>(*this, "EditBroadcast")),
      EditFrames_s(Need<ui::Edit>(*this, "EditFrames_s")), EditPeak(Need<ui::Edit>(*this, "EditPeak")),
      DrvIdx(Need<ui::Edit>(*this, "DrvIdx")), EditElapsed(Need<ui::Edit>(*this, "EditElapsed")),
      Langzeitaufzeichnung(Need<ui::Edit>(*this, "Langzeitaufzeichnung")),
      LangzeitLabel(Need<ui::Label>(*this, "LangzeitLabel")), TimerCapture(add<ui::Timer>("TimerCapture")),
      TimerSek(add<ui::Timer>("TimerSek")), QevFunktionen(add<ui::PopupMenu>("QevFunktionen")),
      programDir_(programDir), captions_([this] {
          // The rows include the plain window title, so ShowFilterCaption has to come after them
          // or the filter mark would be lost.
          ApplyCaptionRows(*this, Captions());
          ShowFilterCaption();
          SetPopupCaptions(QevFunktionen);
          // Asks the engine for its state, so that a change of language during a capture keeps the
          // caption that belongs to a running one.
          BStart.SetCaption(LoadMessage(Engine.Running() ? 801 : 802));
          // The headings are consecutive messages: column 0 takes 862 and column 7 takes 869.
          for (int c = 0; c < PairColumns; ++c)
              AufzeichnungGrid.SetCell(c, 0, LoadMessage(static_cast<unsigned>(862 + c)));
      }) {
    SetCaption("Aufzeichnung");
    SetBounds(0, 84, 628, 425);
    HelpContext = 25;
    // The engine's analysis, save and load show their progress in the progress window.
    Engine.Progress.show = [](const std::string& text, std::uint32_t range) {
        ShowProgress(text, 0, 0, range);
    };
    Engine.Progress.step = [](std::uint32_t position) { SetProgressPosition(position); };
    Engine.Progress.close = [] { CloseProgress(); };
    PopupMenu = &QevFunktionen;
    // These boxes only display engine values; Refresh and the timers overwrite them.
    for (auto* e : {&EditPaare, &EditFrames, &EditKBytes, &EditApiBuffer, &EditBroadcast, &EditFrames_s,
                    &EditPeak, &DrvIdx, &EditElapsed, &Langzeitaufzeichnung})
        e->ReadOnly = true;
    BStart.BitBtn = true;
    // Both timers stay off until showRunning. The poll runs every 25 ms and the rate display every
    // 1000 ms.
    TimerCapture.SetEnabled(false);
    TimerCapture.SetInterval(25);
    TimerSek.SetEnabled(false);
    TimerSek.SetInterval(1000);
    TimerCapture.OnTimer = [this](ui::Component&) { TimerCaptureTimer(); };
    TimerSek.OnTimer = [this](ui::Component&) { TimerSekTimer(); };

    auto& grid = AufzeichnungGrid;
    grid.SetColCount(PairColumns);
    // One heading row and the empty last row, the same count that Refresh computes for no pairs.
    grid.SetRowCount(2);
    grid.FixedRows = 1;
    grid.FixedCols = 0;
    grid.DefaultRowHeight = 18;
    for (int c = 0; c < PairColumns; ++c) {
        grid.SetColWidth(c, PairWidths[c]);
        grid.SetCellColor(c, 0, 0xB6B505); // RGB(5, 181, 182)
    }
    // The pairs are the engine's; the grid reads the rows it shows. The last row is always empty.
    grid.SetCellSource([this](int col, int row) -> std::string {
        const auto& pairs = Engine.Pairs();
        // Grid row 1 is pair 0. For row 0 the cast turns -1 into a huge index, so the range check
        // below covers it along with the empty last row.
        const auto i = static_cast<std::size_t>(row - 1);
        if (i >= pairs.size()) return {};
        const auto& p = pairs[i];
        switch (col) {
        case 0:
            return p.marked ? ">" : "";
        case 1:
        case 2: {
            // Names in place of addresses while the symbolic display is ticked.
            const std::string& address = col == 1 ? p.stationA : p.stationB;
            return qevano::Symbols().SymbolicDisplay() ? qevano::MacAddressToSymbol(address) : address;
        }
        case 3:
            return p.protocol;
        case 4:
            return std::to_string(p.framesA);
        case 5:
            return std::to_string(p.framesB);
        case 6:
            return std::to_string(p.bytesA);
        default:
            return std::to_string(p.bytesB);
        }
    });
    // A click on column 0 while no capture runs toggles the mark; a double click marks the current row
    // and analyses.
    grid.OnSelectCell = [this](ui::Component&, int col, int row, bool&) {
        // The upper bound keeps a click on the empty last row from reaching ToggleMark: with 3
        // pairs, rows 1 to 3 pass and row 4 does not.
        if (col == 0 && !Engine.Running() && row >= 1 &&
            static_cast<std::size_t>(row) <= Engine.Pairs().size()) {
            Engine.ToggleMark(static_cast<std::size_t>(row - 1));
            AufzeichnungGrid.RowsChanged(row, row);
        }
    };
    grid.OnDblClick = [this](ui::Component&) {
        const int row = AufzeichnungGrid.Row();
        if (Engine.Running() || row < 1 || static_cast<std::size_t>(row) > Engine.Pairs().size()) return;
        // Toggles only when the mark is missing, so the row ends up marked whatever its state was,
        // and the analysis that follows includes the mark.
        if (!Engine.Pairs()[static_cast<std::size_t>(row - 1)].marked)
            Engine.ToggleMark(static_cast<std::size_t>(row - 1));
        AufzeichnungGrid.RowsChanged(row, row);
        BAnalyseClick(true);
    };

    BStart.OnClick = [this](ui::Component&) { BStartClick(); };
    BClear.OnClick = [this](ui::Component&) { BClearClick(); };
    BAnalyse.OnClick = [this](ui::Component&) { BAnalyseClick(true); };
    BDrucken.OnClick = [](ui::Component&) { RunHandOver(HandOvers.PrintPairs); };
    BHilfe.OnClick = [](ui::Component&) { ui::application().HelpContext(25); };
    BAbbruch.OnClick = [this](ui::Component&) { Close(); };
    QevFunktionen.Insert(-1, "Parameter", "Parameter").OnClick = [](ui::Component&) {
        if (QevParameterForm) QevParameterForm->ShowModal();
    };
    QevFunktionen.Insert(-1, "Filter", "Filter").OnClick = [](ui::Component&) {
        if (AnzeigeFilterForm) AnzeigeFilterForm->ShowModal();
    };
    OnActivate = [this](ui::Component&) {
        if (SymManagerForm) SymManagerForm->RefreshAddressDisplays(6);
        BStart.SetEnabled(true);
    };
    // A running capture is stopped before the window goes, and the window is set to stopped before
    // a message can appear. The accept flag is left alone, so nothing here holds up the closing.
    // The detail, frame list and recording windows close along with this one.
    OnCloseQuery = [this](ui::Component&, bool&) {
        if (Engine.Running()) {
            const int status = Engine.Stop();
            showStopped();
            if (status) showCaptureText(LoadMessage(static_cast<unsigned>(status)));
        }
        for (ui::Form* f : std::initializer_list<ui::Form*>{DetailForm, AnalyseForm, RecordForm})
            if (f && f->Visible()) f->Close();
    };
    // Gives the window its idle look through the same path as a later stop. It uses programDir_
    // for the LED picture, which is initialised by now.
    showStopped();
    Refresh();
}

TAufzeichnungForm::~TAufzeichnungForm() {
    // Clears the global pointer only if it names this window, so destroying a second instance
    // leaves the registered one in place. Other code tests the pointer before use.
    if (AufzeichnungForm == this) AufzeichnungForm = nullptr;
}

// Call only after Engine.Start has succeeded: it starts the poll. Analyse stays disabled until
// showStopped.
void TAufzeichnungForm::showRunning() {
    BStart.SetCaption(LoadMessage(801));
    BStart.Glyph = (std::filesystem::path(programDir_) / "icon" / "Led3on.BMP").string();
    BAnalyse.SetEnabled(false);
    TimerCapture.SetEnabled(true);
    TimerSek.SetEnabled(true);
}

// The counterpart of showRunning. It sets fixed states and toggles nothing, so calling it for a
// window already stopped does no harm; the failed start and the constructor rely on that. It does
// not stop the engine itself.
void TAufzeichnungForm::showStopped() {
    TimerCapture.SetEnabled(false);
    TimerSek.SetEnabled(false);
    BAnalyse.SetEnabled(true);
    BStart.Glyph = (std::filesystem::path(programDir_) / "icon" / "Led3off.BMP").string();
    BStart.SetCaption(LoadMessage(802));
}

// One button for both directions, chosen by the engine's state. In each branch the window is
// brought up to date before a message box opens, so that the user sees the true state behind it.
void TAufzeichnungForm::BStartClick() {
    if (!Engine.Running()) {
        // The detail and list windows show frames of the previous capture, so they close before
        // the engine starts a new one.
        if (DetailForm && DetailForm->Visible()) DetailForm->Close();
        if (AnalyseForm && AnalyseForm->Visible()) AnalyseForm->Close();
        if (MForm) MForm->SetCaption(QevanoTitle);
        const int status = Engine.Start();
        if (status != 0) {
            showStopped();
            Refresh();
            showCaptureText(LoadMessage(static_cast<unsigned>(status)));
            return;
        }
        showRunning();
        // Done only after a successful start: when Start fails, the early return above leaves the
        // old frame list as it was.
        if (AnalyseForm) AnalyseForm->ClearList();
        Refresh();
        return;
    }
    const int status = Engine.Stop();
    showStopped();
    Refresh();
    if (status != 0) showCaptureText(LoadMessage(static_cast<unsigned>(status)));
}

// One poll can bring two kinds of status. A library status means the capture has ended and takes
// precedence; a recording status is only reported, and the timers go on.
void TAufzeichnungForm::TimerCaptureTimer() {
    const qevano::PollResult r = Engine.Poll();
    if (r.libraryStatus != 0) {
        // The capture stopped: a beep, the window stopped, and what the library said.
        ui::application().Beep();
        // Switches the timers off before the box opens, so that no further tick polls while the
        // box waits for the user.
        showStopped();
        Refresh();
        showCaptureText(qevano::CaptureStatusText(r.libraryStatus));
        return;
    }
    Refresh();
    if (r.recordStatus != 0) ShowMessageById(static_cast<unsigned>(r.recordStatus));
}

// The engine's tick comes first, because the rate, peak and elapsed time shown below are read
// after it.
void TAufzeichnungForm::TimerSekTimer() {
    Engine.OneSecondTick();
    EditFrames_s.SetText(std::to_string(Engine.FramesPerSecond()));
    EditPeak.SetText(std::to_string(Engine.Peak()));
    EditElapsed.SetText(Engine.ElapsedText());
}

// Reads everything afresh from the engine and changes nothing there, so it may be called after any
// action, running or stopped.
void TAufzeichnungForm::Refresh() {
    const auto pairs = Engine.Pairs().size();
    EditPaare.SetText(std::to_string(pairs));
    EditFrames.SetText(std::to_string(Engine.Frames()));
    // Whole kilobytes, rounded down: 2047 bytes show as 1.
    EditKBytes.SetText(std::to_string(Engine.ByteTotal() / 1024));
    EditApiBuffer.SetText(Engine.Frames() == 0 ? "0" : Engine.FillText());
    EditBroadcast.SetText(std::to_string(Engine.Broadcasts()));
    EditFrames_s.SetText(std::to_string(Engine.FramesPerSecond()));
    EditPeak.SetText(std::to_string(Engine.Peak()));
    DrvIdx.SetText(std::to_string(Engine.DrvIdx()));
    EditElapsed.SetText(Engine.ElapsedText());
    // Heading row plus pairs plus the empty last row: 3 pairs give 5 rows, with the pairs in rows
    // 1 to 3 and row 4 empty.
    const int rows = static_cast<int>(pairs) + 2;
    if (AufzeichnungGrid.RowCount() != rows) AufzeichnungGrid.SetRowCount(rows);
    // Needed even when the row count is unchanged, since the frame and byte counts inside existing
    // rows move with the traffic.
    AufzeichnungGrid.RowsChanged(1, rows - 1);
    ShowRecordBox();
}

// The file name is refreshed only while the box is visible. Refresh calls this too, so a new
// record number appears with the next poll.
void TAufzeichnungForm::ShowRecordBox() {
    const bool on = QevParameterForm && QevParameterForm->Values.RecordOn;
    LangzeitLabel.SetVisible(on);
    Langzeitaufzeichnung.SetVisible(on);
    if (on) Langzeitaufzeichnung.SetText(qevano::RecordFileName(Engine.RecordNumber()));
}

void TAufzeichnungForm::BClearClick() {
    // Remembered before the call, because the engine may stop the capture while clearing;
    // comparing before and after tells whether the window has to follow.
    const bool wasRunning = Engine.Running();
    if (!AnalyseForm) return;
    const int status = Engine.BClearClick(AnalyseForm->List);
    AnalyseForm->ListChanged();
    if (wasRunning && !Engine.Running()) showStopped();
    Refresh();
    if (status != 0) showCaptureText(LoadMessage(static_cast<unsigned>(status)));
}

// The engine decides what the analysis leads to. Either the recording list is to be shown, and the
// frame list window is left untouched, or the frames are in AnalyseForm->List and that window
// comes to the front. A status is reported after the window is up in both cases.
void TAufzeichnungForm::BAnalyseClick(bool fromControl) {
    if (!AnalyseForm) return;
    const qevano::AnalyseResult r =
        Engine.BAnalyseClick(fromControl, AnalyseForm->List, CurrentListSettings());
    Refresh();
    if (r.showRecordList) {
        if (RecordForm) {
            RecordForm->Refresh();
            RecordForm->Show();
        }
        if (r.status) ShowMessageById(static_cast<unsigned>(r.status));
        return;
    }
    AnalyseForm->ListChanged();
    AnalyseForm->Show();
    if (r.status) ShowMessageById(static_cast<unsigned>(r.status));
}

// An empty result means there is nothing to show, and the list is left alone. Unlike
// BAnalyseClick, this does not bring the list window to the front.
void TAufzeichnungForm::ApplyDisplayFilters() {
    if (!AnalyseForm) return;
    const auto r = Engine.ReapplyDisplayFilters(AnalyseForm->List, CurrentListSettings());
    if (!r) return;
    AnalyseForm->ListChanged();
    if (r->status) ShowMessageById(static_cast<unsigned>(r->status));
}

int TAufzeichnungForm::SaveCaptureFile() {
    // Checked before the dialog, so the user is not asked for a file name when there is no frame
    // to save.
    if (Engine.ValidSlots() < 1) return MsgNo(7050);
    ui::FileDialogRequest request;
    request.save = true;
    request.title = LoadMessage(TextNo(7400));
    request.filter = "CaptureDatei ( *.cap)|*.cap";
    request.defaultExt = "cap";
    request.initialDir = MGlobalRecord.ProjectDir;
    auto file = ui::application().fileDialogs().run(request);
    // Cancelling counts as success, so the caller has no message to show.
    if (!file) return 0;
    return Engine.SaveCapture(*file);
}

// Shows its own messages and also returns the status, so a caller must not report it a second
// time. The one exception is 5304 for a cancelled dialog, which is returned without a message.
int TAufzeichnungForm::LoadCaptureFile() {
    ui::FileDialogRequest request;
    request.title = LoadMessage(60);
    request.filter = "CaptureDatei ( *.cap)|*.cap";
    request.defaultExt = "cap";
    request.initialDir = MGlobalRecord.ProjectDir;
    auto file = ui::application().fileDialogs().run(request);
    if (!file) return MsgNo(5304);
    if (!AnalyseForm) return 0;
    const bool wasRunning = Engine.Running();
    // A load stops a running capture first (its ring is replaced): the window shows it stopped.
    bool taken = false;
    std::string reason;
    // taken tells whether the file's frames replaced the old capture, and reason carries the
    // engine's explanation. They are separate from the status because a load can be taken and
    // still return a message.
    const int status = Engine.LoadCapture(*file, AnalyseForm->List, CurrentListSettings(), &taken, &reason);
    // The title names the file whose frames are shown: a refused file leaves the old capture and title.
    if (taken && MForm) MForm->SetCaption(std::string(QevanoTitle) + "  " + *file);
    if (wasRunning) showStopped();
    AnalyseForm->ListChanged();
    Refresh();
    // The most specific message wins: 5806 with file and reason, then 5813 for a refused file with
    // a known reason, then the plain message of the status.
    if (status == 5806)
        ShowMessageByIdFmt(MsgNo(5806), {*file, reason});
    else if (!taken && !reason.empty())
        ShowMessageByIdFmt(MsgNo(5813), {*file, reason});
    else if (status)
        ShowMessageById(static_cast<unsigned>(status));
    return status;
}

// Returns the status without showing it, so reporting is left to the caller, unlike
// LoadCaptureFile. The list window is brought up only on success, while counters and list are
// refreshed either way.
int TAufzeichnungForm::LoadRecording() {
    if (!AnalyseForm) return 0;
    const bool wasRunning = Engine.Running();
    const int status = Engine.LoadRecording(AnalyseForm->List, CurrentListSettings());
    if (wasRunning) showStopped();
    Refresh();
    AnalyseForm->ListChanged(); // also after a refusal that came once the ring was replaced
    if (status == 0) AnalyseForm->Show();
    return status;
}
