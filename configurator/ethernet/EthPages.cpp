/*
 * Describes the station page and the connection pages as tables and builds their controls from
 * them. EthPageControls lists the page controls with their sheets; EthPageRows gives the rows of
 * one node kind, laid out by helpers that move a cursor down a sheet. BuildEthPages creates page
 * controls and sheets first, then hands the rows to BuildControls. EthControlsUsed walks the same
 * two tables, while EthBindings ties control names to fields and must spell them as the rows do.
 * The tables are made on first use and kept, as are names put together at run time.
 */
#include "configurator/ethernet/EthPages.h"

#include "common/MMessage.h"
#include "configurator/core/ProjectTables.h"
#include "platform/ui/Controls.h"

#include <deque>
#include <map>

namespace ui = platform::ui;

namespace {

// Builds the rows of one page: a label and its control per line, in one or two columns of a sheet; the
// names made here are kept for the program's run.
class PageRows {
public:
    // Holds a reference, so the vector must outlive the builder; the functions below declare it
    // just before.
    explicit PageRows(std::vector<ControlRow>& rows) : rows_(rows) {}

    // Starts a sheet at its top left corner, 8 pixels in. The pointer is stored and not the text,
    // and each later row carries it, so the name must live as long as the rows: a literal, or a
    // string kept in a static container as TcpIcpRows does.
    void sheet(const char* name) {
        sheet_ = name;
        top_ = 8;
        left_ = 8;
    }
    // The next lines go into a second column.
    void column(int left) {
        // Back to the top at a new left edge. The caller picks an edge clear of the first column,
        // whose controls begin 110 pixels to the right of their labels.
        left_ = left;
        top_ = 8;
    }
    // Adds to the current position, so that it can leave room in the middle of a sheet as well as
    // at its top.
    void skip(int pixels) { top_ += pixels; }
    // A label and its control on one line.
    void line(ControlKind kind, const std::string& name, const std::string& label, const char* caption,
              int width = 110, std::vector<std::string> items = {}) {
        // The label is 3 pixels lower than its control to bring its text level with the text in
        // the box. Its 108 pixels end 2 short of the control, which begins at 110.
        rows_.push_back({ControlKind::Label, keep(label), sheet_, left_, top_ + 3, 108, 16, caption});
        rows_.push_back({kind, keep(name), sheet_, left_ + 110, top_, width, 21, "", 0, std::move(items)});
        top_ += Step;
    }
    // A control with its own caption (check box, group label) on a line of its own.
    void plain(ControlKind kind, const std::string& name, const char* caption, int width = 220,
               int height = 21, std::vector<std::string> items = {}) {
        // The height replaces the 21 pixels that Step allows for, leaving the same gap of 2 below:
        // a radio group 60 high moves the cursor by 62, a heading 16 high by 18.
        rows_.push_back({kind, keep(name), sheet_, left_, top_, width, height, caption, 0, std::move(items)});
        top_ += height + Step - 21;
    }
    // One line of small controls side by side under column headers (the jobs of a multi-connection and
    // the operands of the indirect addressing).
    void cells(const std::vector<std::pair<ControlKind, std::string>>& controls, int first = 100) {
        // The default of 100 leaves the left part of the line to a text put there by label().
        int left = left_ + first;
        for (const auto& [kind, name] : controls) {
            // An empty name makes no control but still takes its 60 pixels, so that the cells
            // after it stay under their headers.
            if (!name.empty()) rows_.push_back({kind, keep(name), sheet_, left, top_, 56, 21});
            left += 60;
        }
        top_ += Step;
    }
    // Uses the same start and the same pitch of 60 as cells(), so a call with an equal `first`
    // puts each header above its cell. A change to one pitch has to be made in the other too.
    void headers(const std::vector<std::pair<std::string, const char*>>& labels, int first = 100) {
        int left = left_ + first;
        for (const auto& [name, caption] : labels) {
            if (!name.empty())
                rows_.push_back({ControlKind::Label, keep(name), sheet_, left, top_, 58, 16, caption});
            left += 60;
        }
        top_ += 18;
    }
    // Does not move the cursor: the cells() call that follows fills the rest of the same line. The
    // width of 96 ends before the first cell at 100.
    void label(const std::string& name, const char* caption, int width = 96) {
        rows_.push_back({ControlKind::Label, keep(name), sheet_, left_, top_ + 3, width, 16, caption});
    }

private:
    // The distance from one line to the next: a control 21 high and a gap of 2.
    static constexpr int Step = 23;
    // Copies the name and returns a pointer to the copy, so callers may pass temporary strings.
    // Each call adds an entry, even for a name already kept.
    const char* keep(const std::string& s) { return Names().emplace_back(s).c_str(); }
    // A deque, because adding at its end does not move the strings already there. In a vector a
    // growing store would move them, and pointers into short strings, which hold their characters
    // in the object itself, would be left dangling.
    static std::deque<std::string>& Names() {
        static std::deque<std::string> names;
        return names;
    }
    std::vector<ControlRow>& rows_;
    const char* sheet_ = "";
    int top_ = 8, left_ = 8;
};

// These texts must match those of the code tables in EthGateway.cpp letter for letter: a choice
// that differs is refused by CheckGatewaySettings, and SaveGatewaySettings leaves its field alone.
// The lists are built when the globals of this unit are initialised, so the rows of the station
// page must not be asked for from a global constructor that may run earlier.
const std::vector<std::string> ProtocolItems = {"RK512", "RK512R"};
const std::vector<std::string> BaudItems = {"150",  "300",  "600",   "1200",  "1800",  "2400",  "4800",
                                            "7200", "9600", "14400", "19200", "38400", "57600", "115200"};
const std::vector<std::string> DataBitItems = {"5", "6", "7", "8"};
const std::vector<std::string> ParityItems = {"none", "odd", "even"};
const std::vector<std::string> StopBitItems = {"1", "1.5", "2"};
const std::vector<std::string> FlowItems = {"none", "Hardware", "XON/XOFF"};

// Lays out the seven sheets of the station page. Where label names follow no rule they are spelled
// out beside their control; the serial values at the end form theirs by putting "L" in front.
std::vector<ControlRow> StationRows() {
    std::vector<ControlRow> rows;
    PageRows p(rows);
    using K = ControlKind;
    p.sheet("CPInit");
    p.line(K::Edit, "StationDatum", "StationDatumLabel", "Datum :");
    p.line(K::Edit, "StationVersion", "StationVersionLabel", "Version :");
    p.line(K::Edit, "StationStationsname", "StationStationsnameLabel", "Stationsname :", 150);
    p.line(K::Edit, "StationKachelbasis", "StationKachelBasisLabel", "Kachelbasisadresse :");
    p.line(K::Edit, "StationKachelanzahl", "StationKachelanzahlLabel", "Kachelanzahl :");
    p.line(K::ComboBox, "StationStationsadresse", "StationStationsadresseLabel", "Stationsadresse :", 150);
    p.line(K::ComboBox, "StationIPAdresse", "StationIPAdresseLabel", "IP-Adresse :", 150);
    p.line(K::ComboBox, "StationSubnet", "StationSubnetMaskeLabel", "Subnetzmaske :", 150);
    p.line(K::ComboBox, "Router1", "StationRouter1Label", "Router 1 :", 150);
    p.line(K::ComboBox, "Router2", "StationRouter2Label", "Router 2 :", 150);
    p.line(K::ComboBox, "Router3", "StationRouter3Label", "Router 3 :", 150);

    p.sheet("UhrInit");
    p.plain(K::CheckBox, "Uhrzeitmaster", "Uhrzeitmaster");
    p.line(K::Edit, "UhrZykluszeit", "ZykluszeitSync", "Zykluszeit (s) :");
    // The two choices are the items of one control, so the group takes a single row and is bound
    // to a single field, UhrZieladresseTyp.
    p.plain(K::RadioGroup, "Zieladresse", "Zieladresse", 220, 60, {"&Broadcast", "&Multicast"});
    p.line(K::Edit, "UhrAdresse", "Adresse", "Adresse :", 150);
    p.plain(K::RadioGroup, "Zeitformat", "Zeitformat", 220, 60, {"&MM&S", "B&CD"});

    p.sheet("ParameterH1");
    // Each entry is the edit's name, its label's name and the caption. The first two cannot be
    // derived from one another: StationFlowControlWinTimeout, for one, goes with
    // StationControlWinTimeoutLabel.
    const char* h1[][3] = {
        {"StationMinCredit", "StationMinCreditLabel", "Min Credit :"},
        {"StationPersistenceCount", "StationPersistenceCountLabel", "Persistence Count :"},
        {"StationAbortTimeout", "StationAbortTimeoutLabel", "Abort Timeout :"},
        {"StationProtocolOption", "StationProtocolOptionLabel", "Protocol Option :"},
        {"StationProtocolClass", "StationProtocolClassLabel", "Protocol Class :"},
        {"StationTPDUSize", "StationTPDUSizeLabel", "TPDU Size :"},
        {"StationTPDUAdditional", "StationTPDUAdditionalLabel", "TPDU Additional :"},
        {"StationRetransTimeout", "StationRetransTimeoutLabel", "RetransTimeout :"},
        {"StationMinRetansTime", "StationMinRetransTimeLabel", "Mi&n Retrans Timeout :"},
        {"StationClosingAbortTimeout", "StationClosingAbortTimeoutLabel", "Closing Abort Timeout :"},
        {"StationFlowControlWinTimeout", "StationControlWinTimeoutLabel", "Control Win Timeout :"},
        {"StationInactivityMaxCount", "StationInactivityMaxCountLabel", "Inactivity Max Count :"},
        {"StationOpenWinTimeout", "StationOpenWinTimeoutLabel", "Open Win Timeout :"},
        {"StationMaxOpenWinCount", "StationMaxOpenWinCountLabel", "Max Open Win Count :"}};
    // The bound is the number of entries above and has to follow the table when it changes.
    for (int i = 0; i < 14; ++i) {
        // Seven lines go into each column. The edits of the first begin at 8 + 110 = 118 and are
        // 50 wide, so they end at 168, just before the second column at 172.
        if (i == 7) p.column(172);
        p.line(K::Edit, h1[i][0], h1[i][1], h1[i][2], 50);
    }

    p.sheet("ParameterIP");
    const char* ip[][3] = {{"StationKeepAliveTime", "StationKeepAliveTimeLabel", "Keep Alive Time :"},
                           {"StationWindowSize", "StationWindowSizeLabel", "Window Size :"},
                           {"StationLargePacketsNum", "StationLargePacketsNumLabel", "Large Packets :"},
                           {"StationLargePacketsSize", "StationLargePacketsSizeLabel", "Large Packet Size :"},
                           {"StationSmallPacketsNum", "StationSmallPacketsNumLabel", "Small Packets :"},
                           {"StationSmallPacketsSize", "StationSmallPacketsSizeLabel", "Small Packet Size :"},
                           {"StationHugePacketsNum", "StationHugePacketsNumLabel", "Huge Packets :"},
                           {"StationHugePacketsSize", "StationHugePacketsSizeLabel", "Huge Packet Size :"},
                           {"StationTimeoutTime", "StationTimeoutTimeLabel", "Timeout Time :"}};
    for (const auto& r : ip)
        p.line(K::Edit, r[0], r[1], r[2], 80);

    p.sheet("Syskonfig");
    p.plain(K::CheckBox, "SysSSNPAktiv", "&SNMP aktiv ");
    p.plain(K::CheckBox, "SysDNSAktiv", "&DNS aktiv ");
    p.plain(K::CheckBox, "SysDHCPAktiv", "DH&CP aktiv ");
    p.line(K::Edit, "SysH1PduSize", "LSysH1PduSize", "H1-PDU-Größe :", 80);
    p.line(K::Edit, "SysIpPduSize", "LSysIpPduSize", "IP-PDU-Größe :", 80);
    p.plain(K::Label, "IPKLabelStation", "Intelligente Prozesskommunikation");
    p.plain(K::CheckBox, "DBIPKListe", "IP&K aktiv");
    p.line(K::Edit, "DBAnzIPKListe", "IPKListeAnz", "Anzahl Listen :", 80);

    p.sheet("DomainNameSheet");
    p.line(K::Edit, "HostName", "LabelHostName", "Host Name :", 180);
    p.line(K::Edit, "DomainName", "LabelDomainName", "Domain Name :", 180);
    p.line(K::ComboBox, "DNSServer", "LabelDNSServer", "DNS-Server :", 150);

    p.sheet("Gateway");
    p.line(K::ComboBox, "ProtokollGWBox", "LProtokollGWBox", "Protokoll :", 80, ProtocolItems);
    p.line(K::ComboBox, "BaudrateGWBox", "LBaudrateGWBox", "Baudrate :", 80, BaudItems);
    p.line(K::ComboBox, "DataBitsGWBox", "LDataBitsGWBox", "Datenbits :", 80, DataBitItems);
    p.line(K::ComboBox, "ParityGWBox", "LParityGWBox", "Parität :", 80, ParityItems);
    p.line(K::ComboBox, "StopBitsGWBox", "LStopBitsGWBox", "Stoppbits :", 80, StopBitItems);
    p.line(K::ComboBox, "FlowControlGWBox", "LFlowControlGWBox", "Flusskontrolle :", 80, FlowItems);
    // The boxes on the left begin at 118 and are 80 wide, so they end at 198 and the new column
    // starts beyond them.
    p.column(200);
    const char* rk[][2] = {{"ZNA_DB", "ZNA (ms) :"},          {"ZVZ_DB", "ZVZ (ms) :"},
                           {"QVZ_Send_DB", "QVZ Senden :"},   {"BWZ_DB", "BWZ (ms) :"},
                           {"STX_DB", "STX-Versuche :"},      {"DBL_DB", "DBL-Versuche :"},
                           {"Prioritaet_DB", "Priorität :"},  {"QVZ_Receive_DB", "QVZ Empfang :"},
                           {"BufferSize_DB", "Puffergröße :"}};
    for (const auto& r : rk)
        p.line(K::Edit, r[0], std::string("L") + r[0], r[1], 50);
    return rows;
}

// The first tab of a connection page: name and slot 0.
void FirstJob(PageRows& p, const std::string& k) {
    using K = ControlKind;
    // Control names carry the slot number 0, as the bindings expect, but their labels carry none.
    // The caller must have chosen the sheet, and goes on below these four lines with what is
    // particular to its kind.
    p.line(K::Edit, k + "Verbindungsname", k + "VerbindungsnameLabel", "Name :", 180);
    p.line(K::Edit, k + "Kacheloffset0", k + "KacheloffsetLabel", "Kacheloffset :", 50);
    p.line(K::Edit, k + "Auftragsnummer0", k + "AuftragsnummerLabel", "Auftragsnummer :", 50);
    p.line(K::Edit, k + "Prioritaet0", k + "PrioritaetLabel", "Priorität :", 50);
}

// The slots of the "Multiverbindung(en)" tab, one line each under column headers.
void MultiJobs(PageRows& p, const std::string& k, int last, const char* firstMulti) {
    using K = ControlKind;
    // Slot 0 is on the first tab, so counting starts at 1 and `last` is the highest slot, not a
    // count. The bindings count slots instead: 3 here for "Trans" goes with 4 there, and 1 with 2.
    for (int slot = 1; slot <= last; ++slot) {
        const std::string n = std::to_string(slot);
        // Slots count from 0 but headings from 1, so slot 2 of "Trans" gets the label TransMulti3.
        // The name for slot 1 is passed in because one kind breaks the pattern: it would give
        // UdpMulti2, while the label is UdpMulti2Label.
        const std::string multi =
            slot == 1 ? std::string(firstMulti) : k + "Multi" + std::to_string(slot + 1);
        p.plain(K::Label, multi, ("Auftrag " + std::to_string(slot + 1)).c_str(), 220, 16);
        // Headers and cells both start 8 pixels in instead of the default 100, as no text stands
        // to their left. A slot takes 18 for its heading, 18 for the headers and 23 for the cells,
        // 59 in all.
        p.headers({{k + "Kacheloffset" + n + "Label", "Kachel"},
                   {k + "Auftragsnummer" + n + "Label", "ANR"},
                   {k + "Prioritaet" + n + "Label", "Prio"},
                   {k + "Auftragsart" + n, "Art"}},
                  8);
        p.cells({{K::Edit, k + "Kacheloffset" + n},
                 {K::Edit, k + "Auftragsnummer" + n},
                 {K::Edit, k + "Prioritaet" + n},
                 {K::ComboBox, k + "Auftragsart" + n + "CBox"}},
                8);
    }
}

// The "Indirekte Adressierung" tab: source/destination and status word operands, then the IPK values.
void Indirect(PageRows& p, const std::string& k, const std::string& labels, const std::string& ipk,
              const std::string& indLabel) {
    using K = ControlKind;
    // `k` begins the names of the edits, `labels` those of the labels beside them, and `ipk` that
    // of the second heading. They are separate because the transport page uses "Trans" for the
    // first two and "H1" for the third.
    p.plain(K::Label, indLabel, "Indirekte Adressierung");
    p.headers({{labels + "OperandLabel", "Operand"},
               {labels + "DBNrLabel", "DB-Nr."},
               {labels + "OffsetLabel", "Offset"},
               {labels + "LaengeLabel", "Länge"}});
    // The transport page has its own name for this label. label() leaves the cursor in place, so
    // the four edits land on the same line.
    p.label(labels + (labels == "Trans" ? "QuelleZielLabel" : "QuelleLabel"), "Quelle/Ziel :");
    p.cells({{K::Edit, k + "OperandQZ"},
             {K::Edit, k + "DBNrQZ"},
             {K::Edit, k + "OffsetQZ"},
             {K::Edit, k + "LaengeQZ"}});
    p.label(labels + "AnzeigewortLabel", "Anzeigewort :");
    // Three cells under four headers: the status word has no length, so the last column stays
    // empty.
    p.cells({{K::Edit, k + "OperandAW"}, {K::Edit, k + "DBNrAW"}, {K::Edit, k + "OffsetAW"}});
    p.skip(10);
    // Adds just the heading. The caller puts the timeout and PDU size below it, since the names of
    // those edits follow no rule common to the kinds.
    p.plain(K::Label, ipk + "IPKLabel", "Intelligente Prozesskommunikation");
}

// Three sheets: slot 0 with both TSAPs, slots 1 to 3, and the indirect addressing. Each TSAP is
// shown as ASCII text, length and hex, three edits bound to three fields.
std::vector<ControlRow> TransportRows() {
    std::vector<ControlRow> rows;
    PageRows p(rows);
    using K = ControlKind;
    p.sheet("TransTabSheet1");
    FirstJob(p, "Trans");
    p.line(K::ComboBox, "TransAuftragsartCBox", "TransAuftragsart", "Auftragsart :", 110, JobKindItems());
    p.line(K::ComboBox, "TransFremdeAdresse", "TransFremdeAdrLabel", "Fremde Adresse :", 150);
    p.plain(K::Label, "TransLokalTsapLabel", "Lokaler TSAP", 220, 16);
    p.line(K::Edit, "TransLokalTsapAsc", "TransLokalTsapAscLabel", "ASCII :", 90);
    p.line(K::Edit, "TransLokalerTsapLaenge", "TransLokalTsapLaengeLabel", "Länge :", 40);
    p.line(K::Edit, "TransLokalTsapHex", "TransLokalTsapHexLabel", "Hex :", 150);
    p.plain(K::Label, "TransFremderTsapLabel", "Fremder TSAP", 220, 16);
    p.line(K::Edit, "TransFremderTsapAsc", "TransFremdTsapAscLabel", "ASCII :", 90);
    p.line(K::Edit, "TransFremderTsapLaenge", "TransFremdTsapLaengeLabel", "Länge :", 40);
    p.line(K::Edit, "TransFremderTsapHex", "TransFremdTsapHexLabel", "Hex :", 150);
    p.sheet("TransTabSheet2");
    p.skip(100); // the summary of slot 0 (read-only) stands above the slots
    // After the 100 pixels left free the slots begin at 108, 167 and 226.
    MultiJobs(p, "Trans", 3, "TransMulti2");
    p.sheet("TransTabSheet3");
    Indirect(p, "Trans", "Trans", "H1", "H1IndAdrLabel");
    p.line(K::Edit, "H1TimeoutIPK", "LH1TimeoutIPK", "Timeout (ms) :", 70);
    p.line(K::Edit, "H1PDUSizeIPK", "LH1PDUSizeIPK", "PDU-Größe :", 70);
    return rows;
}

// A single sheet, for this kind has one slot and no indirect addressing. Its TSAP edits are named
// DataLokalTsapLaenge where the transport page has TransLokalerTsapLaenge, so their names cannot
// be made by exchanging the prefix.
std::vector<ControlRow> DatagramRows() {
    std::vector<ControlRow> rows;
    PageRows p(rows);
    using K = ControlKind;
    p.sheet("DataTabSheet1");
    FirstJob(p, "Data");
    p.line(K::ComboBox, "DataAuftragstypCBox", "DataAuftragstyp", "Auftragstyp :", 150,
           JobTypeItems(NodeDatagram));
    p.line(K::ComboBox, "DataAuftragsartCBox", "DataAuftragsart", "Auftragsart :", 110, SendReceiveItems());
    p.line(K::ComboBox, "DataFremdeAdresse", "DataFremdeAdresseLabel", "Fremde Adresse :", 150);
    p.plain(K::Label, "DataLokalerTsapLabel", "Lokaler TSAP", 220, 16);
    p.line(K::Edit, "DataLokalTsapAsc", "DataLokalTsapAscLabel", "ASCII :", 90);
    p.line(K::Edit, "DataLokalTsapLaenge", "DataLokalTsapLaengeLabel", "Länge :", 40);
    p.line(K::Edit, "DataLokalTsapHex", "DataLokalTsapHexLabel", "Hex :", 150);
    p.plain(K::Label, "DataFremderTsapLabel", "Fremder TSAP", 220, 16);
    p.line(K::Edit, "DataFremdTsapAsc", "DataFremdTsapAscLabel", "ASCII :", 90);
    p.line(K::Edit, "DataFremdTsapLaenge", "DataFremdTsapLaengeLabel", "Länge :", 40);
    p.line(K::Edit, "DataFremdTsapHex", "DataFremdTsapHexLabel", "Hex :", 150);
    return rows;
}

// TCP and UDP share the remote-station lines; ICP has none.
void RemoteStation(PageRows& p, const std::string& k, const char* portLabel, const char* check,
                   const char* host, const char* retry, const char* hostLabel, const char* retryLabel) {
    using K = ControlKind;
    // What differs between the two kinds by more than the prefix comes in as an argument, such as
    // the port label, spelled UdpLoakalerPortLabel for UDP. All other names are put together from
    // `k`.
    p.plain(K::Label, k + "LokaleStationLabel", "Lokale Station", 220, 16);
    p.line(K::Edit, k + "LokalerPort", portLabel, "Port :", 60);
    p.plain(K::Label, k + "FremdeStationLabel", "Fremde Station", 220, 16);
    p.line(K::Edit, k + "FremderPort", k + "FremderPortLabel", "Port :", 60);
    p.line(K::ComboBox, k + "FremdeIPAdresse", k + "FremdeIpAdresseLabel", "IP-Adresse :", 150);
    p.plain(K::CheckBox, check, "Adressierung über Host Name");
    p.line(K::Edit, host, hostLabel, "Host Name :", 150);
    p.line(K::Edit, retry, retryLabel, "&Versuche :", 40);
}

// Serves two pages that differ in their prefix, a few irregular names and the remote-station
// lines. Any `k` other than "Tcp" is treated as ICP when the kind is chosen.
std::vector<ControlRow> TcpIcpRows(const std::string& k) {
    std::vector<ControlRow> rows;
    PageRows p(rows);
    using K = ControlKind;
    const int kind = k == "Tcp" ? NodeTcp : NodeIcp;
    // sheet() stores the bare pointer, so these composed names need a home that outlasts the call.
    // A deque keeps the first name in place while the later ones are added.
    static std::deque<std::string> sheets;
    p.sheet(sheets.emplace_back(k + "TabSheet1").c_str());
    FirstJob(p, k);
    p.line(K::ComboBox, k + "AuftragstypCBox", k + "Auftragstyp", "Auftragstyp :", 150, JobTypeItems(kind));
    p.line(K::ComboBox, k + "AuftragsartCBox", k + "Auftragsart", "Auftragsart :", 110, JobKindItems());
    if (k == "Tcp")
        RemoteStation(p, k, "TcpLokalerPortLabel", "DBCheckAltAdrTcp", "DBHostNameTcp", "DBRetryTcp",
                      "LabelHostNameTcp", "LabelRetryTcp");
    p.sheet(sheets.emplace_back(k + "TabSheet2").c_str());
    p.skip(100);
    MultiJobs(p, k, 1, k == "Tcp" ? "TcpMulti2" : "IcpMulti2");
    p.sheet(sheets.emplace_back(k + "TabSheet3").c_str());
    Indirect(p, k, k, k, k == "Tcp" ? "TCPIndAdrLabel" : "ICPIndAdrLabel");
    p.line(K::Edit, k == "Tcp" ? "DBTimeoutIPK" : "IcpTimeoutIPK", "L" + k + "TimeoutIPK",
           "Timeout (ms) :", 70);
    p.line(K::Edit, k == "Tcp" ? "DBPDUSizeIPK" : "IcpPDUSizeIPK", "L" + k + "PDUSizeIPK", "PDU-Größe :", 70);
    return rows;
}

// Two sheets, with no indirect addressing. The sending choices are the short list without Fetch
// and Write, as on the datagram page.
std::vector<ControlRow> UdpRows() {
    std::vector<ControlRow> rows;
    PageRows p(rows);
    using K = ControlKind;
    p.sheet("UdpTabSheet1");
    FirstJob(p, "Udp");
    p.line(K::ComboBox, "UdpAuftragstypCBox", "UdpAuftragstyp", "Auftragstyp :", 110, JobTypeItems(NodeUdp));
    p.line(K::ComboBox, "UdpAuftragsartCBox", "UdpAuftragsart", "Auftragsart :", 110, SendReceiveItems());
    RemoteStation(p, "Udp", "UdpLoakalerPortLabel", "DBCheckAltAdrUdp", "DBHostNameUdp", "DBRetryUdp",
                  "LabelHostNameUdp", "LabelRetryUdp");
    p.sheet("UdpTabSheet2");
    p.skip(100);
    MultiJobs(p, "Udp", 1, "UdpMulti2Label");
    return rows;
}

const std::vector<ControlRow>& RowsOf(int kind) {
    // Built as a whole on the first call for whatever kind. The item texts read through
    // LoadMessage are fixed at that moment; a later change of the message texts does not reach
    // these rows.
    static const std::map<int, std::vector<ControlRow>> rows = {
        {NodeStation, StationRows()}, {NodeTransport, TransportRows()}, {NodeDatagram, DatagramRows()},
        {NodeTcp, TcpIcpRows("Tcp")}, {NodeIcp, TcpIcpRows("Icp")},     {NodeUdp, UdpRows()}};
    // An unknown kind gets this empty list, so callers can loop over the result without a test. It
    // is static because a reference to it is returned.
    static const std::vector<ControlRow> none;
    const auto it = rows.find(kind);
    return it == rows.end() ? none : it->second;
}

} // namespace

