#include "configurator/core/DBForm.h"

#include "common/FormLayout.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/Plausibility.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/RecordClass.h"
#include "configurator/core/TVForm1.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>

TDBForm* DBForm = nullptr;

TDBFormParts& DBFormParts() {
    static TDBFormParts parts;
    return parts;
}

namespace {

constexpr long clBtnFace = 0x00F0F0F0;
constexpr long clWindow = 0x00FFFFFF;
constexpr std::uint16_t VK_ESCAPE = 27;

struct SheetDef {
    const char* name;
    const char* caption;
    int help;
};

ui::PageControl& MakePage(ui::Panel& client, const char* name, std::initializer_list<SheetDef> sheets) {
    auto& page = client.add<ui::PageControl>(name);
    page.SetBounds(2, 2, 345, 340);
    page.SetVisible(false);
    for (const auto& s : sheets) {
        auto& sheet = page.add<ui::TabSheet>(s.name);
        sheet.SetCaption(s.caption);
        sheet.HelpContext = s.help;
    }
    page.SetActivePage(page.Pages().front());
    return page;
}

ui::TabSheet& Sheet(ui::PageControl& page, int index) {
    return *page.Pages().at(static_cast<std::size_t>(index));
}

// The labels of the controls, by the names the caption setter gives them; a control not listed gets
// "L" + its name.
const std::map<std::string, std::string>& LabelNames() {
    static const std::map<std::string, std::string> names = {
        {"LanName", "LanNameLabel"},
        {"Busbezeichnung", "LabelBusbezeichnung"},
        {"Stationsname", "StationStationsnameLabel"},
        {"StationStationsadresse", "StationStationsadresseLabel"},
        {"StationIPAdresse", "StationIPAdresseLabel"},
        {"StationSubnet", "StationSubnetMaskeLabel"},
        {"Router1", "StationRouter1Label"},
        {"Router2", "StationRouter2Label"},
        {"Router3", "StationRouter3Label"},
        {"DNSServer", "LabelDNSServer"},
        {"MasterAdresse", "LabelMasterAdresse"},
        {"SlaveAdresse", "LabelSlaveAdresse"},
        {"ModulTyp", "LabelModultyp"},
        {"CpuTyp", "CpuTypLabel"},
        {"Symboldatei", "LabelSymboldatei"},
        {"Symboldatei_Cpu", "LabelSymdatei_Cpu"},
        {"TransFremdeAdresse", "TransFremdeAdrLabel"},
        {"DataFremdeAdresse", "DataFremdeAdresseLabel"},
        {"TcpFremdeIPAdresse", "TcpFremdeIpAdresseLabel"},
        {"UdpFremdeIPAdresse", "UdpFremdeIpAdresseLabel"},
        {"TransLokalTsapAsc", "TransLokalTsapLabel"},
        {"TransFremderTsapAsc", "TransFremderTsapLabel"},
        {"DataLokalTsapAsc", "DataLokalerTsapLabel"},
        {"DataFremdTsapAsc", "DataFremderTsapLabel"},
    };
    return names;
}

std::string LabelNameOf(const std::string& control) {
    if (auto it = LabelNames().find(control); it != LabelNames().end()) return it->second;
    // The connection pages: "<prefix>Verbindungsname" has "<prefix>VerbindungsnameLabel", the first job's
    // edits "<prefix>Kacheloffset0" the label of the field, the combos "<prefix>Auftragsart(CBox)".
    for (const char* prefix : {"Trans", "Data", "Tcp", "Icp", "Udp"}) {
        const std::string p = prefix;
        if (control.rfind(p, 0) != 0) continue;
        const std::string rest = control.substr(p.size());
        if (rest == "Verbindungsname") return control + "Label";
        for (const char* job : {"Kacheloffset", "Auftragsnummer", "Prioritaet"})
            if (rest == std::string(job) + "0") return p + job + "Label";
        if (rest == "AuftragsartCBox") return p + "Auftragsart";
        if (rest == "AuftragstypCBox") return p + "Auftragstyp";
    }
    return "L" + control;
}

// Lays controls out in rows of a sheet: a label and the control beside it.
class Layout {
public:
    explicit Layout(ui::Control& parent) : parent_(parent) {}
    template <class T> T& row(const char* name, const char* label) {
        auto& l = parent_.add<ui::Label>(LabelNameOf(name));
        l.SetCaption(label);
        l.SetBounds(8, top_ + 3, 120, 16);
        auto& c = parent_.add<T>(name);
        c.SetBounds(130, top_, 180, 21);
        top_ += 25;
        return c;
    }
    template <class T> T& plain(const char* name, const char* caption, int width = 180) {
        auto& c = parent_.add<T>(name);
        c.SetCaption(caption);
        c.SetBounds(8, top_, width, 21);
        top_ += 25;
        return c;
    }

private:
    ui::Control& parent_;
    int top_ = 8;
};

const std::vector<std::string> OrderTypes = {"Send",        "Receive",      "Fetch aktiv",
                                             "Write aktiv", "Fetch passiv", "Write passiv"};
const std::vector<std::string> BaudRates = {"9.6",  "19.2", "93.75", "187.5", "500",
                                            "1500", "3000", "6000",  "12000"};

// Labels a hex grid: cell 0,0 "Hex", the byte offsets down column 0 and "+0" to "+7" along row 0.
void LabelHexGrid(ui::StringGrid& grid, int rows) {
    grid.SetColCount(9);
    grid.SetRowCount(rows);
    grid.SetCell(0, 0, "Hex");
    char text[16];
    for (int r = 0; r + 1 < rows; ++r) {
        std::snprintf(text, sizeof text, "%-.03x", r * 8);
        grid.SetCell(0, r + 1, text);
    }
    for (int c = 0; c < 8; ++c) {
        std::snprintf(text, sizeof text, "+%1x", c);
        grid.SetCell(c + 1, 0, text);
    }
}

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The node type of the tree's current node, -1 without one.
int CurrentKind() {
    return TVForm1 ? TVForm1->CurrentNodeType() : -1;
}

bool TreeRebuilding() {
    return TVForm1 && TVForm1->Rebuilding;
}

void StartEditState() {
    if (TVForm1) TVForm1->BeginEdit();
}

} // namespace

