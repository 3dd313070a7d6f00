#include "configurator/online/CpEStatusForm.h"

#include "common/MMessage.h"
#include "configurator/online/AddressTexts.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/CpDiagnosis.h"
#include "configurator/online/OnlineFct.h"
#include "platform/ui/Application.h"

#include <vector>

TCpEStatusForm* CpEStatusForm = nullptr;

namespace {

constexpr long TitleColour = 0xB6B505; // RGB 5, 181, 182 as 0x00BBGGRR
constexpr std::uint32_t ConnectionBufferSize = 128;

const ControlRow Controls[] = {
    {ControlKind::Label, "LabelMacAdrRemote", "", 8, 8, 110, 17, "Stationsadresse:  "},
    {ControlKind::Label, "AdresseRemote", "", 120, 8, 200, 17},
    {ControlKind::Label, "LabelMacAdrLokal", "", 8, 28, 110, 17, "Stationsadresse:  "},
    {ControlKind::Label, "AdresseLokal", "", 120, 28, 200, 17},
    {ControlKind::Label, "Status", "", 340, 8, 250, 17},
    {ControlKind::Label, "LabelVTyp", "", 8, 52, 110, 17, "V-Typ :  "},
    {ControlKind::Label, "VerbTyp", "", 120, 52, 70, 17},
    {ControlKind::Label, "LabelSSNROffset", "", 196, 52, 95, 17, "SSNR-Offset : "},
    {ControlKind::Label, "SSNROffset", "", 292, 52, 30, 17},
    {ControlKind::Label, "LabelANR", "", 328, 52, 115, 17, "ANR :  "},
    {ControlKind::Label, "ANR", "", 444, 52, 30, 17},
    {ControlKind::Label, "LabelPrio", "", 480, 52, 70, 17, "Prio :  "},
    {ControlKind::Label, "Prio", "", 552, 52, 30, 17},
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
    {ControlKind::Panel, "IpPanelLokal", "", 8, 76, 270, 100},
    {ControlKind::Label, "LabelLokaleStation", "IpPanelLokal", 8, 4, 200, 17, "Lokale Station"},
    {ControlKind::Label, "LokalerPortLabel", "IpPanelLokal", 8, 30, 70, 17, "Port :"},
    {ControlKind::Edit, "LokalerPort", "IpPanelLokal", 80, 28, 80, 21},
    {ControlKind::Panel, "IpPanelFremd", "", 290, 76, 300, 100},
    {ControlKind::Label, "LabelFremdeStation", "IpPanelFremd", 8, 4, 200, 17, "Fremde Station"},
    {ControlKind::Label, "FremderPortLabel", "IpPanelFremd", 8, 30, 125, 17, "Port :"},
    {ControlKind::Edit, "FremderPort", "IpPanelFremd", 135, 28, 80, 21},
    {ControlKind::Label, "LabelFremdeIpAdresse", "IpPanelFremd", 8, 56, 125, 17, "&IP-Adresse :"},
    {ControlKind::Edit, "IPFremdeAdresse", "IpPanelFremd", 135, 54, 155, 21},
    {ControlKind::StringGrid, "EStatusGrid", "", 8, 210, 582, 138},
    {ControlKind::Button, "BStatus", "", 8, 354, 95, 27, "S&tatus"},
    {ControlKind::Button, "BAktual", "", 110, 354, 95, 27, "&Aktualisieren"},
    {ControlKind::Button, "BAbbruch", "", 392, 354, 95, 27, "&Schließen"},
    {ControlKind::Button, "BHilfe", "", 494, 354, 95, 27, "&Hilfe", 71},
};

const CaptionRow Captions[] = {
    {TextNo(5), "BStatus"},
    {TextNo(6), "BAktual"},
    {TextNo(81), "BAbbruch"},
    {TextNo(4), "BHilfe"},
    {TextNo(696), "LabelMacAdrLokal"},
    {TextNo(683), "LabelMacAdrRemote"},
    {TextNo(684), "LabelVTyp"},
    {TextNo(685), "LabelSSNROffset"},
    {TextNo(686), "LabelANR"},
    {TextNo(687), "LabelPrio"},
    {TextNo(688), "LabelLokaleStation"},
    {TextNo(689), "LabelFremdeStation"},
    {TextNo(690), "LabelFremdeIpAdresse"},
    {TextNo(754), "TransLokalTsapLaengeLabel"},
    {TextNo(754), "TransFremdTsapLaengeLabel"},
    {TextNo(755), "TransFremdeAdrLabel"},
};

} // namespace