std::vector<std::string> JobKindItems() {
    // Fetch and Write come twice, first with the word for active and then with the one for
    // passive. The result has six entries, with Send at position 0 and the passive Write at 5.
    const std::string active = LoadMessage(318), passive = LoadMessage(317);
    return {"Send", "Receive", "Fetch " + active, "Write " + active, "Fetch " + passive, "Write " + passive};
}

std::vector<std::string> SendReceiveItems() {
    return {"Send", "Receive"};
}

// A position has no common meaning across kinds: "Multicast" is entry 1 for datagram but entry 0
// for UDP, whose list lacks the leading text. An unknown kind gives an empty list.
std::vector<std::string> JobTypeItems(int kind) {
    switch (kind) {
    case NodeDatagram:
        return {LoadMessage(1214), "Multicast", "Broadcast"};
    case NodeTcp:
    case NodeIcp:
        return {LoadMessage(1214), LoadMessage(1217), LoadMessage(1218)};
    case NodeUdp:
        return {"Multicast", "Broadcast"};
    default:
        return {};
    }
}

// The first sheet of a page is the one in front after building. Sheet names must equal those given
// to sheet() in the row builders, as the rows refer to their sheets by name. Each kind stands here
// once; a second entry would build its rows again.
std::span<const EthPageControl> EthPageControls() {
    static const std::vector<EthPageControl> pages = {
        {"StationPageControl",
         NodeStation,
         {{"CPInit", "CP-Init", 41},
          {"UhrInit", "Uhr-Init", 42},
          {"ParameterH1", "Parameter-H1", 43},
          {"ParameterIP", "Parameter-IP", 44},
          {"Syskonfig", "Syskonfig", 45},
          {"DomainNameSheet", "Domain Name System", 46},
          {"Gateway", "Gateway", 47}}},
        {"TransPageControl",
         NodeTransport,
         {{"TransTabSheet1", "Transportverbindung", 49},
          {"TransTabSheet2", "Multiverbindungen", 50},
          {"TransTabSheet3", "Indirekte Adressierung", 51}}},
        {"DataPageControl", NodeDatagram, {{"DataTabSheet1", "Datagrammverbindung", 52}}},
        {"TcpPageControl",
         NodeTcp,
         {{"TcpTabSheet1", "Tcp Verbindung", 54},
          {"TcpTabSheet2", "Multiverbindung", 55},
          {"TcpTabSheet3", "Indirekte Adressierung", 56}}},
        {"IcpPageControl",
         NodeIcp,
         {{"IcpTabSheet1", "Icp Verbindung", 54},
          {"IcpTabSheet2", "Multiverbindung", 55},
          {"IcpTabSheet3", "Indirekte Adressierung", 56}}},
        {"UdpPageControl",
         NodeUdp,
         {{"UdpTabSheet1", "Udp Verbindung", 57}, {"UdpTabSheet2", "Multiverbindung", 58}}},
    };
    return pages;
}