TDBForm::TDBForm()
    : ui::Form("DBForm"), ClientPanel(add<ui::Panel>("ClientPanel")), Panel1(add<ui::Panel>("Panel1")),
      OKBitBtn(Panel1.add<ui::Button>("OKBitBtn")),
      AbbrechenBitBtn(Panel1.add<ui::Button>("AbbrechenBitBtn")),
      HilfeBitBtn(Panel1.add<ui::Button>("HilfeBitBtn")),
      LanPageControl(MakePage(ClientPanel, "LanPageControl",
                              {{"LanTabSheet1", "LAN", 39}, {"BusparameterSheet", "Busparameter", 96}})),
      StationPageControl(MakePage(ClientPanel, "StationPageControl",
                                  {{"CPInit", "CP-Init", 41},
                                   {"UhrInit", "Uhr-Init", 42},
                                   {"ParameterH1", "Parameter-H1", 43},
                                   {"ParameterIP", "Parameter-IP", 44},
                                   {"Syskonfig", "Syskonfig", 45},
                                   {"DomainNameSheet", "Domain Name System", 46},
                                   {"Gateway", "Gateway", 47}})),
      TransPageControl(MakePage(ClientPanel, "TransPageControl",
                                {{"TransTabSheet1", "Transportverbindung", 49},
                                 {"TransTabSheet2", "Multiverbindungen", 50},
                                 {"TransTabSheet3", "Indirekte Adressierung", 51}})),
      DataPageControl(
          MakePage(ClientPanel, "DataPageControl", {{"DataTabSheet1", "Datagrammverbindung", 52}})),
      TcpPageControl(MakePage(ClientPanel, "TcpPageControl",
                              {{"TcpTabSheet1", "Tcp Verbindung", 54},
                               {"TcpTabSheet2", "Multiverbindung", 55},
                               {"TcpTabSheet3", "Indirekte Adressierung", 56}})),
      IcpPageControl(MakePage(ClientPanel, "IcpPageControl",
                              {{"IcpTabSheet1", "Icp Verbindung", 54},
                               {"IcpTabSheet2", "Multiverbindung", 55},
                               {"IcpTabSheet3", "Indirekte Adressierung", 56}})),
      UdpPageControl(
          MakePage(ClientPanel, "UdpPageControl",
                   {{"UdpTabSheet1", "Udp Verbindung", 57}, {"UdpTabSheet2", "Multiverbindung", 58}})),
      DPHostPageControl(MakePage(ClientPanel, "DPHostPageControl", {{"DPHostTabSheet", "Master/Host", 98}})),
      DPSlavePageControl(MakePage(ClientPanel, "DPSlavePageControl",
                                  {{"DPSlaveeigenschaftenTabSheet", "Slaveeigenschaften", 101},
                                   {"DPSlaveparameterTabSheet", "Slaveparameter", 102},
                                   {"DPSlaveparameterwerteTabSheet", "Slaveparameterwerte", 103}})),
      DPModulPageControl(MakePage(ClientPanel, "DPModulPageControl",
                                  {{"DPModulTabSheet", "Modulkonfiguration", 87},
                                   {"DPModulparameterTabSheet", "Modulparameter", 88},
                                   {"DPEtikettTabSheet", "Etikett", 89}})),
      CPUPageControl(MakePage(ClientPanel, "CPUPageControl",
                              {{"CpuTabSheet", "System Q20", 81},
                               {"S5TabSheet", "Systemparameter", 82},
                               {"IECTabSheet", "Systemparameter", 83},
                               {"ProzessabbildTabSheet", "Prozessabbild", 84}})),
      FOpenDialog(add<ui::OpenDialog>("FOpenDialog")),
      StationIPAdresse(
          Layout(Sheet(StationPageControl, 3)).row<ui::ComboBox>("StationIPAdresse", "IP-Adresse")),
      StationStationsadresse(Layout(Sheet(StationPageControl, 2))
                                 .row<ui::ComboBox>("StationStationsadresse", "Stationsadresse")),
      MasterAdresse(Layout(Sheet(DPHostPageControl, 0)).row<ui::ComboBox>("MasterAdresse", "Busadresse")),
      SlaveAdresse(Layout(Sheet(DPSlavePageControl, 0)).row<ui::ComboBox>("SlaveAdresse", "Busadresse")),
      Baudrate(Sheet(LanPageControl, 0).add<ui::ComboBox>("Baudrate")),
      ModulTyp(Layout(Sheet(DPModulPageControl, 0)).row<ui::ComboBox>("ModulTyp", "Modultyp")),
      ModulEAdr(Sheet(DPModulPageControl, 0).add<ui::ComboBox>("ModulEAdr")),
      ModulAAdr(Sheet(DPModulPageControl, 0).add<ui::ComboBox>("ModulAAdr")),
      CpuTyp(Layout(Sheet(CPUPageControl, 0)).row<ui::ComboBox>("CpuTyp", "CPU-Typ")),
      SlaveFamilie(Sheet(DPSlavePageControl, 0).add<ui::ComboBox>("SlaveFamilie")),
      Stationstyp(Sheet(DPSlavePageControl, 0).add<ui::ComboBox>("Stationstyp")),
      UhrAdresse(Layout(Sheet(StationPageControl, 1)).row<ui::Edit>("UhrAdresse", "Uhradresse")),
      ModulKennung(Sheet(DPModulPageControl, 0).add<ui::Edit>("ModulKennung")),
      ModulKennungDP(Sheet(DPModulPageControl, 0).add<ui::Edit>("ModulKennungDP")),
      Zieladresse(Sheet(StationPageControl, 1).add<ui::RadioGroup>("Zieladresse")),
      BusparameterGrid(Sheet(LanPageControl, 1).add<ui::StringGrid>("BusparameterGrid")),
      ParaGrid(Sheet(DPModulPageControl, 1).add<ui::StringGrid>("ParaGrid")),
      SlaveGrid(Sheet(DPSlavePageControl, 2).add<ui::StringGrid>("SlaveGrid")),
      SlaveGridImage(Sheet(DPSlavePageControl, 2).add<ui::StringGrid>("SlaveGridImage")),
      ModulGrid(Sheet(DPModulPageControl, 1).add<ui::StringGrid>("ModulGrid")),
      CpuGrid(Sheet(CPUPageControl, 1).add<ui::StringGrid>("CpuGrid")),
      GridEtikett(Sheet(DPModulPageControl, 2).add<ui::StringGrid>("GridEtikett")),
      SlaveParaBox(Sheet(DPSlavePageControl, 1).add<ui::Panel>("SlaveParaBox")),
      ModulParaBox(Sheet(DPModulPageControl, 1).add<ui::Panel>("ModulParaBox")),
      DPPanel(Sheet(CPUPageControl, 0).add<ui::Panel>("DPPanel")),
      LabelKennung(Sheet(DPModulPageControl, 0).add<ui::Label>("LabelKennung")) {
    SetCaption("Parameter");
    SetBounds(275, 86, 353, 420);
    ClientPanel.SetBounds(0, 0, 353, 345);
    Panel1.SetBounds(0, 345, 353, 40);
    OKBitBtn.SetCaption("OK");
    AbbrechenBitBtn.SetCaption("&Abbrechen");
    HilfeBitBtn.SetCaption("&Hilfe");
    OKBitBtn.SetBounds(8, 8, 90, 25);
    AbbrechenBitBtn.SetBounds(104, 8, 90, 25);
    HilfeBitBtn.SetBounds(200, 8, 90, 25);
    // A project table that cannot be written ends the command with the file error message; the edit
    // state goes on.
    auto guarded = [](void (TDBForm::*command)(), TDBForm* form) {
        return [command, form](ui::Component&) {
            try {
                (form->*command)();
            } catch (const platform::table::TableError&) {
                ShowMessageById(MsgNo(5302));
            }
        };
    };
    OKBitBtn.OnClick = guarded(&TDBForm::OKBitBtnClick, this);
    AbbrechenBitBtn.OnClick = guarded(&TDBForm::AbbrechenBitBtnClick, this);
    HilfeBitBtn.OnClick = [this](ui::Component&) { HilfeBitBtnClick(); };
    FOpenDialog.Filter = "Symbol File (*.seq)|*.seq";

    // --- LAN
    {
        auto& lan = Sheet(LanPageControl, 0);
        Layout l(lan);
        BindField(l.row<ui::Edit>("LanName", "Name"), NodeLan, "LanName");
        BindField(l.row<ui::Edit>("Busbezeichnung", "Busbezeichnung"), NodeLan, "Busbezeichnung");
        auto& baudLabel = lan.add<ui::Label>("LabelBaudrate");
        baudLabel.SetCaption("Baudrate (kBit/s)");
        baudLabel.SetBounds(8, 61, 120, 16);
        Baudrate.SetBounds(130, 58, 180, 21);
        Baudrate.SetItems(BaudRates);
        BindField(Baudrate, NodeLan, "Baudrate");
        auto& repeater = lan.add<ui::CheckBox>("BusRepeater");
        repeater.SetCaption("Repeater");
        repeater.SetBounds(130, 83, 180, 21);
        BindField(repeater, NodeLan, "Repeater");
        Baudrate.OnChange = [this, bound = Baudrate.OnChange](ui::Component& sender) {
            bound(sender);
            BaudrateChange();
        };

        auto& bus = Sheet(LanPageControl, 1);
        struct Def {
            const char* name;
            const char* label;
            const char* field; // bound field, nullptr for a plain edit
            int col, row;
        };
        const Def defs[] = {{"Tslot", "Tslot", nullptr, 0, 0},
                            {"TsdrMin", "min Tsdr", nullptr, 0, 1},
                            {"TsdrMax", "max Tsdr", nullptr, 0, 2},
                            {"Tset", "Tset", nullptr, 0, 3},
                            {"Tqui", "Tqui", nullptr, 0, 4},
                            {"RetryLimit", "Retry Limit", nullptr, 0, 5},
                            {"HSA", "HSA", "HSA", 0, 6},
                            {"GAP", "GAP-Faktor", "GapFaktor", 0, 7},
                            {"PollTimeout", "Poll Timeout", "PollTimeout", 0, 8},
                            {"DeltaTdr", "Delta Ttr", "DeltaTdr", 0, 9},
                            {"T_rdy", "Trdy", nullptr, 1, 0},
                            {"T_id1", "Tid1", nullptr, 1, 1},
                            {"T_id2", "Tid2", nullptr, 1, 2},
                            {"TTR", "Ttr", nullptr, 1, 3},
                            {"WDF1", "WDF1", nullptr, 1, 4},
                            {"WDF2", "WDF2", nullptr, 1, 5},
                            {"Ansprech", "Ansprechzeit", nullptr, 1, 6},
                            {"DCT", "DCT", nullptr, 1, 7},
                            {"AnsprechTdr", "Faktor", nullptr, 1, 8},
                            {"MinSlaveIntervall", "Min Slave Int.", "MinSlaveIntervall", 1, 9}};
        for (const auto& d : defs) {
            auto& label = bus.add<ui::Label>(std::string("L") + d.name);
            label.SetCaption(d.label);
            label.SetBounds(8 + d.col * 168, 11 + d.row * 24, 90, 16);
            auto& edit = bus.add<ui::Edit>(d.name);
            edit.SetBounds(98 + d.col * 168, 8 + d.row * 24, 70, 21);
            if (d.field) BindField(edit, NodeLan, d.field);
        }
        Need<ui::Edit>(bus, "AnsprechTdr").MaxLength = 4;
        Need<ui::Edit>(bus, "AnsprechTdr").SetText("1,25");
        auto& calc = bus.add<ui::Button>("CalculateBus");
        calc.SetCaption("&Calculate");
        calc.SetBounds(8, 252, 90, 25);
        calc.OnClick = [this](ui::Component&) { CalculateBusClick(); };
        BusparameterGrid.SetVisible(false);
    }

    // --- station
    {
        Layout cp(Sheet(StationPageControl, 0));
        BindField(cp.row<ui::Edit>("Stationsname", "Stationsname"), NodeStation, "Stationsname");
        Layout clock(Sheet(StationPageControl, 1));
        (void)clock;
        UhrAdresse.OnExit = [this](ui::Component&) { UhrAdresseExit(); };
        Zieladresse.SetCaption("Zieladresse");
        Zieladresse.SetItems({"&Broadcast", "&Multicast"});
        Zieladresse.SetBounds(8, 40, 200, 60);
        Layout ip(Sheet(StationPageControl, 3));
        ip.row<ui::ComboBox>("Spacer0", "");
        ip.row<ui::ComboBox>("StationSubnet", "Subnetzmaske");
        ip.row<ui::ComboBox>("Router1", "Router 1");
        ip.row<ui::ComboBox>("Router2", "Router 2");
        ip.row<ui::ComboBox>("Router3", "Router 3");
        Need<ui::ComboBox>(*this, "Spacer0").SetVisible(false);
        Need<ui::Label>(*this, "LSpacer0").SetVisible(false);
        Layout dns(Sheet(StationPageControl, 5));
        dns.row<ui::ComboBox>("DNSServer", "DNS-Server");
    }

    // --- connections: remote address, order type and kind, TSAP twins, first job and its summary labels
    {
        struct ConnDef {
            ui::PageControl& page;
            const char* prefix;
            const char* remote; // remote address combo, or nullptr
            bool orderKind;     // has an order-kind combo
            bool jobs;          // has the first job's edits and the summary labels
        };
        const ConnDef conns[] = {{TransPageControl, "Trans", "TransFremdeAdresse", false, true},
                                 {DataPageControl, "Data", "DataFremdeAdresse", true, false},
                                 {TcpPageControl, "Tcp", "TcpFremdeIPAdresse", true, true},
                                 {IcpPageControl, "Icp", nullptr, true, true},
                                 {UdpPageControl, "Udp", "UdpFremdeIPAdresse", true, true}};
        for (const auto& c : conns) {
            const std::string p = c.prefix;
            Layout l(Sheet(c.page, 0));
            BindField(l.row<ui::Edit>((p + "Verbindungsname").c_str(), "Name"), NodeTransport,
                      "Verbindungsname");
            if (c.remote) l.row<ui::ComboBox>(c.remote, "Fremde Adresse");
            auto& art = l.row<ui::ComboBox>((p + "AuftragsartCBox").c_str(), "Auftragsart");
            art.SetItems(p == "Udp" ? std::vector<std::string>{"Send", "Receive"} : OrderTypes);
            if (c.orderKind) l.row<ui::ComboBox>((p + "AuftragstypCBox").c_str(), "Auftragstyp");
            if (c.jobs) {
                l.row<ui::Edit>((p + "Kacheloffset0").c_str(), "Kacheloffset");
                l.row<ui::Edit>((p + "Auftragsnummer0").c_str(), "Auftragsnummer");
                l.row<ui::Edit>((p + "Prioritaet0").c_str(), "Priorität");
                Layout summary(Sheet(c.page, 1));
                for (const char* job :
                     {"Kacheloffset0Text", "Auftragsnummer0Text", "Prioritaet0Text", "Auftragsart0Text"})
                    summary.plain<ui::Label>((p + job).c_str(), "");
            }
            c.page.OnChange = [this, page = &c.page](ui::Component&) {
                CheckConnectionPages();
                CopyJobSummaries(*page);
            };
            if (p == "Trans" || p == "Tcp" || p == "Icp") {
                const int kind = p == "Trans" ? NodeTransport : p == "Tcp" ? NodeTcp : NodeIcp;
                c.page.OnChanging = [kind](ui::Component&, bool& allow) {
                    if (!DBFormParts().indirectAddressingCheck) return;
                    if (const int msg = DBFormParts().indirectAddressingCheck(kind)) {
                        ShowMessageById(static_cast<unsigned>(msg));
                        allow = false;
                    }
                };
            }
        }
        // TSAP fields: tags 53/55/56/58 on the transport page, 77/79/80/82 on the datagram page.
        const struct {
            ui::PageControl& page;
            const char* name;
            int tag;
            bool hex;
        } tsaps[] = {{TransPageControl, "TransLokalTsapAsc", 53, false},
                     {TransPageControl, "TransLokalTsapHex", 55, true},
                     {TransPageControl, "TransFremderTsapAsc", 56, false},
                     {TransPageControl, "TransFremderTsapHex", 58, true},
                     {DataPageControl, "DataLokalTsapAsc", 77, false},
                     {DataPageControl, "DataLokalTsapHex", 79, true},
                     {DataPageControl, "DataFremdTsapAsc", 80, false},
                     {DataPageControl, "DataFremdTsapHex", 82, true}};
        int top = 180;
        for (const auto& t : tsaps) {
            auto& sheet = Sheet(t.page, 0);
            auto& label = sheet.add<ui::Label>(LabelNameOf(t.name));
            label.SetCaption(t.tag == 53 || t.tag == 77   ? "Lokaler TSAP"
                             : t.tag == 56 || t.tag == 80 ? "Fremder TSAP"
                                                          : "");
            auto& e = sheet.add<ui::Edit>(t.name);
            e.Tag = t.tag;
            const int row = (t.tag == 53 || t.tag == 55 || t.tag == 77 || t.tag == 79) ? 0 : 1;
            label.SetBounds(8, top + row * 25 + 3, 90, 16);
            e.SetBounds(t.hex ? 220 : 100, top + row * 25, 110, 21);
            if (t.hex) {
                e.OnKeyPress = [](ui::Component&, char& key) {
                    if (!IsHexDigit(key)) key = 0; // every other character key, Backspace included
                };
                e.OnKeyUp = [this, &e](ui::Component&, std::uint16_t&, unsigned) { tsapHexChanged(e); };
            } else {
                e.OnKeyUp = [this, &e](ui::Component&, std::uint16_t&, unsigned) { tsapAscChanged(e); };
            }
        }
    }

    // --- DP master
    {
        auto& host = Sheet(DPHostPageControl, 0);
        Layout l(host);
        l.row<ui::Label>("Spacer1", "");
        BindField(l.row<ui::Edit>("DPHostName", "Name"), NodeDPHost, "StationName");
        l.row<ui::Edit>("Symboldatei", "Symboldatei");
        l.plain<ui::Button>("SelSymbolDatei", "...", 30);
        l.plain<ui::CheckBox>("SymbolikAktiv", "Symbolik aktiv");
        l.plain<ui::Button>("BBResE", "Reservierte Bereiche");
        Need<ui::Button>(host, "BBResE").OnClick = [](ui::Component&) { DBFormParts().showIOMap(); };
        Need<ui::CheckBox>(host, "SymbolikAktiv").OnClick = [this, &host](ui::Component&) {
            auto* box = control<ui::CheckBox>(host, "SymbolikAktiv");
            const std::string file = Need<ui::Edit>(host, "Symboldatei").Text();
            std::error_code ec;
            if (box->Checked() && !std::filesystem::exists(std::filesystem::path(GetProgramDir()) / file, ec))
                box->SetChecked(false);
        };
    }

    // --- DP slave
    {
        auto& slave = Sheet(DPSlavePageControl, 0);
        Layout l(slave);
        l.row<ui::Label>("Spacer2", "");
        BindField(l.row<ui::Edit>("DPSlaveName", "Name"), NodeDPSlave, "SlaveName");
        SlaveFamilie.SetBounds(130, 58, 180, 21);
        Stationstyp.SetBounds(130, 83, 180, 21);
        SlaveFamilie.OnChange = [this](ui::Component&) { SlaveFamilieChange(); };
        Stationstyp.OnChange = [this](ui::Component& s) { StationstypChange(&s); };
        SlaveParaBox.SetBounds(0, 0, 340, 300);
        LabelHexGrid(SlaveGrid, 256);
        LabelHexGrid(SlaveGridImage, 256);
        SlaveGridImage.SetVisible(false);
        SlaveGrid.SetBounds(0, 0, 340, 300);
        DPSlavePageControl.OnChange = [](ui::Component&) {
            if (DBFormParts().parameterBytes) DBFormParts().parameterBytes(NodeDPSlave);
        };
    }

    // --- module
    {
        auto& mod = Sheet(DPModulPageControl, 0);
        LabelKennung.SetBounds(8, 36, 120, 16);
        ModulKennung.SetBounds(130, 33, 180, 21);
        ModulKennungDP.SetBounds(130, 33, 150, 21);
        ModulKennungDP.SetVisible(false);
        auto& sel = mod.add<ui::Button>("Sel2bf");
        sel.SetCaption("...");
        sel.SetBounds(282, 33, 28, 21);
        sel.SetVisible(false);
        sel.OnClick = [this](ui::Component&) {
            FOpenDialog.InitialDir = std::filesystem::current_path().string();
            FOpenDialog.Filter = "Profibus File (*.2bf)|*.2bf";
            FOpenDialog.DefaultExt = "2bf";
            if (FOpenDialog.Execute()) ModulKennungDP.SetText(FOpenDialog.FileName);
        };
        ModulEAdr.SetBounds(130, 58, 80, 21);
        ModulAAdr.SetBounds(130, 83, 80, 21);
        for (ui::ComboBox* box : {&ModulEAdr, &ModulAAdr})
            box->OnExit = [](ui::Component&) {
                if (DBFormParts().buildLabels) DBFormParts().buildLabels();
            };
        Layout buttons(mod);
        for (int i = 0; i < 5; ++i)
            buttons.plain<ui::Label>(("Spacer3" + std::to_string(i)).c_str(), "");
        buttons.plain<ui::Button>("BEAMap", "E/A-Map", 90);
        buttons.plain<ui::Button>("BAutoAdr", "A&uto", 90);
        Need<ui::Button>(mod, "BEAMap").OnClick = [](ui::Component&) { DBFormParts().showIOMap(); };
        Need<ui::Button>(mod, "BAutoAdr").OnClick = [](ui::Component&) {
            DBFormParts().autoAddress();
            if (DBFormParts().buildLabels) DBFormParts().buildLabels();
            StartEditState();
        };
        ModulTyp.OnChange = [this](ui::Component& s) { ModulTypChange(&s); };
        ModulParaBox.SetBounds(0, 0, 340, 300);
        ParaGrid.SetColCount(14);
        ParaGrid.SetRowCount(2);
        ParaGrid.SetVisible(false);
        LabelHexGrid(ModulGrid, 17);
        ModulGrid.SetBounds(0, 150, 340, 150);
        auto& label = Sheet(DPModulPageControl, 2);
        GridEtikett.SetBounds(0, 0, 340, 260);
        GridEtikett.OnKeyDown = [](ui::Component&, std::uint16_t& key, unsigned) {
            if (key > 46) StartEditState();
        };
        auto& create = label.add<ui::Button>("KButtonCreate");
        create.SetCaption("Erzeugen");
        create.SetBounds(8, 270, 90, 25);
        create.OnClick = [this](ui::Component& s) { KButtonCreateClick(&s); };
        auto& free = label.add<ui::Button>("KButtonFree");
        free.SetCaption("Freigeben");
        free.SetBounds(104, 270, 90, 25);
        free.OnClick = [this](ui::Component&) { KButtonFreeClick(); };
        DPModulPageControl.OnChange = [](ui::Component&) {
            if (DBFormParts().parameterBytes) DBFormParts().parameterBytes(NodeModul);
        };
    }

    // --- CPU
    {
        auto& cpu = Sheet(CPUPageControl, 0);
        Layout l(cpu);
        l.row<ui::Label>("Spacer4", "");
        BindField(l.row<ui::Edit>("CpuName", "Name"), NodeCpu, "CpuName");
        l.row<ui::Edit>("Symboldatei_Cpu", "Symboldatei");
        l.plain<ui::Button>("Button1", "...", 30);
        l.plain<ui::CheckBox>("SymbolikAktiv_Cpu", "Symbolik aktiv");
        l.plain<ui::CheckBox>("IOCheckAktiv", "E/A-Prüfung aktiv");
        DPPanel.SetBounds(8, 200, 320, 40);
        auto& map = DPPanel.add<ui::Button>("BitBtn1");
        map.SetCaption("&Map");
        map.SetBounds(4, 8, 90, 25);
        map.OnClick = [](ui::Component&) { DBFormParts().showIOMap(); };
        CpuTyp.OnChange = [this](ui::Component&) { CPUTypChange(); };
        CpuGrid.SetBounds(0, 0, 340, 300);
        CPUPageControl.OnChange = [](ui::Component&) {
            if (DBFormParts().parameterBytes) DBFormParts().parameterBytes(NodeCpu);
        };
    }

    // Symbol files: the program folder, "*.seq"; the file goes into the edit of its page and the record.
    for (const char* button : {"SelSymbolDatei", "Button1"}) {
        const bool cpu = std::string(button) == "Button1";
        Need<ui::Button>(*this, button).OnClick = [this, cpu](ui::Component&) {
            std::error_code ec;
            std::filesystem::current_path(GetProgramDir(), ec);
            FOpenDialog.InitialDir = GetProgramDir();
            FOpenDialog.Filter = "Symbol File (*.seq)|*.seq";
            FOpenDialog.DefaultExt = "seq";
            if (!FOpenDialog.Execute()) return;
            Need<ui::Edit>(*this, cpu ? "Symboldatei_Cpu" : "Symboldatei").SetText(FOpenDialog.FileName);
            auto& t = DataModule1().FamilyTable(cpu ? NodeCpu : NodeDPHost);
            if (t.active() && t.findField("Symboldateiname")) {
                t.edit();
                t.fieldByName("Symboldateiname").setAsString(FOpenDialog.FileName);
            }
        };
    }

    // Address combos: Escape keeps the typed address; the combos' changes start the edit state.
    for (const char* name :
         {"StationIPAdresse", "StationSubnet", "Router1", "Router2", "Router3", "StationStationsadresse",
          "TransFremdeAdresse", "DataFremdeAdresse", "TcpFremdeIPAdresse", "UdpFremdeIPAdresse"}) {
        auto* box = &Need<ui::ComboBox>(*this, name);
        box->OnKeyDown = [this, box](ui::Component&, std::uint16_t& key, unsigned) {
            StationStationsadresseKeyDown(*box, key);
        };
        box->OnKeyUp = [this, box](ui::Component&, std::uint16_t& key, unsigned) {
            StationStationsadresseKeyUp(*box, key);
        };
    }
    for (const char* name : {"StationIPAdresse",
                             "StationSubnet",
                             "Router1",
                             "Router2",
                             "Router3",
                             "StationStationsadresse",
                             "DNSServer",
                             "TransAuftragsartCBox",
                             "TransFremdeAdresse",
                             "DataAuftragstypCBox",
                             "DataAuftragsartCBox",
                             "DataFremdeAdresse",
                             "TcpAuftragstypCBox",
                             "TcpAuftragsartCBox",
                             "TcpFremdeIPAdresse",
                             "UdpAuftragstypCBox",
                             "UdpAuftragsartCBox",
                             "UdpFremdeIPAdresse",
                             "SlaveAdresse",
                             "ModulEAdr",
                             "ModulAAdr",
                             "MasterAdresse",
                             "IcpAuftragstypCBox",
                             "IcpAuftragsartCBox"})
        Need<ui::ComboBox>(*this, name).OnChange = [this](ui::Component&) { StationStationsadresseChange(); };
    for (ui::ComboBox* box : {&MasterAdresse, &SlaveAdresse}) {
        box->OnEnter = [this, box](ui::Component&) { MasterAdresseEnter(box); };
        box->OnExit = [this, box](ui::Component&) { MasterAdresseExit(box); };
    }
    OnClose = [this](ui::Component&, ui::CloseAction&) { FormClose(); };
    FormCreate();
}

