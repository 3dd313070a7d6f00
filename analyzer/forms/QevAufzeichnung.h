// The capture window `TAufzeichnungForm` over the capture engine: Start and Stop with the LED picture,
// the poll and one-second timers, the counter boxes, the station-pair grid (virtual rows read from the
// engine), marks, Clear, Analyse, and the capture file commands of the main window and the frame list.
#pragma once

#include "analyzer/QevAufzeichnung.h"
#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Timer.h"

namespace ui = platform::ui;

class TAufzeichnungForm : public ui::Form {
public:
    TAufzeichnungForm(qevano::TQevParameter& params, qevano::TAnzeigeFilter& filter,
                      const std::string& programDir);
    ~TAufzeichnungForm() override;

    qevano::TAufzeichnung Engine;
    ui::Button &BStart, &BClear, &BAnalyse, &BDrucken, &BHilfe, &BAbbruch;
    ui::StringGrid& AufzeichnungGrid;
    ui::Edit &EditPaare, &EditFrames, &EditKBytes, &EditApiBuffer, &EditBroadcast, &EditFrames_s, &EditPeak,
        &DrvIdx, &EditElapsed, &Langzeitaufzeichnung;
    ui::Label& LangzeitLabel;
    ui::Timer& TimerCapture;
    ui::Timer& TimerSek;
    ui::PopupMenu& QevFunktionen;

    void BStartClick();
    void BClearClick();
    // The Analyse button (fromControl) or the main window's Open.
    void BAnalyseClick(bool fromControl);
    // After the filter dialog's OK: the frame list shows at once what the new display filters let through.
    void ApplyDisplayFilters();
    // The window's title, with the mark of the station-pair (capture) filter while it is on; also after a
    // switch of language.
    void ShowFilterCaption();
    void TimerCaptureTimer();
    void TimerSekTimer();
    // The long-term label and box: shown with "Record<n>.rec" while long-term recording is on.
    void ShowRecordBox();
    // Puts the engine's counters and pairs on the window.
    void Refresh();

    // Capture file: Save and Open of the main window and the frame list. 0 done or cancelled by the user
    // (Save), else the message number; 5304 when the open dialog was cancelled. Open shows its failures
    // itself, naming the file and why it was refused.
    int SaveCaptureFile();
    int LoadCaptureFile();
    // Loads the chosen recording of the recording list and shows the frame list.
    int LoadRecording();

    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();

private:
    void showStopped();
    void showRunning();
    std::string programDir_;
    CaptionSetterRegistration captions_;
};

extern TAufzeichnungForm* AufzeichnungForm;