// The span points into the static map and stays valid for the program's run.
std::span<const ControlRow> EthPageRows(int kind) {
    return RowsOf(kind);
}

std::span<const EthBinding> EthBindings() {
    // Filled once by a lambda called on the spot, so the list can be put together in steps and
    // still be constant afterwards. No combo box is listed; the gateway boxes, for example, are
    // moved by LoadGatewaySettings and SaveGatewaySettings.
    static const std::vector<EthBinding> bindings = [] {
        std::vector<EthBinding> b = {
            {"StationDatum", NodeStation, "Datum"},
            {"StationVersion", NodeStation, "Version"},
            {"StationStationsname", NodeStation, "Stationsname"},
            {"StationKachelbasis", NodeStation, "KachelBasisadresse"},
            {"StationKachelanzahl", NodeStation, "Kachelanzahl"},
            {"StationKeepAliveTime", NodeStation, "KeepAliveTime"},
            {"StationWindowSize", NodeStation, "WindowSize"},
            {"StationLargePacketsNum", NodeStation, "LargePacketsNum"},
            {"StationLargePacketsSize", NodeStation, "LargePacketsSize"},
            {"StationSmallPacketsNum", NodeStation, "SmallPacketsNum"},
            {"StationSmallPacketsSize", NodeStation, "SmallPacketsSize"},
            {"StationHugePacketsNum", NodeStation, "HugePacketsNum"},
            {"StationHugePacketsSize", NodeStation, "HugePacketsSize"},
            {"StationTimeoutTime", NodeStation, "TimeoutTime"},
            {"StationMinCredit", NodeStation, "MinCredit"},
            {"StationPersistenceCount", NodeStation, "PersistenceCount"},
            {"StationAbortTimeout", NodeStation, "AbortTimeout"},
            {"StationProtocolOption", NodeStation, "ProtocolOption"},
            {"StationProtocolClass", NodeStation, "ProtocolClass"},
            {"StationTPDUSize", NodeStation, "TpduSize"},
            {"StationTPDUAdditional", NodeStation, "TpduAdditional"},
            {"StationRetransTimeout", NodeStation, "RetransTimeout"},
            {"StationMinRetansTime", NodeStation, "MinRetransTime"},
            {"StationClosingAbortTimeout", NodeStation, "ClosingAbortTimeout"},
            {"StationFlowControlWinTimeout", NodeStation, "FlowControlWinTimeout"},
            {"StationInactivityMaxCount", NodeStation, "InactivityMaxCount"},
            {"StationOpenWinTimeout", NodeStation, "OpenWinTimeout"},
            {"StationMaxOpenWinCount", NodeStation, "MaxOpenWinCount"},
            {"Uhrzeitmaster", NodeStation, "UhrMaster"},
            {"UhrZykluszeit", NodeStation, "UhrZykluszeit"},
            {"Zieladresse", NodeStation, "UhrZieladresseTyp"},
            {"UhrAdresse", NodeStation, "UhrZieladresse"},
            {"Zeitformat", NodeStation, "UhrZeitformat"},
            {"SysSSNPAktiv", NodeStation, "SysSSNPAktiv"},
            {"SysH1PduSize", NodeStation, "SysH1PduSize"},
            {"SysIpPduSize", NodeStation, "SysIPPduSize"},
            {"SysDNSAktiv", NodeStation, "SysDNSAktiv"},
            {"SysDHCPAktiv", NodeStation, "SysDHCPAktiv"},
            {"HostName", NodeStation, "HostName"},
            {"DomainName", NodeStation, "DomainName"},
            {"DBIPKListe", NodeStation, "IPKActive"},
            {"DBAnzIPKListe", NodeStation, "AnzIPKListen"},
            {"ZNA_DB", NodeStation, "RK512_ZNA"},
            {"ZVZ_DB", NodeStation, "RK512_ZVZ"},
            {"QVZ_Send_DB", NodeStation, "RK512_QVZSend"},
            {"BWZ_DB", NodeStation, "RK512_BWZ"},
            {"STX_DB", NodeStation, "RK512_STX"},
            {"DBL_DB", NodeStation, "RK512_DBL"},
            {"Prioritaet_DB", NodeStation, "RK512_Prio"},
            {"QVZ_Receive_DB", NodeStation, "RK512_QVZReceive"},
            {"BufferSize_DB", NodeStation, "RK512_BufferSize"},
        };
        // The connection pages: every kind's name and job edits, bound to the fields without the prefix.
        static std::deque<std::string> names;
        // Both names are composed at run time, so they are kept in the static deque before their
        // pointers go into the list. All connection pages are entered under NodeTransport,
        // whichever kind they show, so controls of several pages can share a field:
        // TcpKacheloffset0 and UdpKacheloffset0 both bind to Kacheloffset0.
        auto bind = [&](const std::string& control, const std::string& field) {
            const char* c = names.emplace_back(control).c_str();
            const char* f = names.emplace_back(field).c_str();
            b.push_back({c, NodeTransport, f});
        };
        // The slot counts must agree with the rows: slot 0 from FirstJob plus those made by
        // MultiJobs. A count too high would bind controls that are not built, one too low would
        // leave edits without a field.
        const struct {
            const char* prefix;
            int slots;
        } kinds[] = {{"Trans", 4}, {"Data", 1}, {"Tcp", 2}, {"Icp", 2}, {"Udp", 2}};
        for (const auto& k : kinds) {
            const std::string p = k.prefix;
            bind(p + "Verbindungsname", "Verbindungsname");
            // For "Trans" and slot 2 this binds TransKacheloffset2 to Kacheloffset2, and likewise
            // the job number and the priority. Four slots of three edits and the name make 13
            // bindings for that page.
            for (int s = 0; s < k.slots; ++s)
                for (const char* f : {"Kacheloffset", "Auftragsnummer", "Prioritaet"})
                    bind(p + f + std::to_string(s), f + std::to_string(s));
        }
        // Just the three kinds whose pages call Indirect; its seven edits take the field name with
        // the prefix in front.
        for (const char* k : {"Trans", "Tcp", "Icp"})
            for (const char* f :
                 {"OperandQZ", "DBNrQZ", "OffsetQZ", "LaengeQZ", "OperandAW", "DBNrAW", "OffsetAW"})
                bind(std::string(k) + f, f);
        // Pairs of control and field that no prefix rule yields. They are literals, so their
        // pointers may be stored directly although the array itself is local.
        const char* fixed[][2] = {
            {"TransLokalTsapAsc", "LokalerTsapAsc"},
            {"TransLokalerTsapLaenge", "LokalerTsapLaenge"},
            {"TransLokalTsapHex", "LokalerTsapHex"},
            {"TransFremderTsapAsc", "FremderTsapAsc"},
            {"TransFremderTsapLaenge", "FremderTsapLaenge"},
            {"TransFremderTsapHex", "FremderTsapHex"},
            {"DataLokalTsapAsc", "LokalerTsapAsc"},
            {"DataLokalTsapLaenge", "LokalerTsapLaenge"},
            {"DataLokalTsapHex", "LokalerTsapHex"},
            {"DataFremdTsapAsc", "FremderTsapAsc"},
            {"DataFremdTsapLaenge", "FremderTsapLaenge"},
            {"DataFremdTsapHex", "FremderTsapHex"},
            {"H1TimeoutIPK", "TimeoutIPK"},
            {"H1PDUSizeIPK", "PDUSizeIPK"},
            {"DBTimeoutIPK", "TimeoutIPK"},
            {"DBPDUSizeIPK", "PDUSizeIPK"},
            {"IcpTimeoutIPK", "TimeoutIPK"},
            {"IcpPDUSizeIPK", "PDUSizeIPK"},
            {"TcpLokalerPort", "LokalerPort"},
            {"TcpFremderPort", "FremderPort"},
            {"UdpLokalerPort", "LokalerPort"},
            {"UdpFremderPort", "FremderPort"},
            {"DBCheckAltAdrTcp", "DNSCheck"},
            {"DBCheckAltAdrUdp", "DNSCheck"},
            {"DBHostNameTcp", "HostName"},
            {"DBHostNameUdp", "HostName"},
            {"DBRetryTcp", "DNSRetry"},
            {"DBRetryUdp", "DNSRetry"},
        };
        for (const auto& f : fixed)
            b.push_back({f[0], NodeTransport, f[1]});
        return b;
    }();
    return bindings;
}