// --- pages ----------------------------------------------------------------------------------------------

ui::PageControl* TDBForm::PageOfKind(int kind) {
    switch (kind) {
    case NodeLan:
        return &LanPageControl;
    case NodeStation:
        return &StationPageControl;
    case NodeTransport:
        return &TransPageControl;
    case NodeDatagram:
        return &DataPageControl;
    case NodeTcp:
        return &TcpPageControl;
    case NodeIcp:
        return &IcpPageControl;
    case NodeUdp:
        return &UdpPageControl;
    case NodeDPHost:
        return &DPHostPageControl;
    case NodeDPSlave:
        return &DPSlavePageControl;
    case NodeModul:
        return &DPModulPageControl;
    case NodeCpu:
        return &CPUPageControl;
    default:
        return nullptr;
    }
}

void TDBForm::ShowOnly(ui::PageControl& page) {
    for (int kind = NodeLan; kind <= NodeCpu; ++kind)
        if (ui::PageControl* p = PageOfKind(kind); p != &page) p->SetVisible(false);
    page.SetBounds(2, 2, page.Width(), page.Height());
    page.SetVisible(true);
}

void TDBForm::ResetPageControls(bool modulePage) {
    for (int kind = NodeLan; kind <= NodeCpu; ++kind) {
        ui::PageControl* p = PageOfKind(kind);
        if (p == &DPModulPageControl && !modulePage) continue;
        p->SetActivePage(p->Pages().front());
    }
}

