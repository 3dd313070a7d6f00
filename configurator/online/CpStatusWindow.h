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
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ui = platform::ui;

// The rows of several spans in order: the shared rows of a window's design before its own.
template <class Row> std::vector<Row> JoinRows(std::initializer_list<std::span<const Row>> parts) {
    std::vector<Row> rows;
    for (const auto& part : parts)
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

// The grid of a status window: its size, fixed rows and columns (painted in the title colour), the row
// height (0 keeps the grid's own) and the column widths from column 0 on.
struct StatusGridDesign {
    int cols, rows, fixedRows, fixedCols, rowHeight;
    std::span<const int> widths;
};

class CpStatusWindow : public ui::Form {
public:
    ui::Label &LabelMacAdrRemote, &AdresseRemote, &LabelMacAdrLokal, &AdresseLokal, &Status;
    ui::Button &BStatus, &BAbbruch, &BHilfe;
    ui::Timer& Timer1;

    virtual void FormCloseQuery(bool& canClose) = 0;
    virtual void BStatusClick() = 0;
    virtual void Timer1Timer() = 0;
    void BAbbruchClick();
    void BHilfeClick();
    // The caption setter: the caption rows, then the run-time texts again in the current language.
    void SetCaptions();

    // The header rows and caption rows every status window starts with.
    static std::span<const ControlRow> AddressRows();
    static std::span<const CaptionRow> SharedCaptionRows();

protected:
    struct Design {
        const char* name;
        const char* caption; // the design caption, until a CP has been read
        int width, height;
        int helpContext;    // the window's own (F1); 0 for none
        int helpButton;     // "&Hilfe"
        unsigned titleText; // the text that begins the caption once a CP has been read
        std::span<const ControlRow> controls;
        std::span<const CaptionRow> captions;
    };
    explicit CpStatusWindow(const Design& design);

    // The caption: the title text, two blanks and the name.
    void ShowTitle(const std::string& name);
    // `Status` shows the text of the CP's state byte.
    void ShowCpState(std::uint8_t state);
    // `AdresseRemote` and `AdresseLokal` show the header address texts of the protocol window.
    void ShowAddressTexts();
    void SetUpGrid(ui::StringGrid& grid, const StatusGridDesign& design);
    // A poll that failed: lamp and timer off, the window closes, the error box, the pending error.
    void EndFailedPoll(std::uint16_t result);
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

    std::uint8_t Polling = 1;
    std::uint8_t Kind = 0;

    // The release of the CP's selection.
    void ReleaseJob();

    static std::span<const ControlRow> JobHeaderRows();
    static std::span<const CaptionRow> JobCaptionRows();

protected:
    explicit CpJobWindow(const Design& design);
    // The select-one request for the job; the caption shows the connection's name in every case.
    std::uint16_t SelectJob(std::uint8_t kind, JobId id);
    // The addresses, the kind's name and the connection's priority, SSNR offset and ANR; the view of it.
    ConnectionView ShowJobHeader(std::uint8_t kind);
};

// The select-one request of both single windows: the job's connection record into the kind's record.
std::uint16_t SelectOneJob(std::uint8_t kind, JobId id);
// The poll of both single windows: one status record; the reply's CP state in *state.
std::uint16_t PollOneJob(JobStatusRecord& record, std::uint8_t& state);
// The release of the CP's selection.
void ReleaseSelection();
