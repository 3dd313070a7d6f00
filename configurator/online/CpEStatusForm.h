// The single status window "Einzelstatus" (TCpEStatusForm): one job of the overall status window, with the
// parameters of its connection and its status record, polled; opened modally by "&Detail".
#pragma once

#include "configurator/online/CpStatusWindow.h"

#include <cstdint>
#include <optional>

class TCpEStatusForm;
extern TCpEStatusForm* CpEStatusForm;

class TCpEStatusForm : public CpJobWindow {
public:
    TCpEStatusForm();
    ui::Panel &TransPanelLokal, &TransPanelFremd, &IpPanelLokal, &IpPanelFremd;
    ui::Edit &TransLokalerTsapLaenge, &TransLokalTsapHex, &TransLokalTsapAsc, &TransFremderTsapLaenge,
        &TransFremderTsapHex, &TransFremderTsapAsc, &TransFremdeAdresse, &LokalerPort, &FremderPort,
        &IPFremdeAdresse;
    ui::StringGrid& EStatusGrid;
    ui::Button& BAktual;

    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

    void FormCreate();
    void BStatusClick() override;
    void BAktualClick();

    std::uint16_t LoadJob(std::uint8_t kind, JobId id) override;
    std::uint16_t PollJob();
    void ShowConnection(std::uint8_t kind);
    void ShowJobStatus();

private:
    // The record the grid shows (the trace window polls into the shared one while this one is closed).
    std::optional<JobStatusRecord> shown_;

    std::uint16_t PollAndShow() override;
    void Closing() override;
    void ShowTexts() override;
    void showRecord(const JobStatusRecord& s);
    FormPointer<TCpEStatusForm> self_{CpEStatusForm, this};
};