// --- bound fields ---------------------------------------------------------------------------------------

void TDBForm::BindField(ui::Control& control, int kind, const std::string& field) {
    links_.push_back({&control, kind, field});
    const std::size_t index = links_.size() - 1;
    if (auto* edit = dynamic_cast<ui::Edit*>(&control))
        edit->OnChange = [this, index](ui::Component&) { fieldChanged(links_[index]); };
    else if (auto* box = dynamic_cast<ui::ComboBox*>(&control))
        box->OnChange = [this, index](ui::Component&) { fieldChanged(links_[index]); };
    else if (auto* check = dynamic_cast<ui::CheckBox*>(&control))
        check->OnClick = [this, index](ui::Component&) { fieldChanged(links_[index]); };
}

void TDBForm::ShowFields(int kind) {
    auto& table = DataModule1().FamilyTable(kind);
    const bool active = table.active() && !table.isEmpty();
    showing_ = true;
    for (const auto& link : links_) {
        if (&DataModule1().FamilyTable(link.kind) != &table) continue;
        platform::table::Field* f = active ? table.findField(link.field) : nullptr;
        if (auto* edit = dynamic_cast<ui::Edit*>(link.control)) {
            // The edit takes no more characters than its field holds.
            if (f && f->type() == platform::table::FieldType::Alpha) edit->MaxLength = f->size();
            edit->SetText(f && !f->isNull() ? f->asString() : std::string());
        } else if (auto* box = dynamic_cast<ui::ComboBox*>(link.control))
            box->SetText(f && !f->isNull() ? f->asString() : std::string());
        else if (auto* check = dynamic_cast<ui::CheckBox*>(link.control))
            check->SetChecked(f && !f->isNull() && f->asBoolean());
    }
    showing_ = false;
}

