/*
 * Prints each connection in the layout of its kind. The constructor adds four detail bands, and
 * each one's beforePrint tests the field Verbindung: 0 goes to transport, 1 to datagram, 2 and 4
 * to TCP/IP, 3 to UDP; a null or another number is turned down by all four. The free functions
 * place captions and value fields at fixed positions, while lambdas in the constructor write the
 * current row's texts into them. The two halves meet by name, for example VKacheloffset0, so a
 * name must be changed in both.
 */
#include "configurator/reports/RepEthVerbDetail.h"

#include "common/MMessage.h"

// Further jobs can be just Send or Receive; Fetch and Write are named for the first job alone.
// Kind 3 gives "Write " and text 318 for job 0, and an empty text for job 1. The caller has to
// sort out a null first, as 0 already means Send.
std::string JobKindText(long kind, bool firstJob) {
    switch (kind) {
    case 0:
        return "Send";
    case 1:
        return "Receive";
    case 2:
        return firstJob ? "Fetch " + LoadMessage(TextNo(318)) : "";
    case 3:
        return firstJob ? "Write " + LoadMessage(TextNo(318)) : "";
    case 4:
        return firstJob ? "Fetch " + LoadMessage(TextNo(317)) : "";
    case 5:
        return firstJob ? "Write " + LoadMessage(TextNo(317)) : "";
    default:
        return "";
    }
}

