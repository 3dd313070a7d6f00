// What the four status windows of the test window share (overall status, single status, trace and status
// words): the header with the two station addresses and the CP state, the lamp button "S&tatus",
// "&Schließen", "&Hilfe" and the poll timer, their grid's fixed cells, and the texts they show at run time.
// Those texts are kept as the CP's data and the numbers of the texts that show it, so that a language
// switch shows them again in the new language. The single status and trace windows add the job header of
// one connection (CpJobWindow). Main thread only.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "configurator/online/CpJobTable.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ui = platform::ui;

// The program's pointer to a window (CpGStatusForm and the others) while the window lives.
template <class W> class FormPointer {
public:
    FormPointer(W*& global, W* form) : global_(global), form_(form) { global_ = form_; }
    ~FormPointer() {
        if (global_ == form_) global_ = nullptr;
    }
    FormPointer(const FormPointer&) = delete;
    FormPointer& operator=(const FormPointer&) = delete;

private:
    W*& global_;
    W* form_;
};

// The grid of a status window: its size, fixed rows and columns (painted in the title colour), the row
// height (0 keeps the grid's own) and the column widths from column 0 on.
struct StatusGridDesign {
    int cols, rows, fixedRows, fixedCols, rowHeight;
    std::span<const int> widths;
};

// A button of a status window's bottom row between "S&tatus" and "&Schließen" (95 x 27 each, 102 apart
// from the left edge of the second place on), with the text number its caption setter gives it (0: none).
struct BarButton {
    const char* name;
    const char* caption;
    unsigned text = 0;
};

// A status window as data. Its controls are the two address rows, the job header (single status and
// trace), the window's own rows, then the bottom row: "S&tatus", the window's own buttons, "&Schließen"
// and "&Hilfe". Its caption rows are those of the shared controls, of its own buttons and its own.
struct StatusWindowDesign {
    const char* name;
    const char* caption; // the design caption, until a CP has been read
    int width, height;
    int helpContext;    // the window's own (F1); 0 for none
    int helpButton;     // "&Hilfe"
    unsigned titleText; // the text that begins the caption once a CP has been read
    bool jobHeader;
    std::span<const ControlRow> controls;
    std::span<const BarButton> buttons;
    int barTop, closeLeft; // the bottom row's top; the left edge of "&Schließen"
    std::span<const CaptionRow> captions;

    // The whole lists, made on first use into the two caches below.
    std::span<const ControlRow> Rows() const;
    std::span<const CaptionRow> Captions() const;
    mutable std::vector<ControlRow> allRows = {};
    mutable std::vector<CaptionRow> allCaptions = {};
};

class CpStatusWindow : public ui::Form {
public:
    ui::Label &LabelMacAdrRemote, &AdresseRemote, &LabelMacAdrLokal, &AdresseLokal, &Status;
    ui::Button &BStatus, &BAbbruch, &BHilfe;
    ui::Timer& Timer1;

    // 1 while the overall, single status or trace window polls (the status words poll by the timer alone).
    std::uint8_t Polling = 0;

    // Closing stops the timer and puts the lamp out, then the window's own part.
    void FormCloseQuery(bool& canClose);
    virtual void BStatusClick() = 0;
    // A tick polls once; a failed poll ends polling and closes the window.
    void Timer1Timer();
    void BAbbruchClick();
    void BHilfeClick();
    // The caption setter: the caption rows, then the run-time texts again in the current language.
    void SetCaptions();

protected:
    explicit CpStatusWindow(const StatusWindowDesign& design);

    // The caption: the title text, two blanks and the name.
    void ShowTitle(const std::string& name);
    // `Status` shows the text of the CP's state byte.
    void ShowCpState(std::uint8_t state);
    // `AdresseRemote` and `AdresseLokal` show the header address texts of the protocol window.
    void ShowAddressTexts();
    void SetUpGrid(ui::StringGrid& grid, const StatusGridDesign& design);
    // The texts of these numbers into the cells from (col, row) on, along the row or down the column.
    static void ShowTextCells(ui::StringGrid& grid, int col, int row, bool down,
                              std::span<const unsigned> texts);
    // One poll and what the window shows of it: 0 or the result of the request.
    virtual std::uint16_t PollAndShow() = 0;
    // What the window does on closing besides timer and lamp.
    virtual void Closing() = 0;
    // The window's own run-time texts again, from what it keeps of them.
    virtual void ShowTexts() = 0;

    template <class W> void OnClick(ui::Button& button, void (W::*handler)()) {
        button.OnClick = [this, handler](ui::Component&) { (static_cast<W*>(this)->*handler)(); };
    }

private:
    std::span<const CaptionRow> captionRows_;
    unsigned titleText_;
    int helpButton_;
    // The title text in the language of the caption (the test window sets the status words' caption).
    std::string title_;
    std::optional<std::uint8_t> cpState_;
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

// The single status and trace windows: the header of one job's connection, its connection kind and the
// polling flag (1 whenever a job has been loaded).
class CpJobWindow : public CpStatusWindow {
public:
    ui::Label &LabelVTyp, &VerbTyp, &LabelSSNROffset, &SSNROffset, &LabelANR, &ANR, &LabelPrio, &Prio;

    std::uint8_t Kind = 0;

    // Selects the job on the CP; on success the window polls it. 0 or the result of the request.
    virtual std::uint16_t LoadJob(std::uint8_t kind, JobId id) = 0;
    // The release of the CP's selection.
    void ReleaseJob();

protected:
    explicit CpJobWindow(const StatusWindowDesign& design);
    // The select-one request for the job; the caption shows the connection's name in every case.
    std::uint16_t SelectJob(std::uint8_t kind, JobId id);
    // The addresses, the kind's name and the connection's priority, SSNR offset and ANR; the view of it.
    ConnectionView ShowJobHeader(std::uint8_t kind);
    // Polling on: the timer runs, the flag is 1, the lamp is lit.
    void StartPolling();
};

// The select-one request of both single windows: the job's connection record into the kind's record.
std::uint16_t SelectOneJob(std::uint8_t kind, JobId id);
// The poll of both single windows: one status record; the reply's CP state in *state.
std::uint16_t PollOneJob(JobStatusRecord& record, std::uint8_t& state);
// The release of the CP's selection.
void ReleaseSelection();