std::uint16_t SelectOneJob(std::uint8_t kind, JobId id) {
    const std::uint8_t function = SelectOneFunction(kind);
    if (function == 0) return MsgNo(5106);
    std::vector<std::uint8_t> buffer(ConnectionBufferSize, 0);
    buffer[0] = id.ssnr;
    buffer[1] = id.anr;
    std::uint32_t length = 2;
    std::uint8_t state = 0;
    const std::uint16_t r =
        CallCpTest(CpTestLibrary(), function, 6, buffer.data(), &length, &state, ConnectionBufferSize);
    if (r == 0)
        SingleJob.ForKind(kind) = ConnectionRecord::From(
            kind, std::span<const std::uint8_t>(buffer).first(std::min(length, ConnectionBufferSize)));
    return r;
}

std::uint16_t PollOneJob(JobStatusRecord& record, std::uint8_t& state) {
    std::uint8_t buffer[JobStatusRecordSize] = {};
    std::uint32_t length = 0;
    const std::uint16_t r = CallCpTest(CpTestLibrary(), 1, 1, buffer, &length, &state, sizeof buffer);
    if (r == 0)
        record = JobStatusRecord::From(
            std::span<const std::uint8_t>(buffer, std::min<std::size_t>(length, sizeof buffer)));
    return r;
}

void ReleaseSelection() {
    std::uint8_t none[4] = {}, state = 0;
    std::uint32_t length = 0;
    CallCpTest(CpTestLibrary(), 2, 1, none, &length, &state, sizeof none);
}

std::span<const ControlRow> TCpEStatusForm::Layout() {
    return Controls;
}
std::span<const CaptionRow> TCpEStatusForm::CaptionRows() {
    return Captions;
}

TCpEStatusForm::TCpEStatusForm()
    : ui::Form("CpEStatusForm"),
      LabelMacAdrRemote((BuildControls(*this, Layout()), Need<ui::Label>(*this, "LabelMacAdrRemote"))),
      AdresseRemote(Need<ui::Label>(*this, "AdresseRemote")),
      LabelMacAdrLokal(Need<ui::Label>(*this, "LabelMacAdrLokal")),
      AdresseLokal(Need<ui::Label>(*this, "AdresseLokal")), LabelVTyp(Need<ui::Label>(*this, "LabelVTyp")),
      VerbTyp(Need<ui::Label>(*this, "VerbTyp")), LabelSSNROffset(Need<ui::Label>(*this, "LabelSSNROffset")),
      SSNROffset(Need<ui::Label>(*this, "SSNROffset")), LabelANR(Need<ui::Label>(*this, "LabelANR")),
      ANR(Need<ui::Label>(*this, "ANR")), LabelPrio(Need<ui::Label>(*this, "LabelPrio")),
      Prio(Need<ui::Label>(*this, "Prio")), Status(Need<ui::Label>(*this, "Status")),
      TransPanelLokal(Need<ui::Panel>(*this, "TransPanelLokal")),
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
      EStatusGrid(Need<ui::StringGrid>(*this, "EStatusGrid")), BStatus(Need<ui::Button>(*this, "BStatus")),
      BAktual(Need<ui::Button>(*this, "BAktual")), BAbbruch(Need<ui::Button>(*this, "BAbbruch")),
      BHilfe(Need<ui::Button>(*this, "BHilfe")), Timer1(add<ui::Timer>("Timer1")) {
    SetCaption("Einzelstatus");
    Border = ui::BorderStyle::Dialog;
    SetBounds(0, 0, 606, 420);
    HelpContext = 91;
    for (auto* e : {&TransLokalerTsapLaenge, &TransLokalTsapHex, &TransLokalTsapAsc, &TransFremderTsapLaenge,
                    &TransFremderTsapHex, &TransFremderTsapAsc, &TransFremdeAdresse, &LokalerPort,
                    &FremderPort, &IPFremdeAdresse})
        e->SetEnabled(false);
    BStatus.BitBtn = true;
    SetLamp(BStatus, false);
    Timer1.SetEnabled(false);
    Timer1.SetInterval(static_cast<unsigned>(OnlinePollInterval));
    EStatusGrid.SetColCount(4);
    EStatusGrid.SetRowCount(6);
    EStatusGrid.FixedRows = 0;
    EStatusGrid.FixedCols = 1;
    EStatusGrid.DefaultRowHeight = 22;
    EStatusGrid.SetColWidth(0, 130);
    EStatusGrid.SetColWidth(1, 90);
    EStatusGrid.SetColWidth(2, 60);
    EStatusGrid.SetColWidth(3, 290);
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
    auto on = [this](ui::Button& b, void (TCpEStatusForm::*handler)()) {
        b.OnClick = [this, handler](ui::Component&) { (this->*handler)(); };
    };
    on(BStatus, &TCpEStatusForm::BStatusClick);
    on(BAktual, &TCpEStatusForm::BAktualClick);
    on(BAbbruch, &TCpEStatusForm::BAbbruchClick);
    on(BHilfe, &TCpEStatusForm::BHilfeClick);
    Timer1.OnTimer = [this](ui::Component&) { Timer1Timer(); };
    CpEStatusForm = this;
    FormCreate();
}

