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
constexpr std::uint16_t VK_ESCAPE = 27;

using K = ControlKind;
constexpr bool Hidden = false;

// The parameter form as data: one table per page control (its sheets, then each sheet's labels and
// controls), built in order by one call. Captions are the design texts; the caption setter replaces those
// the catalogue has. A page's rows go into its own table, so a record that needs more controls adds rows
// there.

// The frame: the client area with one page control per node type (each hidden until a record of its
// type shows), the button bar below it.
const ControlRow FrameRows[] = {
    {K::Panel, "ClientPanel", "", 0, 0, 353, 345},
    {K::PageControl, "LanPageControl", "ClientPanel", 2, 2, 345, 340, "", 0, {}, Hidden},
    {K::PageControl, "StationPageControl", "ClientPanel", 2, 2, 345, 340, "", 0, {}, Hidden},
    {K::PageControl, "TransPageControl", "ClientPanel", 2, 2, 345, 340, "", 0, {}, Hidden},
    {K::PageControl, "DataPageControl", "ClientPanel", 2, 2, 345, 340, "", 0, {}, Hidden},
    {K::PageControl, "TcpPageControl", "ClientPanel", 2, 2, 345, 340, "", 0, {}, Hidden},
    {K::PageControl, "IcpPageControl", "ClientPanel", 2, 2, 345, 340, "", 0, {}, Hidden},
    {K::PageControl, "UdpPageControl", "ClientPanel", 2, 2, 345, 340, "", 0, {}, Hidden},
    {K::PageControl, "DPHostPageControl", "ClientPanel", 2, 2, 345, 340, "", 0, {}, Hidden},
    {K::PageControl, "DPSlavePageControl", "ClientPanel", 2, 2, 345, 340, "", 0, {}, Hidden},
    {K::PageControl, "DPModulPageControl", "ClientPanel", 2, 2, 345, 340, "", 0, {}, Hidden},
    {K::PageControl, "CPUPageControl", "ClientPanel", 2, 2, 345, 340, "", 0, {}, Hidden},
    {K::Panel, "Panel1", "", 0, 345, 353, 40},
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
    {K::Label, "LDeltaTdr", "BusparameterSheet", 8, 227, 90, 16, "Delta Ttr"},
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

// Station: CP init, clock, H1 and IP parameters, system configuration, name servers, gateway.
const ControlRow StationPageRows[] = {
    {K::TabSheet, "CPInit", "StationPageControl", 0, 0, 0, 0, "CP-Init", 41},
    {K::Label, "StationStationsnameLabel", "CPInit", 8, 11, 120, 16, "Stationsname"},
    {K::Edit, "Stationsname", "CPInit", 130, 8, 180, 21},

    {K::TabSheet, "UhrInit", "StationPageControl", 0, 0, 0, 0, "Uhr-Init", 42},
    {K::Label, "LUhrAdresse", "UhrInit", 8, 11, 120, 16, "Uhradresse"},
    {K::Edit, "UhrAdresse", "UhrInit", 130, 8, 180, 21},
    {K::RadioGroup, "Zieladresse", "UhrInit", 8, 40, 200, 60, "Zieladresse", 0, {"&Broadcast", "&Multicast"}},

    {K::TabSheet, "ParameterH1", "StationPageControl", 0, 0, 0, 0, "Parameter-H1", 43},
    {K::Label, "StationStationsadresseLabel", "ParameterH1", 8, 11, 120, 16, "Stationsadresse"},
    {K::ComboBox, "StationStationsadresse", "ParameterH1", 130, 8, 180, 21},

    {K::TabSheet, "ParameterIP", "StationPageControl", 0, 0, 0, 0, "Parameter-IP", 44},
    {K::Label, "StationIPAdresseLabel", "ParameterIP", 8, 11, 120, 16, "IP-Adresse"},
    {K::ComboBox, "StationIPAdresse", "ParameterIP", 130, 8, 180, 21},
    {K::Label, "StationSubnetMaskeLabel", "ParameterIP", 8, 36, 120, 16, "Subnetzmaske"},
    {K::ComboBox, "StationSubnet", "ParameterIP", 130, 33, 180, 21},
    {K::Label, "StationRouter1Label", "ParameterIP", 8, 61, 120, 16, "Router 1"},
    {K::ComboBox, "Router1", "ParameterIP", 130, 58, 180, 21},
    {K::Label, "StationRouter2Label", "ParameterIP", 8, 86, 120, 16, "Router 2"},
    {K::ComboBox, "Router2", "ParameterIP", 130, 83, 180, 21},
    {K::Label, "StationRouter3Label", "ParameterIP", 8, 111, 120, 16, "Router 3"},
    {K::ComboBox, "Router3", "ParameterIP", 130, 108, 180, 21},

    {K::TabSheet, "Syskonfig", "StationPageControl", 0, 0, 0, 0, "Syskonfig", 45},

    {K::TabSheet, "DomainNameSheet", "StationPageControl", 0, 0, 0, 0, "Domain Name System", 46},
    {K::Label, "LabelDNSServer", "DomainNameSheet", 8, 11, 120, 16, "DNS-Server"},
    {K::ComboBox, "DNSServer", "DomainNameSheet", 130, 8, 180, 21},

    {K::TabSheet, "Gateway", "StationPageControl", 0, 0, 0, 0, "Gateway", 47},
};

const std::vector<std::string> OrderTypes = {"Send",        "Receive",      "Fetch aktiv",
                                             "Write aktiv", "Fetch passiv", "Write passiv"};

// Transport connection (H1): name, remote address, order type, the first job, the TSAPs as text and
// as hex; the jobs' summary; indirect addressing.
const ControlRow TransPageRows[] = {
    {K::TabSheet, "TransTabSheet1", "TransPageControl", 0, 0, 0, 0, "Transportverbindung", 49},
    {K::Label, "TransVerbindungsnameLabel", "TransTabSheet1", 8, 11, 120, 16, "Name"},
    {K::Edit, "TransVerbindungsname", "TransTabSheet1", 130, 8, 180, 21},
    {K::Label, "TransFremdeAdrLabel", "TransTabSheet1", 8, 36, 120, 16, "Fremde Adresse"},
    {K::ComboBox, "TransFremdeAdresse", "TransTabSheet1", 130, 33, 180, 21},
    {K::Label, "TransAuftragsart", "TransTabSheet1", 8, 61, 120, 16, "Auftragsart"},
    {K::ComboBox, "TransAuftragsartCBox", "TransTabSheet1", 130, 58, 180, 21, "", 0, OrderTypes},
    {K::Label, "TransKacheloffsetLabel", "TransTabSheet1", 8, 86, 120, 16, "Kacheloffset"},
    {K::Edit, "TransKacheloffset0", "TransTabSheet1", 130, 83, 180, 21},
    {K::Label, "TransAuftragsnummerLabel", "TransTabSheet1", 8, 111, 120, 16, "Auftragsnummer"},
    {K::Edit, "TransAuftragsnummer0", "TransTabSheet1", 130, 108, 180, 21},
    {K::Label, "TransPrioritaetLabel", "TransTabSheet1", 8, 136, 120, 16, "Priorität"},
    {K::Edit, "TransPrioritaet0", "TransTabSheet1", 130, 133, 180, 21},
    {K::Label, "TransLokalTsapLabel", "TransTabSheet1", 8, 183, 90, 16, "Lokaler TSAP"},
    {K::Edit, "TransLokalTsapAsc", "TransTabSheet1", 100, 180, 110, 21},
    {K::Edit, "TransLokalTsapHex", "TransTabSheet1", 220, 180, 110, 21},
    {K::Label, "TransFremderTsapLabel", "TransTabSheet1", 8, 208, 90, 16, "Fremder TSAP"},
    {K::Edit, "TransFremderTsapAsc", "TransTabSheet1", 100, 205, 110, 21},
    {K::Edit, "TransFremderTsapHex", "TransTabSheet1", 220, 205, 110, 21},

    {K::TabSheet, "TransTabSheet2", "TransPageControl", 0, 0, 0, 0, "Multiverbindungen", 50},
    {K::Label, "TransKacheloffset0Text", "TransTabSheet2", 8, 8, 180, 21},
    {K::Label, "TransAuftragsnummer0Text", "TransTabSheet2", 8, 33, 180, 21},
    {K::Label, "TransPrioritaet0Text", "TransTabSheet2", 8, 58, 180, 21},
    {K::Label, "TransAuftragsart0Text", "TransTabSheet2", 8, 83, 180, 21},

    {K::TabSheet, "TransTabSheet3", "TransPageControl", 0, 0, 0, 0, "Indirekte Adressierung", 51},
};

// Datagram connection (H1): name, remote address, order type and kind, the TSAPs as text and as hex.
const ControlRow DataPageRows[] = {
    {K::TabSheet, "DataTabSheet1", "DataPageControl", 0, 0, 0, 0, "Datagrammverbindung", 52},
    {K::Label, "DataVerbindungsnameLabel", "DataTabSheet1", 8, 11, 120, 16, "Name"},
    {K::Edit, "DataVerbindungsname", "DataTabSheet1", 130, 8, 180, 21},
    {K::Label, "DataFremdeAdresseLabel", "DataTabSheet1", 8, 36, 120, 16, "Fremde Adresse"},
    {K::ComboBox, "DataFremdeAdresse", "DataTabSheet1", 130, 33, 180, 21},
    {K::Label, "DataAuftragsart", "DataTabSheet1", 8, 61, 120, 16, "Auftragsart"},
    {K::ComboBox, "DataAuftragsartCBox", "DataTabSheet1", 130, 58, 180, 21, "", 0, OrderTypes},
    {K::Label, "DataAuftragstyp", "DataTabSheet1", 8, 86, 120, 16, "Auftragstyp"},
    {K::ComboBox, "DataAuftragstypCBox", "DataTabSheet1", 130, 83, 180, 21},
    {K::Label, "DataLokalerTsapLabel", "DataTabSheet1", 8, 183, 90, 16, "Lokaler TSAP"},
    {K::Edit, "DataLokalTsapAsc", "DataTabSheet1", 100, 180, 110, 21},
    {K::Edit, "DataLokalTsapHex", "DataTabSheet1", 220, 180, 110, 21},
    {K::Label, "DataFremderTsapLabel", "DataTabSheet1", 8, 208, 90, 16, "Fremder TSAP"},
    {K::Edit, "DataFremdTsapAsc", "DataTabSheet1", 100, 205, 110, 21},
    {K::Edit, "DataFremdTsapHex", "DataTabSheet1", 220, 205, 110, 21},
};

// TCP connection: name, remote IP address, order type and kind, the first job; its summary; indirect
// addressing.
const ControlRow TcpPageRows[] = {
    {K::TabSheet, "TcpTabSheet1", "TcpPageControl", 0, 0, 0, 0, "Tcp Verbindung", 54},
    {K::Label, "TcpVerbindungsnameLabel", "TcpTabSheet1", 8, 11, 120, 16, "Name"},
    {K::Edit, "TcpVerbindungsname", "TcpTabSheet1", 130, 8, 180, 21},
    {K::Label, "TcpFremdeIpAdresseLabel", "TcpTabSheet1", 8, 36, 120, 16, "Fremde Adresse"},
    {K::ComboBox, "TcpFremdeIPAdresse", "TcpTabSheet1", 130, 33, 180, 21},
    {K::Label, "TcpAuftragsart", "TcpTabSheet1", 8, 61, 120, 16, "Auftragsart"},
    {K::ComboBox, "TcpAuftragsartCBox", "TcpTabSheet1", 130, 58, 180, 21, "", 0, OrderTypes},
    {K::Label, "TcpAuftragstyp", "TcpTabSheet1", 8, 86, 120, 16, "Auftragstyp"},
    {K::ComboBox, "TcpAuftragstypCBox", "TcpTabSheet1", 130, 83, 180, 21},
    {K::Label, "TcpKacheloffsetLabel", "TcpTabSheet1", 8, 111, 120, 16, "Kacheloffset"},
    {K::Edit, "TcpKacheloffset0", "TcpTabSheet1", 130, 108, 180, 21},
    {K::Label, "TcpAuftragsnummerLabel", "TcpTabSheet1", 8, 136, 120, 16, "Auftragsnummer"},
    {K::Edit, "TcpAuftragsnummer0", "TcpTabSheet1", 130, 133, 180, 21},
    {K::Label, "TcpPrioritaetLabel", "TcpTabSheet1", 8, 161, 120, 16, "Priorität"},
    {K::Edit, "TcpPrioritaet0", "TcpTabSheet1", 130, 158, 180, 21},

    {K::TabSheet, "TcpTabSheet2", "TcpPageControl", 0, 0, 0, 0, "Multiverbindung", 55},
    {K::Label, "TcpKacheloffset0Text", "TcpTabSheet2", 8, 8, 180, 21},
    {K::Label, "TcpAuftragsnummer0Text", "TcpTabSheet2", 8, 33, 180, 21},
    {K::Label, "TcpPrioritaet0Text", "TcpTabSheet2", 8, 58, 180, 21},
    {K::Label, "TcpAuftragsart0Text", "TcpTabSheet2", 8, 83, 180, 21},

    {K::TabSheet, "TcpTabSheet3", "TcpPageControl", 0, 0, 0, 0, "Indirekte Adressierung", 56},
};

// ICP connection: name, order type and kind, the first job; its summary; indirect addressing.
const ControlRow IcpPageRows[] = {
    {K::TabSheet, "IcpTabSheet1", "IcpPageControl", 0, 0, 0, 0, "Icp Verbindung", 54},
    {K::Label, "IcpVerbindungsnameLabel", "IcpTabSheet1", 8, 11, 120, 16, "Name"},
    {K::Edit, "IcpVerbindungsname", "IcpTabSheet1", 130, 8, 180, 21},
    {K::Label, "IcpAuftragsart", "IcpTabSheet1", 8, 36, 120, 16, "Auftragsart"},
    {K::ComboBox, "IcpAuftragsartCBox", "IcpTabSheet1", 130, 33, 180, 21, "", 0, OrderTypes},
    {K::Label, "IcpAuftragstyp", "IcpTabSheet1", 8, 61, 120, 16, "Auftragstyp"},
    {K::ComboBox, "IcpAuftragstypCBox", "IcpTabSheet1", 130, 58, 180, 21},
    {K::Label, "IcpKacheloffsetLabel", "IcpTabSheet1", 8, 86, 120, 16, "Kacheloffset"},
    {K::Edit, "IcpKacheloffset0", "IcpTabSheet1", 130, 83, 180, 21},
    {K::Label, "IcpAuftragsnummerLabel", "IcpTabSheet1", 8, 111, 120, 16, "Auftragsnummer"},
    {K::Edit, "IcpAuftragsnummer0", "IcpTabSheet1", 130, 108, 180, 21},
    {K::Label, "IcpPrioritaetLabel", "IcpTabSheet1", 8, 136, 120, 16, "Priorität"},
    {K::Edit, "IcpPrioritaet0", "IcpTabSheet1", 130, 133, 180, 21},

    {K::TabSheet, "IcpTabSheet2", "IcpPageControl", 0, 0, 0, 0, "Multiverbindung", 55},
    {K::Label, "IcpKacheloffset0Text", "IcpTabSheet2", 8, 8, 180, 21},
    {K::Label, "IcpAuftragsnummer0Text", "IcpTabSheet2", 8, 33, 180, 21},
    {K::Label, "IcpPrioritaet0Text", "IcpTabSheet2", 8, 58, 180, 21},
    {K::Label, "IcpAuftragsart0Text", "IcpTabSheet2", 8, 83, 180, 21},

    {K::TabSheet, "IcpTabSheet3", "IcpPageControl", 0, 0, 0, 0, "Indirekte Adressierung", 56},
};

// UDP connection: name, remote IP address, order type (send or receive) and kind, the first job; its
// summary.
const ControlRow UdpPageRows[] = {
    {K::TabSheet, "UdpTabSheet1", "UdpPageControl", 0, 0, 0, 0, "Udp Verbindung", 57},
    {K::Label, "UdpVerbindungsnameLabel", "UdpTabSheet1", 8, 11, 120, 16, "Name"},
    {K::Edit, "UdpVerbindungsname", "UdpTabSheet1", 130, 8, 180, 21},
    {K::Label, "UdpFremdeIpAdresseLabel", "UdpTabSheet1", 8, 36, 120, 16, "Fremde Adresse"},
    {K::ComboBox, "UdpFremdeIPAdresse", "UdpTabSheet1", 130, 33, 180, 21},
    {K::Label, "UdpAuftragsart", "UdpTabSheet1", 8, 61, 120, 16, "Auftragsart"},
    {K::ComboBox, "UdpAuftragsartCBox", "UdpTabSheet1", 130, 58, 180, 21, "", 0, {"Send", "Receive"}},
    {K::Label, "UdpAuftragstyp", "UdpTabSheet1", 8, 86, 120, 16, "Auftragstyp"},
    {K::ComboBox, "UdpAuftragstypCBox", "UdpTabSheet1", 130, 83, 180, 21},
    {K::Label, "UdpKacheloffsetLabel", "UdpTabSheet1", 8, 111, 120, 16, "Kacheloffset"},
    {K::Edit, "UdpKacheloffset0", "UdpTabSheet1", 130, 108, 180, 21},
    {K::Label, "UdpAuftragsnummerLabel", "UdpTabSheet1", 8, 136, 120, 16, "Auftragsnummer"},
    {K::Edit, "UdpAuftragsnummer0", "UdpTabSheet1", 130, 133, 180, 21},
    {K::Label, "UdpPrioritaetLabel", "UdpTabSheet1", 8, 161, 120, 16, "Priorität"},
    {K::Edit, "UdpPrioritaet0", "UdpTabSheet1", 130, 158, 180, 21},

    {K::TabSheet, "UdpTabSheet2", "UdpPageControl", 0, 0, 0, 0, "Multiverbindung", 58},
    {K::Label, "UdpKacheloffset0Text", "UdpTabSheet2", 8, 8, 180, 21},
    {K::Label, "UdpAuftragsnummer0Text", "UdpTabSheet2", 8, 33, 180, 21},
    {K::Label, "UdpPrioritaet0Text", "UdpTabSheet2", 8, 58, 180, 21},
    {K::Label, "UdpAuftragsart0Text", "UdpTabSheet2", 8, 83, 180, 21},
};

// Profibus master: bus address, name, symbol file and its switch, the reserved areas.
const ControlRow DPHostPageRows[] = {
    {K::TabSheet, "DPHostTabSheet", "DPHostPageControl", 0, 0, 0, 0, "Master/Host", 98},
    {K::Label, "LabelMasterAdresse", "DPHostTabSheet", 8, 11, 120, 16, "Busadresse"},
    {K::ComboBox, "MasterAdresse", "DPHostTabSheet", 130, 8, 180, 21},
    {K::Label, "LDPHostName", "DPHostTabSheet", 8, 36, 120, 16, "Name"},
    {K::Edit, "DPHostName", "DPHostTabSheet", 130, 33, 180, 21},
    {K::Label, "LabelSymboldatei", "DPHostTabSheet", 8, 61, 120, 16, "Symboldatei"},
    {K::Edit, "Symboldatei", "DPHostTabSheet", 130, 58, 180, 21},
    {K::Button, "SelSymbolDatei", "DPHostTabSheet", 8, 83, 30, 21, "..."},
    {K::CheckBox, "SymbolikAktiv", "DPHostTabSheet", 8, 108, 180, 21, "Symbolik aktiv"},
    {K::Button, "BBResE", "DPHostTabSheet", 8, 133, 180, 21, "Reservierte Bereiche"},
};

// Profibus slave: bus address, name, family and station type; the user parameters' editors; the
// parameter bytes in hex (and their image, kept hidden).
const ControlRow DPSlavePageRows[] = {
    {K::TabSheet, "DPSlaveeigenschaftenTabSheet", "DPSlavePageControl", 0, 0, 0, 0, "Slaveeigenschaften",
     101},
    {K::Label, "LabelSlaveAdresse", "DPSlaveeigenschaftenTabSheet", 8, 11, 120, 16, "Busadresse"},
    {K::ComboBox, "SlaveAdresse", "DPSlaveeigenschaftenTabSheet", 130, 8, 180, 21},
    {K::Label, "LDPSlaveName", "DPSlaveeigenschaftenTabSheet", 8, 36, 120, 16, "Name"},
    {K::Edit, "DPSlaveName", "DPSlaveeigenschaftenTabSheet", 130, 33, 180, 21},
    {K::ComboBox, "SlaveFamilie", "DPSlaveeigenschaftenTabSheet", 130, 58, 180, 21},
    {K::ComboBox, "Stationstyp", "DPSlaveeigenschaftenTabSheet", 130, 83, 180, 21},
    {K::CheckBox, "SlaveFreeze", "DPSlaveeigenschaftenTabSheet", 130, 108, 180, 21, "&Freeze-Modus"},
    {K::CheckBox, "SlaveSync", "DPSlaveeigenschaftenTabSheet", 130, 133, 180, 21, "&Sync-Modus"},

    {K::TabSheet, "DPSlaveparameterTabSheet", "DPSlavePageControl", 0, 0, 0, 0, "Slaveparameter", 102},
    {K::Panel, "SlaveParaBox", "DPSlaveparameterTabSheet", 0, 0, 340, 300},

    {K::TabSheet, "DPSlaveparameterwerteTabSheet", "DPSlavePageControl", 0, 0, 0, 0, "Slaveparameterwerte",
     103},
    {K::StringGrid, "SlaveGrid", "DPSlaveparameterwerteTabSheet", 0, 0, 340, 300},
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
    {K::ComboBox, "ModulEAdr", "DPModulTabSheet", 130, 58, 80, 21},
    {K::ComboBox, "ModulAAdr", "DPModulTabSheet", 130, 83, 80, 21},
    {K::Button, "BEAMap", "DPModulTabSheet", 8, 133, 90, 21, "E/A-Map"},
    {K::Button, "BAutoAdr", "DPModulTabSheet", 8, 158, 90, 21, "A&uto"},

    {K::TabSheet, "DPModulparameterTabSheet", "DPModulPageControl", 0, 0, 0, 0, "Modulparameter", 88},
    {K::StringGrid, "ParaGrid", "DPModulparameterTabSheet", 0, 0, 0, 0, "", 0, {}, Hidden},
    {K::StringGrid, "ModulGrid", "DPModulparameterTabSheet", 0, 150, 340, 150},
    {K::Panel, "ModulParaBox", "DPModulparameterTabSheet", 0, 0, 340, 300},

    {K::TabSheet, "DPEtikettTabSheet", "DPModulPageControl", 0, 0, 0, 0, "Etikett", 89},
    {K::StringGrid, "GridEtikett", "DPEtikettTabSheet", 0, 0, 340, 260},
    {K::Button, "KButtonCreate", "DPEtikettTabSheet", 8, 270, 90, 25, "Erzeugen"},
    {K::Button, "KButtonFree", "DPEtikettTabSheet", 104, 270, 90, 25, "Freigeben"},
};

// CPU: type, name, symbol file and switches, the DP map; the system parameters of S5 and IEC CPUs; the
// process image.
const ControlRow CPUPageRows[] = {
    {K::TabSheet, "CpuTabSheet", "CPUPageControl", 0, 0, 0, 0, "System Q20", 81},
    {K::Label, "CpuTypLabel", "CpuTabSheet", 8, 11, 120, 16, "CPU-Typ"},
    {K::ComboBox, "CpuTyp", "CpuTabSheet", 130, 8, 180, 21},
    {K::Panel, "DPPanel", "CpuTabSheet", 8, 200, 320, 40},
    {K::Button, "BitBtn1", "DPPanel", 4, 8, 90, 25, "&Map"},
    {K::Label, "LCpuName", "CpuTabSheet", 8, 36, 120, 16, "Name"},
    {K::Edit, "CpuName", "CpuTabSheet", 130, 33, 180, 21},
    {K::Label, "LabelSymdatei_Cpu", "CpuTabSheet", 8, 61, 120, 16, "Symboldatei"},
    {K::Edit, "Symboldatei_Cpu", "CpuTabSheet", 130, 58, 180, 21},
    {K::Button, "Button1", "CpuTabSheet", 8, 83, 30, 21, "..."},
    {K::CheckBox, "SymbolikAktiv_Cpu", "CpuTabSheet", 8, 108, 180, 21, "Symbolik aktiv"},
    {K::CheckBox, "IOCheckAktiv", "CpuTabSheet", 8, 133, 180, 21, "E/A-Prüfung aktiv"},

    {K::TabSheet, "S5TabSheet", "CPUPageControl", 0, 0, 0, 0, "Systemparameter", 82},
    {K::StringGrid, "CpuGrid", "S5TabSheet", 0, 0, 340, 300},
    {K::TabSheet, "IECTabSheet", "CPUPageControl", 0, 0, 0, 0, "Systemparameter", 83},
    {K::TabSheet, "ProzessabbildTabSheet", "CPUPageControl", 0, 0, 0, 0, "Prozessabbild", 84},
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
    {"Stationsname", NodeStation, "Stationsname"},
    // The connection pages all show the connection table's record.
    {"TransVerbindungsname", NodeTransport, "Verbindungsname"},
    {"DataVerbindungsname", NodeTransport, "Verbindungsname"},
    {"TcpVerbindungsname", NodeTransport, "Verbindungsname"},
    {"IcpVerbindungsname", NodeTransport, "Verbindungsname"},
    {"UdpVerbindungsname", NodeTransport, "Verbindungsname"},
    {"DPHostName", NodeDPHost, "StationName"},
    {"DPSlaveName", NodeDPSlave, "SlaveName"},
    {"CpuName", NodeCpu, "CpuName"},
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
    Need<ui::CheckBox>(*this, "SymbolikAktiv").OnClick = [this](ui::Component&) {
        auto& box = Need<ui::CheckBox>(*this, "SymbolikAktiv");
        const std::string file = Need<ui::Edit>(*this, "Symboldatei").Text();
        std::error_code ec;
        if (box.Checked() && !std::filesystem::exists(std::filesystem::path(GetProgramDir()) / file, ec))
            box.SetChecked(false);
    };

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
    GridEtikett.OnKeyDown = [](ui::Component&, std::uint16_t& key, unsigned) {
        if (key > 46) StartEditState();
    };
    Need<ui::Button>(*this, "KButtonCreate").OnClick = [this](ui::Component& s) { KButtonCreateClick(&s); };
    Need<ui::Button>(*this, "KButtonFree").OnClick = [this](ui::Component&) { KButtonFreeClick(); };
    DPModulPageControl.OnChange = [](ui::Component&) {
        if (DBFormParts().parameterBytes) DBFormParts().parameterBytes(NodeModul);
    };

    // --- CPU
    Need<ui::Button>(*this, "BitBtn1").OnClick = [](ui::Component&) { DBFormParts().showIOMap(); };
    CpuTyp.OnChange = [this](ui::Component&) { CPUTypChange(); };
    CPUPageControl.OnChange = [](ui::Component&) {
        if (DBFormParts().parameterBytes) DBFormParts().parameterBytes(NodeCpu);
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
        {TextNo(1653), "SlaveFreeze"},
        {TextNo(1654), "SlaveSync"},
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
