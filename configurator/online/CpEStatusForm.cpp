/*
 * Shows the status of a single job together with the addresses of its connection. LoadJob selects
 * the job, starts the polling and has ShowConnection fill the panels; from then on PollJob fetches
 * the record into SingleJob.job, and ShowJobStatus writes it to the grid. shown_ keeps the record
 * on display, so that a language switch can write it again without asking the CP. Polling by timer
 * and the button BAktual exclude each other: the button is enabled only while polling is off.
 */
#include "configurator/online/CpEStatusForm.h"

#include "common/MMessage.h"
#include "configurator/online/CpDiagnosis.h"

TCpEStatusForm* CpEStatusForm = nullptr;

namespace {

// Adds up to 570, which leaves 12 of the grid's width of 582.
const int ColumnWidths[] = {130, 90, 60, 290};

const ControlRow Controls[] = {
    {ControlKind::Label, "Status", "", 340, 8, 250, 17},
    {ControlKind::Panel, "TransPanelLokal", "", 8, 76, 270, 100, "Lokaler Tsap"},
    {ControlKind::Label, "TransLokalTsapLaengeLabel", "TransPanelLokal", 8, 22, 66, 17, "Länge :"},
    {ControlKind::Edit, "TransLokalerTsapLaenge", "TransPanelLokal", 76, 20, 40, 21},
    {ControlKind::Label, "TransLokalTsapHexLabel", "TransPanelLokal", 8, 48, 66, 17, "Hex :"},
    {ControlKind::Edit, "TransLokalTsapHex", "TransPanelLokal", 76, 46, 184, 21},
    {ControlKind::Label, "TransLokalTsapAscLabel", "TransPanelLokal", 8, 74, 66, 17, "Asc :"},
    {ControlKind::Edit, "TransLokalTsapAsc", "TransPanelLokal", 76, 72, 184, 21},
    {ControlKind::Panel, "TransPanelFremd", "", 290, 76, 300, 126, "Fremder Tsap"},
    {ControlKind::Label, "TransFremdTsapLaengeLabel", "TransPanelFremd", 8, 22, 82, 17, "Länge :"},
    {ControlKind::Edit, "TransFremderTsapLaenge", "TransPanelFremd", 92, 20, 40, 21},
    {ControlKind::Label, "TransFremderTsapHexLabel", "TransPanelFremd", 8, 48, 82, 17, "Hex :"},
    {ControlKind::Edit, "TransFremderTsapHex", "TransPanelFremd", 92, 46, 198, 21},
    {ControlKind::Label, "TransFremderTsapAscLabel", "TransPanelFremd", 8, 74, 82, 17, "Asc :"},
    {ControlKind::Edit, "TransFremderTsapAsc", "TransPanelFremd", 92, 72, 198, 21},
    {ControlKind::Label, "TransFremdeAdrLabel", "TransPanelFremd", 8, 100, 82, 17, "Fremde Adr:"},
    {ControlKind::Edit, "TransFremdeAdresse", "TransPanelFremd", 92, 98, 198, 21},
    // The IP panels lie where the transport panels lie; a job of a TCP or UDP connection shows them instead.
    {ControlKind::Panel, "IpPanelLokal", "", 8, 76, 270, 100, "", 0, {}, false},
    {ControlKind::Label, "LabelLokaleStation", "IpPanelLokal", 8, 4, 200, 17, "Lokale Station"},
    {ControlKind::Label, "LokalerPortLabel", "IpPanelLokal", 8, 30, 70, 17, "Port :"},
    {ControlKind::Edit, "LokalerPort", "IpPanelLokal", 80, 28, 80, 21},
    {ControlKind::Panel, "IpPanelFremd", "", 290, 76, 300, 100, "", 0, {}, false},
    {ControlKind::Label, "LabelFremdeStation", "IpPanelFremd", 8, 4, 200, 17, "Fremde Station"},
    {ControlKind::Label, "FremderPortLabel", "IpPanelFremd", 8, 30, 125, 17, "Port :"},
    {ControlKind::Edit, "FremderPort", "IpPanelFremd", 135, 28, 80, 21},
    {ControlKind::Label, "LabelFremdeIpAdresse", "IpPanelFremd", 8, 56, 125, 17, "&IP-Adresse :"},
    {ControlKind::Edit, "IPFremdeAdresse", "IpPanelFremd", 135, 54, 155, 21},
    {ControlKind::StringGrid, "EStatusGrid", "", 8, 210, 582, 138},
};

const BarButton Buttons[] = {
    {"BAktual", "&Aktualisieren", TextNo(6)},
};

const CaptionRow Captions[] = {
    {TextNo(688), "LabelLokaleStation"},        {TextNo(689), "LabelFremdeStation"},
    {TextNo(690), "LabelFremdeIpAdresse"},      {TextNo(754), "TransLokalTsapLaengeLabel"},
    {TextNo(754), "TransFremdTsapLaengeLabel"}, {TextNo(755), "TransFremdeAdrLabel"},
    {TextNo(1526), "TransPanelLokal"},          {TextNo(1534), "TransPanelFremd"},
};

const StatusWindowDesign Design{
    "CpEStatusForm", "Einzelstatus", 606, 420, 91,       71, TextNo(682), true,
    Controls,        Buttons,        354, 392, Captions,
};

} // namespace