void TDBForm::ClearRecord() {
    showing_ = true;
    for (const auto& link : links_) {
        if (auto* edit = dynamic_cast<ui::Edit*>(link.control))
            edit->SetText({});
        else if (auto* box = dynamic_cast<ui::ComboBox*>(link.control))
            box->SetText({});
        else if (auto* check = dynamic_cast<ui::CheckBox*>(link.control))
            check->SetChecked(false);
    }
    showing_ = false;
    for (auto* page : {&LanPageControl, &StationPageControl, &TransPageControl, &DataPageControl,
                       &TcpPageControl, &IcpPageControl, &UdpPageControl, &DPHostPageControl,
                       &DPSlavePageControl, &DPModulPageControl, &CPUPageControl})
        page->SetVisible(false);
}

void TDBForm::fieldChanged(const FieldLink& link) {
    if (showing_) return;
    auto& table = DataModule1().FamilyTable(link.kind);
    if (!table.active()) return;
    platform::table::Field* f = table.findField(link.field);
    if (!f) return;
    table.edit(); // starts the tree's edit state through the table's after-edit handler
    // Puts the field's value back into the control without firing its change handler again.
    auto showField = [&] {
        showing_ = true;
        if (auto* edit = dynamic_cast<ui::Edit*>(link.control))
            edit->SetText(f->isNull() ? std::string() : f->asString());
        else if (auto* box = dynamic_cast<ui::ComboBox*>(link.control))
            box->SetText(f->isNull() ? std::string() : f->asString());
        showing_ = false;
    };
    try {
        if (auto* check = dynamic_cast<ui::CheckBox*>(link.control)) {
            f->setAsBoolean(check->Checked());
        } else {
            const std::string text = link.control->Caption();
            if (text.empty())
                f->clear();
            else
                f->setAsString(text);
            // An alpha field cuts a longer text at its width: the control shows what is stored.
            if (f->type() == platform::table::FieldType::Alpha && f->asString() != text) showField();
        }
    } catch (const platform::table::TableError&) {
        // A text that the field cannot take (letters in a number field): the conversion error names
        // the field, the control shows the field's value again and the edit state goes on.
        ShowMessageByIdFmt(MsgNo(5381), link.control->Name());
        showField();
    }
}

