#include "configurator/core/DBForm.h"

#include "common/FormLayout.h"

#include "common/MException.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/Plausibility.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/RecordClass.h"
#include "configurator/core/TVForm1.h"
#include "configurator/online/AddressTexts.h"

#include <cctype>
#include <cstdio>
#include <deque>
#include <filesystem>

TDBForm* DBForm = nullptr;

TDBFormParts& DBFormParts() {
    static TDBFormParts parts;
    return parts;
}

namespace {

constexpr long clBtnFace = 0x00F0F0F0;
constexpr long clWindow = 0x00FFFFFF;

using K = ControlKind;
constexpr bool Hidden = false;

// The parameter form as data: one table per page control (its sheets, then each sheet's labels and
// controls), built in order by one call. Captions are the design texts; the caption setter replaces those
// the catalogue has. A page's rows go into its own table, so a record that needs more controls adds rows
// there.

// The frame: the client area with one page control per node type (each hidden until a record of its
// type shows), the button bar below it.
const ControlRow FrameRows[] = {
    {K::Panel, "ClientPanel", "", 0, 0, 345, 353},
    {K::PageControl, "LanPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "StationPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "TransPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "DataPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "TcpPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "IcpPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "UdpPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "DPHostPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "DPSlavePageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "DPModulPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "CPUPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::Panel, "Panel1", "", 0, 353, 345, 40},
    {K::Button, "OKBitBtn", "Panel1", 8, 8, 90, 25, "OK"},
    {K::Button, "AbbrechenBitBtn", "Panel1", 104, 8, 90, 25, "&Abbrechen"},
    {K::Button, "HilfeBitBtn", "Panel1", 200, 8, 90, 25, "&Hilfe"},
};

// LAN: name, bus name, baud rate and repeater; the bus parameters in two columns of label and edit.
const ControlRow LanPageRows[] = {
    {K::TabSheet, "LanTabSheet1", "LanPageControl", 0, 0, 0, 0, "LAN", 39},
    {K::Label, "LanNameLabel", "LanTabSheet1", 8, 11, 120, 16, "Name"},
    {K::Edit, "LanName", "LanTabSheet1", 130, 8, 180, 21},
    {K::Label, "LabelBusbezeichnung", "LanTabSheet1", 8, 36, 120, 16, "Busbezeichnung"},
    {K::Edit, "Busbezeichnung", "LanTabSheet1", 130, 33, 180, 21},
    {K::Label, "LabelBaudrate", "LanTabSheet1", 8, 61, 120, 16, "Baudrate (kBit/s)"},
    {K::ComboBox,
     "Baudrate",
     "LanTabSheet1",
     130,
     58,
     180,
     21,
     "",
     0,
     {"9.6", "19.2", "93.75", "187.5", "500", "1500", "3000", "6000", "12000"}},
    {K::CheckBox, "BusRepeater", "LanTabSheet1", 130, 83, 180, 21, "Repeater"},

    {K::TabSheet, "BusparameterSheet", "LanPageControl", 0, 0, 0, 0, "Busparameter", 96},
    {K::StringGrid, "BusparameterGrid", "BusparameterSheet", 0, 0, 0, 0, "", 0, {}, Hidden},
    {K::Label, "LTslot", "BusparameterSheet", 8, 11, 90, 16, "Tslot"},
    {K::Edit, "Tslot", "BusparameterSheet", 98, 8, 70, 21},
    {K::Label, "LTsdrMin", "BusparameterSheet", 8, 35, 90, 16, "min Tsdr"},
    {K::Edit, "TsdrMin", "BusparameterSheet", 98, 32, 70, 21},
    {K::Label, "LTsdrMax", "BusparameterSheet", 8, 59, 90, 16, "max Tsdr"},
    {K::Edit, "TsdrMax", "BusparameterSheet", 98, 56, 70, 21},
    {K::Label, "LTset", "BusparameterSheet", 8, 83, 90, 16, "Tset"},
    {K::Edit, "Tset", "BusparameterSheet", 98, 80, 70, 21},
    {K::Label, "LTqui", "BusparameterSheet", 8, 107, 90, 16, "Tqui"},
    {K::Edit, "Tqui", "BusparameterSheet", 98, 104, 70, 21},
    {K::Label, "LRetryLimit", "BusparameterSheet", 8, 131, 90, 16, "Retry Limit"},
    {K::Edit, "RetryLimit", "BusparameterSheet", 98, 128, 70, 21},
    {K::Label, "LHSA", "BusparameterSheet", 8, 155, 90, 16, "HSA"},
    {K::Edit, "HSA", "BusparameterSheet", 98, 152, 70, 21},
    {K::Label, "LGAP", "BusparameterSheet", 8, 179, 90, 16, "GAP-Faktor"},
    {K::Edit, "GAP", "BusparameterSheet", 98, 176, 70, 21},
    {K::Label, "LPollTimeout", "BusparameterSheet", 8, 203, 90, 16, "Poll Timeout"},
    {K::Edit, "PollTimeout", "BusparameterSheet", 98, 200, 70, 21},
    {K::Label, "LDeltaTdr", "BusparameterSheet", 8, 227, 90, 16, "Delta Tdr"},
    {K::Edit, "DeltaTdr", "BusparameterSheet", 98, 224, 70, 21},
    {K::Label, "LT_rdy", "BusparameterSheet", 176, 11, 90, 16, "Trdy"},
    {K::Edit, "T_rdy", "BusparameterSheet", 266, 8, 70, 21},
    {K::Label, "LT_id1", "BusparameterSheet", 176, 35, 90, 16, "Tid1"},
    {K::Edit, "T_id1", "BusparameterSheet", 266, 32, 70, 21},
    {K::Label, "LT_id2", "BusparameterSheet", 176, 59, 90, 16, "Tid2"},
    {K::Edit, "T_id2", "BusparameterSheet", 266, 56, 70, 21},
    {K::Label, "LTTR", "BusparameterSheet", 176, 83, 90, 16, "Ttr"},
    {K::Edit, "TTR", "BusparameterSheet", 266, 80, 70, 21},
    {K::Label, "LWDF1", "BusparameterSheet", 176, 107, 90, 16, "WDF1"},
    {K::Edit, "WDF1", "BusparameterSheet", 266, 104, 70, 21},
    {K::Label, "LWDF2", "BusparameterSheet", 176, 131, 90, 16, "WDF2"},
    {K::Edit, "WDF2", "BusparameterSheet", 266, 128, 70, 21},
    {K::Label, "LAnsprech", "BusparameterSheet", 176, 155, 90, 16, "Ansprechzeit"},
    {K::Edit, "Ansprech", "BusparameterSheet", 266, 152, 70, 21},
    {K::Label, "LDCT", "BusparameterSheet", 176, 179, 90, 16, "DCT"},
    {K::Edit, "DCT", "BusparameterSheet", 266, 176, 70, 21},
    {K::Label, "LAnsprechTdr", "BusparameterSheet", 176, 203, 90, 16, "Faktor"},
    {K::Edit, "AnsprechTdr", "BusparameterSheet", 266, 200, 70, 21, "1,25"},
    {K::Label, "LMinSlaveIntervall", "BusparameterSheet", 176, 227, 90, 16, "Min Slave Int."},
    {K::Edit, "MinSlaveIntervall", "BusparameterSheet", 266, 224, 70, 21},
    {K::Button, "CalculateBus", "BusparameterSheet", 8, 252, 90, 25, "&Calculate"},
};

// The Ethernet pages: the station's seven tabs (CP init, clock, H1 and IP parameters, system
// configuration, name servers, gateway) and the five connection pages (name and first job, remote
// address, job kind and type, TSAPs or ports; the other jobs of a multi-connection under the summary of
// the first; the indirect addressing and its IPK values). The job-kind and job-type lists get their texts
// from the language library through the caption setter and the connection record.
const std::vector<std::string> OrderTypes = {"Send",        "Receive",      "Fetch aktiv",
                                             "Write aktiv", "Fetch passiv", "Write passiv"};
const std::vector<std::string> SendReceive = {"Send", "Receive"};
const std::vector<std::string> DatagramTypes = {"Einzelauftrag", "Multicast", "Broadcast"};
const std::vector<std::string> TcpTypes = {"Einzelauftrag", "TRADA ohne Quittung",
                                           "Intelligente Prozesskommunikation"};
const std::vector<std::string> UdpTypes = {"Multicast", "Broadcast"};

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
    {K::Label, "StationKeepAliveTimeLabel", "ParameterIP", 8, 11, 124, 16, "Keep Alive Time :"},
    {K::Edit, "StationKeepAliveTime", "ParameterIP", 134, 8, 80, 21},
    {K::Label, "StationWindowSizeLabel", "ParameterIP", 8, 34, 124, 16, "Window Size :"},
    {K::Edit, "StationWindowSize", "ParameterIP", 134, 31, 80, 21},
    {K::Label, "StationLargePacketsNumLabel", "ParameterIP", 8, 57, 124, 16, "Large Packets :"},
    {K::Edit, "StationLargePacketsNum", "ParameterIP", 134, 54, 80, 21},
    {K::Label, "StationLargePacketsSizeLabel", "ParameterIP", 8, 80, 124, 16, "Large Packet Size :"},
    {K::Edit, "StationLargePacketsSize", "ParameterIP", 134, 77, 80, 21},
    {K::Label, "StationSmallPacketsNumLabel", "ParameterIP", 8, 103, 124, 16, "Small Packets :"},
    {K::Edit, "StationSmallPacketsNum", "ParameterIP", 134, 100, 80, 21},
    {K::Label, "StationSmallPacketsSizeLabel", "ParameterIP", 8, 126, 124, 16, "Small Packet Size :"},
    {K::Edit, "StationSmallPacketsSize", "ParameterIP", 134, 123, 80, 21},
    {K::Label, "StationHugePacketsNumLabel", "ParameterIP", 8, 149, 124, 16, "Huge Packets :"},
    {K::Edit, "StationHugePacketsNum", "ParameterIP", 134, 146, 80, 21},
    {K::Label, "StationHugePacketsSizeLabel", "ParameterIP", 8, 172, 124, 16, "Huge Packet Size :"},
    {K::Edit, "StationHugePacketsSize", "ParameterIP", 134, 169, 80, 21},
    {K::Label, "StationTimeoutTimeLabel", "ParameterIP", 8, 195, 124, 16, "Timeout Time :"},
    {K::Edit, "StationTimeoutTime", "ParameterIP", 134, 192, 80, 21},

    {K::TabSheet, "Syskonfig", "StationPageControl", 0, 0, 0, 0, "Syskonfig", 45},
    {K::CheckBox, "SysSSNPAktiv", "Syskonfig", 8, 8, 220, 21, "&SNMP aktiv "},
    {K::CheckBox, "SysDNSAktiv", "Syskonfig", 8, 31, 220, 21, "&DNS aktiv "},
    {K::CheckBox, "SysDHCPAktiv", "Syskonfig", 8, 54, 220, 21, "DH&CP aktiv "},
    {K::Label, "LSysH1PduSize", "Syskonfig", 8, 80, 108, 16, "H1-PDU-Größe :"},
    {K::Edit, "SysH1PduSize", "Syskonfig", 118, 77, 80, 21},
    {K::Label, "LSysIpPduSize", "Syskonfig", 8, 103, 108, 16, "IP-PDU-Größe :"},
    {K::Edit, "SysIpPduSize", "Syskonfig", 118, 100, 80, 21},
    {K::Label, "IPKLabelStation", "Syskonfig", 8, 123, 220, 21, "Intelligente Prozesskommunikation"},
    {K::CheckBox, "DBIPKListe", "Syskonfig", 8, 146, 220, 21, "IP&K aktiv"},
    {K::Label, "IPKListeAnz", "Syskonfig", 8, 172, 108, 16, "Anzahl Listen :"},
    {K::Edit, "DBAnzIPKListe", "Syskonfig", 118, 169, 80, 21},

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
    {K::ComboBox, "FlowControlGWBox", "Gateway", 118, 123, 80, 21, "", 0, {"none", "Hardware", "XON/XOFF"}},
    {K::Label, "LZNA_DB", "Gateway", 200, 11, 84, 16, "ZNA (ms) :"},
    {K::Edit, "ZNA_DB", "Gateway", 286, 8, 50, 21},
    {K::Label, "LZVZ_DB", "Gateway", 200, 34, 84, 16, "ZVZ (ms) :"},
    {K::Edit, "ZVZ_DB", "Gateway", 286, 31, 50, 21},
    {K::Label, "LQVZ_Send_DB", "Gateway", 200, 57, 84, 16, "QVZ Senden :"},
    {K::Edit, "QVZ_Send_DB", "Gateway", 286, 54, 50, 21},
    {K::Label, "LBWZ_DB", "Gateway", 200, 80, 84, 16, "BWZ (ms) :"},
    {K::Edit, "BWZ_DB", "Gateway", 286, 77, 50, 21},
    {K::Label, "LSTX_DB", "Gateway", 200, 103, 84, 16, "STX-Versuche :"},
    {K::Edit, "STX_DB", "Gateway", 286, 100, 50, 21},
    {K::Label, "LDBL_DB", "Gateway", 200, 126, 84, 16, "DBL-Versuche :"},
    {K::Edit, "DBL_DB", "Gateway", 286, 123, 50, 21},
    {K::Label, "LPrioritaet_DB", "Gateway", 200, 149, 84, 16, "Priorität :"},
    {K::Edit, "Prioritaet_DB", "Gateway", 286, 146, 50, 21},
    {K::Label, "LQVZ_Receive_DB", "Gateway", 200, 172, 84, 16, "QVZ Empfang :"},
    {K::Edit, "QVZ_Receive_DB", "Gateway", 286, 169, 50, 21},
    {K::Label, "LBufferSize_DB", "Gateway", 200, 195, 84, 16, "Puffergröße :"},
    {K::Edit, "BufferSize_DB", "Gateway", 286, 192, 50, 21},

};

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
    {K::ComboBox, "TransAuftragsart1CBox", "TransTabSheet2", 230, 144, 56, 21, "", 0, SendReceive},
    {K::Label, "TransMulti3", "TransTabSheet2", 8, 167, 220, 16, "Auftrag 3"},
    {K::Label, "TransKacheloffset2Label", "TransTabSheet2", 16, 185, 64, 16, "Kachel"},
    {K::Label, "TransAuftragsnummer2Label", "TransTabSheet2", 82, 185, 84, 16, "ANR"},
    {K::Label, "TransPrioritaet2Label", "TransTabSheet2", 168, 185, 58, 16, "Prio"},
    {K::Label, "TransAuftragsart2", "TransTabSheet2", 230, 185, 58, 16, "Art"},
    {K::Edit, "TransKacheloffset2", "TransTabSheet2", 16, 203, 56, 21},
    {K::Edit, "TransAuftragsnummer2", "TransTabSheet2", 82, 203, 56, 21},
    {K::Edit, "TransPrioritaet2", "TransTabSheet2", 168, 203, 56, 21},
    {K::ComboBox, "TransAuftragsart2CBox", "TransTabSheet2", 230, 203, 56, 21, "", 0, SendReceive},
    {K::Label, "TransMulti4", "TransTabSheet2", 8, 226, 220, 16, "Auftrag 4"},
    {K::Label, "TransKacheloffset3Label", "TransTabSheet2", 16, 244, 64, 16, "Kachel"},
    {K::Label, "TransAuftragsnummer3Label", "TransTabSheet2", 82, 244, 84, 16, "ANR"},
    {K::Label, "TransPrioritaet3Label", "TransTabSheet2", 168, 244, 58, 16, "Prio"},
    {K::Label, "TransAuftragsart3", "TransTabSheet2", 230, 244, 58, 16, "Art"},
    {K::Edit, "TransKacheloffset3", "TransTabSheet2", 16, 262, 56, 21},
    {K::Edit, "TransAuftragsnummer3", "TransTabSheet2", 82, 262, 56, 21},
    {K::Edit, "TransPrioritaet3", "TransTabSheet2", 168, 262, 56, 21},
    {K::ComboBox, "TransAuftragsart3CBox", "TransTabSheet2", 230, 262, 56, 21, "", 0, SendReceive},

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

const ControlRow TcpPageRows[] = {
    {K::TabSheet, "TcpTabSheet1", "TcpPageControl", 0, 0, 0, 0, "Tcp Verbindung", 54},
    {K::Label, "TcpVerbindungsnameLabel", "TcpTabSheet1", 8, 11, 108, 16, "Name :"},
    {K::Edit, "TcpVerbindungsname", "TcpTabSheet1", 118, 8, 180, 21},
    {K::Label, "TcpKacheloffsetLabel", "TcpTabSheet1", 8, 31, 108, 16, "Kacheloffset :"},
    {K::Edit, "TcpKacheloffset0", "TcpTabSheet1", 118, 29, 50, 21},
    {K::Label, "TcpAuftragsnummerLabel", "TcpTabSheet1", 8, 52, 108, 16, "Auftragsnummer :"},
    {K::Edit, "TcpAuftragsnummer0", "TcpTabSheet1", 118, 49, 50, 21},
    {K::Label, "TcpPrioritaetLabel", "TcpTabSheet1", 8, 73, 108, 16, "Priorität :"},
    {K::Edit, "TcpPrioritaet0", "TcpTabSheet1", 118, 70, 50, 21},
    {K::Label, "TcpAuftragstyp", "TcpTabSheet1", 8, 94, 108, 16, "Auftragstyp :"},
    {K::ComboBox, "TcpAuftragstypCBox", "TcpTabSheet1", 118, 91, 150, 21, "", 0, TcpTypes},
    {K::Label, "TcpAuftragsart", "TcpTabSheet1", 8, 114, 108, 16, "Auftragsart :"},
    {K::ComboBox, "TcpAuftragsartCBox", "TcpTabSheet1", 118, 112, 110, 21, "", 0, OrderTypes},
    {K::Label, "TcpLokaleStationLabel", "TcpTabSheet1", 8, 132, 220, 16, "Lokale Station"},
    {K::Label, "TcpLokalerPortLabel", "TcpTabSheet1", 8, 151, 108, 16, "Port :"},
    {K::Edit, "TcpLokalerPort", "TcpTabSheet1", 118, 148, 60, 21},
    {K::Label, "TcpFremdeStationLabel", "TcpTabSheet1", 8, 169, 220, 16, "Fremde Station"},
    {K::Label, "TcpFremderPortLabel", "TcpTabSheet1", 8, 188, 108, 16, "Port :"},
    {K::Edit, "TcpFremderPort", "TcpTabSheet1", 118, 185, 60, 21},
    {K::Label, "TcpFremdeIpAdresseLabel", "TcpTabSheet1", 8, 209, 108, 16, "IP-Adresse :"},
    {K::ComboBox, "TcpFremdeIPAdresse", "TcpTabSheet1", 118, 206, 150, 21},
    {K::CheckBox, "DBCheckAltAdrTcp", "TcpTabSheet1", 8, 227, 220, 21, "Adressierung über Host Name"},
    {K::Label, "LabelHostNameTcp", "TcpTabSheet1", 8, 250, 108, 16, "Host Name :"},
    {K::Edit, "DBHostNameTcp", "TcpTabSheet1", 118, 247, 150, 21},
    {K::Label, "LabelRetryTcp", "TcpTabSheet1", 8, 271, 108, 16, "&Versuche :"},
    {K::Edit, "DBRetryTcp", "TcpTabSheet1", 118, 268, 40, 21},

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
    {K::ComboBox, "TcpAuftragsart1CBox", "TcpTabSheet2", 230, 144, 56, 21, "", 0, SendReceive},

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
    {K::ComboBox, "IcpAuftragstypCBox", "IcpTabSheet1", 118, 100, 150, 21, "", 0, TcpTypes},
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
    {K::ComboBox, "IcpAuftragsart1CBox", "IcpTabSheet2", 230, 144, 56, 21, "", 0, SendReceive},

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

const ControlRow UdpPageRows[] = {
    {K::TabSheet, "UdpTabSheet1", "UdpPageControl", 0, 0, 0, 0, "Udp Verbindung", 57},
    {K::Label, "UdpVerbindungsnameLabel", "UdpTabSheet1", 8, 11, 108, 16, "Name :"},
    {K::Edit, "UdpVerbindungsname", "UdpTabSheet1", 118, 8, 180, 21},
    {K::Label, "UdpKacheloffsetLabel", "UdpTabSheet1", 8, 31, 108, 16, "Kacheloffset :"},
    {K::Edit, "UdpKacheloffset0", "UdpTabSheet1", 118, 29, 50, 21},
    {K::Label, "UdpAuftragsnummerLabel", "UdpTabSheet1", 8, 52, 108, 16, "Auftragsnummer :"},
    {K::Edit, "UdpAuftragsnummer0", "UdpTabSheet1", 118, 49, 50, 21},
    {K::Label, "UdpPrioritaetLabel", "UdpTabSheet1", 8, 73, 108, 16, "Priorität :"},
    {K::Edit, "UdpPrioritaet0", "UdpTabSheet1", 118, 70, 50, 21},
    {K::Label, "UdpAuftragstyp", "UdpTabSheet1", 8, 94, 108, 16, "Auftragstyp :"},
    {K::ComboBox, "UdpAuftragstypCBox", "UdpTabSheet1", 118, 91, 110, 21, "", 0, UdpTypes},
    {K::Label, "UdpAuftragsart", "UdpTabSheet1", 8, 114, 108, 16, "Auftragsart :"},
    {K::ComboBox, "UdpAuftragsartCBox", "UdpTabSheet1", 118, 112, 110, 21, "", 0, SendReceive},
    {K::Label, "UdpLokaleStationLabel", "UdpTabSheet1", 8, 132, 220, 16, "Lokale Station"},
    {K::Label, "UdpLoakalerPortLabel", "UdpTabSheet1", 8, 151, 108, 16, "Port :"},
    {K::Edit, "UdpLokalerPort", "UdpTabSheet1", 118, 148, 60, 21},
    {K::Label, "UdpFremdeStationLabel", "UdpTabSheet1", 8, 169, 220, 16, "Fremde Station"},
    {K::Label, "UdpFremderPortLabel", "UdpTabSheet1", 8, 188, 108, 16, "Port :"},
    {K::Edit, "UdpFremderPort", "UdpTabSheet1", 118, 185, 60, 21},
    {K::Label, "UdpFremdeIpAdresseLabel", "UdpTabSheet1", 8, 209, 108, 16, "IP-Adresse :"},
    {K::ComboBox, "UdpFremdeIPAdresse", "UdpTabSheet1", 118, 206, 150, 21},
    {K::CheckBox, "DBCheckAltAdrUdp", "UdpTabSheet1", 8, 227, 220, 21, "Adressierung über Host Name"},
    {K::Label, "LabelHostNameUdp", "UdpTabSheet1", 8, 250, 108, 16, "Host Name :"},
    {K::Edit, "DBHostNameUdp", "UdpTabSheet1", 118, 247, 150, 21},
    {K::Label, "LabelRetryUdp", "UdpTabSheet1", 8, 271, 108, 16, "&Versuche :"},
    {K::Edit, "DBRetryUdp", "UdpTabSheet1", 118, 268, 40, 21},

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
    {K::ComboBox, "UdpAuftragsart1CBox", "UdpTabSheet2", 230, 144, 56, 21, "", 0, SendReceive},

};

// Profibus master: bus address, name, error report mode, response monitoring, host station type, symbol
// file and its switch, start-up time, the reserved input and output ranges and the I/O map.
const ControlRow DPHostPageRows[] = {
    {K::TabSheet, "DPHostTabSheet", "DPHostPageControl", 0, 0, 0, 0, "Master/Host", 98},
    {K::Label, "LabelMasterAdresse", "DPHostTabSheet", 8, 7, 100, 16, "Busadresse"},
    {K::ComboBox, "MasterAdresse", "DPHostTabSheet", 110, 4, 60, 21},
    {K::Label, "LabelMasterName", "DPHostTabSheet", 8, 31, 100, 16, "Name"},
    {K::Edit, "DPMasterName", "DPHostTabSheet", 110, 28, 220, 21},
    {K::RadioGroup, "MasterFehlermeldemodus", "DPHostTabSheet", 8, 52, 150, 62, "Fehlermeldemodus", 0,
     {"&keiner", "&QVZ", "&PEU"}},
    {K::CheckBox, "MasterAnsprech", "DPHostTabSheet", 160, 56, 173, 21, "&Globale Ansprechüberwachung"},
    {K::Label, "LabelAnlaufzeit", "DPHostTabSheet", 165, 82, 80, 16, "Anlaufzeit"},
    {K::Edit, "Anlaufzeit", "DPHostTabSheet", 250, 79, 80, 21},
    {K::Label, "LabelHostStationstyp", "DPHostTabSheet", 8, 121, 100, 16, "Host"},
    {K::ComboBox, "HostStationstyp", "DPHostTabSheet", 110, 118, 220, 21, "", 0,
     {"Toma 7x", "S5-115U 941A", "S5-115U 941B", "S5-115U 942A", "S5-115U 942B", "S5-115U 943A",
      "S5-115U 943B", "S5-115U 944A", "S5-115U 944B", "S5-115U 945", "S5-135U 922", "S5-135U 928A",
      "S5-135U 928B", "S5-155U/H 946_947", "S5-155U/H 948"}},
    {K::Label, "LabelSymboldatei", "DPHostTabSheet", 8, 145, 100, 16, "Symboldatei"},
    {K::Edit, "Symboldatei", "DPHostTabSheet", 110, 142, 90, 21},
    {K::Button, "SelSymbolDatei", "DPHostTabSheet", 202, 142, 24, 21, "..."},
    {K::CheckBox, "SymbolikAktiv", "DPHostTabSheet", 230, 142, 103, 21, "&aktiv"},
    {K::GroupBox, "ReservedGroup", "DPHostTabSheet", 8, 168, 325, 132, "Reservierte EA-Bereiche"},
    {K::Label, "LabelResEVon", "ReservedGroup", 8, 16, 70, 16, "E von"},
    {K::Label, "LabelResEBis", "ReservedGroup", 82, 16, 70, 16, "E bis"},
    {K::Label, "LabelResAVon", "ReservedGroup", 164, 16, 70, 16, "A von"},
    {K::Label, "LabelResABis", "ReservedGroup", 238, 16, 70, 16, "A bis"},
    {K::Edit, "EAdrVon1", "ReservedGroup", 8, 34, 70, 21},
    {K::Edit, "EAdrBis1", "ReservedGroup", 82, 34, 70, 21},
    {K::Edit, "AAdrVon1", "ReservedGroup", 164, 34, 70, 21},
    {K::Edit, "AAdrBis1", "ReservedGroup", 238, 34, 70, 21},
    {K::Edit, "EAdrVon2", "ReservedGroup", 8, 58, 70, 21},
    {K::Edit, "EAdrBis2", "ReservedGroup", 82, 58, 70, 21},
    {K::Edit, "AAdrVon2", "ReservedGroup", 164, 58, 70, 21},
    {K::Edit, "AAdrBis2", "ReservedGroup", 238, 58, 70, 21},
    {K::Edit, "EAdrVon3", "ReservedGroup", 8, 82, 70, 21},
    {K::Edit, "EAdrBis3", "ReservedGroup", 82, 82, 70, 21},
    {K::Edit, "AAdrVon3", "ReservedGroup", 164, 82, 70, 21},
    {K::Edit, "AAdrBis3", "ReservedGroup", 238, 82, 70, 21},
    {K::Edit, "EAdrVon4", "ReservedGroup", 8, 106, 70, 21},
    {K::Edit, "EAdrBis4", "ReservedGroup", 82, 106, 70, 21},
    {K::Edit, "AAdrVon4", "ReservedGroup", 164, 106, 70, 21},
    {K::Edit, "AAdrBis4", "ReservedGroup", 238, 106, 70, 21},
    {K::Button, "BBResE", "DPHostTabSheet", 8, 300, 90, 21, "&Map"},
};

// Profibus slave: bus address, name, family and station type; the user parameters' editors; the
// parameter bytes in hex (and their image, kept hidden).
const ControlRow DPSlavePageRows[] = {
    {K::TabSheet, "DPSlaveeigenschaftenTabSheet", "DPSlavePageControl", 0, 0, 0, 0, "Slaveeigenschaften",
     101},
    {K::Label, "LabelSlaveAdresse", "DPSlaveeigenschaftenTabSheet", 8, 11, 120, 16, "Busadresse"},
    {K::ComboBox, "SlaveAdresse", "DPSlaveeigenschaftenTabSheet", 130, 8, 180, 21},
    {K::Label, "LabelSlaveName", "DPSlaveeigenschaftenTabSheet", 8, 36, 120, 16, "Name"},
    {K::Edit, "DPSlaveName", "DPSlaveeigenschaftenTabSheet", 130, 33, 180, 21},
    {K::Label, "LabelFamilie", "DPSlaveeigenschaftenTabSheet", 8, 61, 120, 16, "Familie"},
    {K::ComboBox, "SlaveFamilie", "DPSlaveeigenschaftenTabSheet", 130, 58, 180, 21},
    {K::Label, "LabelStationstyp", "DPSlaveeigenschaftenTabSheet", 8, 86, 120, 16, "Stationstyp"},
    {K::ComboBox, "Stationstyp", "DPSlaveeigenschaftenTabSheet", 130, 83, 180, 21},
    {K::CheckBox, "SlaveFreeze", "DPSlaveeigenschaftenTabSheet", 130, 108, 180, 21, "&Freeze-Modus"},
    {K::CheckBox, "SlaveSync", "DPSlaveeigenschaftenTabSheet", 130, 133, 180, 21, "&Sync-Modus"},
    {K::CheckBox, "SlaveAnsprech", "DPSlaveeigenschaftenTabSheet", 130, 158, 180, 21, "A&nsprechüberwachung"},
    {K::RadioGroup, "SlaveFehlermeldemodus", "DPSlaveeigenschaftenTabSheet", 130, 183, 180, 62,
     "Fehlermeldemodus", 0, {"&keiner", "&QVZ", "&PEU"}},

    {K::TabSheet, "DPSlaveparameterTabSheet", "DPSlavePageControl", 0, 0, 0, 0, "Slaveparameter", 102},
    {K::Panel, "SlaveParaBox", "DPSlaveparameterTabSheet", 0, 0, 337, 300},

    {K::TabSheet, "DPSlaveparameterwerteTabSheet", "DPSlavePageControl", 0, 0, 0, 0, "Slaveparameterwerte",
     103},
    {K::StringGrid, "SlaveGrid", "DPSlaveparameterwerteTabSheet", 0, 0, 337, 300},
    {K::StringGrid, "SlaveGridImage", "DPSlaveparameterwerteTabSheet", 0, 0, 0, 0, "", 0, {}, Hidden},
};

// Module: type, identifier (a DP master file for the interface module), input and output addresses, the
// I/O map and automatic addressing; the user parameters' editors and bytes; the labels.
const ControlRow DPModulPageRows[] = {
    {K::TabSheet, "DPModulTabSheet", "DPModulPageControl", 0, 0, 0, 0, "Modulkonfiguration", 87},
    {K::Label, "LabelModultyp", "DPModulTabSheet", 8, 11, 120, 16, "Modultyp"},
    {K::ComboBox, "ModulTyp", "DPModulTabSheet", 130, 8, 180, 21},
    {K::Label, "LabelKennung", "DPModulTabSheet", 8, 36, 120, 16},
    {K::Edit, "ModulKennung", "DPModulTabSheet", 130, 33, 180, 21},
    {K::Edit, "ModulKennungDP", "DPModulTabSheet", 130, 33, 150, 21, "", 0, {}, Hidden},
    {K::Button, "Sel2bf", "DPModulTabSheet", 282, 33, 28, 21, "...", 0, {}, Hidden},
    {K::Label, "LabelEAdr", "DPModulTabSheet", 8, 61, 120, 16, "E-Adresse"},
    {K::ComboBox, "ModulEAdr", "DPModulTabSheet", 130, 58, 80, 21},
    {K::Label, "LabelAAdr", "DPModulTabSheet", 8, 86, 120, 16, "A-Adresse"},
    {K::ComboBox, "ModulAAdr", "DPModulTabSheet", 130, 83, 80, 21},
    {K::Button, "BEAMap", "DPModulTabSheet", 8, 133, 90, 21, "E/A-Map"},
    {K::Button, "BAutoAdr", "DPModulTabSheet", 8, 158, 90, 21, "A&uto"},

    {K::TabSheet, "DPModulparameterTabSheet", "DPModulPageControl", 0, 0, 0, 0, "Modulparameter", 88},
    {K::StringGrid, "ParaGrid", "DPModulparameterTabSheet", 0, 0, 0, 0, "", 0, {}, Hidden},
    {K::StringGrid, "ModulGrid", "DPModulparameterTabSheet", 0, 150, 337, 150},
    {K::Panel, "ModulParaBox", "DPModulparameterTabSheet", 0, 0, 337, 300},

    {K::TabSheet, "DPEtikettTabSheet", "DPModulPageControl", 0, 0, 0, 0, "Etikett", 89},
    {K::Label, "LabelTitleModulEtikett", "DPEtikettTabSheet", 8, 7, 60, 16, "Titel"},
    {K::Edit, "TitleModulEtikett", "DPEtikettTabSheet", 70, 4, 170, 21},
    {K::Label, "LabelLogoModulEtikett", "DPEtikettTabSheet", 245, 7, 30, 16, "Logo"},
    {K::Edit, "LogoModulEtikett", "DPEtikettTabSheet", 276, 4, 60, 21, "ZARO"},
    {K::StringGrid, "GridEtikett", "DPEtikettTabSheet", 0, 30, 337, 230},
    {K::Button, "KButtonCreate", "DPEtikettTabSheet", 8, 270, 90, 25, "Erzeugen"},
    {K::Button, "KButtonFree", "DPEtikettTabSheet", 104, 270, 90, 25, "Freigeben"},
};

// CPU: type, name, date and time, symbol file and switches; the system parameters of S5 and IEC CPUs (the
// S5 page with the DB1 module-parameter grid); the process image: reserved ranges, the DP slave areas and
// the I/O map.
const ControlRow CPUPageRows[] = {
    {K::TabSheet, "CpuTabSheet", "CPUPageControl", 0, 0, 0, 0, "System Q20", 81},
    {K::Label, "CpuTypLabel", "CpuTabSheet", 8, 11, 120, 16, "CPU-Typ"},
    {K::ComboBox, "CpuTyp", "CpuTabSheet", 130, 8, 180, 21},
    {K::Label, "LCpuName", "CpuTabSheet", 8, 36, 120, 16, "Name"},
    {K::Edit, "CPUName", "CpuTabSheet", 130, 33, 180, 21},
    {K::Label, "LabelSymdatei_Cpu", "CpuTabSheet", 8, 61, 120, 16, "Symboldatei"},
    {K::Edit, "Symboldatei_Cpu", "CpuTabSheet", 130, 58, 150, 21},
    {K::Button, "Button1", "CpuTabSheet", 282, 58, 28, 21, "..."},
    {K::CheckBox, "SymbolikAktiv_Cpu", "CpuTabSheet", 130, 83, 180, 21, "&aktiv"},
    {K::CheckBox, "IOCheckAktiv", "CpuTabSheet", 130, 108, 180, 21, "E/A-Prüfung aktiv"},
    {K::Label, "LabelDatum", "CpuTabSheet", 8, 136, 120, 16, "Datum"},
    {K::Edit, "Datum", "CpuTabSheet", 130, 133, 180, 21},
    {K::Label, "LabelUhrzeit", "CpuTabSheet", 8, 161, 120, 16, "Uhrzeit"},
    {K::Edit, "Uhrzeit", "CpuTabSheet", 130, 158, 180, 21},

    {K::TabSheet, "S5TabSheet", "CPUPageControl", 0, 0, 0, 0, "Systemparameter", 82},
    {K::Label, "LabelS5Zykluszeit", "S5TabSheet", 8, 7, 120, 16, "Zykluszeit (ms)"},
    {K::Edit, "S5Zykluszeit", "S5TabSheet", 130, 4, 80, 21},
    {K::Label, "LabelObNummer", "S5TabSheet", 8, 31, 120, 16, "Anlauf-OB"},
    {K::Edit, "ObNummer", "S5TabSheet", 130, 28, 80, 21},
    {K::Label, "LabelOBInterval", "S5TabSheet", 8, 55, 120, 16, "OB-Intervall"},
    {K::Edit, "OBInterval", "S5TabSheet", 130, 52, 80, 21},
    {K::Label, "LabelCpuGrid", "S5TabSheet", 8, 80, 200, 16, "DB1 - Modulparameter"},
    {K::StringGrid, "CpuGrid", "S5TabSheet", 0, 98, 337, 210},
    {K::TabSheet, "IECTabSheet", "CPUPageControl", 0, 0, 0, 0, "Systemparameter", 83},
    {K::Label, "LabelCpuNr", "IECTabSheet", 8, 7, 200, 16, "CPU-Nummer"},
    {K::Edit, "CpuNr", "IECTabSheet", 210, 4, 80, 21},
    {K::Label, "LabelZykluszeit", "IECTabSheet", 8, 31, 200, 16, "Zykluszeit (ms)"},
    {K::Edit, "Zykluszeit", "IECTabSheet", 210, 28, 80, 21},
    {K::Label, "LabelZykOverride", "IECTabSheet", 8, 55, 200, 16, "Zyklusüberschreitung (%)"},
    {K::Edit, "ZykOverride", "IECTabSheet", 210, 52, 80, 21},
    {K::Label, "LabelAnlaufverzoegerung", "IECTabSheet", 8, 79, 200, 16, "Anlaufverzögerung (ms)"},
    {K::Edit, "Anlaufverzoegerung", "IECTabSheet", 210, 76, 80, 21},
    {K::Label, "LabelZeitraster", "IECTabSheet", 8, 103, 200, 16, "Zeitraster"},
    {K::Edit, "Zeitraster", "IECTabSheet", 210, 100, 80, 21},
    {K::RadioGroup, "Anlaufart", "IECTabSheet", 8, 128, 150, 50, "Anlaufart", 0,
     {"&Neustart", "&Wiederanlauf"}},
    {K::CheckBox, "Ausgabesperre", "IECTabSheet", 165, 128, 170, 21, "Ausgabesperre PAA/PAE"},
    {K::CheckBox, "StartArt", "IECTabSheet", 165, 153, 170, 21, "Start bei Netz ein"},
    {K::RadioGroup, "InternesFlash", "IECTabSheet", 8, 184, 325, 70, "Internes Flash", 0,
     {"&Sicherung im Flash", "Sicherung im Flash und &Laden bei Netz ein", "&Flash ungültig erklären"}},
    {K::TabSheet, "ProzessabbildTabSheet", "CPUPageControl", 0, 0, 0, 0, "Prozessabbild", 84},
    {K::GroupBox, "CpuReservedGroup", "ProzessabbildTabSheet", 8, 4, 325, 140, "Reservierte EA-Bereiche"},
    {K::Label, "LabelCpuResEVon", "CpuReservedGroup", 8, 16, 70, 16, "E von"},
    {K::Label, "LabelCpuResEBis", "CpuReservedGroup", 82, 16, 70, 16, "E bis"},
    {K::Label, "LabelCpuResAVon", "CpuReservedGroup", 164, 16, 70, 16, "A von"},
    {K::Label, "LabelCpuResABis", "CpuReservedGroup", 238, 16, 70, 16, "A bis"},
    {K::Edit, "CpuEAdrVon1", "CpuReservedGroup", 8, 34, 70, 21},
    {K::Edit, "CpuEAdrBis1", "CpuReservedGroup", 82, 34, 70, 21},
    {K::Edit, "CpuAAdrVon1", "CpuReservedGroup", 164, 34, 70, 21},
    {K::Edit, "CpuAAdrBis1", "CpuReservedGroup", 238, 34, 70, 21},
    {K::Edit, "CpuEAdrVon2", "CpuReservedGroup", 8, 58, 70, 21},
    {K::Edit, "CpuEAdrBis2", "CpuReservedGroup", 82, 58, 70, 21},
    {K::Edit, "CpuAAdrVon2", "CpuReservedGroup", 164, 58, 70, 21},
    {K::Edit, "CpuAAdrBis2", "CpuReservedGroup", 238, 58, 70, 21},
    {K::Edit, "CpuEAdrVon3", "CpuReservedGroup", 8, 82, 70, 21},
    {K::Edit, "CpuEAdrBis3", "CpuReservedGroup", 82, 82, 70, 21},
    {K::Edit, "CpuAAdrVon3", "CpuReservedGroup", 164, 82, 70, 21},
    {K::Edit, "CpuAAdrBis3", "CpuReservedGroup", 238, 82, 70, 21},
    {K::Edit, "CpuEAdrVon4", "CpuReservedGroup", 8, 106, 70, 21},
    {K::Edit, "CpuEAdrBis4", "CpuReservedGroup", 82, 106, 70, 21},
    {K::Edit, "CpuAAdrVon4", "CpuReservedGroup", 164, 106, 70, 21},
    {K::Edit, "CpuAAdrBis4", "CpuReservedGroup", 238, 106, 70, 21},
    {K::Panel, "DPPanel", "ProzessabbildTabSheet", 8, 148, 325, 130},
    {K::Label, "LabelSlaveEStart", "DPPanel", 4, 7, 90, 16, "E-Start"},
    {K::Edit, "SlaveEStart", "DPPanel", 96, 4, 60, 21},
    {K::Label, "LabelSlaveELen", "DPPanel", 164, 7, 90, 16, "E-Länge"},
    {K::Edit, "SlaveELen", "DPPanel", 256, 4, 60, 21},
    {K::Label, "LabelSlaveAStart", "DPPanel", 4, 31, 90, 16, "A-Start"},
    {K::Edit, "SlaveAStart", "DPPanel", 96, 28, 60, 21},
    {K::Label, "LabelSlaveALen", "DPPanel", 164, 31, 90, 16, "A-Länge"},
    {K::Edit, "SlaveALen", "DPPanel", 256, 28, 60, 21},
    {K::Label, "LabelSlavePRM", "DPPanel", 4, 55, 90, 16, "PRM"},
    {K::Edit, "SlavePRM", "DPPanel", 96, 52, 60, 21},
    {K::Label, "LabelSLaveDIAG", "DPPanel", 164, 55, 90, 16, "DIAG"},
    {K::Edit, "SLaveDIAG", "DPPanel", 256, 52, 60, 21},
    {K::Label, "LabelSlaveSTATE", "DPPanel", 4, 79, 90, 16, "STATE"},
    {K::Edit, "SlaveSTATE", "DPPanel", 96, 76, 60, 21},
    {K::Button, "BitBtn1", "ProzessabbildTabSheet", 8, 284, 90, 25, "&Map"},
};

const std::span<const ControlRow> PageTables[] = {
    FrameRows,   LanPageRows, StationPageRows, TransPageRows,   DataPageRows,    TcpPageRows,
    IcpPageRows, UdpPageRows, DPHostPageRows,  DPSlavePageRows, DPModulPageRows, CPUPageRows};

// The controls bound to a field of their node type's family table.
struct FieldBinding {
    const char* control;
    int kind;
    const char* field;
};
const FieldBinding BoundFields[] = {
    {"LanName", NodeLan, "LanName"},
    {"Busbezeichnung", NodeLan, "Busbezeichnung"},
    {"Baudrate", NodeLan, "Baudrate"},
    {"BusRepeater", NodeLan, "Repeater"},
    {"HSA", NodeLan, "HSA"},
    {"GAP", NodeLan, "GapFaktor"},
    {"PollTimeout", NodeLan, "PollTimeout"},
    {"DeltaTdr", NodeLan, "DeltaTdr"},
    {"MinSlaveIntervall", NodeLan, "MinSlaveIntervall"},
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
    // The DP master page: the address box is moved by the record class.
    {"DPMasterName", NodeDPHost, "StationName"},
    {"MasterFehlermeldemodus", NodeDPHost, "Fehlermeldemodus"},
    {"MasterAnsprech", NodeDPHost, "Ansprechueberw"},
    {"HostStationstyp", NodeDPHost, "HostStationstyp"},
    {"Symboldatei", NodeDPHost, "Symboldateiname"},
    {"SymbolikAktiv", NodeDPHost, "SymboldateiAktiv"},
    {"Anlaufzeit", NodeDPHost, "ResInteger1"},
    {"EAdrVon1", NodeDPHost, "ResInput1Von"},
    {"EAdrVon2", NodeDPHost, "ResInput2Von"},
    {"EAdrVon3", NodeDPHost, "ResInput3Von"},
    {"EAdrVon4", NodeDPHost, "ResInput4Von"},
    {"EAdrBis1", NodeDPHost, "ResInput1Bis"},
    {"EAdrBis2", NodeDPHost, "ResInput2Bis"},
    {"EAdrBis3", NodeDPHost, "ResInput3Bis"},
    {"EAdrBis4", NodeDPHost, "ResInput4Bis"},
    {"AAdrVon1", NodeDPHost, "ResOutput1Von"},
    {"AAdrVon2", NodeDPHost, "ResOutput2Von"},
    {"AAdrVon3", NodeDPHost, "ResOutput3Von"},
    {"AAdrVon4", NodeDPHost, "ResOutput4Von"},
    {"AAdrBis1", NodeDPHost, "ResOutput1Bis"},
    {"AAdrBis2", NodeDPHost, "ResOutput2Bis"},
    {"AAdrBis3", NodeDPHost, "ResOutput3Bis"},
    {"AAdrBis4", NodeDPHost, "ResOutput4Bis"},
    // The slave page: family, station type, FREEZE and SYNC (set from the GSD file), address and parameter
    // bytes are moved by the record class.
    {"DPSlaveName", NodeDPSlave, "SlaveName"},
    {"SlaveAnsprech", NodeDPSlave, "Ansprechueberw"},
    {"SlaveFehlermeldemodus", NodeDPSlave, "Fehlermeldemodus"},
    // The CPU pages.
    {"CPUName", NodeCpu, "CpuName"},
    {"Symboldatei_Cpu", NodeCpu, "Symboldateiname"},
    {"SymbolikAktiv_Cpu", NodeCpu, "SymboldateiAktiv"},
    {"IOCheckAktiv", NodeCpu, "IOCheck"},
    {"Datum", NodeCpu, "Datum"},
    {"Uhrzeit", NodeCpu, "Uhrzeit"},
    {"S5Zykluszeit", NodeCpu, "Zykluszeit"},
    {"ObNummer", NodeCpu, "OBNr"},
    {"OBInterval", NodeCpu, "Zeitraster"},
    {"CpuNr", NodeCpu, "CpuNr"},
    {"Zykluszeit", NodeCpu, "Zykluszeit"},
    {"ZykOverride", NodeCpu, "ZykOverride"},
    {"Anlaufverzoegerung", NodeCpu, "Anlaufverzoegerung"},
    {"Zeitraster", NodeCpu, "Zeitraster"},
    {"Anlaufart", NodeCpu, "Anlaufart"},
    {"Ausgabesperre", NodeCpu, "SperrePAAPAE"},
    {"InternesFlash", NodeCpu, "Flashsicherung"},
    {"StartArt", NodeCpu, "StartNetzEin"},
    {"CpuEAdrVon1", NodeCpu, "ResInput1Von"},
    {"CpuEAdrVon2", NodeCpu, "ResInput2Von"},
    {"CpuEAdrVon3", NodeCpu, "ResInput3Von"},
    {"CpuEAdrVon4", NodeCpu, "ResInput4Von"},
    {"CpuEAdrBis1", NodeCpu, "ResInput1Bis"},
    {"CpuEAdrBis2", NodeCpu, "ResInput2Bis"},
    {"CpuEAdrBis3", NodeCpu, "ResInput3Bis"},
    {"CpuEAdrBis4", NodeCpu, "ResInput4Bis"},
    {"CpuAAdrVon1", NodeCpu, "ResOutput1Von"},
    {"CpuAAdrVon2", NodeCpu, "ResOutput2Von"},
    {"CpuAAdrVon3", NodeCpu, "ResOutput3Von"},
    {"CpuAAdrVon4", NodeCpu, "ResOutput4Von"},
    {"CpuAAdrBis1", NodeCpu, "ResOutput1Bis"},
    {"CpuAAdrBis2", NodeCpu, "ResOutput2Bis"},
    {"CpuAAdrBis3", NodeCpu, "ResOutput3Bis"},
    {"CpuAAdrBis4", NodeCpu, "ResOutput4Bis"},
    {"SlaveEStart", NodeCpu, "CpuSlaveEStart"},
    {"SlaveELen", NodeCpu, "CpuSlaveELen"},
    {"SlaveAStart", NodeCpu, "CpuSlaveAStart"},
    {"SlaveALen", NodeCpu, "CpuSlaveALen"},
    {"SlavePRM", NodeCpu, "CpuSlavePRM"},
    {"SLaveDIAG", NodeCpu, "CpuSlaveDIAG"},
    {"SlaveSTATE", NodeCpu, "CpuSlaveSTATE"},
};

// The TSAP edits of the transport and datagram pages: their tags say which field of the connection
// record each writes, the hex twins take hex digits only.
const struct {
    const char* name;
    int tag;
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
// The combos whose change starts the edit state.
const char* const EditStateCombos[] = {"StationIPAdresse",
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
                                       "IcpAuftragsartCBox"};

ui::TabSheet& Sheet(ui::PageControl& page, int index) {
    return *page.Pages().at(static_cast<std::size_t>(index));
}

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

std::span<const ControlRow> TDBForm::Layout() {
    static const std::vector<ControlRow> rows = [] {
        std::vector<ControlRow> all;
        for (auto table : PageTables)
            all.insert(all.end(), table.begin(), table.end());
        return all;
    }();
    return rows;
}

std::span<const ControlRef> TDBForm::ControlsUsed() {
    static const std::vector<ControlRef> used = [] {
        // Looked up while the form runs: the module's file button, the symbol-file edits and switch, and
        // each connection page's first job, order type and summary labels.
        std::vector<ControlRef> all = {{"Sel2bf", K::Button},         {"SymbolikAktiv", K::CheckBox},
                                       {"Symboldatei", K::Edit},      {"Symboldatei_Cpu", K::Edit},
                                       {"SelSymbolDatei", K::Button}, {"Button1", K::Button}};
        static std::deque<std::string> names; // the composed names the refs point into (they stay put)
        for (const char* p : {"Trans", "Tcp", "Icp", "Udp"}) {
            const std::string q = p;
            const std::pair<const char*, ControlKind> parts[] = {
                {"PageControl", K::PageControl},   {"Kacheloffset0", K::Edit},
                {"Auftragsnummer0", K::Edit},      {"Prioritaet0", K::Edit},
                {"AuftragsartCBox", K::ComboBox},  {"Kacheloffset0Text", K::Label},
                {"Auftragsnummer0Text", K::Label}, {"Prioritaet0Text", K::Label},
                {"Auftragsart0Text", K::Label}};
            for (const auto& [suffix, kind] : parts) {
                names.push_back(q + suffix);
                all.push_back({names.back().c_str(), kind});
            }
        }
        // Looked up once when the form is made: bound fields, TSAP edits, address and order combos.
        for (const auto& b : BoundFields)
            all.push_back({b.control, K::Any});
        for (const auto& t : TsapEdits)
            all.push_back({t.name, K::Edit});
        for (const char* name : EscapeCombos)
            all.push_back({name, K::ComboBox});
        for (const char* name : EditStateCombos)
            all.push_back({name, K::ComboBox});
        return all;
    }();
    return used;
}

TDBForm::TDBForm()
    : ui::Form("DBForm"),
      ClientPanel((BuildControls(*this, Layout()), Need<ui::Panel>(*this, "ClientPanel"))),
      Panel1(Need<ui::Panel>(*this, "Panel1")), OKBitBtn(Need<ui::Button>(*this, "OKBitBtn")),
      AbbrechenBitBtn(Need<ui::Button>(*this, "AbbrechenBitBtn")),
      HilfeBitBtn(Need<ui::Button>(*this, "HilfeBitBtn")),
      LanPageControl(Need<ui::PageControl>(*this, "LanPageControl")),
      StationPageControl(Need<ui::PageControl>(*this, "StationPageControl")),
      TransPageControl(Need<ui::PageControl>(*this, "TransPageControl")),
      DataPageControl(Need<ui::PageControl>(*this, "DataPageControl")),
      TcpPageControl(Need<ui::PageControl>(*this, "TcpPageControl")),
      IcpPageControl(Need<ui::PageControl>(*this, "IcpPageControl")),
      UdpPageControl(Need<ui::PageControl>(*this, "UdpPageControl")),
      DPHostPageControl(Need<ui::PageControl>(*this, "DPHostPageControl")),
      DPSlavePageControl(Need<ui::PageControl>(*this, "DPSlavePageControl")),
      DPModulPageControl(Need<ui::PageControl>(*this, "DPModulPageControl")),
      CPUPageControl(Need<ui::PageControl>(*this, "CPUPageControl")),
      FOpenDialog(add<ui::OpenDialog>("FOpenDialog")),
      StationIPAdresse(Need<ui::ComboBox>(*this, "StationIPAdresse")),
      StationStationsadresse(Need<ui::ComboBox>(*this, "StationStationsadresse")),
      MasterAdresse(Need<ui::ComboBox>(*this, "MasterAdresse")),
      SlaveAdresse(Need<ui::ComboBox>(*this, "SlaveAdresse")),
      Baudrate(Need<ui::ComboBox>(*this, "Baudrate")), ModulTyp(Need<ui::ComboBox>(*this, "ModulTyp")),
      ModulEAdr(Need<ui::ComboBox>(*this, "ModulEAdr")), ModulAAdr(Need<ui::ComboBox>(*this, "ModulAAdr")),
      CpuTyp(Need<ui::ComboBox>(*this, "CpuTyp")), SlaveFamilie(Need<ui::ComboBox>(*this, "SlaveFamilie")),
      Stationstyp(Need<ui::ComboBox>(*this, "Stationstyp")), UhrAdresse(Need<ui::Edit>(*this, "UhrAdresse")),
      ModulKennung(Need<ui::Edit>(*this, "ModulKennung")),
      ModulKennungDP(Need<ui::Edit>(*this, "ModulKennungDP")),
      Zieladresse(Need<ui::RadioGroup>(*this, "Zieladresse")),
      BusparameterGrid(Need<ui::StringGrid>(*this, "BusparameterGrid")),
      ParaGrid(Need<ui::StringGrid>(*this, "ParaGrid")), SlaveGrid(Need<ui::StringGrid>(*this, "SlaveGrid")),
      SlaveGridImage(Need<ui::StringGrid>(*this, "SlaveGridImage")),
      ModulGrid(Need<ui::StringGrid>(*this, "ModulGrid")), CpuGrid(Need<ui::StringGrid>(*this, "CpuGrid")),
      GridEtikett(Need<ui::StringGrid>(*this, "GridEtikett")),
      SlaveParaBox(Need<ui::Panel>(*this, "SlaveParaBox")),
      ModulParaBox(Need<ui::Panel>(*this, "ModulParaBox")), DPPanel(Need<ui::Panel>(*this, "DPPanel")),
      LabelKennung(Need<ui::Label>(*this, "LabelKennung")) {
    SetCaption("Parameter");
    SetBounds(275, 86, 353, 420);
    ResetPageControls(true);
    for (const auto& b : BoundFields)
        BindField(Need<ui::Control>(*this, b.control), b.kind, b.field);

    OKBitBtn.OnClick = [this](ui::Component&) { OKBitBtnClick(); };
    AbbrechenBitBtn.OnClick = [this](ui::Component&) { AbbrechenBitBtnClick(); };
    HilfeBitBtn.OnClick = [this](ui::Component&) { HilfeBitBtnClick(); };
    FOpenDialog.Filter = "Symbol File (*.seq)|*.seq";

    // --- LAN
    Baudrate.OnChange = [this, bound = Baudrate.OnChange](ui::Component& sender) {
        bound(sender);
        BaudrateChange();
    };
    Need<ui::Edit>(*this, "AnsprechTdr").MaxLength = 4;
    Need<ui::Button>(*this, "CalculateBus").OnClick = [this](ui::Component&) { CalculateBusClick(); };

    // --- station
    UhrAdresse.OnExit = [this](ui::Component&) { UhrAdresseExit(); };

    // --- connections: the summary labels follow the first job; the H1, TCP and ICP pages check their
    // indirect addressing before a sheet is left.
    for (ui::PageControl* page :
         {&TransPageControl, &DataPageControl, &TcpPageControl, &IcpPageControl, &UdpPageControl})
        page->OnChange = [this, page](ui::Component&) {
            CheckConnectionPages();
            CopyJobSummaries(*page);
        };
    for (auto [page, kind] :
         {std::pair{&TransPageControl, int(NodeTransport)}, std::pair{&TcpPageControl, int(NodeTcp)},
          std::pair{&IcpPageControl, int(NodeIcp)}})
        page->OnChanging = [kind](ui::Component&, bool& allow) {
            if (!DBFormParts().indirectAddressingCheck) return;
            if (const int msg = DBFormParts().indirectAddressingCheck(kind)) {
                ShowMessageById(static_cast<unsigned>(msg));
                allow = false;
            }
        };
    for (const auto& t : TsapEdits) {
        auto& e = Need<ui::Edit>(*this, t.name);
        e.Tag = t.tag;
        if (t.hex) {
            e.OnKeyPress = [](ui::Component&, char& key) {
                if (!IsHexDigit(key)) key = 0; // every other character key, Backspace included
            };
            e.OnKeyUp = [this, &e](ui::Component&, std::uint16_t&, unsigned) { tsapHexChanged(e); };
        } else {
            e.OnKeyUp = [this, &e](ui::Component&, std::uint16_t&, unsigned) { tsapAscChanged(e); };
        }
    }

    // --- DP master
    Need<ui::Button>(*this, "BBResE").OnClick = [](ui::Component&) { DBFormParts().showIOMap(); };
    // A symbol switch is cleared when the file named on its page does not exist; then the record takes it.
    for (const auto& [check, file] : {std::pair{"SymbolikAktiv", "Symboldatei"},
                                      std::pair{"SymbolikAktiv_Cpu", "Symboldatei_Cpu"}}) {
        auto& box = Need<ui::CheckBox>(*this, check);
        box.OnClick = [this, &box, edit = file, bound = box.OnClick](ui::Component& sender) {
            const std::string name = Need<ui::Edit>(*this, edit).Text();
            std::error_code ec;
            if (box.Checked() && !std::filesystem::exists(std::filesystem::path(GetProgramDir()) / name, ec))
                box.SetChecked(false);
            if (bound) bound(sender);
        };
    }

    // --- DP slave
    SlaveFamilie.OnChange = [this](ui::Component&) { SlaveFamilieChange(); };
    Stationstyp.OnChange = [this](ui::Component& s) { StationstypChange(&s); };
    LabelHexGrid(SlaveGrid, 256);
    LabelHexGrid(SlaveGridImage, 256);
    DPSlavePageControl.OnChange = [](ui::Component&) {
        if (DBFormParts().parameterBytes) DBFormParts().parameterBytes(NodeDPSlave);
    };

    // --- module
    Need<ui::Button>(*this, "Sel2bf").OnClick = [this](ui::Component&) {
        FOpenDialog.InitialDir = std::filesystem::current_path().string();
        FOpenDialog.Filter = "Profibus File (*.2bf)|*.2bf";
        FOpenDialog.DefaultExt = "2bf";
        if (FOpenDialog.Execute()) ModulKennungDP.SetText(FOpenDialog.FileName);
    };
    for (ui::ComboBox* box : {&ModulEAdr, &ModulAAdr})
        box->OnExit = [](ui::Component&) {
            if (DBFormParts().buildLabels) DBFormParts().buildLabels();
        };
    Need<ui::Button>(*this, "BEAMap").OnClick = [](ui::Component&) { DBFormParts().showIOMap(); };
    Need<ui::Button>(*this, "BAutoAdr").OnClick = [](ui::Component&) {
        DBFormParts().autoAddress();
        if (DBFormParts().buildLabels) DBFormParts().buildLabels();
        StartEditState();
    };
    ModulTyp.OnChange = [this](ui::Component& s) { ModulTypChange(&s); };
    ParaGrid.SetColCount(14);
    ParaGrid.SetRowCount(2);
    LabelHexGrid(ModulGrid, 17);
    // The label: an operand and a text column, nine rows, nothing fixed, every cell editable.
    GridEtikett.FixedRows = GridEtikett.FixedCols = 0;
    GridEtikett.SetColCount(2);
    GridEtikett.SetRowCount(9);
    GridEtikett.SetColWidth(0, 59);
    GridEtikett.SetColWidth(1, 181);
    GridEtikett.Editing = true;
    GridEtikett.SetSelection(0, 0);
    GridEtikett.OnKeyDown = [](ui::Component&, std::uint16_t& key, unsigned) {
        if (key > ui::VK_DELETE) StartEditState(); // a character, not a movement key
    };
    Need<ui::Button>(*this, "KButtonCreate").OnClick = [this](ui::Component& s) { KButtonCreateClick(&s); };
    Need<ui::Button>(*this, "KButtonFree").OnClick = [this](ui::Component&) { KButtonFreeClick(); };
    DPModulPageControl.OnChange = [](ui::Component&) {
        if (DBFormParts().parameterBytes) DBFormParts().parameterBytes(NodeModul);
    };

    // --- CPU: the DB1 module-parameter grid, 16 values a row behind a fixed label column.
    CpuGrid.SetColCount(17);
    CpuGrid.SetRowCount(64);
    CpuGrid.FixedRows = 0;
    CpuGrid.FixedCols = 1;
    Need<ui::Button>(*this, "BitBtn1").OnClick = [](ui::Component&) { DBFormParts().showIOMap(); };
    CpuTyp.OnChange = [this](ui::Component&) { CPUTypChange(); };
    CPUPageControl.OnChange = [this](ui::Component&) {
        if (DBFormParts().parameterBytes) DBFormParts().parameterBytes(NodeCpu);
        // Entering the process image remembers its reserved ranges and DP slave areas before they are
        // edited.
        if (CPUPageControl.ActivePage() == &Need<ui::TabSheet>(*this, "ProzessabbildTabSheet") &&
            DBFormParts().storeReservedRanges)
            DBFormParts().storeReservedRanges();
    };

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
    for (const char* name : EscapeCombos) {
        auto* box = &Need<ui::ComboBox>(*this, name);
        box->OnKeyDown = [this, box](ui::Component&, std::uint16_t& key, unsigned) {
            StationStationsadresseKeyDown(*box, key);
        };
        box->OnKeyUp = [this, box](ui::Component&, std::uint16_t& key, unsigned) {
            StationStationsadresseKeyUp(*box, key);
        };
    }
    for (const char* name : EditStateCombos)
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
    else if (auto* group = dynamic_cast<ui::RadioGroup*>(&control))
        group->OnClick = [this, index](ui::Component&) { fieldChanged(links_[index]); };
}

void TDBForm::ShowFields(int kind) {
    auto& table = DataModule1().FamilyTable(kind);
    // A new first row (insert state on an empty table) is shown too.
    const bool active =
        table.active() && (!table.isEmpty() || table.state() == platform::table::State::Insert);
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
        else if (auto* group = dynamic_cast<ui::RadioGroup*>(link.control))
            group->SetItemIndex(f && !f->isNull() ? f->asInteger() : -1); // the button of the stored code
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
        else if (auto* group = dynamic_cast<ui::RadioGroup*>(link.control))
            group->SetItemIndex(-1);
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
        } else if (auto* group = dynamic_cast<ui::RadioGroup*>(link.control)) {
            f->setAsInteger(group->ItemIndex()); // the index of the button is the stored code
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
    // The post and what the indexed check changes in the same table (a slave's slot numbers) are one
    // batch of it: written once, when both are done, or not at all.
    TRecordClass* recordClass = RecordClassOf(kind);
    platform::table::BatchScope batch(recordClass ? recordClass->SaveTable(kind) : nullptr);
    bool saved = false;
    int msg = 0;
    const std::string caption = sel->Text(); // the record class renames the node before the batch is written
    try {
        saved = Rec.SaveRecord(kind);
        if (saved) msg = CheckNodeRecordIndexed(kind, position);
        batch.end();
    } catch (const platform::table::TableError& e) {
        // A table that cannot be written names the cause (a read-only folder, a full disk); any other
        // refusal is the platform's report. The tree keeps the stored name; the edit state goes on: OK
        // again, or cancel.
        TVForm1->SetSelectedCaption(caption);
        ShowMessageById(e.kind() == platform::table::ErrorKind::Io ? FileErrorMessage() : MsgNo(5318));
        return;
    }
    if (!saved) return;
    if (msg) {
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
    if (key != ui::VK_ESCAPE) return;
    EscapeText = box.Text();
    EscapePending = 1;
}

void TDBForm::StationStationsadresseKeyUp(ui::ComboBox& box, std::uint16_t key) {
    if (key != ui::VK_ESCAPE || !EscapePending) return;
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
    if (!interfaceModule && DBFormParts().releaseMasterImage) DBFormParts().releaseMasterImage();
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
    auto text = [this](const std::string& name) { return Need<ui::Edit>(*this, name).Text(); };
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
    // The address boxes show the address lists in the display form of the moment.
    FillAddressCombos(7);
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
        {TextNo(1641), "LabelMasterName"},
        {TextNo(1642), "LabelMasterAdresse"},
        {TextNo(1673), "LabelSymboldatei"},
        {TextNo(1674), "SymbolikAktiv"},
        {TextNo(1641), "LabelSlaveName"},
        {TextNo(1642), "LabelSlaveAdresse"},
        {TextNo(1650), "LabelFamilie"},
        {TextNo(1651), "LabelStationstyp"},
        {TextNo(1653), "SlaveFreeze"},
        {TextNo(1654), "SlaveSync"},
        {TextNo(1655), "LabelModultyp"},
        {TextNo(1666), "LabelBusbezeichnung"},
        {TextNo(1667), "LabelBaudrate"},
        {TextNo(1699), "CpuTypLabel"},
        // The DP master, slave and CPU pages' own controls.
        {TextNo(1643), "MasterFehlermeldemodus"},
        {TextNo(1644), "MasterFehlermeldemodus", Item, 0},
        {TextNo(1645), "MasterAnsprech"},
        {TextNo(1646), "LabelHostStationstyp"},
        {TextNo(1616), "LabelAnlaufzeit"},
        {TextNo(1617), "Anlaufzeit", Hint},
        {TextNo(1640), "ReservedGroup"},
        {TextNo(1640), "CpuReservedGroup"},
        {TextNo(1643), "SlaveFehlermeldemodus"},
        {TextNo(1644), "SlaveFehlermeldemodus", Item, 0},
        {TextNo(1652), "SlaveAnsprech"},
        {TextNo(1012), "LabelDatum"},
        {TextNo(1698), "LabelUhrzeit"},
        {TextNo(1612), "LabelObNummer"},
        {TextNo(1613), "LabelOBInterval"},
        {TextNo(1684), "LabelCpuNr"},
        {TextNo(1686), "LabelZykOverride"},
        {TextNo(1687), "LabelAnlaufverzoegerung"},
        {TextNo(1688), "LabelZeitraster"},
        {TextNo(1689), "Anlaufart"},
        {TextNo(1690), "Anlaufart", Item, 0},
        {TextNo(1691), "Anlaufart", Item, 1},
        {TextNo(1692), "StartArt"},
        {TextNo(1693), "Ausgabesperre"},
        {TextNo(1694), "InternesFlash"},
        {TextNo(1695), "InternesFlash", Item, 0},
        {TextNo(1696), "InternesFlash", Item, 1},
        {TextNo(1697), "InternesFlash", Item, 2},
        {TextNo(1673), "LabelSymdatei_Cpu"},
        {TextNo(1674), "SymbolikAktiv_Cpu"},
        {TextNo(3012), "CpuTyp", Hint},
        {TextNo(3011), "Symboldatei_Cpu", Hint},
        {TextNo(3013), "CpuGrid", Hint},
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
        // The rest of the Ethernet pages: labels, the job types' items, the gateway's hints.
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
        {TextNo(1656), "LabelKennung"},
        {TextNo(1657), "ProzessabbildTabSheet"},
        {TextNo(1222), "S5TabSheet"},
        {TextNo(1222), "IECTabSheet"},
        {TextNo(1659), "LabelKennung"},
        {TextNo(1682), "LabelEAdr"},
        {TextNo(1683), "LabelAAdr"},
        {TextNo(1614), "IOCheckAktiv"},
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
