// The single status window "Einzelstatus" (TCpEStatusForm): one job of the overall status window, with the
// parameters of its connection and its status record, polled; opened modally by "&Detail".
#pragma once

#include "configurator/online/CpStatusWindow.h"

#include <cstdint>
#include <optional>

class TCpEStatusForm : public CpJobWindow {
public:
    TCpEStatusForm();
    ~TCpEStatusForm() override;
    ui::Panel &TransPanelLokal, &TransPanelFremd, &IpPanelLokal, &IpPanelFremd;
    ui::Edit &TransLokalerTsapLaenge, &TransLokalTsapHex, &TransLokalTsapAsc, &TransFremderTsapLaenge,
        &TransFremderTsapHex, &TransFremderTsapAsc, &TransFremdeAdresse, &LokalerPort, &FremderPort,
        &IPFremdeAdresse;
    ui::StringGrid& EStatusGrid;
    ui::Button& BAktual;

    void FormCreate();
    void FormCloseQuery(bool& canClose) override;
    void BStatusClick() override;
    void BAktualClick();
    void Timer1Timer() override;

    std::uint16_t LoadJob(std::uint8_t kind, JobId id);
    std::uint16_t PollJob();
    void ShowConnection(std::uint8_t kind);
    void ShowJobStatus();

    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

protected:
    void ShowTexts() override;

private:
    void showHeads();
    void showRecord(const JobStatusRecord& s);
    // The record the grid shows (the trace window polls into the shared one while this one is closed).
    std::optional<JobStatusRecord> shown_;
};

extern TCpEStatusForm* CpEStatusForm;