TCpEStatusForm::~TCpEStatusForm() {
    if (CpEStatusForm == this) CpEStatusForm = nullptr;
}

void TCpEStatusForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
}

void TCpEStatusForm::FormCreate() {
    const unsigned heads[] = {TextNo(642), TextNo(643), TextNo(644), TextNo(645), TextNo(646), TextNo(647)};
    for (int row = 0; row < 6; ++row) {
        EStatusGrid.SetCellColor(0, row, TitleColour);
        EStatusGrid.SetCell(0, row, LoadMessage(heads[row]));
    }
    EStatusGrid.SetCell(1, 0, "");
    for (int row = 1; row <= 3; ++row)
        EStatusGrid.SetCell(1, row, LoadMessage(TextNo(649)));
    EStatusGrid.SetCell(1, 4, LoadMessage(TextNo(650)));
    EStatusGrid.SetCell(1, 5, " (0-31)");
    Polling = 1;
}

std::uint16_t TCpEStatusForm::LoadJob(std::uint8_t kind, JobId id) {
    Kind = kind;
    const std::uint16_t r = SelectOneJob(kind, id);
    if (r == 0) {
        BAktual.SetEnabled(false);
        Timer1.SetEnabled(true);
        Polling = 1;
        SetLamp(BStatus, true);
    }
    SetCaption(LoadMessage(TextNo(682)) + "  " + ViewConnection(kind, SingleJob.ForKind(kind)).name);
    ShowConnection(kind);
    return r;
}

void TCpEStatusForm::ShowConnection(std::uint8_t kind) {
    std::string remote = AdresseRemote.Caption(), local = AdresseLokal.Caption();
    GetStatusAddressTexts(remote, local);
    AdresseRemote.SetCaption(remote);
    AdresseLokal.SetCaption(local);
    const ConnectionView v = ViewConnection(kind, SingleJob.ForKind(kind));
    const bool transport = kind == KindTransport || kind == KindDatagram;
    IpPanelLokal.SetVisible(!transport);
    IpPanelFremd.SetVisible(!transport);
    TransPanelLokal.SetVisible(transport);
    TransPanelFremd.SetVisible(transport);
    VerbTyp.SetCaption(KindName(kind));
    Prio.SetCaption(std::to_string(v.prio));
    SSNROffset.SetCaption(std::to_string(v.ssnrOffset));
    ANR.SetCaption(std::to_string(v.anr));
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

std::uint16_t TCpEStatusForm::PollJob() {
    std::uint8_t state = 0;
    const std::uint16_t r = PollOneJob(SingleJob.job, state);
    if (r == 0) Status.SetCaption(CpStateText(state));
    return r;
}

void TCpEStatusForm::ReleaseJob() {
    ReleaseSelection();
}

void TCpEStatusForm::ShowJobStatus() {
    const JobStatusRecord& s = SingleJob.job;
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

void TCpEStatusForm::BAbbruchClick() {
    Close();
}

void TCpEStatusForm::BHilfeClick() {
    ui::application().HelpContext(71);
}

void TCpEStatusForm::Timer1Timer() {
    const std::uint16_t r = PollJob();
    if (r == 0) {
        ShowJobStatus();
        return;
    }
    Polling = 0;
    EndFailedPoll(*this, Timer1, BStatus, r);
}

void TCpEStatusForm::FormCloseQuery(bool&) {
    Timer1.SetEnabled(false);
    SetLamp(BStatus, false);
    BAktual.SetEnabled(true);
    ReleaseJob();
}