TCpEStatusForm::TCpEStatusForm()
    : CpJobWindow(Design), TransPanelLokal(Need<ui::Panel>(*this, "TransPanelLokal")),
      TransPanelFremd(Need<ui::Panel>(*this, "TransPanelFremd")),
      IpPanelLokal(Need<ui::Panel>(*this, "IpPanelLokal")),
      IpPanelFremd(Need<ui::Panel>(*this, "IpPanelFremd")),
      TransLokalerTsapLaenge(Need<ui::Edit>(*this, "TransLokalerTsapLaenge")),
      TransLokalTsapHex(Need<ui::Edit>(*this, "TransLokalTsapHex")),
      TransLokalTsapAsc(Need<ui::Edit>(*this, "TransLokalTsapAsc")),
      TransFremderTsapLaenge(Need<ui::Edit>(*this, "TransFremderTsapLaenge")),
      TransFremderTsapHex(Need<ui::Edit>(*this, "TransFremderTsapHex")),
      TransFremderTsapAsc(Need<ui::Edit>(*this, "TransFremderTsapAsc")),
      TransFremdeAdresse(Need<ui::Edit>(*this, "TransFremdeAdresse")),
      LokalerPort(Need<ui::Edit>(*this, "LokalerPort")), FremderPort(Need<ui::Edit>(*this, "FremderPort")),
      IPFremdeAdresse(Need<ui::Edit>(*this, "IPFremdeAdresse")),
      EStatusGrid(Need<ui::StringGrid>(*this, "EStatusGrid")), BAktual(Need<ui::Button>(*this, "BAktual")) {
    // These fields only display the connection, so none of them takes input.
    for (auto* e : {&TransLokalerTsapLaenge, &TransLokalTsapHex, &TransLokalTsapAsc, &TransFremderTsapLaenge,
                    &TransFremderTsapHex, &TransFremderTsapAsc, &TransFremdeAdresse, &LokalerPort,
                    &FremderPort, &IPFremdeAdresse})
        e->SetEnabled(false);
    SetUpGrid(EStatusGrid, {4, 6, 0, 1, 22, ColumnWidths});
    OnClick(BAktual, &TCpEStatusForm::BAktualClick);
    FormCreate();
}

// The grid's fixed texts (the polling flag starts at 1 with the window).
void TCpEStatusForm::FormCreate() {
    // Six heads for the six rows of column 0. The four units below fill rows 1 to 4 of column 1,
    // which is why rows 0 and 5 of that column are set one by one.
    const unsigned heads[] = {TextNo(642), TextNo(643), TextNo(644), TextNo(645), TextNo(646), TextNo(647)};
    ShowTextCells(EStatusGrid, 0, 0, true, heads);
    const unsigned units[] = {TextNo(649), TextNo(649), TextNo(649), TextNo(650)};
    ShowTextCells(EStatusGrid, 1, 1, true, units);
    // Empties the cell that showRecord later fills with the kind of job, so a call of FormCreate
    // has to be followed by showRecord if a record is on display.
    EStatusGrid.SetCell(1, 0, "");
    EStatusGrid.SetCell(1, 5, " (0-31)");
}

// The order matters: FormCreate clears the job kind in the head row, and showRecord puts it back
// in the new language. Before the first record there is nothing to restore.
void TCpEStatusForm::ShowTexts() {
    FormCreate();
    if (shown_) showRecord(*shown_);
}

std::uint16_t TCpEStatusForm::LoadJob(std::uint8_t kind, JobId id) {
    const std::uint16_t r = SelectJob(kind, id);
    if (r == 0) {
        // Polling is about to start, and a manual update is offered only while it is off.
        BAktual.SetEnabled(false);
        StartPolling();
    }
    // Runs after a failed selection too, so the panels match the kind asked for; the caller learns
    // of the failure from the result.
    ShowConnection(kind);
    return r;
}