namespace {

// The same text numbers recur under names with a suffix for the band: none for transport, Ip, Udp
// and Dg for the others, and a 1 for the further jobs. The names must equal those the layout code
// puts together, capitals included: job 0 of TCP uses KacheloffsetIP, the further job
// KacheloffsetIp1.
const ReportCaption Captions_[] = {
    {1032, "TransVerbindung"},  {1033, "DataVerbindung"},
    {1034, "TcpIpVerbindung"},  {1035, "UdpVerbindung"},
    {1037, "Kacheloffset"},     {1038, "Auftragsnummer"},
    {1039, "Auftragsart"},      {1040, "Prioritaet"},
    {1041, "LokalerTsap"},      {1042, "FremderTsap"},
    {1043, "LLaenge"},          {1043, "FLaenge"},
    {1044, "FremdeAdresse"},    {1048, "MultiverbindungTrans"},
    {1037, "Kacheloffset1"},    {1038, "Auftragsnummer1"},
    {1039, "Auftragsart1"},     {1040, "Prioritaet1"},
    {1050, "IndAdrTrans"},      {1051, "OperandTrans"},
    {1052, "DBNrTrans"},        {1053, "OffsetTrans"},
    {1043, "LaengeTrans"},      {1055, "QuelleZielTrans"},
    {1037, "KacheloffsetIP"},   {1038, "AuftragsnummerIP"},
    {1039, "AuftragsartIP"},    {1040, "PrioritaetIP"},
    {1045, "LokaleStationIp"},  {1046, "FremdeStationIp"},
    {1047, "LPortIp"},          {1047, "FPortIp"},
    {1018, "IPAdresseIp"},      {1057, "HostNameIp"},
    {1058, "VersucheIp"},       {1048, "MultiverbindungIp"},
    {1037, "KacheloffsetIp1"},  {1038, "AuftragsnummerIp1"},
    {1039, "AuftragsartIp1"},   {1040, "PrioritaetIp1"},
    {1050, "IndAdrIp"},         {1051, "OperandIp"},
    {1052, "DBNrIp"},           {1053, "OffsetIp"},
    {1043, "LaengeIp"},         {1055, "QuelleZielIp"},
    {1037, "KacheloffsetUdp"},  {1038, "AuftragsnummerUdp"},
    {1039, "AuftragsartUdp"},   {1040, "PrioritaetUdp"},
    {1045, "LokaleStationUdp"}, {1046, "FremdeStationUdp"},
    {1047, "LPortUdp"},         {1047, "FPortUdp"},
    {1018, "IPAdresseUdp"},     {1057, "HostNameUdp"},
    {1058, "VersucheUdp"},      {1048, "MultiverbindungUdp"},
    {1037, "KacheloffsetUdp1"}, {1038, "AuftragsnummerUdp1"},
    {1039, "AuftragsartUdp1"},  {1040, "PrioritaetUdp1"},
    {1037, "KacheloffsetDg"},   {1038, "AuftragsnummerDg"},
    {1039, "AuftragsartDg"},    {1040, "PrioritaetDg"},
    {1041, "LokalerTsapDg"},    {1042, "FremderTsapDg"},
    {1043, "LLaengeDg"},        {1043, "FLaengeDg"},
    {1044, "FremdeAdresseDg"},
};

// Distance between two text rows. The fixed y values in the constructor fit this height, so a
// change means moving those too.
constexpr double Row = 5;

// A caption and the value field beside it.
void pair(rep::Band& b, const std::string& caption, const std::string& captionText, const std::string& field,
          double x, double y, double valueOffset = 32) {
    b.text(caption, x, y, captionText, CaptionPt);
    b.field(field, x + valueOffset, y, 0, ValuePt);
}

// The job rows of a block: the captions and values of job 0, then (for more jobs) the caption
// "Multiverbindung", the captions of the further jobs and their values, one row each.
// Returns the height used.
double jobRows(rep::Band& b, const std::string& suffix0, const std::string& suffix1, const std::string& multi,
               int jobs, double y) {
    const char* names[] = {"Kacheloffset", "Auftragsnummer", "Prioritaet", "Auftragsart"};
    const char* captions[] = {"Kacheloffset", "Auftragsnummer", "Priorität", "Auftragsart"};
    for (int c = 0; c < 4; ++c) {
        b.text(std::string(names[c]) + suffix0, c * 42, y, captions[c], CaptionPt);
        // Value names carry the job number and no band suffix, so fillJobs can fill any band built
        // here; the captions need the suffix because Captions_ tells them apart by it.
        b.field(std::string("V") + names[c] + "0", c * 42, y + Row, 40, ValuePt);
    }
    // One job needs just the caption and value rows, 10 in height; multi and suffix1 are then
    // unused.
    if (jobs == 1) return 2 * Row;
    b.text(multi, 0, y + 2 * Row, "Mehrfachverbindung", CaptionPt, true);
    for (int c = 0; c < 4; ++c)
        b.text(std::string(names[c]) + suffix1, c * 42, y + 3 * Row, captions[c], CaptionPt);
    // Rows 0 to 3 hold the captions and values of job 0, the heading and the second captions, so
    // job 1 starts at row 4.
    for (int job = 1; job < jobs; ++job)
        for (int c = 0; c < 4; ++c)
            b.field(std::string("V") + names[c] + std::to_string(job), c * 42, y + Row * (job + 3), 40,
                    ValuePt);
    return Row * (jobs + 3);
}

// Takes four rows, 20 in all. The suffix goes to the captions alone; the value names are fixed, so
// a band can hold this block once.
void indirect(rep::Band& b, const std::string& suffix, double y) {
    b.text("IndAdr" + suffix, 0, y, "Indirekte Adressierung", CaptionPt, true);
    b.text("Operand" + suffix, 0, y + Row, "Operand", CaptionPt);
    b.text("DBNr" + suffix, 30, y + Row, "DB-Nr.", CaptionPt);
    b.text("Offset" + suffix, 60, y + Row, "Offset", CaptionPt);
    b.text("Laenge" + suffix, 90, y + Row, "Länge", CaptionPt);
    b.text("QuelleZiel" + suffix, 120, y + Row, "Quelle/Ziel", CaptionPt);
    b.field("VOperandQZ", 0, y + 2 * Row, 0, ValuePt);
    b.field("VDBNrQZ", 30, y + 2 * Row, 0, ValuePt);
    b.field("VOffsetQZ", 60, y + 2 * Row, 0, ValuePt);
    b.field("VLaengeQZ", 90, y + 2 * Row, 0, ValuePt);
    b.text("AW", 120, y + 2 * Row, "Anzeigewort", CaptionPt);
    // This second value row has no length field, which is why fillIndirect names four QZ fields
    // but three AW fields.
    b.field("VOperandAW", 0, y + 3 * Row, 0, ValuePt);
    b.field("VDBNrAW", 30, y + 3 * Row, 0, ValuePt);
    b.field("VOffsetAW", 60, y + 3 * Row, 0, ValuePt);
}

} // namespace