std::span<const ControlRef> EthControlsUsed() {
    static const std::vector<ControlRef> used = [] {
        std::vector<ControlRef> u;
        // For each page the page control comes first, then its sheets, then its rows, labels
        // included. The names are pointers into the static tables and are not copied.
        for (const auto& page : EthPageControls()) {
            u.push_back({page.name, ControlKind::PageControl});
            for (const auto& sheet : page.sheets)
                u.push_back({sheet.name, ControlKind::TabSheet});
            for (const auto& row : EthPageRows(page.kind))
                u.push_back({row.name, row.kind});
        }
        return u;
    }();
    return used;
}

// Needs the page controls and sheets to be there already, since the rows name the sheets they
// belong to; BuildEthPages calls it last for that reason.
void BuildEthPageRows(ui::Component& form) {
    for (const auto& page : EthPageControls())
        BuildControls(form, EthPageRows(page.kind));
}

void BuildEthPages(ui::Component& parent) {
    for (const auto& page : EthPageControls()) {
        auto& pc = parent.add<ui::PageControl>(page.name);
        pc.SetBounds(2, 2, 345, 340);
        for (const auto& s : page.sheets) {
            auto& sheet = pc.add<ui::TabSheet>(s.name);
            sheet.SetCaption(s.caption);
            sheet.HelpContext = s.helpContext;
        }
        // front() needs at least one sheet, which each entry of EthPageControls has.
        pc.SetActivePage(pc.Pages().front());
    }
    // Called after the loop, so the sheets of all pages exist before the first row is built.
    BuildEthPageRows(parent);
}