// --- OK, cancel, help -----------------------------------------------------------------------------------

void TDBForm::OKBitBtnClick() {
    if (!TVForm1) return;
    ui::TreeNode* sel = TVForm1->TreeView1.Selected();
    if (!sel) return;
    const int kind = TTVForm1::NodeType(sel);
    const int position = sel->Index();
    bool saved = false;
    try {
        saved = Rec.SaveRecord(kind);
    } catch (const platform::table::TableError&) {
        // A text that is not a number: the platform's conversion report, and the edit state goes on.
        ShowMessageById(MsgNo(5318));
        return;
    }
    if (!saved) return;
    if (const int msg = CheckNodeRecordIndexed(kind, position)) {
        ShowMessageById(static_cast<unsigned>(msg));
        return;
    }
    TVForm1->EndEdit(0);
    TVForm1->NewNodePending = 0;
    TVForm1->TreeView1Click();
}

void TDBForm::AbbrechenBitBtnClick() {
    if (!TVForm1) return;
    ui::TreeNode* sel = TVForm1->TreeView1.Selected();
    if (!sel) return;
    const int kind = TTVForm1::NodeType(sel);
    if (TRecordClass* c = RecordClassOf(kind)) c->CancelEdit(kind);
}

void TDBForm::HilfeBitBtnClick() {
    for (ui::PageControl* page : {&LanPageControl, &StationPageControl, &TransPageControl, &DataPageControl,
                                  &TcpPageControl, &IcpPageControl, &UdpPageControl, &CPUPageControl,
                                  &DPModulPageControl, &DPHostPageControl, &DPSlavePageControl}) {
        if (!page->Visible()) continue;
        if (ui::TabSheet* sheet = page->ActivePage(); sheet && sheet->HelpContext != 0)
            ui::application().HelpContext(sheet->HelpContext);
        return;
    }
}

// --- address combos, clock address, TSAPs ---------------------------------------------------------------

void TDBForm::StationStationsadresseChange() {
    if (showing_ || TreeRebuilding()) return;
    StartEditState();
}

void TDBForm::StationStationsadresseKeyDown(ui::ComboBox& box, std::uint16_t key) {
    if (key != VK_ESCAPE) return;
    EscapeText = box.Text();
    EscapePending = 1;
}

void TDBForm::StationStationsadresseKeyUp(ui::ComboBox& box, std::uint16_t key) {
    if (key != VK_ESCAPE || !EscapePending) return;
    box.SetText(EscapeText);
    EscapePending = 0;
}

void TDBForm::UhrAdresseExit() {
    const std::string& text = UhrAdresse.Text();
    Zieladresse.SetItemIndex(text == "FFFFFFFFFFFF" || text == "ffffffffffff" ? 0 : 1);
}

void TDBForm::tsapAscChanged(ui::Edit& edit) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : edit.Text()) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    auto& t = DataModule1().VerbindungTable1;
    if (!t.active()) return;
    const char* field = edit.Tag == 53 || edit.Tag == 77 ? "LokalerTsapHex" : "FremderTsapHex";
    t.edit();
    if (platform::table::Field* f = t.findField(field)) f->setAsString(hex);
}

void TDBForm::tsapHexChanged(ui::Edit& edit) {
    const std::string& text = edit.Text();
    std::string asc;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        if (!IsHexDigit(text[i]) || !IsHexDigit(text[i + 1])) break;
        asc += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    auto& t = DataModule1().VerbindungTable1;
    if (!t.active()) return;
    const char* field = edit.Tag == 55 || edit.Tag == 79 ? "LokalerTsapAsc" : "FremderTsapAsc";
    t.edit();
    if (platform::table::Field* f = t.findField(field)) f->setAsString(asc);
}

// --- bus addresses --------------------------------------------------------------------------------------

int TDBForm::BusAddress(int kind) const {
    const ui::ComboBox& box = kind == NodeDPHost ? MasterAdresse : SlaveAdresse;
    try {
        return std::stoi(box.Text());
    } catch (const std::exception&) {
        return -1;
    }
}

void TDBForm::MasterAdresseEnter(ui::Control* sender) {
    auto* box = dynamic_cast<ui::ComboBox*>(sender);
    if (!box) return;
    auto& parts = DBFormParts();
    box->SetItems({});
    const int shown = BusAddress(box == &MasterAdresse ? NodeDPHost : NodeDPSlave);
    if (shown >= 0 && parts.releaseAddress) parts.releaseAddress(shown);
    std::vector<std::string> free;
    for (int a = 0; a <= 126; ++a)
        if (!parts.addressFree || parts.addressFree(a)) free.push_back(std::to_string(a));
    box->SetItems(free);
}

void TDBForm::MasterAdresseExit(ui::Control* sender) {
    auto* box = dynamic_cast<ui::ComboBox*>(sender);
    if (!box) return;
    auto& parts = DBFormParts();
    std::string text = box->Text();
    const auto b = text.find_first_not_of(' ');
    text = b == std::string::npos ? std::string() : text.substr(b, text.find_last_not_of(' ') - b + 1);
    box->SetText(text);
    if (text.empty()) return; // the address stays released
    int address = -1;
    try {
        std::size_t used = 0;
        address = std::stoi(text, &used);
        if (used != text.size()) address = -1;
    } catch (const std::exception&) {
        address = -1;
    }
    if (address < 0 || address > 126 || (parts.addressFree && !parts.addressFree(address))) {
        int lowest = 0;
        while (lowest <= 126 && parts.addressFree && !parts.addressFree(lowest))
            ++lowest;
        address = lowest;
        box->SetText(std::to_string(address));
    }
    if (parts.useAddress) parts.useAddress(address);
}

// --- slave, module and CPU pages ------------------------------------------------------------------------

void TDBForm::LockSlaveType(bool locked) {
    SlaveFamilie.SetEnabled(!locked);
    Stationstyp.SetEnabled(!locked);
}

void TDBForm::SlaveFamilieChange() {
    Stationstyp.SetItems({});
    Stationstyp.SetText("");
    if (DBFormParts().stationTypes) Stationstyp.SetItems(DBFormParts().stationTypes(SlaveFamilie.Text()));
}

void TDBForm::StationstypChange(ui::Component* sender) {
    for (int r = 0; r < ParaGrid.RowCount(); ++r)
        for (int c = 0; c < ParaGrid.ColCount(); ++c)
            ParaGrid.SetCell(c, r, "");
    KButtonFreeClick();
    if (DBFormParts().readUserParameters && DBFormParts().readUserParameters(NodeDPSlave))
        KButtonCreateClick(sender);
}