std::span<const ReportCaption> TReportEthVerbDetail::Captions() const {
    return Captions_;
}

TReportEthVerbDetail::TReportEthVerbDetail()
    : TReportForm("ReportEthVerbDetail", "Ethernet-Report", rep::Orientation::Portrait) {
    AddTitle();

    // Fills the job rows 0..jobs-1 of a block; jobs 1 to 3 only when their number is set.
    auto fillJobs = [this](rep::Band& b, int jobs) {
        for (int job = 0; job < jobs; ++job) {
            const std::string n = std::to_string(job);
            // A null or 0 as the job number marks a further job as not in use; job 0 is shown
            // whatever its number.
            const bool set =
                job == 0 || (!Null(("Auftragsnummer" + n).c_str()) && I(("Auftragsnummer" + n).c_str()) != 0);
            // Unused jobs are written as empty texts rather than passed over, since the same band
            // is filled again for the next connection.
            b.setText("VKacheloffset" + n, set ? S(("Kacheloffset" + n).c_str()) : "");
            b.setText("VAuftragsnummer" + n, set ? S(("Auftragsnummer" + n).c_str()) : "");
            b.setText("VPrioritaet" + n, set ? S(("Prioritaet" + n).c_str()) : "");
            std::string kind;
            if (set) {
                std::string f = "Auftragsart" + n;
                // A null kind must not reach JobKindText as a number, where 0 would print as Send.
                kind = Null(f.c_str()) ? "" : JobKindText(I(f.c_str()), job == 0);
            }
            b.setText("VAuftragsart" + n, kind);
        }
    };
    auto fillIndirect = [this](rep::Band& b) {
        // The field names double as element names after the prefix V, so the list must agree with
        // the fields that indirect creates.
        for (const char* f :
             {"OperandQZ", "DBNrQZ", "OffsetQZ", "LaengeQZ", "OperandAW", "DBNrAW", "OffsetAW"})
            b.setText(std::string("V") + f, S(f));
    };
    auto ip = [this] {
        return S("FremdeIPAdresse0") + "." + S("FremdeIPAdresse1") + "." + S("FremdeIPAdresse2") + "." +
               S("FremdeIPAdresse3");
    };
    auto tsap = [this](rep::Band& b) {
        for (const char* f : {"LokalerTsapAsc", "LokalerTsapHex", "LokalerTsapLaenge", "FremderTsapAsc",
                              "FremderTsapHex", "FremderTsapLaenge", "AdresseFremd"})
            b.setText(std::string("V") + f, S(f));
    };
    auto tsapRows = [](rep::Band& b, const std::string& suffix, double y) {
        // Three rows for the local TSAP, the remote TSAP and the remote address: with y 44 they
        // stand at 44, 49 and 54.
        b.text("LokalerTsap" + suffix, 0, y, "Lokaler TSAP", CaptionPt);
        b.field("VLokalerTsapAsc", 32, y, 0, ValuePt);
        b.field("VLokalerTsapHex", 62, y, 0, ValuePt);
        b.text(suffix.empty() ? "LLaenge" : "LLaengeDg", 110, y, "Länge", CaptionPt);
        b.field("VLokalerTsapLaenge", 125, y, 0, ValuePt);
        b.text("FremderTsap" + suffix, 0, y + Row, "Fremder TSAP", CaptionPt);
        b.field("VFremderTsapAsc", 32, y + Row, 0, ValuePt);
        b.field("VFremderTsapHex", 62, y + Row, 0, ValuePt);
        b.text(suffix.empty() ? "FLaenge" : "FLaengeDg", 110, y + Row, "Länge", CaptionPt);
        b.field("VFremderTsapLaenge", 125, y + Row, 0, ValuePt);
        pair(b, "FremdeAdresse" + suffix, "Fremde Adresse", "VAdresseFremd", 0, y + 2 * Row);
    };

    // Transport: four jobs, TSAPs, indirect addressing.
    auto& trans = Report.addBand(rep::BandKind::Detail, "TransDetail", 88);
    trans.text("TransVerbindung", 0, 1, "H1 Transportverbindung  ", HeadPt, true);
    trans.field("VVerbindungsname", 70, 1, 0, HeadPt);
    // Starts at 9 and takes 35 for four jobs, which is why the TSAP rows begin at 44. The indirect
    // block from 62 ends at 82, above the line at 86.
    jobRows(trans, "", "1", "MultiverbindungTrans", 4, 9);
    tsapRows(trans, "", 44);
    indirect(trans, "Trans", 62);
    trans.line(0, 86, 185, 0);
    // The helper lambdas are copied in, because the constructor's locals are gone by the time the
    // report runs.
    trans.beforePrint = [=, this](rep::Band& b) {
        // The null test keeps a row without a kind from being taken for transport, whose number is
        // 0.
        if (Null("Verbindung") || I("Verbindung") != 0) return false;
        b.setText("VVerbindungsname", S("Verbindungsname"));
        fillJobs(b, 4);
        tsap(b);
        fillIndirect(b);
        return true;
    };

    // TCP and ICP: two jobs, job type, ports, address, indirect addressing, host.
    auto& tcp = Report.addBand(rep::BandKind::Detail, "TcpDetail", 92);
    tcp.text("TcpIpVerbindung", 0, 1, "Tcp/Ip Verbindung ", HeadPt, true);
    tcp.field("VVerbindungsname", 70, 1, 0, HeadPt);
    tcp.field("Bild", 160, 1, 0, HeadPt).font.bold = true;
    // Two jobs take 25, from 9 to 34, so the job type can follow at 35.
    jobRows(tcp, "IP", "Ip1", "MultiverbindungIp", 2, 9);
    pair(tcp, "Auftragstyp", "Auftragstyp", "VAuftragstyp", 0, 35);
    pair(tcp, "LPortIp", "Lokaler Port", "VLokalerPort", 0, 40);
    pair(tcp, "FPortIp", "Fremder Port", "VFremderPort", 90, 40);
    tcp.text("LokaleStationIp", 140, 40, "Lokale Station", CaptionPt);
    tcp.text("FremdeStationIp", 140, 45, "Fremde Station", CaptionPt);
    pair(tcp, "IPAdresseIp", "IP-Adresse", "VFremdeIPAdresse", 0, 45);
    indirect(tcp, "Ip", 51);
    pair(tcp, "HostNameIp", "Host-Name", "VHostName", 0, 72);
    pair(tcp, "VersucheIp", "DNS-Versuche", "VDNSRetry", 90, 72);
    pair(tcp, "TimeoutIPKLabel", "Timeout (ms)", "VTimeoutIPK", 0, 78);
    pair(tcp, "PDUSizeIPKLabel", "PDU-Größe (Byte)", "VPDUSizeIPK", 90, 78);
    tcp.line(0, 90, 185, 0);
    tcp.beforePrint = [=, this](rep::Band& b) {
        if (Null("Verbindung") || (I("Verbindung") != 2 && I("Verbindung") != 4)) return false;
        // The band serves two kinds, so the name of the kind is a value here: 4 prints ICP, 2
        // prints TCP/IP.
        b.setText("Bild", I("Verbindung") == 4 ? "ICP" : "TCP/IP");
        b.setText("VVerbindungsname", S("Verbindungsname"));
        fillJobs(b, 2);
        // 0 is looked up as text 1066, 1 has a fixed text; null and other numbers stay blank.
        b.setText("VAuftragstyp", Null("Auftragstyp")     ? ""
                                  : I("Auftragstyp") == 0 ? LoadMessage(TextNo(1066))
                                  : I("Auftragstyp") == 1 ? "TRADA ohne Quit"
                                                          : "");
        b.setText("VLokalerPort", S("LokalerPort"));
        b.setText("VFremderPort", S("FremderPort"));
        b.setText("VFremdeIPAdresse", ip());
        fillIndirect(b);
        b.setText("VHostName", S("HostName"));
        b.setText("VDNSRetry", S("DNSRetry"));
        b.setText("VTimeoutIPK", S("TimeoutIPK"));
        b.setText("VPDUSizeIPK", S("PDUSizeIPK"));
        return true;
    };

    // UDP: two jobs, ports, address, host.
    auto& udp = Report.addBand(rep::BandKind::Detail, "UdpDetail", 60);
    udp.text("UdpVerbindung", 0, 1, "Udp Verbindung", HeadPt, true);
    udp.field("VVerbindungsname", 70, 1, 0, HeadPt);
    jobRows(udp, "Udp", "Udp1", "MultiverbindungUdp", 2, 9);
    pair(udp, "LPortUdp", "Lokaler Port", "VLokalerPort", 0, 40);
    pair(udp, "FPortUdp", "Fremder Port", "VFremderPort", 90, 40);
    udp.text("LokaleStationUdp", 140, 40, "Lokale Station", CaptionPt);
    udp.text("FremdeStationUdp", 140, 45, "Fremde Station", CaptionPt);
    pair(udp, "IPAdresseUdp", "IP-Adresse", "VFremdeIPAdresse", 0, 45);
    pair(udp, "HostNameUdp", "Host-Name", "VHostName", 0, 51);
    pair(udp, "VersucheUdp", "DNS-Versuche", "VDNSRetry", 90, 51);
    udp.line(0, 58, 185, 0);
    // The UDP layout has no job type and no indirect block, so neither is filled here.
    udp.beforePrint = [=, this](rep::Band& b) {
        if (Null("Verbindung") || I("Verbindung") != 3) return false;
        b.setText("VVerbindungsname", S("Verbindungsname"));
        fillJobs(b, 2);
        b.setText("VLokalerPort", S("LokalerPort"));
        b.setText("VFremderPort", S("FremderPort"));
        b.setText("VFremdeIPAdresse", ip());
        b.setText("VHostName", S("HostName"));
        b.setText("VDNSRetry", S("DNSRetry"));
        return true;
    };

    // Datagram: job 0, job type, TSAPs.
    auto& data = Report.addBand(rep::BandKind::Detail, "DataDetail", 40);
    data.text("DataVerbindung", 0, 1, "Datagrammverbindung ", HeadPt, true);
    data.field("VVerbindungsname", 70, 1, 0, HeadPt);
    // A single job takes 10, from 9 to 19; the empty names belong to the rows for further jobs,
    // which are left out.
    jobRows(data, "Dg", "", "", 1, 9);
    pair(data, "AuftragstypDg", "Auftragstyp", "VAuftragstyp", 0, 20);
    tsapRows(data, "Dg", 25);
    data.line(0, 39, 185, 0);
    data.beforePrint = [=, this](rep::Band& b) {
        if (Null("Verbindung") || I("Verbindung") != 1) return false;
        b.setText("VVerbindungsname", S("Verbindungsname"));
        fillJobs(b, 1);
        const long type = I("Auftragstyp");
        // Types 0 to 2 map to the consecutive texts 1066 to 1068; the range test keeps other
        // numbers from picking an unrelated text. The number read above is disregarded when the
        // field is null.
        b.setText("VAuftragstyp",
                  Null("Auftragstyp") || type < 0 || type > 2 ? "" : LoadMessage(TextNo(1066 + type)));
        tsap(b);
        return true;
    };
    AddFooter();
}
