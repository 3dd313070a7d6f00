// The parameter form's Ethernet pages, the CP station's and the five connection kinds': their controls as
// data, the controls bound to the station and connection tables, their captions and the handlers only these
// pages use. The library registers them with the form while it loads.
#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MMessage.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/Plausibility.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/ethernet/EthVerbindung.h"
#include "configurator/online/AddressTexts.h"
#include "platform/fs/fs.h"
#include "platform/table/codepage.h"

#include <cctype>
#include <deque>

namespace {

using K = ControlKind;
using enum CaptionTarget;

// The Ethernet pages: the station's seven tabs (CP init, clock, H1 and IP parameters, system
// configuration, name servers, gateway) and the five connection pages (name and first job, remote
// address, job kind and type, TSAPs or ports; the other jobs of a multi-connection under the summary of
// the first; the indirect addressing and its IPK values). The job-kind and job-type lists get their texts
// from the language library through the caption setter and the connection record.
const std::vector<std::string> OrderTypes = {"Send",        "Receive",      "Fetch aktiv",
                                             "Write aktiv", "Fetch passiv", "Write passiv"};
// The choice for jobs that only send or receive: those of the datagram and UDP pages and the
// further jobs of the H1, TCP and ICP pages. Like the other lists it has to stand above the page
// tables, because the namespace-scope objects of one source file are initialised from top to
// bottom and the rows read it while they are built. EthCaptions has no item rows for these boxes,
// so the two words stay as written here.
const std::vector<std::string> SendReceive = {"Send", "Receive"};
// EthCaptions replaces item 0 of this list by text 1214, addressing it by position; items 1 and 2
// have no row there and keep the words given here. Putting another entry in front would send text
// 1214 to the wrong job type.
const std::vector<std::string> DatagramTypes = {"Einzelauftrag", "Multicast", "Broadcast"};
// Shared by the TCP and ICP pages. All three items are replaced by position through the Item rows
// of EthCaptions (texts 1214, 1217 and 1218), so the order here and the indexes 0, 1 and 2 there
// have to be changed together.
const std::vector<std::string> TcpTypes = {"Einzelauftrag", "TRADA ohne Quittung",
                                           "Intelligente Prozesskommunikation"};
// The UDP page offers no single job, so Multicast is item 0 here but item 1 in DatagramTypes. An
// item index therefore cannot be carried over from one page's job type box to the other's.
const std::vector<std::string> UdpTypes = {"Multicast", "Broadcast"};

// A row gives kind, name, parent, left, top, width and height, then the caption, a number and the
// list items. A sheet's row comes before the rows that name it as parent. The names are the keys
// of the tables below, so a renamed control has to be renamed in EthFields, EthCaptions, EthRanges
// and the combo lists as well. "StationMinRetansTime", for one, is spelled this way in EthFields
// and EthRanges too, while its label is "StationMinRetransTimeLabel". The captions are the texts
// shown until a row of EthCaptions replaces them.
const ControlRow StationPageRows[] = {
    {K::TabSheet, "CPInit", "StationPageControl", 0, 0, 0, 0, "CP-Init", 41},
    {K::Label, "StationDatumLabel", "CPInit", 8, 11, 118, 16, "Datum :"},
    {K::Edit, "StationDatum", "CPInit", 128, 8, 110, 21},
    {K::Label, "StationVersionLabel", "CPInit", 8, 34, 118, 16, "Version :"},
    {K::Edit, "StationVersion", "CPInit", 128, 31, 110, 21},
    {K::Label, "StationStationsnameLabel", "CPInit", 8, 57, 118, 16, "Stationsname :"},
    {K::Edit, "StationStationsname", "CPInit", 128, 54, 150, 21},
    {K::Label, "StationKachelBasisLabel", "CPInit", 8, 80, 118, 16, "Kachelbasisadresse :"},
    {K::Edit, "StationKachelbasis", "CPInit", 128, 77, 110, 21},
    {K::Label, "StationKachelanzahlLabel", "CPInit", 8, 103, 118, 16, "Kachelanzahl :"},
    {K::Edit, "StationKachelanzahl", "CPInit", 128, 100, 110, 21},
    {K::Label, "StationStationsadresseLabel", "CPInit", 8, 126, 118, 16, "Stationsadresse :"},
    {K::ComboBox, "StationStationsadresse", "CPInit", 128, 123, 150, 21},
    {K::Label, "StationIPAdresseLabel", "CPInit", 8, 149, 118, 16, "IP-Adresse :"},
    {K::ComboBox, "StationIPAdresse", "CPInit", 128, 146, 150, 21},
    {K::Label, "StationSubnetMaskeLabel", "CPInit", 8, 172, 118, 16, "Subnetzmaske :"},
    {K::ComboBox, "StationSubnet", "CPInit", 128, 169, 150, 21},
    {K::Label, "StationRouter1Label", "CPInit", 8, 195, 118, 16, "Router 1 :"},
    {K::ComboBox, "Router1", "CPInit", 128, 192, 150, 21},
    {K::Label, "StationRouter2Label", "CPInit", 8, 218, 118, 16, "Router 2 :"},
    {K::ComboBox, "Router2", "CPInit", 128, 215, 150, 21},
    {K::Label, "StationRouter3Label", "CPInit", 8, 241, 118, 16, "Router 3 :"},
    {K::ComboBox, "Router3", "CPInit", 128, 238, 150, 21},

    {K::TabSheet, "UhrInit", "StationPageControl", 0, 0, 0, 0, "Uhr-Init", 42},
    {K::CheckBox, "Uhrzeitmaster", "UhrInit", 8, 8, 220, 21, "Uhrzeitmaster"},
    {K::Label, "ZykluszeitSync", "UhrInit", 8, 34, 132, 16, "Zykluszeit (s) :"},
    {K::Edit, "UhrZykluszeit", "UhrInit", 142, 31, 110, 21},
    {K::RadioGroup, "Zieladresse", "UhrInit", 8, 54, 220, 60, "Zieladresse", 0, {"&Broadcast", "&Multicast"}},
    {K::Label, "Adresse", "UhrInit", 8, 119, 132, 16, "Adresse :"},
    {K::Edit, "UhrAdresse", "UhrInit", 142, 116, 150, 21},
    {K::RadioGroup, "Zeitformat", "UhrInit", 8, 139, 220, 60, "Zeitformat", 0, {"&MM&S", "B&CD"}},

    {K::TabSheet, "ParameterH1", "StationPageControl", 0, 0, 0, 0, "Parameter-H1", 43},
    {K::Label, "StationMinCreditLabel", "ParameterH1", 8, 11, 105, 16, "Min Credit :"},
    {K::Edit, "StationMinCredit", "ParameterH1", 114, 8, 40, 21},
    {K::Label, "StationPersistenceCountLabel", "ParameterH1", 8, 34, 105, 16, "Persistence Count :"},
    {K::Edit, "StationPersistenceCount", "ParameterH1", 114, 31, 40, 21},
    {K::Label, "StationAbortTimeoutLabel", "ParameterH1", 8, 57, 105, 16, "Abort Timeout :"},
    {K::Edit, "StationAbortTimeout", "ParameterH1", 114, 54, 40, 21},
    {K::Label, "StationProtocolOptionLabel", "ParameterH1", 8, 80, 105, 16, "Protocol Option :"},
    {K::Edit, "StationProtocolOption", "ParameterH1", 114, 77, 40, 21},
    {K::Label, "StationProtocolClassLabel", "ParameterH1", 8, 103, 105, 16, "Protocol Class :"},
    {K::Edit, "StationProtocolClass", "ParameterH1", 114, 100, 40, 21},
    {K::Label, "StationTPDUSizeLabel", "ParameterH1", 8, 126, 105, 16, "TPDU Size :"},
    {K::Edit, "StationTPDUSize", "ParameterH1", 114, 123, 40, 21},
    {K::Label, "StationTPDUAdditionalLabel", "ParameterH1", 8, 149, 105, 16, "TPDU Additional :"},
    {K::Edit, "StationTPDUAdditional", "ParameterH1", 114, 146, 40, 21},
    {K::Label, "StationRetransTimeoutLabel", "ParameterH1", 158, 11, 130, 16, "RetransTimeout :"},
    {K::Edit, "StationRetransTimeout", "ParameterH1", 289, 8, 40, 21},
    {K::Label, "StationMinRetransTimeLabel", "ParameterH1", 158, 34, 130, 16, "Mi&n Retrans Timeout :"},
    {K::Edit, "StationMinRetansTime", "ParameterH1", 289, 31, 40, 21},
    {K::Label, "StationClosingAbortTimeoutLabel", "ParameterH1", 158, 57, 130, 16, "Closing Abort Timeout :"},
    {K::Edit, "StationClosingAbortTimeout", "ParameterH1", 289, 54, 40, 21},
    {K::Label, "StationControlWinTimeoutLabel", "ParameterH1", 158, 80, 130, 16, "Control Win Timeout :"},
    {K::Edit, "StationFlowControlWinTimeout", "ParameterH1", 289, 77, 40, 21},
    {K::Label, "StationInactivityMaxCountLabel", "ParameterH1", 158, 103, 130, 16, "Inactivity Max Count :"},
    {K::Edit, "StationInactivityMaxCount", "ParameterH1", 289, 100, 40, 21},
    {K::Label, "StationOpenWinTimeoutLabel", "ParameterH1", 158, 126, 130, 16, "Open Win Timeout :"},
    {K::Edit, "StationOpenWinTimeout", "ParameterH1", 289, 123, 40, 21},
    {K::Label, "StationMaxOpenWinCountLabel", "ParameterH1", 158, 149, 130, 16, "Max Open Win Count :"},
    {K::Edit, "StationMaxOpenWinCount", "ParameterH1", 289, 146, 40, 21},

    {K::TabSheet, "ParameterIP", "StationPageControl", 0, 0, 0, 0, "Parameter-IP", 44},
    {K::Label, "StationKeepAliveTimeLabel", "ParameterIP", 8, 11, 140, 16, "Keep Alive Time :"},
    {K::Edit, "StationKeepAliveTime", "ParameterIP", 150, 8, 80, 21},
    {K::Label, "StationWindowSizeLabel", "ParameterIP", 8, 34, 140, 16, "Window Size :"},
    {K::Edit, "StationWindowSize", "ParameterIP", 150, 31, 80, 21},
    {K::Label, "StationLargePacketsNumLabel", "ParameterIP", 8, 57, 140, 16, "Large Packets :"},
    {K::Edit, "StationLargePacketsNum", "ParameterIP", 150, 54, 80, 21},
    {K::Label, "StationLargePacketsSizeLabel", "ParameterIP", 8, 80, 140, 16, "Large Packet Size :"},
    {K::Edit, "StationLargePacketsSize", "ParameterIP", 150, 77, 80, 21},
    {K::Label, "StationSmallPacketsNumLabel", "ParameterIP", 8, 103, 140, 16, "Small Packets :"},
    {K::Edit, "StationSmallPacketsNum", "ParameterIP", 150, 100, 80, 21},
    {K::Label, "StationSmallPacketsSizeLabel", "ParameterIP", 8, 126, 140, 16, "Small Packet Size :"},
    {K::Edit, "StationSmallPacketsSize", "ParameterIP", 150, 123, 80, 21},
    {K::Label, "StationHugePacketsNumLabel", "ParameterIP", 8, 149, 140, 16, "Huge Packets :"},
    {K::Edit, "StationHugePacketsNum", "ParameterIP", 150, 146, 80, 21},
    {K::Label, "StationHugePacketsSizeLabel", "ParameterIP", 8, 172, 140, 16, "Huge Packet Size :"},
    {K::Edit, "StationHugePacketsSize", "ParameterIP", 150, 169, 80, 21},
    {K::Label, "StationTimeoutTimeLabel", "ParameterIP", 8, 195, 140, 16, "Timeout Time :"},
    {K::Edit, "StationTimeoutTime", "ParameterIP", 150, 192, 80, 21},

    {K::TabSheet, "Syskonfig", "StationPageControl", 0, 0, 0, 0, "Syskonfig", 45},
    {K::CheckBox, "SysSSNPAktiv", "Syskonfig", 8, 8, 220, 21, "&SNMP aktiv "},
    {K::CheckBox, "SysDNSAktiv", "Syskonfig", 8, 31, 220, 21, "&DNS aktiv "},
    {K::CheckBox, "SysDHCPAktiv", "Syskonfig", 8, 54, 220, 21, "DH&CP aktiv "},
    {K::Label, "LSysH1PduSize", "Syskonfig", 8, 80, 124, 16, "H1-PDU-Größe :"},
    {K::Edit, "SysH1PduSize", "Syskonfig", 134, 77, 80, 21},
    {K::Label, "LSysIpPduSize", "Syskonfig", 8, 103, 124, 16, "IP-PDU-Größe :"},
    {K::Edit, "SysIpPduSize", "Syskonfig", 134, 100, 80, 21},
    {K::Label, "IPKLabelStation", "Syskonfig", 8, 123, 220, 21, "Intelligente Prozesskommunikation"},
    {K::CheckBox, "DBIPKListe", "Syskonfig", 8, 146, 220, 21, "IP&K aktiv"},
    {K::Label, "IPKListeAnz", "Syskonfig", 8, 172, 124, 16, "Anzahl Listen :"},
    {K::Edit, "DBAnzIPKListe", "Syskonfig", 134, 169, 80, 21},

    {K::TabSheet, "DomainNameSheet", "StationPageControl", 0, 0, 0, 0, "Domain Name System", 46},
    {K::Label, "LabelHostName", "DomainNameSheet", 8, 11, 108, 16, "Host Name :"},
    {K::Edit, "HostName", "DomainNameSheet", 118, 8, 180, 21},
    {K::Label, "LabelDomainName", "DomainNameSheet", 8, 34, 108, 16, "Domain Name :"},
    {K::Edit, "DomainName", "DomainNameSheet", 118, 31, 180, 21},
    {K::Label, "LabelDNSServer", "DomainNameSheet", 8, 57, 108, 16, "DNS-Server :"},
    {K::ComboBox, "DNSServer", "DomainNameSheet", 118, 54, 150, 21},

    {K::TabSheet, "Gateway", "StationPageControl", 0, 0, 0, 0, "Gateway", 47},
    {K::Label, "LProtokollGWBox", "Gateway", 8, 11, 108, 16, "Protokoll :"},
    {K::ComboBox, "ProtokollGWBox", "Gateway", 118, 8, 80, 21, "", 0, {"RK512", "RK512R"}},
    {K::Label, "LBaudrateGWBox", "Gateway", 8, 34, 108, 16, "Baudrate :"},
    {K::ComboBox,
     "BaudrateGWBox",
     "Gateway",
     118,
     31,
     80,
     21,
     "",
     0,
     {"150", "300", "600", "1200", "1800", "2400", "4800", "7200", "9600", "14400", "19200", "38400", "57600",
      "115200"}},
    {K::Label, "LDataBitsGWBox", "Gateway", 8, 57, 108, 16, "Datenbits :"},
    {K::ComboBox, "DataBitsGWBox", "Gateway", 118, 54, 80, 21, "", 0, {"5", "6", "7", "8"}},
    {K::Label, "LParityGWBox", "Gateway", 8, 80, 108, 16, "Parität :"},
    {K::ComboBox, "ParityGWBox", "Gateway", 118, 77, 80, 21, "", 0, {"none", "odd", "even"}},
    {K::Label, "LStopBitsGWBox", "Gateway", 8, 103, 108, 16, "Stoppbits :"},
    {K::ComboBox, "StopBitsGWBox", "Gateway", 118, 100, 80, 21, "", 0, {"1", "1.5", "2"}},
    {K::Label, "LFlowControlGWBox", "Gateway", 8, 126, 108, 16, "Flusskontrolle :"},
    {K::ComboBox, "FlowControlGWBox", "Gateway", 118, 123, 86, 21, "", 0, {"none", "Hardware", "XON/XOFF"}},
    {K::Label, "LZNA_DB", "Gateway", 204, 11, 80, 16, "ZNA (ms) :"},
    {K::Edit, "ZNA_DB", "Gateway", 286, 8, 50, 21},
    {K::Label, "LZVZ_DB", "Gateway", 204, 34, 80, 16, "ZVZ (ms) :"},
    {K::Edit, "ZVZ_DB", "Gateway", 286, 31, 50, 21},
    {K::Label, "LQVZ_Send_DB", "Gateway", 204, 57, 80, 16, "QVZ Senden :"},
    {K::Edit, "QVZ_Send_DB", "Gateway", 286, 54, 50, 21},
    {K::Label, "LBWZ_DB", "Gateway", 204, 80, 80, 16, "BWZ (ms) :"},
    {K::Edit, "BWZ_DB", "Gateway", 286, 77, 50, 21},
    {K::Label, "LSTX_DB", "Gateway", 204, 103, 80, 16, "STX-Versuche :"},
    {K::Edit, "STX_DB", "Gateway", 286, 100, 50, 21},
    {K::Label, "LDBL_DB", "Gateway", 204, 126, 80, 16, "DBL-Versuche :"},
    {K::Edit, "DBL_DB", "Gateway", 286, 123, 50, 21},
    {K::Label, "LPrioritaet_DB", "Gateway", 204, 149, 80, 16, "Priorität :"},
    {K::Edit, "Prioritaet_DB", "Gateway", 286, 146, 50, 21},
    {K::Label, "LQVZ_Receive_DB", "Gateway", 204, 172, 80, 16, "QVZ Empfang :"},
    {K::Edit, "QVZ_Receive_DB", "Gateway", 286, 169, 50, 21},
    {K::Label, "LBufferSize_DB", "Gateway", 204, 195, 80, 16, "Puffergröße :"},
    {K::Edit, "BufferSize_DB", "Gateway", 286, 192, 50, 21},

};

// The digit in a name is the job, counted from 0. Job 0 is edited on the first sheet and only
// summarised on the second by the "...0Text" labels; jobs 1 to 3 are edited there under the
// headings "Auftrag 2" to "Auftrag 4", each block 59 below the one before. The job kind box of job
// 0 has no digit ("TransAuftragsartCBox"), those of the others have one ("TransAuftragsart1CBox"),
// and "TransAuftragsart1" without the ending is the label. Only job 0 offers the fetch and write
// kinds of OrderTypes.
const ControlRow TransPageRows[] = {
    {K::TabSheet, "TransTabSheet1", "TransPageControl", 0, 0, 0, 0, "Transportverbindung", 49},
    {K::Label, "TransVerbindungsnameLabel", "TransTabSheet1", 8, 11, 108, 16, "Name :"},
    {K::Edit, "TransVerbindungsname", "TransTabSheet1", 118, 8, 180, 21},
    {K::Label, "TransKacheloffsetLabel", "TransTabSheet1", 8, 34, 108, 16, "Kacheloffset :"},
    {K::Edit, "TransKacheloffset0", "TransTabSheet1", 118, 31, 50, 21},
    {K::Label, "TransAuftragsnummerLabel", "TransTabSheet1", 8, 57, 108, 16, "Auftragsnummer :"},
    {K::Edit, "TransAuftragsnummer0", "TransTabSheet1", 118, 54, 50, 21},
    {K::Label, "TransPrioritaetLabel", "TransTabSheet1", 8, 80, 108, 16, "Priorität :"},
    {K::Edit, "TransPrioritaet0", "TransTabSheet1", 118, 77, 50, 21},
    {K::Label, "TransAuftragsart", "TransTabSheet1", 8, 103, 108, 16, "Auftragsart :"},
    {K::ComboBox, "TransAuftragsartCBox", "TransTabSheet1", 118, 100, 110, 21, "", 0, OrderTypes},
    {K::Label, "TransFremdeAdrLabel", "TransTabSheet1", 8, 126, 108, 16, "Fremde Adresse :"},
    {K::ComboBox, "TransFremdeAdresse", "TransTabSheet1", 118, 123, 150, 21},
    {K::Label, "TransLokalTsapLabel", "TransTabSheet1", 8, 146, 220, 16, "Lokaler TSAP"},
    {K::Label, "TransLokalTsapAscLabel", "TransTabSheet1", 8, 167, 108, 16, "ASCII :"},
    {K::Edit, "TransLokalTsapAsc", "TransTabSheet1", 118, 164, 90, 21},
    {K::Label, "TransLokalTsapLaengeLabel", "TransTabSheet1", 8, 190, 108, 16, "Länge :"},
    {K::Edit, "TransLokalerTsapLaenge", "TransTabSheet1", 118, 187, 40, 21},
    {K::Label, "TransLokalTsapHexLabel", "TransTabSheet1", 8, 213, 108, 16, "Hex :"},
    {K::Edit, "TransLokalTsapHex", "TransTabSheet1", 118, 210, 150, 21},
    {K::Label, "TransFremderTsapLabel", "TransTabSheet1", 8, 233, 220, 16, "Fremder TSAP"},
    {K::Label, "TransFremdTsapAscLabel", "TransTabSheet1", 8, 254, 108, 16, "ASCII :"},
    {K::Edit, "TransFremderTsapAsc", "TransTabSheet1", 118, 251, 90, 21},
    {K::Label, "TransFremdTsapLaengeLabel", "TransTabSheet1", 8, 277, 108, 16, "Länge :"},
    {K::Edit, "TransFremderTsapLaenge", "TransTabSheet1", 118, 274, 40, 21},
    {K::Label, "TransFremdTsapHexLabel", "TransTabSheet1", 8, 300, 108, 16, "Hex :"},
    {K::Edit, "TransFremderTsapHex", "TransTabSheet1", 118, 297, 150, 21},

    {K::TabSheet, "TransTabSheet2", "TransPageControl", 0, 0, 0, 0, "Multiverbindungen", 50},
    {K::Label, "TransKacheloffset0Label", "TransTabSheet2", 8, 8, 108, 21, "Kacheloffset"},
    {K::Label, "TransKacheloffset0Text", "TransTabSheet2", 118, 8, 150, 21},
    {K::Label, "TransAuftragsnummer0Label", "TransTabSheet2", 8, 33, 108, 21, "Auftragsnummer"},
    {K::Label, "TransAuftragsnummer0Text", "TransTabSheet2", 118, 33, 150, 21},
    {K::Label, "TransPrioritaet0Label", "TransTabSheet2", 8, 58, 108, 21, "Priorität"},
    {K::Label, "TransPrioritaet0Text", "TransTabSheet2", 118, 58, 150, 21},
    {K::Label, "TransAuftragsart0Label", "TransTabSheet2", 8, 83, 108, 21, "Auftragsart"},
    {K::Label, "TransAuftragsart0Text", "TransTabSheet2", 118, 83, 150, 21},
    {K::Label, "TransMulti2", "TransTabSheet2", 8, 108, 220, 16, "Auftrag 2"},
    {K::Label, "TransKacheloffset1Label", "TransTabSheet2", 16, 126, 64, 16, "Kachel"},
    {K::Label, "TransAuftragsnummer1Label", "TransTabSheet2", 82, 126, 84, 16, "ANR"},
    {K::Label, "TransPrioritaet1Label", "TransTabSheet2", 168, 126, 58, 16, "Prio"},
    {K::Label, "TransAuftragsart1", "TransTabSheet2", 230, 126, 58, 16, "Art"},
    {K::Edit, "TransKacheloffset1", "TransTabSheet2", 16, 144, 56, 21},
    {K::Edit, "TransAuftragsnummer1", "TransTabSheet2", 82, 144, 56, 21},
    {K::Edit, "TransPrioritaet1", "TransTabSheet2", 168, 144, 56, 21},
    {K::ComboBox, "TransAuftragsart1CBox", "TransTabSheet2", 230, 144, 90, 21, "", 0, SendReceive},
    {K::Label, "TransMulti3", "TransTabSheet2", 8, 167, 220, 16, "Auftrag 3"},
    {K::Label, "TransKacheloffset2Label", "TransTabSheet2", 16, 185, 64, 16, "Kachel"},
    {K::Label, "TransAuftragsnummer2Label", "TransTabSheet2", 82, 185, 84, 16, "ANR"},
    {K::Label, "TransPrioritaet2Label", "TransTabSheet2", 168, 185, 58, 16, "Prio"},
    {K::Label, "TransAuftragsart2", "TransTabSheet2", 230, 185, 58, 16, "Art"},
    {K::Edit, "TransKacheloffset2", "TransTabSheet2", 16, 203, 56, 21},
    {K::Edit, "TransAuftragsnummer2", "TransTabSheet2", 82, 203, 56, 21},
    {K::Edit, "TransPrioritaet2", "TransTabSheet2", 168, 203, 56, 21},
    {K::ComboBox, "TransAuftragsart2CBox", "TransTabSheet2", 230, 203, 90, 21, "", 0, SendReceive},
    {K::Label, "TransMulti4", "TransTabSheet2", 8, 226, 220, 16, "Auftrag 4"},
    {K::Label, "TransKacheloffset3Label", "TransTabSheet2", 16, 244, 64, 16, "Kachel"},
    {K::Label, "TransAuftragsnummer3Label", "TransTabSheet2", 82, 244, 84, 16, "ANR"},
    {K::Label, "TransPrioritaet3Label", "TransTabSheet2", 168, 244, 58, 16, "Prio"},
    {K::Label, "TransAuftragsart3", "TransTabSheet2", 230, 244, 58, 16, "Art"},
    {K::Edit, "TransKacheloffset3", "TransTabSheet2", 16, 262, 56, 21},
    {K::Edit, "TransAuftragsnummer3", "TransTabSheet2", 82, 262, 56, 21},
    {K::Edit, "TransPrioritaet3", "TransTabSheet2", 168, 262, 56, 21},
    {K::ComboBox, "TransAuftragsart3CBox", "TransTabSheet2", 230, 262, 90, 21, "", 0, SendReceive},

    {K::TabSheet, "TransTabSheet3", "TransPageControl", 0, 0, 0, 0, "Indirekte Adressierung", 51},
    {K::Label, "H1IndAdrLabel", "TransTabSheet3", 8, 8, 220, 21, "Indirekte Adressierung"},
    {K::Label, "TransOperandLabel", "TransTabSheet3", 104, 31, 52, 16, "Operand"},
    {K::Label, "TransDBNrLabel", "TransTabSheet3", 158, 31, 52, 16, "DB-Nr."},
    {K::Label, "TransOffsetLabel", "TransTabSheet3", 212, 31, 52, 16, "Offset"},
    {K::Label, "TransLaengeLabel", "TransTabSheet3", 266, 31, 52, 16, "Länge"},
    {K::Label, "TransQuelleZielLabel", "TransTabSheet3", 8, 52, 96, 16, "Quelle/Ziel :"},
    {K::Edit, "TransOperandQZ", "TransTabSheet3", 104, 49, 52, 21},
    {K::Edit, "TransDBNrQZ", "TransTabSheet3", 158, 49, 52, 21},
    {K::Edit, "TransOffsetQZ", "TransTabSheet3", 212, 49, 52, 21},
    {K::Edit, "TransLaengeQZ", "TransTabSheet3", 266, 49, 52, 21},
    {K::Label, "TransAnzeigewortLabel", "TransTabSheet3", 8, 75, 96, 16, "Anzeigewort :"},
    {K::Edit, "TransOperandAW", "TransTabSheet3", 104, 72, 52, 21},
    {K::Edit, "TransDBNrAW", "TransTabSheet3", 158, 72, 52, 21},
    {K::Edit, "TransOffsetAW", "TransTabSheet3", 212, 72, 52, 21},
    {K::Label, "H1IPKLabel", "TransTabSheet3", 8, 105, 220, 21, "Intelligente Prozesskommunikation"},
    {K::Label, "LH1TimeoutIPK", "TransTabSheet3", 8, 131, 108, 16, "Timeout (ms) :"},
    {K::Edit, "H1TimeoutIPK", "TransTabSheet3", 118, 128, 70, 21},
    {K::Label, "LH1PDUSizeIPK", "TransTabSheet3", 8, 154, 108, 16, "PDU-Größe :"},
    {K::Edit, "H1PDUSizeIPK", "TransTabSheet3", 118, 151, 70, 21},

};

// A datagram connection has one job and one sheet. There are no "...0Text" labels and no operand
// boxes, so the composed names of EthUsed, CopyJobSummaries and the check before a sheet change
// leave this page out. The length boxes are called "DataLokalTsapLaenge" and
// "DataFremdTsapLaenge", against "TransLokalerTsapLaenge" and "TransFremderTsapLaenge" on the H1
// page, so one name cannot be made from the other by exchanging the prefix.
const ControlRow DataPageRows[] = {
    {K::TabSheet, "DataTabSheet1", "DataPageControl", 0, 0, 0, 0, "Datagrammverbindung", 52},
    {K::Label, "DataVerbindungsnameLabel", "DataTabSheet1", 8, 11, 108, 16, "Name :"},
    {K::Edit, "DataVerbindungsname", "DataTabSheet1", 118, 8, 180, 21},
    {K::Label, "DataKacheloffsetLabel", "DataTabSheet1", 8, 34, 108, 16, "Kacheloffset :"},
    {K::Edit, "DataKacheloffset0", "DataTabSheet1", 118, 31, 50, 21},
    {K::Label, "DataAuftragsnummerLabel", "DataTabSheet1", 8, 57, 108, 16, "Auftragsnummer :"},
    {K::Edit, "DataAuftragsnummer0", "DataTabSheet1", 118, 54, 50, 21},
    {K::Label, "DataPrioritaetLabel", "DataTabSheet1", 8, 80, 108, 16, "Priorität :"},
    {K::Edit, "DataPrioritaet0", "DataTabSheet1", 118, 77, 50, 21},
    {K::Label, "DataAuftragstyp", "DataTabSheet1", 8, 103, 108, 16, "Auftragstyp :"},
    {K::ComboBox, "DataAuftragstypCBox", "DataTabSheet1", 118, 100, 150, 21, "", 0, DatagramTypes},
    {K::Label, "DataAuftragsart", "DataTabSheet1", 8, 126, 108, 16, "Auftragsart :"},
    {K::ComboBox, "DataAuftragsartCBox", "DataTabSheet1", 118, 123, 110, 21, "", 0, SendReceive},
    {K::Label, "DataFremdeAdresseLabel", "DataTabSheet1", 8, 149, 108, 16, "Fremde Adresse :"},
    {K::ComboBox, "DataFremdeAdresse", "DataTabSheet1", 118, 146, 150, 21},
    {K::Label, "DataLokalerTsapLabel", "DataTabSheet1", 8, 169, 220, 16, "Lokaler TSAP"},
    {K::Label, "DataLokalTsapAscLabel", "DataTabSheet1", 8, 190, 108, 16, "ASCII :"},
    {K::Edit, "DataLokalTsapAsc", "DataTabSheet1", 118, 187, 90, 21},
    {K::Label, "DataLokalTsapLaengeLabel", "DataTabSheet1", 214, 190, 44, 16, "Länge :"},
    {K::Edit, "DataLokalTsapLaenge", "DataTabSheet1", 258, 187, 40, 21},
    {K::Label, "DataLokalTsapHexLabel", "DataTabSheet1", 8, 213, 108, 16, "Hex :"},
    {K::Edit, "DataLokalTsapHex", "DataTabSheet1", 118, 210, 150, 21},
    {K::Label, "DataFremderTsapLabel", "DataTabSheet1", 8, 233, 220, 16, "Fremder TSAP"},
    {K::Label, "DataFremdTsapAscLabel", "DataTabSheet1", 8, 254, 108, 16, "ASCII :"},
    {K::Edit, "DataFremdTsapAsc", "DataTabSheet1", 118, 251, 90, 21},
    {K::Label, "DataFremdTsapLaengeLabel", "DataTabSheet1", 214, 254, 44, 16, "Länge :"},
    {K::Edit, "DataFremdTsapLaenge", "DataTabSheet1", 258, 251, 40, 21},
    {K::Label, "DataFremdTsapHexLabel", "DataTabSheet1", 8, 277, 108, 16, "Hex :"},
    {K::Edit, "DataFremdTsapHex", "DataTabSheet1", 118, 274, 150, 21},

};

// Two jobs, the second on the sheet "Multiverbindung". The first sheet has two ways to name the
// remote station: the address box, or a host name with its number of tries, chosen by
// "DBCheckAltAdrTcp". The controls of the second way and the two IPK boxes begin with "DB" instead
// of "Tcp" ("DBHostNameTcp", "DBRetryTcp", "DBTimeoutIPK", "DBPDUSizeIPK"), so a name built from
// the page prefix does not find them.
const ControlRow TcpPageRows[] = {
    {K::TabSheet, "TcpTabSheet1", "TcpPageControl", 0, 0, 0, 0, "Tcp Verbindung", 54},
    {K::Label, "TcpVerbindungsnameLabel", "TcpTabSheet1", 8, 11, 108, 16, "Name :"},
    {K::Edit, "TcpVerbindungsname", "TcpTabSheet1", 118, 8, 180, 21},
    {K::Label, "TcpKacheloffsetLabel", "TcpTabSheet1", 8, 31, 108, 16, "Kacheloffset :"},
    {K::Edit, "TcpKacheloffset0", "TcpTabSheet1", 118, 29, 50, 21},
    {K::Label, "TcpAuftragsnummerLabel", "TcpTabSheet1", 8, 53, 108, 16, "Auftragsnummer :"},
    {K::Edit, "TcpAuftragsnummer0", "TcpTabSheet1", 118, 50, 50, 21},
    {K::Label, "TcpPrioritaetLabel", "TcpTabSheet1", 8, 74, 108, 16, "Priorität :"},
    {K::Edit, "TcpPrioritaet0", "TcpTabSheet1", 118, 71, 50, 21},
    {K::Label, "TcpAuftragstyp", "TcpTabSheet1", 8, 95, 108, 16, "Auftragstyp :"},
    {K::ComboBox, "TcpAuftragstypCBox", "TcpTabSheet1", 118, 92, 205, 21, "", 0, TcpTypes},
    {K::Label, "TcpAuftragsart", "TcpTabSheet1", 8, 116, 108, 16, "Auftragsart :"},
    {K::ComboBox, "TcpAuftragsartCBox", "TcpTabSheet1", 118, 113, 110, 21, "", 0, OrderTypes},
    {K::Label, "TcpLokaleStationLabel", "TcpTabSheet1", 8, 134, 220, 16, "Lokale Station"},
    {K::Label, "TcpLokalerPortLabel", "TcpTabSheet1", 8, 153, 108, 16, "Port :"},
    {K::Edit, "TcpLokalerPort", "TcpTabSheet1", 118, 150, 60, 21},
    {K::Label, "TcpFremdeStationLabel", "TcpTabSheet1", 8, 171, 220, 16, "Fremde Station"},
    {K::Label, "TcpFremderPortLabel", "TcpTabSheet1", 8, 190, 108, 16, "Port :"},
    {K::Edit, "TcpFremderPort", "TcpTabSheet1", 118, 187, 60, 21},
    {K::Label, "TcpFremdeIpAdresseLabel", "TcpTabSheet1", 8, 211, 108, 16, "IP-Adresse :"},
    {K::ComboBox, "TcpFremdeIPAdresse", "TcpTabSheet1", 118, 208, 150, 21},
    {K::CheckBox, "DBCheckAltAdrTcp", "TcpTabSheet1", 8, 229, 220, 21, "Adressierung über Host Name"},
    {K::Label, "LabelHostNameTcp", "TcpTabSheet1", 8, 253, 108, 16, "Host Name :"},
    {K::Edit, "DBHostNameTcp", "TcpTabSheet1", 118, 250, 150, 21},
    {K::Label, "LabelRetryTcp", "TcpTabSheet1", 8, 274, 108, 16, "&Versuche :"},
    {K::Edit, "DBRetryTcp", "TcpTabSheet1", 118, 271, 40, 21},

    {K::TabSheet, "TcpTabSheet2", "TcpPageControl", 0, 0, 0, 0, "Multiverbindung", 55},
    {K::Label, "TcpKacheloffset0Label", "TcpTabSheet2", 8, 8, 108, 21, "Kacheloffset"},
    {K::Label, "TcpKacheloffset0Text", "TcpTabSheet2", 118, 8, 150, 21},
    {K::Label, "TcpAuftragsnummer0Label", "TcpTabSheet2", 8, 33, 108, 21, "Auftragsnummer"},
    {K::Label, "TcpAuftragsnummer0Text", "TcpTabSheet2", 118, 33, 150, 21},
    {K::Label, "TcpPrioritaet0Label", "TcpTabSheet2", 8, 58, 108, 21, "Priorität"},
    {K::Label, "TcpPrioritaet0Text", "TcpTabSheet2", 118, 58, 150, 21},
    {K::Label, "TcpAuftragsart0", "TcpTabSheet2", 8, 83, 108, 21, "Auftragsart"},
    {K::Label, "TcpAuftragsart0Text", "TcpTabSheet2", 118, 83, 150, 21},
    {K::Label, "TcpMulti2", "TcpTabSheet2", 8, 108, 220, 16, "Auftrag 2"},
    {K::Label, "TcpKacheloffset1Label", "TcpTabSheet2", 16, 126, 64, 16, "Kachel"},
    {K::Label, "TcpAuftragsnummer1Label", "TcpTabSheet2", 82, 126, 84, 16, "ANR"},
    {K::Label, "TcpPrioritaet1Label", "TcpTabSheet2", 168, 126, 58, 16, "Prio"},
    {K::Label, "TcpAuftragsart1", "TcpTabSheet2", 230, 126, 58, 16, "Art"},
    {K::Edit, "TcpKacheloffset1", "TcpTabSheet2", 16, 144, 56, 21},
    {K::Edit, "TcpAuftragsnummer1", "TcpTabSheet2", 82, 144, 56, 21},
    {K::Edit, "TcpPrioritaet1", "TcpTabSheet2", 168, 144, 56, 21},
    {K::ComboBox, "TcpAuftragsart1CBox", "TcpTabSheet2", 230, 144, 90, 21, "", 0, SendReceive},

    {K::TabSheet, "TcpTabSheet3", "TcpPageControl", 0, 0, 0, 0, "Indirekte Adressierung", 56},
    {K::Label, "TCPIndAdrLabel", "TcpTabSheet3", 8, 8, 220, 21, "Indirekte Adressierung"},
    {K::Label, "TcpOperandLabel", "TcpTabSheet3", 104, 31, 52, 16, "Operand"},
    {K::Label, "TcpDBNrLabel", "TcpTabSheet3", 158, 31, 52, 16, "DB-Nr."},
    {K::Label, "TcpOffsetLabel", "TcpTabSheet3", 212, 31, 52, 16, "Offset"},
    {K::Label, "TcpLaengeLabel", "TcpTabSheet3", 266, 31, 52, 16, "Länge"},
    {K::Label, "TcpQuelleLabel", "TcpTabSheet3", 8, 52, 96, 16, "Quelle/Ziel :"},
    {K::Edit, "TcpOperandQZ", "TcpTabSheet3", 104, 49, 52, 21},
    {K::Edit, "TcpDBNrQZ", "TcpTabSheet3", 158, 49, 52, 21},
    {K::Edit, "TcpOffsetQZ", "TcpTabSheet3", 212, 49, 52, 21},
    {K::Edit, "TcpLaengeQZ", "TcpTabSheet3", 266, 49, 52, 21},
    {K::Label, "TcpAnzeigewortLabel", "TcpTabSheet3", 8, 75, 96, 16, "Anzeigewort :"},
    {K::Edit, "TcpOperandAW", "TcpTabSheet3", 104, 72, 52, 21},
    {K::Edit, "TcpDBNrAW", "TcpTabSheet3", 158, 72, 52, 21},
    {K::Edit, "TcpOffsetAW", "TcpTabSheet3", 212, 72, 52, 21},
    {K::Label, "TcpIPKLabel", "TcpTabSheet3", 8, 105, 220, 21, "Intelligente Prozesskommunikation"},
    {K::Label, "LTcpTimeoutIPK", "TcpTabSheet3", 8, 131, 108, 16, "Timeout (ms) :"},
    {K::Edit, "DBTimeoutIPK", "TcpTabSheet3", 118, 128, 70, 21},
    {K::Label, "LTcpPDUSizeIPK", "TcpTabSheet3", 8, 154, 108, 16, "PDU-Größe :"},
    {K::Edit, "DBPDUSizeIPK", "TcpTabSheet3", 118, 151, 70, 21},

};

// ICP has the job boxes, the second job and the indirect addressing of the TCP page, but no ports
// and no remote address, which is why none of its boxes is in EscapeCombos. Its job kind and job
// type boxes share the lists OrderTypes and TcpTypes with TCP. EthCaptions still repeats the Item
// rows for them, since a caption row addresses one control by name and not a shared list.
const ControlRow IcpPageRows[] = {
    {K::TabSheet, "IcpTabSheet1", "IcpPageControl", 0, 0, 0, 0, "Icp Verbindung", 54},
    {K::Label, "IcpVerbindungsnameLabel", "IcpTabSheet1", 8, 11, 108, 16, "Name :"},
    {K::Edit, "IcpVerbindungsname", "IcpTabSheet1", 118, 8, 180, 21},
    {K::Label, "IcpKacheloffsetLabel", "IcpTabSheet1", 8, 34, 108, 16, "Kacheloffset :"},
    {K::Edit, "IcpKacheloffset0", "IcpTabSheet1", 118, 31, 50, 21},
    {K::Label, "IcpAuftragsnummerLabel", "IcpTabSheet1", 8, 57, 108, 16, "Auftragsnummer :"},
    {K::Edit, "IcpAuftragsnummer0", "IcpTabSheet1", 118, 54, 50, 21},
    {K::Label, "IcpPrioritaetLabel", "IcpTabSheet1", 8, 80, 108, 16, "Priorität :"},
    {K::Edit, "IcpPrioritaet0", "IcpTabSheet1", 118, 77, 50, 21},
    {K::Label, "IcpAuftragstyp", "IcpTabSheet1", 8, 103, 108, 16, "Auftragstyp :"},
    {K::ComboBox, "IcpAuftragstypCBox", "IcpTabSheet1", 118, 100, 205, 21, "", 0, TcpTypes},
    {K::Label, "IcpAuftragsart", "IcpTabSheet1", 8, 126, 108, 16, "Auftragsart :"},
    {K::ComboBox, "IcpAuftragsartCBox", "IcpTabSheet1", 118, 123, 110, 21, "", 0, OrderTypes},

    {K::TabSheet, "IcpTabSheet2", "IcpPageControl", 0, 0, 0, 0, "Multiverbindung", 55},
    {K::Label, "IcpKacheloffset0Label", "IcpTabSheet2", 8, 8, 108, 21, "Kacheloffset"},
    {K::Label, "IcpKacheloffset0Text", "IcpTabSheet2", 118, 8, 150, 21},
    {K::Label, "IcpAuftragsnummer0Label", "IcpTabSheet2", 8, 33, 108, 21, "Auftragsnummer"},
    {K::Label, "IcpAuftragsnummer0Text", "IcpTabSheet2", 118, 33, 150, 21},
    {K::Label, "IcpPrioritaet0Label", "IcpTabSheet2", 8, 58, 108, 21, "Priorität"},
    {K::Label, "IcpPrioritaet0Text", "IcpTabSheet2", 118, 58, 150, 21},
    {K::Label, "IcpAuftragsart0", "IcpTabSheet2", 8, 83, 108, 21, "Auftragsart"},
    {K::Label, "IcpAuftragsart0Text", "IcpTabSheet2", 118, 83, 150, 21},
    {K::Label, "IcpMulti2", "IcpTabSheet2", 8, 108, 220, 16, "Auftrag 2"},
    {K::Label, "IcpKacheloffset1Label", "IcpTabSheet2", 16, 126, 64, 16, "Kachel"},
    {K::Label, "IcpAuftragsnummer1Label", "IcpTabSheet2", 82, 126, 84, 16, "ANR"},
    {K::Label, "IcpPrioritaet1Label", "IcpTabSheet2", 168, 126, 58, 16, "Prio"},
    {K::Label, "IcpAuftragsart1", "IcpTabSheet2", 230, 126, 58, 16, "Art"},
    {K::Edit, "IcpKacheloffset1", "IcpTabSheet2", 16, 144, 56, 21},
    {K::Edit, "IcpAuftragsnummer1", "IcpTabSheet2", 82, 144, 56, 21},
    {K::Edit, "IcpPrioritaet1", "IcpTabSheet2", 168, 144, 56, 21},
    {K::ComboBox, "IcpAuftragsart1CBox", "IcpTabSheet2", 230, 144, 90, 21, "", 0, SendReceive},

    {K::TabSheet, "IcpTabSheet3", "IcpPageControl", 0, 0, 0, 0, "Indirekte Adressierung", 56},
    {K::Label, "ICPIndAdrLabel", "IcpTabSheet3", 8, 8, 220, 21, "Indirekte Adressierung"},
    {K::Label, "IcpOperandLabel", "IcpTabSheet3", 104, 31, 52, 16, "Operand"},
    {K::Label, "IcpDBNrLabel", "IcpTabSheet3", 158, 31, 52, 16, "DB-Nr."},
    {K::Label, "IcpOffsetLabel", "IcpTabSheet3", 212, 31, 52, 16, "Offset"},
    {K::Label, "IcpLaengeLabel", "IcpTabSheet3", 266, 31, 52, 16, "Länge"},
    {K::Label, "IcpQuelleLabel", "IcpTabSheet3", 8, 52, 96, 16, "Quelle/Ziel :"},
    {K::Edit, "IcpOperandQZ", "IcpTabSheet3", 104, 49, 52, 21},
    {K::Edit, "IcpDBNrQZ", "IcpTabSheet3", 158, 49, 52, 21},
    {K::Edit, "IcpOffsetQZ", "IcpTabSheet3", 212, 49, 52, 21},
    {K::Edit, "IcpLaengeQZ", "IcpTabSheet3", 266, 49, 52, 21},
    {K::Label, "IcpAnzeigewortLabel", "IcpTabSheet3", 8, 75, 96, 16, "Anzeigewort :"},
    {K::Edit, "IcpOperandAW", "IcpTabSheet3", 104, 72, 52, 21},
    {K::Edit, "IcpDBNrAW", "IcpTabSheet3", 158, 72, 52, 21},
    {K::Edit, "IcpOffsetAW", "IcpTabSheet3", 212, 72, 52, 21},
    {K::Label, "IcpIPKLabel", "IcpTabSheet3", 8, 105, 220, 21, "Intelligente Prozesskommunikation"},
    {K::Label, "LIcpTimeoutIPK", "IcpTabSheet3", 8, 131, 108, 16, "Timeout (ms) :"},
    {K::Edit, "IcpTimeoutIPK", "IcpTabSheet3", 118, 128, 70, 21},
    {K::Label, "LIcpPDUSizeIPK", "IcpTabSheet3", 8, 154, 108, 16, "PDU-Größe :"},
    {K::Edit, "IcpPDUSizeIPK", "IcpTabSheet3", 118, 151, 70, 21},

};

// Two sheets only: without a sheet for indirect addressing the page gets no check in OnChanging,
// and FollowOperandRanges does nothing for its kind. Both job kind boxes offer just Send and
// Receive. The label "UdpLoakalerPortLabel" is spelled the same way in EthCaptions; changing one
// alone would leave the caption row without its control.
const ControlRow UdpPageRows[] = {
    {K::TabSheet, "UdpTabSheet1", "UdpPageControl", 0, 0, 0, 0, "Udp Verbindung", 57},
    {K::Label, "UdpVerbindungsnameLabel", "UdpTabSheet1", 8, 11, 108, 16, "Name :"},
    {K::Edit, "UdpVerbindungsname", "UdpTabSheet1", 118, 8, 180, 21},
    {K::Label, "UdpKacheloffsetLabel", "UdpTabSheet1", 8, 31, 108, 16, "Kacheloffset :"},
    {K::Edit, "UdpKacheloffset0", "UdpTabSheet1", 118, 29, 50, 21},
    {K::Label, "UdpAuftragsnummerLabel", "UdpTabSheet1", 8, 53, 108, 16, "Auftragsnummer :"},
    {K::Edit, "UdpAuftragsnummer0", "UdpTabSheet1", 118, 50, 50, 21},
    {K::Label, "UdpPrioritaetLabel", "UdpTabSheet1", 8, 74, 108, 16, "Priorität :"},
    {K::Edit, "UdpPrioritaet0", "UdpTabSheet1", 118, 71, 50, 21},
    {K::Label, "UdpAuftragstyp", "UdpTabSheet1", 8, 95, 108, 16, "Auftragstyp :"},
    {K::ComboBox, "UdpAuftragstypCBox", "UdpTabSheet1", 118, 92, 110, 21, "", 0, UdpTypes},
    {K::Label, "UdpAuftragsart", "UdpTabSheet1", 8, 116, 108, 16, "Auftragsart :"},
    {K::ComboBox, "UdpAuftragsartCBox", "UdpTabSheet1", 118, 113, 110, 21, "", 0, SendReceive},
    {K::Label, "UdpLokaleStationLabel", "UdpTabSheet1", 8, 134, 220, 16, "Lokale Station"},
    {K::Label, "UdpLoakalerPortLabel", "UdpTabSheet1", 8, 153, 108, 16, "Port :"},
    {K::Edit, "UdpLokalerPort", "UdpTabSheet1", 118, 150, 60, 21},
    {K::Label, "UdpFremdeStationLabel", "UdpTabSheet1", 8, 171, 220, 16, "Fremde Station"},
    {K::Label, "UdpFremderPortLabel", "UdpTabSheet1", 8, 190, 108, 16, "Port :"},
    {K::Edit, "UdpFremderPort", "UdpTabSheet1", 118, 187, 60, 21},
    {K::Label, "UdpFremdeIpAdresseLabel", "UdpTabSheet1", 8, 211, 108, 16, "IP-Adresse :"},
    {K::ComboBox, "UdpFremdeIPAdresse", "UdpTabSheet1", 118, 208, 150, 21},
    {K::CheckBox, "DBCheckAltAdrUdp", "UdpTabSheet1", 8, 229, 220, 21, "Adressierung über Host Name"},
    {K::Label, "LabelHostNameUdp", "UdpTabSheet1", 8, 253, 108, 16, "Host Name :"},
    {K::Edit, "DBHostNameUdp", "UdpTabSheet1", 118, 250, 150, 21},
    {K::Label, "LabelRetryUdp", "UdpTabSheet1", 8, 274, 108, 16, "&Versuche :"},
    {K::Edit, "DBRetryUdp", "UdpTabSheet1", 118, 271, 40, 21},

    {K::TabSheet, "UdpTabSheet2", "UdpPageControl", 0, 0, 0, 0, "Multiverbindung", 58},
    {K::Label, "UdpKacheloffset0Label", "UdpTabSheet2", 8, 8, 108, 21, "Kacheloffset"},
    {K::Label, "UdpKacheloffset0Text", "UdpTabSheet2", 118, 8, 150, 21},
    {K::Label, "UdpAuftragsnummer0Label", "UdpTabSheet2", 8, 33, 108, 21, "Auftragsnummer"},
    {K::Label, "UdpAuftragsnummer0Text", "UdpTabSheet2", 118, 33, 150, 21},
    {K::Label, "UdpPrioritaet0Label", "UdpTabSheet2", 8, 58, 108, 21, "Priorität"},
    {K::Label, "UdpPrioritaet0Text", "UdpTabSheet2", 118, 58, 150, 21},
    {K::Label, "UdpAuftragsart0Label", "UdpTabSheet2", 8, 83, 108, 21, "Auftragsart"},
    {K::Label, "UdpAuftragsart0Text", "UdpTabSheet2", 118, 83, 150, 21},
    {K::Label, "UdpMulti2Label", "UdpTabSheet2", 8, 108, 220, 16, "Auftrag 2"},
    {K::Label, "UdpKacheloffset1Label", "UdpTabSheet2", 16, 126, 64, 16, "Kachel"},
    {K::Label, "UdpAuftragsnummer1Label", "UdpTabSheet2", 82, 126, 84, 16, "ANR"},
    {K::Label, "UdpPrioritaet1Label", "UdpTabSheet2", 168, 126, 58, 16, "Prio"},
    {K::Label, "UdpAuftragsart1", "UdpTabSheet2", 230, 126, 58, 16, "Art"},
    {K::Edit, "UdpKacheloffset1", "UdpTabSheet2", 16, 144, 56, 21},
    {K::Edit, "UdpAuftragsnummer1", "UdpTabSheet2", 82, 144, 56, 21},
    {K::Edit, "UdpPrioritaet1", "UdpTabSheet2", 168, 144, 56, 21},
    {K::ComboBox, "UdpAuftragsart1CBox", "UdpTabSheet2", 230, 144, 90, 21, "", 0, SendReceive},

};

// One list of all page tables, used twice: the registration hands it to the form, and
// ConnectEthPages walks it to find the job kind and job type boxes. The table of a further page
// has to be added here to take part in either. A span only points to its array, which is no
// problem here because the arrays last as long as the program.
const std::span<const ControlRow> EthPageTables[] = {StationPageRows, TransPageRows, DataPageRows,
                                                     TcpPageRows,     IcpPageRows,   UdpPageRows};

// A row ties a control to a field of the table its node kind stands for. All five connection pages
// use NodeTransport, so one field serves several controls: "Kacheloffset0" is shown by
// TransKacheloffset0, DataKacheloffset0, TcpKacheloffset0, IcpKacheloffset0 and UdpKacheloffset0.
// Control and field names need not agree, as in "SysIpPduSize" for "SysIPPduSize" or "DBIPKListe"
// for "IPKActive". No combo box is bound here, neither the address boxes nor the job kinds and
// types, so the value of a new combo needs its own way into the record.
const FieldBinding EthFields[] = {
    // The station page's bound controls; the connection pages all show the connection table's record.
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
    {"TransVerbindungsname", NodeTransport, "Verbindungsname"},
    {"TransKacheloffset0", NodeTransport, "Kacheloffset0"},
    {"TransAuftragsnummer0", NodeTransport, "Auftragsnummer0"},
    {"TransPrioritaet0", NodeTransport, "Prioritaet0"},
    {"TransKacheloffset1", NodeTransport, "Kacheloffset1"},
    {"TransAuftragsnummer1", NodeTransport, "Auftragsnummer1"},
    {"TransPrioritaet1", NodeTransport, "Prioritaet1"},
    {"TransKacheloffset2", NodeTransport, "Kacheloffset2"},
    {"TransAuftragsnummer2", NodeTransport, "Auftragsnummer2"},
    {"TransPrioritaet2", NodeTransport, "Prioritaet2"},
    {"TransKacheloffset3", NodeTransport, "Kacheloffset3"},
    {"TransAuftragsnummer3", NodeTransport, "Auftragsnummer3"},
    {"TransPrioritaet3", NodeTransport, "Prioritaet3"},
    {"DataVerbindungsname", NodeTransport, "Verbindungsname"},
    {"DataKacheloffset0", NodeTransport, "Kacheloffset0"},
    {"DataAuftragsnummer0", NodeTransport, "Auftragsnummer0"},
    {"DataPrioritaet0", NodeTransport, "Prioritaet0"},
    {"TcpVerbindungsname", NodeTransport, "Verbindungsname"},
    {"TcpKacheloffset0", NodeTransport, "Kacheloffset0"},
    {"TcpAuftragsnummer0", NodeTransport, "Auftragsnummer0"},
    {"TcpPrioritaet0", NodeTransport, "Prioritaet0"},
    {"TcpKacheloffset1", NodeTransport, "Kacheloffset1"},
    {"TcpAuftragsnummer1", NodeTransport, "Auftragsnummer1"},
    {"TcpPrioritaet1", NodeTransport, "Prioritaet1"},
    {"IcpVerbindungsname", NodeTransport, "Verbindungsname"},
    {"IcpKacheloffset0", NodeTransport, "Kacheloffset0"},
    {"IcpAuftragsnummer0", NodeTransport, "Auftragsnummer0"},
    {"IcpPrioritaet0", NodeTransport, "Prioritaet0"},
    {"IcpKacheloffset1", NodeTransport, "Kacheloffset1"},
    {"IcpAuftragsnummer1", NodeTransport, "Auftragsnummer1"},
    {"IcpPrioritaet1", NodeTransport, "Prioritaet1"},
    {"UdpVerbindungsname", NodeTransport, "Verbindungsname"},
    {"UdpKacheloffset0", NodeTransport, "Kacheloffset0"},
    {"UdpAuftragsnummer0", NodeTransport, "Auftragsnummer0"},
    {"UdpPrioritaet0", NodeTransport, "Prioritaet0"},
    {"UdpKacheloffset1", NodeTransport, "Kacheloffset1"},
    {"UdpAuftragsnummer1", NodeTransport, "Auftragsnummer1"},
    {"UdpPrioritaet1", NodeTransport, "Prioritaet1"},
    {"TransOperandQZ", NodeTransport, "OperandQZ"},
    {"TransDBNrQZ", NodeTransport, "DBNrQZ"},
    {"TransOffsetQZ", NodeTransport, "OffsetQZ"},
    {"TransLaengeQZ", NodeTransport, "LaengeQZ"},
    {"TransOperandAW", NodeTransport, "OperandAW"},
    {"TransDBNrAW", NodeTransport, "DBNrAW"},
    {"TransOffsetAW", NodeTransport, "OffsetAW"},
    {"TcpOperandQZ", NodeTransport, "OperandQZ"},
    {"TcpDBNrQZ", NodeTransport, "DBNrQZ"},
    {"TcpOffsetQZ", NodeTransport, "OffsetQZ"},
    {"TcpLaengeQZ", NodeTransport, "LaengeQZ"},
    {"TcpOperandAW", NodeTransport, "OperandAW"},
    {"TcpDBNrAW", NodeTransport, "DBNrAW"},
    {"TcpOffsetAW", NodeTransport, "OffsetAW"},
    {"IcpOperandQZ", NodeTransport, "OperandQZ"},
    {"IcpDBNrQZ", NodeTransport, "DBNrQZ"},
    {"IcpOffsetQZ", NodeTransport, "OffsetQZ"},
    {"IcpLaengeQZ", NodeTransport, "LaengeQZ"},
    {"IcpOperandAW", NodeTransport, "OperandAW"},
    {"IcpDBNrAW", NodeTransport, "DBNrAW"},
    {"IcpOffsetAW", NodeTransport, "OffsetAW"},
    {"TransLokalTsapAsc", NodeTransport, "LokalerTsapAsc"},
    {"TransLokalerTsapLaenge", NodeTransport, "LokalerTsapLaenge"},
    {"TransLokalTsapHex", NodeTransport, "LokalerTsapHex"},
    {"TransFremderTsapAsc", NodeTransport, "FremderTsapAsc"},
    {"TransFremderTsapLaenge", NodeTransport, "FremderTsapLaenge"},
    {"TransFremderTsapHex", NodeTransport, "FremderTsapHex"},
    {"DataLokalTsapAsc", NodeTransport, "LokalerTsapAsc"},
    {"DataLokalTsapLaenge", NodeTransport, "LokalerTsapLaenge"},
    {"DataLokalTsapHex", NodeTransport, "LokalerTsapHex"},
    {"DataFremdTsapAsc", NodeTransport, "FremderTsapAsc"},
    {"DataFremdTsapLaenge", NodeTransport, "FremderTsapLaenge"},
    {"DataFremdTsapHex", NodeTransport, "FremderTsapHex"},
    {"H1TimeoutIPK", NodeTransport, "TimeoutIPK"},
    {"H1PDUSizeIPK", NodeTransport, "PDUSizeIPK"},
    {"DBTimeoutIPK", NodeTransport, "TimeoutIPK"},
    {"DBPDUSizeIPK", NodeTransport, "PDUSizeIPK"},
    {"IcpTimeoutIPK", NodeTransport, "TimeoutIPK"},
    {"IcpPDUSizeIPK", NodeTransport, "PDUSizeIPK"},
    {"TcpLokalerPort", NodeTransport, "LokalerPort"},
    {"TcpFremderPort", NodeTransport, "FremderPort"},
    {"UdpLokalerPort", NodeTransport, "LokalerPort"},
    {"UdpFremderPort", NodeTransport, "FremderPort"},
    {"DBCheckAltAdrTcp", NodeTransport, "DNSCheck"},
    {"DBCheckAltAdrUdp", NodeTransport, "DNSCheck"},
    {"DBHostNameTcp", NodeTransport, "HostName"},
    {"DBHostNameUdp", NodeTransport, "HostName"},
    {"DBRetryTcp", NodeTransport, "DNSRetry"},
    {"DBRetryUdp", NodeTransport, "DNSRetry"},
};

// A row of only a number and a name replaces the control's caption. Item with an index replaces
// one entry of a combo's list, and Hint sets the control's hint. A text given last goes in front:
// items 2 and 3 of a job kind box become "Fetch " and "Write " followed by text 318, items 4 and 5
// the same words followed by text 317, and the blank inside the quotes separates the two. These
// indexes follow the order of OrderTypes. One text number may serve several controls, as 1212
// does.
const CaptionRow EthCaptions[] = {
    {TextNo(7593), "Syskonfig"},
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
    {TextNo(1110), "StationDatumLabel"},
    {TextNo(1112), "StationVersionLabel"},
    {TextNo(1116), "StationKachelBasisLabel"},
    {TextNo(1118), "StationKachelanzahlLabel"},
    {TextNo(1134), "StationKeepAliveTimeLabel"},
    {TextNo(1136), "StationWindowSizeLabel"},
    {TextNo(1138), "StationLargePacketsNumLabel"},
    {TextNo(1140), "StationLargePacketsSizeLabel"},
    {TextNo(1142), "StationSmallPacketsNumLabel"},
    {TextNo(1144), "StationSmallPacketsSizeLabel"},
    {TextNo(1146), "StationTimeoutTimeLabel"},
    {TextNo(1152), "StationMinCreditLabel"},
    {TextNo(1154), "StationPersistenceCountLabel"},
    {TextNo(1156), "StationAbortTimeoutLabel"},
    {TextNo(1158), "StationProtocolOptionLabel"},
    {TextNo(1160), "StationProtocolClassLabel"},
    {TextNo(1162), "StationTPDUSizeLabel"},
    {TextNo(1164), "StationTPDUAdditionalLabel"},
    {TextNo(1166), "StationRetransTimeoutLabel"},
    {TextNo(1168), "StationMinRetransTimeLabel"},
    {TextNo(1170), "StationClosingAbortTimeoutLabel"},
    {TextNo(1172), "StationControlWinTimeoutLabel"},
    {TextNo(1174), "StationInactivityMaxCountLabel"},
    {TextNo(1176), "StationOpenWinTimeoutLabel"},
    {TextNo(1178), "StationMaxOpenWinCountLabel"},
    {TextNo(1677), "Uhrzeitmaster"},
    {TextNo(1678), "Zeitformat"},
    {TextNo(1680), "Adresse"},
    {TextNo(1681), "ZykluszeitSync"},
    {TextNo(1620), "IPKLabelStation"},
    {TextNo(1220), "DBIPKListe"},
    {TextNo(1221), "IPKListeAnz"},
    {TextNo(1607), "LabelHostName"},
    {TextNo(1610), "LabelDomainName"},
    {TextNo(1212), "TcpAuftragsart1"},
    {TextNo(1214), "TcpAuftragstypCBox", Item, 0},
    {TextNo(1217), "TcpAuftragstypCBox", Item, 1},
    {TextNo(1218), "TcpAuftragstypCBox", Item, 2},
    {TextNo(1244), "TcpKacheloffset1Label"},
    {TextNo(1246), "TcpAuftragsnummer1Label"},
    {TextNo(1248), "TcpPrioritaet1Label"},
    {TextNo(1236), "TcpKacheloffset0Label"},
    {TextNo(1238), "TcpAuftragsnummer0Label"},
    {TextNo(1239), "TcpPrioritaet0Label"},
    {TextNo(1213), "TcpAuftragsart0"},
    {TextNo(1256), "TcpOperandLabel"},
    {TextNo(1258), "TcpDBNrLabel"},
    {TextNo(1260), "TcpOffsetLabel"},
    {TextNo(1262), "TcpLaengeLabel"},
    {TextNo(1264), "TcpQuelleLabel"},
    {TextNo(1266), "TcpAnzeigewortLabel"},
    {TextNo(1223), "TCPIndAdrLabel"},
    {TextNo(1620), "TcpIPKLabel"},
    {TextNo(1212), "IcpAuftragsart1"},
    {TextNo(1214), "IcpAuftragstypCBox", Item, 0},
    {TextNo(1217), "IcpAuftragstypCBox", Item, 1},
    {TextNo(1218), "IcpAuftragstypCBox", Item, 2},
    {TextNo(1244), "IcpKacheloffset1Label"},
    {TextNo(1246), "IcpAuftragsnummer1Label"},
    {TextNo(1248), "IcpPrioritaet1Label"},
    {TextNo(1236), "IcpKacheloffset0Label"},
    {TextNo(1238), "IcpAuftragsnummer0Label"},
    {TextNo(1239), "IcpPrioritaet0Label"},
    {TextNo(1213), "IcpAuftragsart0"},
    {TextNo(1256), "IcpOperandLabel"},
    {TextNo(1258), "IcpDBNrLabel"},
    {TextNo(1260), "IcpOffsetLabel"},
    {TextNo(1262), "IcpLaengeLabel"},
    {TextNo(1264), "IcpQuelleLabel"},
    {TextNo(1266), "IcpAnzeigewortLabel"},
    {TextNo(1223), "ICPIndAdrLabel"},
    {TextNo(1620), "IcpIPKLabel"},
    {TextNo(1224), "TcpLokaleStationLabel"},
    {TextNo(1226), "TcpLokalerPortLabel"},
    {TextNo(1228), "TcpFremdeStationLabel"},
    {TextNo(1230), "TcpFremderPortLabel"},
    {TextNo(1242), "TcpMulti2"},
    {TextNo(1620), "H1IPKLabel"},
    {TextNo(1607), "LabelHostNameTcp"},
    {TextNo(1608), "LabelRetryTcp"},
    {TextNo(1609), "DBCheckAltAdrTcp"},
    {TextNo(1213), "UdpAuftragsart1"},
    {TextNo(1322), "UdpLokaleStationLabel"},
    {TextNo(1324), "UdpLoakalerPortLabel"},
    {TextNo(1326), "UdpFremdeStationLabel"},
    {TextNo(1328), "UdpFremderPortLabel"},
    {TextNo(1334), "UdpKacheloffset0Label"},
    {TextNo(1336), "UdpAuftragsnummer0Label"},
    {TextNo(1338), "UdpPrioritaet0Label"},
    {TextNo(1340), "UdpAuftragsart0Label"},
    {TextNo(1342), "UdpMulti2Label"},
    {TextNo(1344), "UdpKacheloffset1Label"},
    {TextNo(1346), "UdpAuftragsnummer1Label"},
    {TextNo(1348), "UdpPrioritaet1Label"},
    {TextNo(1607), "LabelHostNameUdp"},
    {TextNo(1608), "LabelRetryUdp"},
    {TextNo(1609), "DBCheckAltAdrUdp"},
    {TextNo(1214), "DataAuftragstypCBox", Item, 0},
    {TextNo(1426), "DataLokalTsapAscLabel"},
    {TextNo(1428), "DataLokalTsapLaengeLabel"},
    {TextNo(1430), "DataLokalTsapHexLabel"},
    {TextNo(1434), "DataFremdTsapAscLabel"},
    {TextNo(1436), "DataFremdTsapLaengeLabel"},
    {TextNo(1438), "DataFremdTsapHexLabel"},
    {TextNo(1212), "TransAuftragsart1"},
    {TextNo(1212), "TransAuftragsart2"},
    {TextNo(1212), "TransAuftragsart3"},
    {TextNo(1213), "TransAuftragsart0Label"},
    {TextNo(1528), "TransLokalTsapAscLabel"},
    {TextNo(1530), "TransLokalTsapLaengeLabel"},
    {TextNo(1532), "TransLokalTsapHexLabel"},
    {TextNo(1536), "TransFremdTsapAscLabel"},
    {TextNo(1538), "TransFremdTsapLaengeLabel"},
    {TextNo(1540), "TransFremdTsapHexLabel"},
    {TextNo(1546), "TransKacheloffset0Label"},
    {TextNo(1548), "TransAuftragsnummer0Label"},
    {TextNo(1550), "TransPrioritaet0Label"},
    {TextNo(1552), "TransAuftragsart0Label"},
    {TextNo(1554), "TransMulti2"},
    {TextNo(1556), "TransKacheloffset1Label"},
    {TextNo(1558), "TransAuftragsnummer1Label"},
    {TextNo(1560), "TransPrioritaet1Label"},
    {TextNo(1568), "TransMulti3"},
    {TextNo(1570), "TransKacheloffset2Label"},
    {TextNo(1572), "TransAuftragsnummer2Label"},
    {TextNo(1574), "TransPrioritaet2Label"},
    {TextNo(1582), "TransMulti4"},
    {TextNo(1584), "TransKacheloffset3Label"},
    {TextNo(1586), "TransAuftragsnummer3Label"},
    {TextNo(1588), "TransPrioritaet3Label"},
    {TextNo(1597), "TransOperandLabel"},
    {TextNo(1598), "TransDBNrLabel"},
    {TextNo(1600), "TransOffsetLabel"},
    {TextNo(1602), "TransLaengeLabel"},
    {TextNo(1604), "TransQuelleZielLabel"},
    {TextNo(1606), "TransAnzeigewortLabel"},
    {TextNo(1223), "H1IndAdrLabel"},
    {TextNo(1621), "ZNA_DB", Hint, 0},
    {TextNo(1622), "ZVZ_DB", Hint, 0},
    {TextNo(1623), "QVZ_Send_DB", Hint, 0},
    {TextNo(1624), "BWZ_DB", Hint, 0},
    {TextNo(1625), "BufferSize_DB", Hint, 0},
    {TextNo(1626), "STX_DB", Hint, 0},
    {TextNo(1627), "DBL_DB", Hint, 0},
    {TextNo(1628), "Prioritaet_DB", Hint, 0},
    {TextNo(1629), "QVZ_Receive_DB", Hint, 0},
    {TextNo(1406), "DataKacheloffsetLabel"},
    {TextNo(1408), "DataAuftragsnummerLabel"},
    {TextNo(1410), "DataPrioritaetLabel"},
    {TextNo(1242), "IcpMulti2"},
    {TextNo(7433), "SysSSNPAktiv"},
    {TextNo(7434), "SysDNSAktiv"},
    {TextNo(7435), "SysDHCPAktiv"},
    {TextNo(7252), "LSysH1PduSize"},
    {TextNo(7253), "LSysIpPduSize"},
    {TextNo(7250), "StationHugePacketsNumLabel"},
    {TextNo(7251), "StationHugePacketsSizeLabel"},
    {TextNo(7438), "LH1PDUSizeIPK"},
    {TextNo(7438), "LTcpPDUSizeIPK"},
    {TextNo(7438), "LIcpPDUSizeIPK"},
    {TextNo(7439), "LH1TimeoutIPK"},
    {TextNo(7439), "LTcpTimeoutIPK"},
    {TextNo(7439), "LIcpTimeoutIPK"},
    {TextNo(7452), "LProtokollGWBox"},
    {TextNo(7440), "LBaudrateGWBox"},
    {TextNo(7441), "LDataBitsGWBox"},
    {TextNo(7442), "LParityGWBox"},
    {TextNo(7443), "LStopBitsGWBox"},
    {TextNo(7444), "LFlowControlGWBox"},
    {TextNo(7445), "LQVZ_Send_DB"},
    {TextNo(7446), "LSTX_DB"},
    {TextNo(7447), "LDBL_DB"},
    {TextNo(7453), "LPrioritaet_DB"},
    {TextNo(7448), "LQVZ_Receive_DB"},
    {TextNo(7449), "LBufferSize_DB"},
};

// The number boxes and the ranges they take, as the CP keeps them: typing goes no further, OK takes only a
// number of the range. Whether a box may stay empty is the record classes' to say, in the order of their
// checks (a job slot beyond the first needs its values only while it has a job number); the indirect
// addressing's boxes follow the operand's area.
constexpr FieldRange Range(const char* box, std::int64_t min, std::int64_t max) {
    // Builds one row of EthRanges. The last member is false for all of them, the same value
    // FollowOperandRanges passes to SetFieldRange, so a box whose limits follow an operand is
    // treated like one with fixed limits.
    return {box, min, max, false};
}
// Both limits belong to the range. The largest StationKachelbasis, 252, and the largest offset, 3,
// add up to 255. The priorities differ by page and job, so a limit cannot be copied from one page
// to another: H1 jobs 0 and 1 take 0 to 4, its jobs 2 and 3 only 0 or 1, the datagram job 0 or 1,
// TCP and ICP 1 to 3, UDP 1 or 2. A box without a row, such as StationMinCredit, gets no range
// from this table, and eth::CheckNeeded then finds no limits to name for it here.
const FieldRange EthRanges[] = {
    Range("StationKachelbasis", 0, 252),
    Range("StationKachelanzahl", 1, 4),
    Range("StationKeepAliveTime", 0, 999999),
    Range("StationWindowSize", 1, 65535),
    Range("StationLargePacketsNum", 1, 65535),
    Range("StationSmallPacketsNum", 1, 65535),
    Range("StationSmallPacketsSize", 1, 65535),
    Range("StationHugePacketsNum", 0, 65535),
    Range("StationHugePacketsSize", 4096, 9216),
    Range("StationTimeoutTime", 1, 999999),
    Range("StationPersistenceCount", 0, 65535),
    Range("StationAbortTimeout", 0, 65535),
    Range("StationTPDUSize", 0, 13),
    Range("StationRetransTimeout", 0, 65535),
    Range("StationMinRetansTime", 0, 65535),
    Range("StationClosingAbortTimeout", 0, 65535),
    Range("StationFlowControlWinTimeout", 0, 65535),
    Range("StationInactivityMaxCount", 1, 65535),
    Range("StationOpenWinTimeout", 0, 65535),
    Range("StationMaxOpenWinCount", 1, 65535),
    Range("UhrZykluszeit", 0, 99),
    Range("SysH1PduSize", 0, 65535),
    Range("SysIpPduSize", 0, 65535),
    Range("DBAnzIPKListe", 0, 65535),
    // Transport: four jobs, the TSAP lengths, the IPK values.
    Range("TransKacheloffset0", 0, 3),
    Range("TransAuftragsnummer0", 1, 199),
    Range("TransPrioritaet0", 0, 4),
    Range("TransLokalerTsapLaenge", 0, 8),
    Range("TransFremderTsapLaenge", 0, 8),
    Range("TransKacheloffset1", 0, 3),
    Range("TransAuftragsnummer1", 1, 199),
    Range("TransPrioritaet1", 0, 4),
    Range("TransKacheloffset2", 0, 3),
    Range("TransAuftragsnummer2", 1, 199),
    Range("TransPrioritaet2", 0, 1),
    Range("TransKacheloffset3", 0, 3),
    Range("TransAuftragsnummer3", 1, 199),
    Range("TransPrioritaet3", 0, 1),
    Range("H1TimeoutIPK", 0, 65535),
    Range("H1PDUSizeIPK", 0, 65535),
    // Datagram: one job, the TSAP lengths.
    Range("DataKacheloffset0", 0, 3),
    Range("DataAuftragsnummer0", 1, 199),
    Range("DataPrioritaet0", 0, 1),
    Range("DataLokalTsapLaenge", 0, 8),
    Range("DataFremdTsapLaenge", 0, 8),
    // TCP: two jobs, the ports, the tries of the name server (one byte of the CP), the IPK values.
    Range("TcpKacheloffset0", 0, 3),
    Range("TcpAuftragsnummer0", 1, 199),
    Range("TcpPrioritaet0", 1, 3),
    Range("TcpLokalerPort", 0, 65535),
    Range("TcpFremderPort", 0, 65535),
    Range("DBRetryTcp", 0, 255),
    Range("TcpKacheloffset1", 0, 3),
    Range("TcpAuftragsnummer1", 1, 199),
    Range("TcpPrioritaet1", 1, 3),
    Range("DBTimeoutIPK", 0, 65535),
    Range("DBPDUSizeIPK", 0, 65535),
    // ICP: two jobs, the IPK values.
    Range("IcpKacheloffset0", 0, 3),
    Range("IcpAuftragsnummer0", 1, 199),
    Range("IcpPrioritaet0", 1, 3),
    Range("IcpKacheloffset1", 0, 3),
    Range("IcpAuftragsnummer1", 1, 199),
    Range("IcpPrioritaet1", 1, 3),
    Range("IcpTimeoutIPK", 0, 65535),
    Range("IcpPDUSizeIPK", 0, 65535),
    // UDP: two jobs, the ports, the tries of the name server.
    Range("UdpKacheloffset0", 0, 3),
    Range("UdpAuftragsnummer0", 1, 199),
    Range("UdpPrioritaet0", 1, 2),
    Range("UdpLokalerPort", 0, 65535),
    Range("UdpFremderPort", 0, 65535),
    Range("DBRetryUdp", 0, 255),
    Range("UdpKacheloffset1", 0, 3),
    Range("UdpAuftragsnummer1", 1, 199),
    Range("UdpPrioritaet1", 1, 2),
};

// The station's date, tested when it was changed.
const ControlValue EthValues[] = {{"StationDatum", NodeStation, "", ValueKind::Date}};

// The TSAP edits of the transport and datagram pages: their tags say which field of the connection
// record each writes, the hex twins take hex digits only.
const struct {
    const char* name;
    // The ASCII edit of a side has tag n and its hex twin n + 2: 53 and 55, 56 and 58, 77 and 79,
    // 80 and 82. TsapTwin, tsapAscChanged and tsapHexChanged rely on these numbers, so a new pair
    // needs the same distance and has to be added to their tests.
    int tag;
    // True for the hex twin: such an edit gets the key filter and tsapHexChanged, the others get
    // tsapAscChanged.
    bool hex;
} TsapEdits[] = {{"TransLokalTsapAsc", 53, false},   {"TransLokalTsapHex", 55, true},
                 {"TransFremderTsapAsc", 56, false}, {"TransFremderTsapHex", 58, true},
                 {"DataLokalTsapAsc", 77, false},    {"DataLokalTsapHex", 79, true},
                 {"DataFremdTsapAsc", 80, false},    {"DataFremdTsapHex", 82, true}};

// The address combos: Escape keeps the typed address.
const char* const EscapeCombos[] = {"StationIPAdresse",
                                    "StationSubnet",
                                    "Router1",
                                    "Router2",
                                    "Router3",
                                    "StationStationsadresse",
                                    "TransFremdeAdresse",
                                    "DataFremdeAdresse",
                                    "TcpFremdeIPAdresse",
                                    "UdpFremdeIPAdresse"};

// The address and job combos: their change starts the edit state.
const char* const EthEditStateCombos[] = {"StationIPAdresse",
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
                                          "IcpAuftragstypCBox",
                                          "IcpAuftragsartCBox"};

// Looked up while the form runs: each connection page's first job, order type and summary labels, the TSAP
// edits and the address combos.
const std::vector<ControlRef> EthUsed = [] {
    // Gathers 54 references: 9 controls for each of 4 pages, then 8 TSAP edits and 10 address
    // combos. The lambda runs once while the program loads, and its result has to be ready before
    // the registration further down reads it. CopyJobSummaries composes the same names while the
    // form runs, so a control it comes to use has to be added here too.
    std::vector<ControlRef> all;
    // The references hold bare const char* pointers. push_back on a deque leaves the existing
    // elements where they are; a vector would move the strings when it grows, and the characters
    // of a short text, which may lie inside the string object, would move with them. static keeps
    // the strings alive after the lambda has returned.
    static std::deque<std::string> names; // the composed names the refs point into (they stay put)
    for (const char* p : {"Trans", "Tcp", "Icp", "Udp"}) {
        const std::string q = p;
        // The suffixes shared by the four pages with job summaries, each with the kind of control
        // it names. "Trans" and "Kacheloffset0" give "TransKacheloffset0", the edit on the first
        // sheet; "Trans" and "Kacheloffset0Text" give the label on the second. Each suffix has to
        // exist for all four prefixes, which is why the datagram page, without such labels, is not
        // among them.
        const std::pair<const char*, ControlKind> parts[] = {
            {"PageControl", K::PageControl},   {"Kacheloffset0", K::Edit},
            {"Auftragsnummer0", K::Edit},      {"Prioritaet0", K::Edit},
            {"AuftragsartCBox", K::ComboBox},  {"Kacheloffset0Text", K::Label},
            {"Auftragsnummer0Text", K::Label}, {"Prioritaet0Text", K::Label},
            {"Auftragsart0Text", K::Label}};
        for (const auto& [suffix, kind] : parts) {
            // The string goes into the deque first, because the reference has to point to the
            // stored text and not to the temporary q + suffix, which is gone at the end of the
            // statement.
            names.push_back(q + suffix);
            all.push_back({names.back().c_str(), kind});
        }
    }
    // These names and those of the combos are string literals, so their pointers can be stored
    // directly, without a copy in the deque.
    for (const auto& t : TsapEdits)
        all.push_back({t.name, K::Edit});
    for (const char* name : EscapeCombos)
        all.push_back({name, K::ComboBox});
    return all;
}();

bool IsHexDigit(char c) {
    // isxdigit takes an int that must be a value of unsigned char or EOF. Where char is signed, a
    // byte such as that of an umlaut would be negative and outside this range without the cast.
    // Capital and small letters A to F both count as digits.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The other TSAP edit of the same side: the hex one of an ASCII one and the other way round.
ui::Edit* TsapTwin(TDBForm& form, const ui::Edit& edit) {
    // The four ASCII tags go up by 2, any other tag goes down by 2: 53 gives 55, 55 gives 53, 80
    // gives 82 and 82 gives 80. ConnectEthPages sets the tags, so this works only after it has
    // run.
    const int twin =
        edit.Tag == 53 || edit.Tag == 56 || edit.Tag == 77 || edit.Tag == 80 ? edit.Tag + 2 : edit.Tag - 2;
    // The calculated tag is turned back into a name through the table, so the twin is found by the
    // same name that the page rows use.
    for (const auto& t : TsapEdits)
        if (t.tag == twin) return ui::control<ui::Edit>(form, t.name);
    // Reached when the tag leads to no entry, for example tag 0, which gives -2; showTsapTwin then
    // does nothing.
    return nullptr;
}

// Gives the controls the behaviour that the tables cannot express. Need looks them up by name, so
// they have to exist before this runs, and the handlers keep references to the form and its
// controls, so they may run only while the form exists. Assigning a handler replaces the one set
// before; only the operand edits keep theirs. Of the combos, those whose name ends in "CBox"
// become pure lists: "TcpAuftragsartCBox" does, while "ParityGWBox" and the address boxes stay
// open for typing.
void ConnectEthPages(TDBForm& form) {
    // The job kinds and job types are chosen from their lists: a typed text names none of them.
    for (const std::span<const ControlRow> rows : EthPageTables)
        for (const ControlRow& row : rows)
            if (row.kind == K::ComboBox && std::string_view(row.name).ends_with("CBox"))
                Need<ui::ComboBox>(form, row.name).ComboStyle = ui::ComboBox::DropDownList;
    // --- station
    form.UhrAdresse.OnExit = [&form](ui::Component&) { form.UhrAdresseExit(); };

    // --- connections: the summary labels follow the first job; the H1, TCP and ICP pages check their
    // indirect addressing before a sheet is left.
    for (ui::PageControl* page : {&form.TransPageControl, &form.DataPageControl, &form.TcpPageControl,
                                  &form.IcpPageControl, &form.UdpPageControl})
        page->OnChange = [&form, page](ui::Component&) {
            // page is a copy of the pointer, not a reference to the loop variable, which no longer
            // exists when the user changes a sheet. CopyJobSummaries gets the page that was turned
            // and so knows whose first job to show; for the datagram page it finds no prefix and
            // returns at once.
            CheckConnectionPages();
            form.CopyJobSummaries(*page);
        };
    // The datagram and UDP pages are missing because they have no sheet for indirect addressing. A
    // page is paired with its node kind here, and the handler keeps only that number, so one
    // lambda serves three pages.
    for (auto [page, kind] :
         {std::pair{&form.TransPageControl, int(NodeTransport)},
          std::pair{&form.TcpPageControl, int(NodeTcp)}, std::pair{&form.IcpPageControl, int(NodeIcp)}})
        page->OnChanging = [kind](ui::Component&, bool& allow) {
            // The check is a hook that may be empty; the sheet can then be left without a check.
            if (!DBFormParts().indirectAddressingCheck) return;
            // The result decides: 0 lets the sheet change, a positive number is shown as a message
            // and then stops the change, a negative number stops it without a further message.
            if (const int msg = DBFormParts().indirectAddressingCheck(kind)) {
                if (msg > 0) ShowMessageById(static_cast<unsigned>(msg)); // a negative one has been shown
                // allow belongs to the page control that raised the event; set to false, it keeps
                // the present sheet in front, so the user stays with the boxes to be corrected.
                allow = false;
            }
        };
    // The indirect addressing's number boxes take the ranges of the areas the operands name.
    for (auto [prefix, kind] : {std::pair{"Trans", int(NodeTransport)}, std::pair{"Tcp", int(NodeTcp)},
                                std::pair{"Icp", int(NodeIcp)}})
        for (const char* operand : {"OperandQZ", "OperandAW"}) {
            // Finds six edits in all, from "TransOperandQZ" to "IcpOperandAW"; e is a reference,
            // so the handler is set on the control itself.
            auto& e = Need<ui::Edit>(form, std::string(prefix) + operand);
            // The capture copies the handler the edit has now, before the assignment replaces it.
            // Without this copy the earlier reaction to a change of the text would be lost, and
            // the new handler could not call it.
            e.OnChange = [kind, bound = e.OnChange](ui::Component& c) {
                // There may be no earlier handler, so it is tested before the call. It runs first,
                // and the ranges are then taken from the text that stands in the box after it.
                if (bound) bound(c);
                // Works out both operands of the page anew, whichever of the two edits changed.
                FollowOperandRanges(kind);
            };
        }
    // Sets the tag and the key handlers of the eight TSAP edits. The tag is needed because
    // TsapTwin and the change handlers tell the edits apart by it. The conversion starts when a
    // key is released and not on a change of the text: by then the edit holds the new character,
    // and the SetText call in showTsapTwin, which is no key, does not start the conversion back.
    for (const auto& t : TsapEdits) {
        auto& e = Need<ui::Edit>(form, t.name);
        e.Tag = t.tag;
        if (t.hex) {
            e.OnKeyPress = [](ui::Component&, char& key) {
                // A key changed to 0 does not reach the text. Text that comes into the edit in
                // another way than by a character key passes no filter here, so tsapHexChanged
                // tests the digits again.
                if (!IsHexDigit(key)) key = 0; // every other character key, Backspace included
            };
            // e is a reference, so the capture refers to the edit itself and not to a variable of
            // this loop; it stays valid as long as the form keeps the control.
            e.OnKeyUp = [&form, &e](ui::Component&, std::uint16_t&, unsigned) { form.tsapHexChanged(e); };
        } else {
            e.OnKeyUp = [&form, &e](ui::Component&, std::uint16_t&, unsigned) { form.tsapAscChanged(e); };
        }
    }

    // Address combos: Escape keeps the typed address.
    for (const char* name : EscapeCombos) {
        // The pointer is captured by value, so the two handlers of a combo keep their own box
        // after the loop has gone on to the next name.
        auto* box = &Need<ui::ComboBox>(form, name);
        // Press and release work as a pair: the first saves the text, the second puts it back. The
        // two methods are named after one station box, but they take the box as an argument and
        // serve all ten combos of the list.
        box->OnKeyDown = [&form, box](ui::Component&, std::uint16_t& key, unsigned) {
            form.StationStationsadresseKeyDown(*box, key);
        };
        box->OnKeyUp = [&form, box](ui::Component&, std::uint16_t& key, unsigned) {
            form.StationStationsadresseKeyUp(*box, key);
        };
    }
}

// The address boxes show the address lists in the display form of the moment.
void ActivateEthPages(TDBForm&) {
    // ConnectEthPages sets handlers, whereas this fills lists whose display form can change while
    // the program runs; the registration therefore gets it as a hook of its own.
    FillAddressCombos(7);
}

} // namespace

// The pages register while the program loads. Nothing calls into them, so the library's link options name
// this flag: every program that links the library keeps them.
extern "C" {
// A const object at namespace scope is private to its source file unless it is declared extern.
// This declaration makes the flag visible to the linker, and extern "C" keeps its name free of C++
// decoration, so that the link options can spell it as written here.
extern const bool EthernetFormPagesRegistered;
// The initialiser runs while the program loads and passes the tables and hooks by position: node
// kind, page rows, bindings, captions, used controls, edit-state combos, the connect hook, a place
// left empty with nullptr, the activate hook, values and ranges. It has to stay below the tables,
// since the objects of this file are initialised from top to bottom and EthUsed, for one, is
// filled by code that must have run before.
const bool EthernetFormPagesRegistered =
    RegisterDBFormPages({NodeStation, EthPageTables, EthFields, EthCaptions, EthUsed, EthEditStateCombos,
                         ConnectEthPages, nullptr, ActivateEthPages, EthValues, EthRanges});
}

// The areas that indirect addressing may name: the source/destination operand's and the status word's.
const TOperandArea QZTest[12] = {
    {"DB", 1, 255, 0, 2047, 1, 2048}, {"MB", -1, -1, 0, 255, 1, 256},   {"EB", -1, -1, 0, 127, 1, 128},
    {"AB", -1, -1, 0, 127, 1, 128},   {"PB", -1, -1, 0, 255, 1, 256},   {"ZB", -1, -1, 0, 255, 1, 256},
    {"TB", -1, -1, 0, 255, 1, 256},   {"BS", -1, -1, 0, 511, 1, 512},   {"AS", -1, -1, 0, 32767, 1, 32768},
    {"DX", 1, 255, 0, 2047, 1, 2048}, {"DE", 1, 255, 0, 2047, 1, 2048}, {"QB", -1, -1, 0, 255, 1, 256},
};
// The CP keeps a status word's offset in one byte of its job records (the data word or flag word it
// starts at): a data block's status word lies in data words 0 to 255, though the block goes on to 2047.
const TOperandArea AWTest[3] = {
    {"DB", 1, 255, 0, 255, 0, 0}, {"DX", 1, 255, 0, 255, 0, 0}, {"MW", -1, -1, 0, 252, 0, 0}};

// A row reads name, lowest and highest data block, lowest and highest offset, lowest and highest
// length; -1 as data block limits marks an area without data blocks. In QZTest the largest length
// is the largest offset plus 1, as in 2047 and 2048 for "DB". Case is ignored, so "db" finds "DB".
// The pointer leads into the table passed in, so that table has to outlive it. The table also
// decides which areas are admitted: "MB" is found in QZTest but not in AWTest.
const TOperandArea* OperandArea(std::span<const TOperandArea> table, const std::string& text) {
    for (const auto& a : table)
        if (platform::fs::iequals(text, a.name)) return &a;
    // An empty or half-typed operand ends here, such as "D" on the way to "DB".
    return nullptr;
}

// Sets the limits of five number boxes from the two operand edits of one page. Both operands are
// read afresh on each call, so no earlier range has to be remembered: going from "DB" to "MB"
// takes the largest offset of the source or destination from 2047 to 255, and going back restores
// it. The function sets limits only and does not itself change a number that already stands in a
// box.
void FollowOperandRanges(int kind) {
    // Without a form there is nothing to set. The pages of other kinds have no operand boxes, so
    // Need would look for controls that do not exist.
    if (!DBForm || (kind != NodeTransport && kind != NodeTcp && kind != NodeIcp)) return;
    // After the test above, a kind that is neither of the first two can only be NodeIcp.
    const std::string p = kind == NodeTransport ? "Trans" : kind == NodeTcp ? "Tcp" : "Icp";
    // Reads the edit and not the bound field, so the text as it stands on the page counts.
    auto text = [](const std::string& box) { return Need<ui::Edit>(*DBForm, box).Text(); };
    // An operand that names no area (or none yet) leaves the boxes the ranges of their fields. Whether a box
    // may stay empty is the indirect addressing check's to say.
    const TOperandArea* qz = OperandArea(QZTest, text(p + "OperandQZ"));
    const bool qzBlock = qz && qz->dbMin >= 0; // an area without data blocks gets 0 from the check
    // "DB" gives 1 to 255. "MB" has -1 and -1, which must not become the limits of the box, so it
    // gets 0 to 255, as does an operand that names no area.
    DBForm->SetFieldRange(p + "DBNrQZ", qzBlock ? qz->dbMin : 0, qzBlock ? qz->dbMax : 255, false);
    // For "EB" the offset runs from 0 to 127. The fallback 0 to 32767 is the widest range in
    // QZTest, that of "AS", so no offset that some area allows is shut out while the operand is
    // still unfinished.
    DBForm->SetFieldRange(p + "OffsetQZ", qz ? qz->offsetMin : 0, qz ? qz->offsetMax : 32767, false);
    // With a known area the length starts at 1; without one 0 is taken too, and the upper end is
    // again that of "AS", 32768.
    DBForm->SetFieldRange(p + "LaengeQZ", qz ? qz->lengthMin : 0, qz ? qz->lengthMax : 32768, false);
    const TOperandArea* aw = OperandArea(AWTest, text(p + "OperandAW"));
    // Of the status word's areas, "DB" and "DX" have data blocks and "MW" has none.
    const bool awBlock = aw && aw->dbMin >= 0;
    DBForm->SetFieldRange(p + "DBNrAW", awBlock ? aw->dbMin : 0, awBlock ? aw->dbMax : 255, false);
    // The lower limit can be written as 0 because every row of AWTest starts there. "MW" ends at
    // 252, the two block areas and the fallback at 255. No call for a length follows: the pages
    // have no length box for the status word, and the length columns of AWTest are 0.
    DBForm->SetFieldRange(p + "OffsetAW", 0, aw ? aw->offsetMax : 255, false);
}

// --- address combos, clock address, TSAPs ---------------------------------------------------------------

void TDBForm::StationStationsadresseKeyDown(ui::ComboBox& box, std::uint16_t key) {
    // Only Escape matters here. The key comes by value, so it is not swallowed: the combo box can
    // still react to it and change its text, which is why the text is saved at the press and not
    // at the release.
    if (key != ui::VK_ESCAPE) return;
    EscapeText = box.Text();
    // Tells the release handler that a text has been saved. The combos share this flag and
    // EscapeText.
    EscapePending = 1;
}

void TDBForm::StationStationsadresseKeyUp(ui::ComboBox& box, std::uint16_t key) {
    // When the key went down while another control or window had the focus, its release arrives
    // here with the flag at 0. Without this test an EscapeText left from an earlier key press
    // would overwrite the box.
    if (key != ui::VK_ESCAPE || !EscapePending) return;
    box.SetText(EscapeText);
    // Cleared so that a saved text is put back only once.
    EscapePending = 0;
}

// Runs when the focus leaves the clock address edit and derives the target kind from the address.
// Twelve F, the Ethernet broadcast address, written in capitals or in small letters, select item
// 0, Broadcast; another text, an empty one included, selects item 1, Multicast. The indexes follow
// the item order of the Zieladresse group in StationPageRows and have to change with it.
void TDBForm::UhrAdresseExit() {
    const std::string& text = UhrAdresse.Text();
    Zieladresse.SetItemIndex(text == "FFFFFFFFFFFF" || text == "ffffffffffff" ? 0 : 1);
}

// Keeps the hex form in step while the user types the ASCII form of a TSAP: the text becomes bytes
// of the table's code page, the bytes become hex digits, the digits go to the field, and the
// field's content goes to the twin edit. "AB1" ends as "414231". Only the hex field of the same
// side is written here; the ASCII and length fields are tied to their boxes by rows of EthFields.
void TDBForm::tsapAscChanged(ui::Edit& edit) {
    static const char digits[] = "0123456789ABCDEF";
    auto& t = DataModule1().VerbindungTable1;
    // Without an open table there is neither a code page to convert with nor a record to write to,
    // so the key has no further effect.
    if (!t.active()) return;
    // The bytes of the text as the table keeps them (an umlaut is one byte of its code page).
    const platform::table::CodePage* cp = t.codePage();
    // encode may give no result; the edit's text is then used byte for byte, as it is when the
    // table has no code page. In a Windows-1252 table "Ä" is the single byte C4 and gives two hex
    // digits, whereas its UTF-8 form C3 84 would give four.
    const std::string bytes = cp ? cp->encode(edit.Text()).value_or(edit.Text()) : edit.Text();
    std::string hex;
    // The type matters: in a signed char the byte C4 would be negative, and c >> 4 would point
    // before the start of digits. As unsigned char it gives 12 and 4, the digits 'C' and '4'.
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    // Only ASCII edits come here: 53 and 77 are the local ones of the H1 and datagram pages, so
    // the others, 56 and 80, are the remote ones.
    const char* field = edit.Tag == 53 || edit.Tag == 77 ? "LokalerTsapHex" : "FremderTsapHex";
    t.edit();
    if (platform::table::Field* f = t.findField(field)) {
        f->setAsString(hex);
        // The field is read back instead of passing hex on, so the twin shows what the field
        // really holds, even if storing has changed or shortened the text.
        showTsapTwin(edit, f->asString());
    }
}

// The opposite direction: pairs of hex digits become bytes, the code page turns the bytes into
// text, and the text goes to the ASCII field and from there to its edit. "414231" gives "AB1". The
// method writes nothing to the hex field or the hex edit, so a half-typed pair stays as the user
// left it.
void TDBForm::tsapHexChanged(ui::Edit& edit) {
    const std::string& text = edit.Text();
    std::string bytes;
    // Written as i + 1 < size, the condition leaves a lone last digit aside: "41424" gives "AB"
    // until the second digit of the third byte is typed. For an empty text or a single digit the
    // loop does not run, and the ASCII field becomes empty.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        // Ends at the first pair that is not two hex digits and keeps the bytes before it. The
        // test also protects stoi, which throws when the text does not begin with a number and
        // would read "4x" as 4.
        if (!IsHexDigit(text[i]) || !IsHexDigit(text[i + 1])) break;
        // Two hex digits give at most FF, 255, so the value fits one byte.
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    auto& t = DataModule1().VerbindungTable1;
    if (!t.active()) return;
    const platform::table::CodePage* cp = t.codePage();
    // Without a code page the bytes themselves are the text, just as tsapAscChanged then takes the
    // text as bytes, so both directions agree.
    const std::string asc = cp ? cp->decode(bytes) : bytes;
    // 55 and 79 are the hex edits of the local side; 58 and 82, those of the remote side, take the
    // other branch.
    const char* field = edit.Tag == 55 || edit.Tag == 79 ? "LokalerTsapAsc" : "FremderTsapAsc";
    t.edit();
    if (platform::table::Field* f = t.findField(field)) {
        f->setAsString(asc);
        // As in the other direction, the twin gets the text read back from the field and not asc.
        showTsapTwin(edit, f->asString());
    }
}

// The last step of both directions: edit is the one the user types in, stored the value read back
// from the field of its counterpart. Only the counterpart gets a new text; the edit being typed in
// is left alone, so the user's typing is not disturbed.
void TDBForm::showTsapTwin(const ui::Edit& edit, const std::string& stored) {
    ui::Edit* twin = TsapTwin(*this, edit);
    if (!twin) return;
    // The twin shows what its field holds now, key by key; showing it writes nothing back.
    showing_ = true;
    twin->SetText(stored);
    // The flag covers just the SetText call, so the user's next key in the twin counts as typing
    // again.
    showing_ = false;
}

// --- connection pages -----------------------------------------------------------------------------------

void TDBForm::CopyJobSummaries(ui::PageControl& page) {
    // Copies the four values of job 0 from the first sheet of the given page to the summary labels
    // on the second sheets. It runs through OnChange when a sheet is changed. The labels have no
    // rows in EthFields, so nothing but this copy fills them from the boxes, and they show the
    // texts of the boxes, including values not yet stored.
    std::string prefix;
    // The page is recognised by being the same object as the control of that name. It can be only
    // one of the four, so the loop may run on after a match without changing the result.
    for (const char* p : {"Trans", "Tcp", "Icp", "Udp"})
        if (&page == control<ui::PageControl>(*this, std::string(p) + "PageControl")) prefix = p;
    // The datagram page ends here: it has no second sheet and no summary labels.
    if (prefix.empty()) return;
    auto text = [this](const std::string& name) { return Need<ui::Edit>(*this, name).Text(); };
    // These are the texts as shown, not numbers, so an empty box gives an empty label and leading
    // zeros stay.
    const std::string offset = text(prefix + "Kacheloffset0"), number = text(prefix + "Auftragsnummer0"),
                      priority = text(prefix + "Prioritaet0");
    // The job kind box of the first job has no digit in its name, although its label does
    // ("Auftragsart0Text").
    const std::string art = Need<ui::ComboBox>(*this, prefix + "AuftragsartCBox").Text();
    // Writes the labels of all four pages and not just of the one turned: the pages show the same
    // connection record, so the hidden ones carry the same summary. Need looks for the four
    // "...0Text" labels under each prefix, so each of these page tables has to keep them.
    for (const char* p : {"Trans", "Tcp", "Icp", "Udp"}) {
        const std::string q = p;
        Need<ui::Label>(*this, q + "Kacheloffset0Text").SetCaption(offset);
        Need<ui::Label>(*this, q + "Auftragsnummer0Text").SetCaption(number);
        Need<ui::Label>(*this, q + "Prioritaet0Text").SetCaption(priority);
        Need<ui::Label>(*this, q + "Auftragsart0Text").SetCaption(art);
    }
}