void TDBForm::ModulTypChange(ui::Component* sender) {
    if (TreeRebuilding()) return;
    for (int r = 0; r < ParaGrid.RowCount(); ++r)
        for (int c = 0; c < ParaGrid.ColCount(); ++c)
            ParaGrid.SetCell(c, r, "");
    const std::string type = ModulTyp.Text();
    const bool interfaceModule = type == "Q20-DPM01  DPM20 DP";
    auto* sel = &Need<ui::Button>(*this, "Sel2bf");
    if (interfaceModule) {
        LabelKennung.SetCaption("DP-Master:");
        ModulKennungDP.SetVisible(true);
        sel->SetVisible(true);
        ModulKennung.SetVisible(false);
    } else {
        LabelKennung.SetCaption(LoadMessage(TextNo(1656)));
        ModulKennungDP.SetVisible(false);
        sel->SetVisible(false);
        ModulKennung.SetVisible(true);
    }
    std::string identifier;
    int in = 0, out = 0;
    if (DBFormParts().moduleIdentifier && DBFormParts().moduleIdentifier(type, identifier, in, out)) {
        ModulKennung.SetText(identifier);
        ModulEAdr.SetEnabled(in > 0);
        ModulAAdr.SetEnabled(out > 0);
        if (in == 0) ModulEAdr.SetText("");
        if (out == 0) ModulAAdr.SetText("");
    }
    const auto& items = ModulTyp.Items();
    ModulKennung.ReadOnly = std::find(items.begin(), items.end(), type) != items.end();
    if (!type.empty()) {
        KButtonFreeClick();
        if (DBFormParts().readUserParameters && DBFormParts().readUserParameters(NodeModul))
            KButtonCreateClick(sender);
    }
}

void TDBForm::KButtonCreateClick(ui::Component* sender) {
    const int kind = CurrentKind();
    const bool moduleBox = kind == NodeModul || kind == NodeCpu;
    ui::Panel& box = moduleBox ? ModulParaBox : SlaveParaBox;
    int k = 0;
    for (int r = 0; r < ParaGrid.RowCount(); ++r) {
        if (ParaGrid.Cell(2, r).empty()) continue;
        const int top = 22 * k + (moduleBox ? 100 : 0);
        ++k;
        const std::string n = std::to_string(r);
        auto* panel = control<ui::Panel>(box, "paNum_" + n);
        if (!panel) panel = &box.add<ui::Panel>("paNum_" + n);
        panel->SetVisible(true);
        panel->SetBounds(0, top, 16, 22);
        panel->SetCaption(ParaGrid.Cell(1, r));
        auto* name = control<ui::Edit>(box, "edName_" + n);
        if (!name) name = &box.add<ui::Edit>("edName_" + n);
        name->SetVisible(true);
        name->ReadOnly = true;
        name->SetColor(clBtnFace);
        name->SetBounds(16, top, 120, 22);
        name->SetText(ParaGrid.Cell(3, r));
        auto* value = control<ui::ComboBox>(box, "edValue_" + n);
        if (!value) {
            value = &box.add<ui::ComboBox>("edValue_" + n);
            value->OnEnter = [this, value](ui::Component&) { editorEnter(*value); };
            value->OnExit = [this, value](ui::Component&) { editorExit(*value); };
            value->OnChange = [](ui::Component&) { StartEditState(); };
        }
        value->SetVisible(true);
        value->Tag = r;
        value->SetColor(clBtnFace);
        value->SetBounds(136, top, 180, 22);
        const std::string& chosen = sender ? ParaGrid.Cell(11, r) : ParaGrid.Cell(13, r);
        value->SetText(!chosen.empty() ? chosen : ParaGrid.Cell(sender ? 6 : 12, r));
    }
}

void TDBForm::editorEnter(ui::ComboBox& box) {
    const int r = static_cast<int>(box.Tag);
    box.SetHint("Min:= " + ParaGrid.Cell(7, r) + " Max:= " + ParaGrid.Cell(8, r) +
                " Default:= " + ParaGrid.Cell(6, r));
    box.SetColor(clWindow);
    if (DBFormParts().valueTexts) box.SetItems(DBFormParts().valueTexts(r));
}

void TDBForm::editorExit(ui::ComboBox& box) {
    const int r = static_cast<int>(box.Tag);
    if (ParaGrid.Cell(10, r).empty()) {
        auto number = [](const std::string& s, long& v) {
            try {
                std::size_t used = 0;
                v = std::stol(s, &used);
                return used == s.size();
            } catch (const std::exception&) {
                return false;
            }
        };
        long v = 0, min = 0, max = 0;
        const bool ok = number(box.Text(), v);
        const bool hasMin = number(ParaGrid.Cell(7, r), min), hasMax = number(ParaGrid.Cell(8, r), max);
        if (!ok || (hasMin && v < min) || (hasMax && v > max)) box.SetText(ParaGrid.Cell(6, r));
    }
    box.SetColor(clBtnFace);
}

void TDBForm::KButtonFreeClick() {
    for (int r = 0; r < ParaGrid.RowCount(); ++r)
        for (ui::Panel* box : {&ModulParaBox, &SlaveParaBox})
            for (const std::string prefix : {"paNum_", "edName_", "edValue_"})
                // The form layer keeps a control for the form's life: a freed editor is hidden and emptied
                // and taken again when the editors are made anew.
                if (auto* c = dynamic_cast<ui::Control*>(box->findComponent(prefix + std::to_string(r)))) {
                    c->SetVisible(false);
                    c->SetCaption("");
                }
}

void TDBForm::CPUTypChange() {
    const std::string text = CpuTyp.Text();
    auto& t = DataModule1().CPUTable1;
    int code = -1;
    if (text == LoadMessage(TextNo(1615)))
        code = 0;
    else if (DBFormParts().cpuCode)
        code = DBFormParts().cpuCode(text.substr(0, 11));
    if (code >= 0 && t.active() && t.findField("CpuTyp")) {
        t.edit();
        t.fieldByName("CpuTyp").setAsInteger(code);
    }
    if (t.active() && t.findField("CpuTyp") && !t.fieldByName("CpuTyp").isNull())
        code = t.fieldByName("CpuTyp").asInteger();
    const bool s5 = code >= 1 && code <= 16, iec = code >= 100 && code <= 112;
    Sheet(CPUPageControl, 1).SetTabVisible(s5);
    Sheet(CPUPageControl, 2).SetTabVisible(iec);
    if (TVForm1) TVForm1->BBExport.SetEnabled(s5 || iec);
    DPPanel.SetVisible(text.find("DP") != std::string::npos);
}

// --- LAN page -------------------------------------------------------------------------------------------

void TDBForm::BaudrateChange() {
    if (showing_) return;
    if (DBFormParts().applyBaudRate) DBFormParts().applyBaudRate(*this, Baudrate.Text(), false);
    CalculateBusClick();
}

void TDBForm::CalculateBusClick() {
    if (TVForm1) TVForm1->ExpandFully(TVForm1->CurrentNode);
    OKBitBtnClick();
    if (const int msg = DBFormParts().calculateBus(*this)) ShowMessageById(static_cast<unsigned>(msg));
    LanPageControl.SetActivePage(&Sheet(LanPageControl, 1));
}

void TDBForm::CopyJobSummaries(ui::PageControl& page) {
    std::string prefix;
    for (const char* p : {"Trans", "Tcp", "Icp", "Udp"})
        if (&page == control<ui::PageControl>(*this, std::string(p) + "PageControl")) prefix = p;
    if (prefix.empty()) return;
    auto text = [this](const std::string& name) {
        auto* e = control<ui::Edit>(*this, name);
        return e ? e->Text() : std::string();
    };
    const std::string offset = text(prefix + "Kacheloffset0"), number = text(prefix + "Auftragsnummer0"),
                      priority = text(prefix + "Prioritaet0");
    const std::string art = Need<ui::ComboBox>(*this, prefix + "AuftragsartCBox").Text();
    for (const char* p : {"Trans", "Tcp", "Icp", "Udp"}) {
        const std::string q = p;
        Need<ui::Label>(*this, q + "Kacheloffset0Text").SetCaption(offset);
        Need<ui::Label>(*this, q + "Auftragsnummer0Text").SetCaption(number);
        Need<ui::Label>(*this, q + "Prioritaet0Text").SetCaption(priority);
        Need<ui::Label>(*this, q + "Auftragsart0Text").SetCaption(art);
    }
}

// --- creation, activation, closing ----------------------------------------------------------------------

