// The single status window "Einzelstatus" (TCpEStatusForm): one job of the overall status window, with the
// parameters of its connection and its status record, polled; opened modally by "&Detail".
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "configurator/online/CpJobTable.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"

#include <cstdint>

namespace ui = platform::ui;

class TCpEStatusForm : public ui::Form {
public:
    TCpEStatusForm();
    ~TCpEStatusForm() override;
    ui::Label &LabelMacAdrRemote, &AdresseRemote, &LabelMacAdrLokal, &AdresseLokal, &LabelVTyp, &VerbTyp,
        &LabelSSNROffset, &SSNROffset, &LabelANR, &ANR, &LabelPrio, &Prio, &Status;
    ui::Panel &TransPanelLokal, &TransPanelFremd, &IpPanelLokal, &IpPanelFremd;
    ui::Edit &TransLokalerTsapLaenge, &TransLokalTsapHex, &TransLokalTsapAsc, &TransFremderTsapLaenge,
        &TransFremderTsapHex, &TransFremderTsapAsc, &TransFremdeAdresse, &LokalerPort, &FremderPort,
        &IPFremdeAdresse;
    ui::StringGrid& EStatusGrid;
    ui::Button &BStatus, &BAktual, &BAbbruch, &BHilfe;
    ui::Timer& Timer1;

    // 1 while polling; set whenever a job has been loaded.
    std::uint8_t Polling = 1;
    std::uint8_t Kind = 0;

    void FormCreate();
    void FormCloseQuery(bool& canClose);
    void BStatusClick();
    void BAktualClick();
    void BAbbruchClick();
    void BHilfeClick();
    void Timer1Timer();

    std::uint16_t LoadJob(std::uint8_t kind, JobId id);
    std::uint16_t PollJob();
    void ReleaseJob();
    void ShowConnection(std::uint8_t kind);
    void ShowJobStatus();

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TCpEStatusForm* CpEStatusForm;

// The select-one request of both single windows: the job's connection record into the kind's record.
std::uint16_t SelectOneJob(std::uint8_t kind, JobId id);
// The poll of both single windows: one status record; the reply's CP state in *state.
std::uint16_t PollOneJob(JobStatusRecord& record, std::uint8_t& state);
// The release of the CP's selection.
void ReleaseSelection();