void TCpEStatusForm::ShowConnection(std::uint8_t kind) {
    const ConnectionView v = ShowJobHeader(kind);
    // Only these two kinds use Tsaps; any other kind gets the port and IP panels.
    const bool transport = kind == KindTransport || kind == KindDatagram;
    // Both pairs of panels occupy the same place, so exactly one pair is made visible. Only the
    // fields of that pair are written; the hidden ones keep what an earlier job left in them.
    IpPanelLokal.SetVisible(!transport);
    IpPanelFremd.SetVisible(!transport);
    TransPanelLokal.SetVisible(transport);
    TransPanelFremd.SetVisible(transport);
    if (transport) {
        TransLokalerTsapLaenge.SetText(std::to_string(v.localTsapLength));
        TransLokalTsapHex.SetText(v.localTsapHex);
        TransLokalTsapAsc.SetText(v.localTsapAsc);
        TransFremdeAdresse.SetText(v.remoteAddress);
        TransFremderTsapLaenge.SetText(std::to_string(v.remoteTsapLength));
        TransFremderTsapHex.SetText(v.remoteTsapHex);
        TransFremderTsapAsc.SetText(v.remoteTsapAsc);
    } else {
        LokalerPort.SetText(std::to_string(v.localPort));
        FremderPort.SetText(std::to_string(v.remotePort));
        IPFremdeAdresse.SetText(v.remoteIp);
    }
}

// Fetches the record into SingleJob.job and updates the CP state, but leaves the grid alone.
// Callers decide whether to show the record: PollAndShow does so only after a success,
// BAktualClick in either case.
std::uint16_t TCpEStatusForm::PollJob() {
    std::uint8_t state = 0;
    const std::uint16_t r = PollOneJob(SingleJob.job, state);
    if (r == 0) ShowCpState(state);
    return r;
}

void TCpEStatusForm::ShowJobStatus() {
    // Remembered before it is shown, because ShowTexts writes this record again after a language
    // switch.
    shown_ = SingleJob.job;
    showRecord(*shown_);
}

// Rows 1 to 3 hold job state, error and connection state, each as a hex word in column 2 and in
// plain text in column 3. Row 4 is a decimal value, and row 5 the data length with the bytes in
// hex. The plain texts are looked up at each call, so calling this again with the same record is
// enough to change their language.
void TCpEStatusForm::showRecord(const JobStatusRecord& s) {
    EStatusGrid.SetCell(1, 0, SingleJobKindText(s.JobKind()));
    EStatusGrid.SetCell(2, 1, Hex4(s.JobState()));
    EStatusGrid.SetCell(3, 1, LoadMessage(JobStateText(s.JobState())));
    EStatusGrid.SetCell(2, 2, Hex4(s.Error()));
    EStatusGrid.SetCell(3, 2, LoadMessage(ErrorNumberText(s.Error())));
    EStatusGrid.SetCell(2, 3, Hex4(s.ConnState()));
    EStatusGrid.SetCell(3, 3, ConnStateText(s.ConnState()));
    EStatusGrid.SetCell(2, 4, std::to_string(s.Value()));
    EStatusGrid.SetCell(2, 5, "L=" + std::to_string(s.DataLength()));
    EStatusGrid.SetCell(3, 5, DataHex(s));
}

void TCpEStatusForm::BStatusClick() {
    // The flag flips first and then decides the branch. The window begins with 1, so without a
    // change in between the first click gives 0: timer and lamp go off and BAktual becomes
    // available.
    Polling = Polling ? 0 : 1;
    if (Polling) {
        BAktual.SetEnabled(false);
        Timer1.SetEnabled(true);
        SetLamp(BStatus, true);
    } else {
        Timer1.SetEnabled(false);
        SetLamp(BStatus, false);
        BAktual.SetEnabled(true);
    }
}

void TCpEStatusForm::BAktualClick() {
    PollJob(); // a failed poll shows the previous record again
    ShowJobStatus();
}

std::uint16_t TCpEStatusForm::PollAndShow() {
    const std::uint16_t r = PollJob();
    // After a failure the grid keeps the last good record, and the result goes back to the caller,
    // which has to deal with it.
    if (r == 0) ShowJobStatus();
    return r;
}

void TCpEStatusForm::Closing() {
    // Undoes the lock that LoadJob or BStatusClick put on the button, so a window closed in the
    // middle of polling does not keep it disabled. LoadJob locks it again for the next job.
    BAktual.SetEnabled(true);
    ReleaseJob();
}

std::span<const ControlRow> TCpEStatusForm::Layout() {
    return Design.Rows();
}
std::span<const CaptionRow> TCpEStatusForm::CaptionRows() {
    return Design.Captions();
}