void TDBForm::FormCreate() {
    if (DBFormParts().fillBusParameterDefaults) DBFormParts().fillBusParameterDefaults(*this);
    std::vector<std::string> addresses;
    for (int i = 0; i <= 255; ++i)
        addresses.push_back(std::to_string(i));
    ModulEAdr.SetItems(addresses);
    ModulAAdr.SetItems(addresses);
    Sheet(CPUPageControl, 0).SetCaption("System Q20");
    std::vector<std::string> models = {LoadMessage(TextNo(1615))};
    if (DBFormParts().cpuModels)
        for (auto& m : DBFormParts().cpuModels())
            models.push_back(m);
    CpuTyp.SetItems(models);
}

void TDBForm::Activate() {
    DPModulPageControl.SetBounds(2, 2, ClientPanel.Width() - 4, ClientPanel.Height() - 4);
    CPUPageControl.SetBounds(2, 2, ClientPanel.Width() - 4, ClientPanel.Height() - 4);
}

void TDBForm::FormClose() {
    // Closing the tables would drop the record being edited and leave the tree and the main window
    // locked with no OK or cancel to end the state: closing the window cancels the edit first, as its
    // cancel button does (a node not yet confirmed goes again).
    if (TVForm1 && TVForm1->Editing()) {
        try {
            AbbrechenBitBtnClick();
        } catch (const platform::table::TableError&) {
            ShowMessageById(MsgNo(5302));
        }
        if (TVForm1 && TVForm1->Editing()) TVForm1->EndEdit(0);
    }
    DataTable.CloseAllTables();
}

std::span<const CaptionRow> TDBForm::CaptionRows() {
    using enum CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(80), "OKBitBtn"},
        {TextNo(2), "AbbrechenBitBtn"},
        {TextNo(4), "HilfeBitBtn"},
        {TextNo(1100), "LanTabSheet1"},
        {TextNo(1102), "LanNameLabel"},
        {TextNo(1114), "StationStationsnameLabel"},
        {TextNo(1120), "StationStationsadresseLabel"},
        {TextNo(1122), "StationIPAdresseLabel"},
        {TextNo(1124), "StationSubnetMaskeLabel"},
        {TextNo(1126), "StationRouter1Label"},
        {TextNo(1128), "StationRouter2Label"},
        {TextNo(1130), "StationRouter3Label"},
        {TextNo(1611), "LabelDNSServer"},
        {TextNo(1204), "TcpVerbindungsnameLabel"},
        {TextNo(1206), "TcpKacheloffsetLabel"},
        {TextNo(1208), "TcpAuftragsnummerLabel"},
        {TextNo(1210), "TcpPrioritaetLabel"},
        {TextNo(1211), "TcpAuftragstyp"},
        {TextNo(1212), "TcpAuftragsart"},
        {TextNo(1232), "TcpFremdeIpAdresseLabel"},
        {TextNo(1204), "IcpVerbindungsnameLabel"},
        {TextNo(1206), "IcpKacheloffsetLabel"},
        {TextNo(1208), "IcpAuftragsnummerLabel"},
        {TextNo(1210), "IcpPrioritaetLabel"},
        {TextNo(1211), "IcpAuftragstyp"},
        {TextNo(1212), "IcpAuftragsart"},
        {TextNo(1304), "UdpVerbindungsnameLabel"},
        {TextNo(1306), "UdpKacheloffsetLabel"},
        {TextNo(1308), "UdpAuftragsnummerLabel"},
        {TextNo(1310), "UdpPrioritaetLabel"},
        {TextNo(1211), "UdpAuftragstyp"},
        {TextNo(1212), "UdpAuftragsart"},
        {TextNo(1330), "UdpFremdeIpAdresseLabel"},
        {TextNo(1404), "DataVerbindungsnameLabel"},
        {TextNo(1211), "DataAuftragstyp"},
        {TextNo(1212), "DataAuftragsart"},
        {TextNo(1424), "DataLokalerTsapLabel"},
        {TextNo(1432), "DataFremderTsapLabel"},
        {TextNo(1440), "DataFremdeAdresseLabel"},
        {TextNo(1504), "TransVerbindungsnameLabel"},
        {TextNo(1506), "TransKacheloffsetLabel"},
        {TextNo(1508), "TransAuftragsnummerLabel"},
        {TextNo(1510), "TransPrioritaetLabel"},
        {TextNo(1212), "TransAuftragsart"},
        {TextNo(1526), "TransLokalTsapLabel"},
        {TextNo(1534), "TransFremderTsapLabel"},
        {TextNo(1542), "TransFremdeAdrLabel"},
        {TextNo(1642), "LabelMasterAdresse"},
        {TextNo(1673), "LabelSymboldatei"},
        {TextNo(1642), "LabelSlaveAdresse"},
        {TextNo(1655), "LabelModultyp"},
        {TextNo(1666), "LabelBusbezeichnung"},
        {TextNo(1667), "LabelBaudrate"},
        {TextNo(1699), "CpuTypLabel"},
        {TextNo(1673), "LabelSymdatei_Cpu"},
        {TextNo(1108), "CPInit"},
        {TextNo(1132), "ParameterIP"},
        {TextNo(1150), "ParameterH1"},
        {TextNo(1676), "UhrInit"},
        {TextNo(1679), "Zieladresse"},
        {TextNo(1202), "TcpTabSheet1"},
        {TextNo(318), "TcpAuftragsartCBox", Item, 2, "Fetch "},
        {TextNo(318), "TcpAuftragsartCBox", Item, 3, "Write "},
        {TextNo(317), "TcpAuftragsartCBox", Item, 4, "Fetch "},
        {TextNo(317), "TcpAuftragsartCBox", Item, 5, "Write "},
        {TextNo(1234), "TcpTabSheet2"},
        {TextNo(1219), "TcpTabSheet3"},
        {TextNo(1203), "IcpTabSheet1"},
        {TextNo(318), "IcpAuftragsartCBox", Item, 2, "Fetch "},
        {TextNo(318), "IcpAuftragsartCBox", Item, 3, "Write "},
        {TextNo(317), "IcpAuftragsartCBox", Item, 4, "Fetch "},
        {TextNo(317), "IcpAuftragsartCBox", Item, 5, "Write "},
        {TextNo(1234), "IcpTabSheet2"},
        {TextNo(1219), "IcpTabSheet3"},
        {TextNo(1302), "UdpTabSheet1"},
        {TextNo(1332), "UdpTabSheet2"},
        {TextNo(1402), "DataTabSheet1"},
        {TextNo(1502), "TransTabSheet1"},
        {TextNo(318), "TransAuftragsartCBox", Item, 2, "Fetch "},
        {TextNo(318), "TransAuftragsartCBox", Item, 3, "Write "},
        {TextNo(317), "TransAuftragsartCBox", Item, 4, "Fetch "},
        {TextNo(317), "TransAuftragsartCBox", Item, 5, "Write "},
        {TextNo(1544), "TransTabSheet2"},
        {TextNo(1219), "TransTabSheet3"},
        {TextNo(1656), "LabelKennung"},
        {TextNo(1657), "ProzessabbildTabSheet"},
        {TextNo(1222), "S5TabSheet"},
        {TextNo(1222), "IECTabSheet"},
        {TextNo(1659), "LabelKennung"},
        {TextNo(1660), "DPModulTabSheet"},
        {TextNo(1661), "DPModulparameterTabSheet"},
        {TextNo(1662), "DPEtikettTabSheet"},
        {TextNo(1663), "DPSlaveeigenschaftenTabSheet"},
        {TextNo(1664), "DPSlaveparameterTabSheet"},
        {TextNo(1665), "DPSlaveparameterwerteTabSheet"},
        {TextNo(1668), "BusRepeater"},
        {TextNo(1615), "CpuTyp", Item, 0},
    };
    return rows;
}

void TDBForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
}
