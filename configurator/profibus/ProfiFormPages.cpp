// The parameter form's LAN, DP master, slave, module and CPU pages: their controls as data, the controls
// bound to the family tables, their captions and the handlers only these pages use. The library registers
// them with the form while it loads.
#include "configurator/profibus/ProfiFormPages.h"
#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"

#include <cstdio>
#include <filesystem>

namespace {

// The bus address box whose text the pool does not hold for the record, and that text.
const ui::ComboBox* RefusedBox = nullptr;
// Holds the trimmed text that was refused, so a refusal counts while the box still shows exactly
// that text. Both bus address boxes share this one pair, so a new refusal in either box replaces
// the one before.
std::string RefusedText;

using K = ControlKind;
using enum CaptionTarget;
// Fills the last place of a control row, so that a control created invisible reads as such and not
// as a bare false. ModulKennungDP needs it because it lies at 130,33 on the same spot as
// ModulKennung.
constexpr bool Hidden = false;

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

// Profibus master: bus address, name, error report mode, response monitoring, host station type, symbol
// file and its switch, start-up time, the reserved input and output ranges and the I/O map.
const ControlRow DPHostPageRows[] = {
    {K::TabSheet, "DPHostTabSheet", "DPHostPageControl", 0, 0, 0, 0, "Master/Host", 98},
    {K::Label, "LabelMasterAdresse", "DPHostTabSheet", 8, 7, 100, 16, "Busadresse"},
    {K::ComboBox, "MasterAdresse", "DPHostTabSheet", 110, 4, 60, 21},
    {K::Label, "LabelMasterName", "DPHostTabSheet", 8, 31, 100, 16, "Name"},
    {K::Edit, "DPMasterName", "DPHostTabSheet", 110, 28, 220, 21},
    {K::RadioGroup,
     "MasterFehlermeldemodus",
     "DPHostTabSheet",
     8,
     52,
     150,
     62,
     "Fehlermeldemodus",
     0,
     {"&keiner", "&QVZ", "&PEU"}},
    {K::CheckBox, "MasterAnsprech", "DPHostTabSheet", 160, 56, 173, 21, "&Globale Ansprechüberwachung"},
    {K::Label, "LabelAnlaufzeit", "DPHostTabSheet", 165, 82, 80, 16, "Anlaufzeit"},
    {K::Edit, "Anlaufzeit", "DPHostTabSheet", 250, 79, 80, 21},
    {K::Label, "LabelHostStationstyp", "DPHostTabSheet", 8, 121, 100, 16, "Host"},
    {K::ComboBox,
     "HostStationstyp",
     "DPHostTabSheet",
     110,
     118,
     220,
     21,
     "",
     0,
     {"Toma 7x", "S5-115U 941A", "S5-115U 941B", "S5-115U 942A", "S5-115U 942B", "S5-115U 943A",
      "S5-115U 943B", "S5-115U 944A", "S5-115U 944B", "S5-115U 945", "S5-135U 922", "S5-135U 928A",
      "S5-135U 928B", "S5-155U/H 946_947", "S5-155U/H 948"}},
    {K::Label, "LabelSymboldatei", "DPHostTabSheet", 8, 145, 100, 16, "Symboldatei"},
    {K::Edit, "Symboldatei", "DPHostTabSheet", 110, 142, 90, 21},
    {K::Button, "SelSymbolDatei", "DPHostTabSheet", 202, 142, 24, 21, "..."},
    {K::CheckBox, "SymbolikAktiv", "DPHostTabSheet", 230, 142, 103, 21, "&aktiv"},
    {K::GroupBox, "ReservedGroup", "DPHostTabSheet", 8, 168, 325, 132, "Reservierte EA-Bereiche"},
    {K::Label, "LabelResEVon", "ReservedGroup", 8, 18, 70, 16, "E von"},
    {K::Label, "LabelResEBis", "ReservedGroup", 82, 18, 70, 16, "E bis"},
    {K::Label, "LabelResAVon", "ReservedGroup", 164, 18, 70, 16, "A von"},
    {K::Label, "LabelResABis", "ReservedGroup", 238, 18, 70, 16, "A bis"},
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
    {K::CheckBox, "SlaveFreeze", "DPSlaveeigenschaftenTabSheet", 130, 108, 180, 21, "FREE&ZE fähig"},
    {K::CheckBox, "SlaveSync", "DPSlaveeigenschaftenTabSheet", 130, 133, 180, 21, "SYN&C fähig"},
    {K::CheckBox, "SlaveAnsprech", "DPSlaveeigenschaftenTabSheet", 130, 158, 180, 21, "A&nsprechüberwachung"},
    {K::RadioGroup,
     "SlaveFehlermeldemodus",
     "DPSlaveeigenschaftenTabSheet",
     130,
     183,
     180,
     62,
     "Fehlermeldemodus",
     0,
     {"&keiner", "&QVZ", "&PEU"}},

    {K::TabSheet, "DPSlaveparameterTabSheet", "DPSlavePageControl", 0, 0, 0, 0, "Slaveparameter", 102},
    {K::ScrollBox, "SlaveParaBox", "DPSlaveparameterTabSheet", 0, 0, 337, 300},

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
    // The hex grid of the parameter bytes stays in view above the box in which the editors scroll.
    {K::StringGrid, "ModulGrid", "DPModulparameterTabSheet", 0, 0, 337, 96},
    {K::ScrollBox, "ModulParaBox", "DPModulparameterTabSheet", 0, 100, 337, 200},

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
    {K::RadioGroup,
     "Anlaufart",
     "IECTabSheet",
     8,
     128,
     150,
     50,
     "Anlaufart",
     0,
     {"&Neustart", "&Wiederanlauf"}},
    {K::CheckBox, "Ausgabesperre", "IECTabSheet", 165, 128, 170, 21, "Ausgabesperre PAA/PAE"},
    {K::CheckBox, "StartArt", "IECTabSheet", 165, 153, 170, 21, "Start bei Netz ein"},
    {K::RadioGroup,
     "InternesFlash",
     "IECTabSheet",
     8,
     184,
     325,
     70,
     "Internes Flash",
     0,
     {"&Sicherung im Flash", "Sicherung im Flash und &Laden bei Netz ein", "&Flash ungültig erklären"}},
    {K::TabSheet, "ProzessabbildTabSheet", "CPUPageControl", 0, 0, 0, 0, "Prozessabbild", 84},
    {K::GroupBox, "CpuReservedGroup", "ProzessabbildTabSheet", 8, 4, 325, 140, "Reservierte EA-Bereiche"},
    {K::Label, "LabelCpuResEVon", "CpuReservedGroup", 8, 18, 70, 16, "E von"},
    {K::Label, "LabelCpuResEBis", "CpuReservedGroup", 82, 18, 70, 16, "E bis"},
    {K::Label, "LabelCpuResAVon", "CpuReservedGroup", 164, 18, 70, 16, "A von"},
    {K::Label, "LabelCpuResABis", "CpuReservedGroup", 238, 18, 70, 16, "A bis"},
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

// The spans point into the row tables and copy nothing. The tables have static storage, so they
// stay valid for as long as the program runs.
const std::span<const ControlRow> LanPages[] = {LanPageRows};
// One set covers the master, slave, module and CPU pages together, which is why it is registered
// once, under NodeDPHost, and there is no registration for NodeDPSlave, NodeModul or NodeCpu.
const std::span<const ControlRow> DPPages[] = {DPHostPageRows, DPSlavePageRows, DPModulPageRows, CPUPageRows};

// Each row gives a control, the family and the field in that family's table. The first name has to
// match a control in LanPageRows, while the field may be named differently, as with BusRepeater
// and Repeater or GAP and GapFaktor. The timing results are not bound here but listed in
// LanValues.
const FieldBinding LanFields[] = {
    {"LanName", NodeLan, "LanName"},
    {"Busbezeichnung", NodeLan, "Busbezeichnung"},
    {"Baudrate", NodeLan, "Baudrate"},
    {"BusRepeater", NodeLan, "Repeater"},
    {"HSA", NodeLan, "HSA"},
    {"GAP", NodeLan, "GapFaktor"},
    {"PollTimeout", NodeLan, "PollTimeout"},
    {"DeltaTdr", NodeLan, "DeltaTdr"},
    {"MinSlaveIntervall", NodeLan, "MinSlaveIntervall"},
};

// Two controls may share one field: S5Zykluszeit and Zykluszeit both hold the CPU's Zykluszeit,
// and OBInterval and Zeitraster both hold its Zeitraster. One of each pair is on the S5 page and
// the other on the IEC page, and CPUTypChange shows at most one of those pages at a time.
const FieldBinding DPFields[] = {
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

// What the plain controls of the LAN page hold: the bus timing's results go into the record, the bus
// parameters derived from the baud rate are read by the calculation only.
const ControlValue LanValues[] = {
    {"TTR", NodeLan, "Ttr"},
    {"DCT", NodeLan, "DCT"},
    {"WDF1", NodeLan, "WDF1"},
    {"WDF2", NodeLan, "WDF2"},
    {"Ansprech", NodeLan, "Ansprech"},
    {"T_rdy", NodeLan, "T_rdy"},
    {"T_id1", NodeLan, "T_id1"},
    {"T_id2", NodeLan, "T_id2"},
    {"AnsprechTdr", NodeLan, "AnsprechueberwTtr"},
    {"Tslot", NodeLan, "", ValueKind::Number},
    {"TsdrMin", NodeLan, "", ValueKind::Number},
    {"TsdrMax", NodeLan, "", ValueKind::Number},
    {"Tset", NodeLan, "", ValueKind::Number},
    {"Tqui", NodeLan, "", ValueKind::Number},
    {"RetryLimit", NodeLan, "", ValueKind::Number},
};

// What the plain controls of the DP master, slave, module and CPU pages hold; the CPU's date and time.
const ControlValue DPValues[] = {
    {"MasterAdresse", NodeDPHost, "BusAdresse"},
    {"SlaveAdresse", NodeDPSlave, "BusAdresse"},
    {"SlaveFamilie", NodeDPSlave, "SlaveFamily"},
    {"Stationstyp", NodeDPSlave, "StationTyp"},
    {"ModulTyp", NodeModul, "ModulTyp"},
    {"ModulKennung", NodeModul, "Kennung"},
    {"ModulKennungDP", NodeModul, "Kennung"},
    {"ModulEAdr", NodeModul, "I_Adress"},
    {"ModulAAdr", NodeModul, "O_Adress"},
    {"TitleModulEtikett", NodeModul, "EtikettTitle"},
    {"LogoModulEtikett", NodeModul, "Logo"},
    {"GridEtikett", NodeModul, "Oper1", ValueKind::Field, 0},
    {"GridEtikett", NodeModul, "EtikettLine1", ValueKind::Field, 1},
    {"Datum", NodeCpu, "", ValueKind::Date},
    {"Uhrzeit", NodeCpu, "", ValueKind::Time},
};

// The number boxes of the DP master and CPU pages with a range of their own: typing stays within it and the
// record's OK tests it, in the record's order. A reserved range's bounds and the DP slave areas may stay
// empty; a length's limit follows its start on OK. The IEC system parameters' ranges follow the CPU type.
const FieldRange DPRanges[] = {
    {"Anlaufzeit", 20, 1200, true, -1, false}, {"EAdrVon1", 0, 255, false, -1, false},
    {"EAdrBis1", 0, 255, false, -1, false},    {"AAdrVon1", 0, 255, false, -1, false},
    {"AAdrBis1", 0, 255, false, -1, false},    {"EAdrVon2", 0, 255, false, -1, false},
    {"EAdrBis2", 0, 255, false, -1, false},    {"AAdrVon2", 0, 255, false, -1, false},
    {"AAdrBis2", 0, 255, false, -1, false},    {"EAdrVon3", 0, 255, false, -1, false},
    {"EAdrBis3", 0, 255, false, -1, false},    {"AAdrVon3", 0, 255, false, -1, false},
    {"AAdrBis3", 0, 255, false, -1, false},    {"EAdrVon4", 0, 255, false, -1, false},
    {"EAdrBis4", 0, 255, false, -1, false},    {"AAdrVon4", 0, 255, false, -1, false},
    {"AAdrBis4", 0, 255, false, -1, false},    {"CpuEAdrVon1", 0, 255, false, -1, false},
    {"CpuEAdrBis1", 0, 255, false, -1, false}, {"CpuAAdrVon1", 0, 255, false, -1, false},
    {"CpuAAdrBis1", 0, 255, false, -1, false}, {"CpuEAdrVon2", 0, 255, false, -1, false},
    {"CpuEAdrBis2", 0, 255, false, -1, false}, {"CpuAAdrVon2", 0, 255, false, -1, false},
    {"CpuAAdrBis2", 0, 255, false, -1, false}, {"CpuEAdrVon3", 0, 255, false, -1, false},
    {"CpuEAdrBis3", 0, 255, false, -1, false}, {"CpuAAdrVon3", 0, 255, false, -1, false},
    {"CpuAAdrBis3", 0, 255, false, -1, false}, {"CpuEAdrVon4", 0, 255, false, -1, false},
    {"CpuEAdrBis4", 0, 255, false, -1, false}, {"CpuAAdrVon4", 0, 255, false, -1, false},
    {"CpuAAdrBis4", 0, 255, false, -1, false}, {"S5Zykluszeit", 1, 2550, true, -1, false},
    {"ObNummer", 10, 13, true, -1, false},     {"OBInterval", 1, 10000, true, -1, false},
    {"SlaveEStart", 0, 255, false, -1, false}, {"SlaveELen", 0, 64, false, -1, false},
    {"SlaveAStart", 0, 255, false, -1, false}, {"SlaveALen", 0, 64, false, -1, false},
    {"SlavePRM", 0, 255, false, -1, false},    {"SLaveDIAG", 0, 255, false, -1, false},
    {"SlaveSTATE", 0, 255, false, -1, false},
    // The CPU number: the word the CPU image keeps it in.
    {"CpuNr", 0, 65535, true, -1, false},
};

// Pairs a text number with the control that shows the text. Controls without a row, such as LTslot
// or LHSA, get nothing from this table, so their wording stands in LanPageRows.
const CaptionRow LanCaptions[] = {
    {TextNo(1100), "LanTabSheet1"},        {TextNo(1102), "LanNameLabel"},
    {TextNo(1666), "LabelBusbezeichnung"}, {TextNo(1667), "LabelBaudrate"},
    {TextNo(1668), "BusRepeater"},         {TextNo(7450), "LGAP"},
    {TextNo(7451), "LAnsprechTdr"},        {TextNo(7580), "BusparameterSheet"},
    {TextNo(7581), "LAnsprech"},           {TextNo(7591), "CalculateBus"},
};

// One text may serve several controls, as 1641 does for the master's and the slave's name label.
// An Item row addresses one entry of a list by its index: 1644 goes to entry 0 of both error
// report groups, while the entries QVZ and PEU have no row. The row for LabelCpuGrid also carries
// the prefix "DB1 - ".
const CaptionRow DPCaptions[] = {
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
    {TextNo(1699), "CpuTypLabel"},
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
    {TextNo(7584), "KButtonCreate"},
    {TextNo(7585), "KButtonFree"},
    {TextNo(1615), "CpuTyp", Item, 0},
    {TextNo(2051), "LabelS5Zykluszeit"},
    {TextNo(2051), "LabelZykluszeit"},
    {TextNo(1648), "LabelCpuGrid", CaptionTarget::Caption, 0, "DB1 - "},
    {TextNo(7424), "LabelResEVon"},
    {TextNo(7425), "LabelResEBis"},
    {TextNo(7426), "LabelResAVon"},
    {TextNo(7427), "LabelResABis"},
    {TextNo(7424), "LabelCpuResEVon"},
    {TextNo(7425), "LabelCpuResEBis"},
    {TextNo(7426), "LabelCpuResAVon"},
    {TextNo(7427), "LabelCpuResABis"},
    {TextNo(7428), "LabelSlaveELen"},
    {TextNo(7429), "LabelSlaveALen"},
    {TextNo(7422), "BEAMap"},
    {TextNo(7454), "LabelTitleModulEtikett"},
};

// Looked up while the form runs: the module's file button, the symbol-file edits and switch.
const ControlRef DPUsed[] = {{"Sel2bf", K::Button},         {"SymbolikAktiv", K::CheckBox},
                             {"Symboldatei", K::Edit},      {"Symboldatei_Cpu", K::Edit},
                             {"SelSymbolDatei", K::Button}, {"Button1", K::Button}};

// The bus address and module address combos: their change starts the edit state.
const char* const DPEditStateCombos[] = {"SlaveAdresse", "ModulEAdr", "ModulAAdr", "MasterAdresse"};

// The index is the sheet's position in its page control, and the callers use fixed numbers that
// follow the order of the TabSheet rows: 1 is BusparameterSheet on the LAN pages, and 1 and 2 are
// S5TabSheet and IECTabSheet on the CPU pages. Inserting or moving a TabSheet row means changing
// those numbers too. A negative index turns into a huge unsigned one in the cast.
ui::TabSheet& Sheet(ui::PageControl& page, int index) {
    return *page.Pages().at(static_cast<std::size_t>(index));
}

// Labels a hex grid: cell 0,0 "Hex", the byte offsets down column 0 and "+0" to "+7" along row 0.
void LabelHexGrid(ui::StringGrid& grid, int rows) {
    // One label column and eight byte columns. The row count passed in includes the heading row,
    // so 17 rows hold 16 * 8 = 128 bytes.
    grid.SetColCount(9);
    grid.SetRowCount(rows);
    grid.SetCell(0, 0, "Hex");
    char text[16];
    // The bound is r + 1 because the labels start below the heading row. With 17 rows r ends at 15
    // and the last label goes into row 16; with a single row there is no label at all.
    for (int r = 0; r + 1 < rows; ++r) {
        // The precision of 3 pads with zeros to three hex digits: r = 2 gives offset 16 and the
        // text "010", r = 15 gives 120 and "078". The minus sign changes nothing, as no field
        // width is given.
        std::snprintf(text, sizeof text, "%-.03x", r * 8);
        // SetCell takes the column first and the row second.
        grid.SetCell(0, r + 1, text);
    }
    // A byte's offset is the sum of its row and column label. The cell in column 4, row 3 lies
    // under "+3" beside "010", so it is offset 0x13, or 19.
    for (int c = 0; c < 8; ++c) {
        std::snprintf(text, sizeof text, "+%1x", c);
        grid.SetCell(c + 1, 0, text);
    }
}

// Runs as the LAN set's connect step. The handlers keep a reference to the form, so the form has
// to outlive the controls they are attached to.
void ConnectLanPage(TDBForm& form) {
    // A baud rate is chosen from the list: each new one confirms the record, so no half-typed text does.
    form.Baudrate.ComboStyle = ui::ComboBox::DropDownList;
    // Wraps the handler already on the box instead of replacing it. That handler is copied here
    // and later called without a test, so it has to be in place before this function runs.
    form.Baudrate.OnChange = [&form, bound = form.Baudrate.OnChange](ui::Component& sender) {
        // The earlier handler goes first because BaudrateChange ends in confirming the record,
        // which by then should hold the new rate.
        bound(sender);
        form.BaudrateChange();
    };
    // Four characters are just enough for a factor in the form of the initial text "1,25".
    Need<ui::Edit>(form, "AnsprechTdr").MaxLength = 4;
    // The button runs the same calculation as a new baud rate does, but without deriving the bus
    // parameters again, so values typed over the derived ones are used as they stand.
    Need<ui::Button>(form, "CalculateBus").OnClick = [&form](ui::Component&) { form.CalculateBusClick(); };
}

void CreateLanPage(TDBForm& form) {
    // The parts are functions that other code supplies, and this one may be unset. The test comes
    // before the call because calling an unset one would fail; without it the page simply keeps
    // its initial texts.
    if (DBFormParts().fillBusParameterDefaults) DBFormParts().fillBusParameterDefaults(form);
}

// Attaches the handlers and gives the grids their size for all four page groups. The handlers look
// a part up when the event happens, not while they are being connected, so a part that is set
// later still takes effect.
void ConnectDPPages(TDBForm& form) {
    // --- DP master
    Need<ui::Button>(form, "BBResE").OnClick = [](ui::Component&) { DBFormParts().showIOMap(); };
    // A symbol switch is cleared when the file named on its page does not exist; then the record takes it.
    for (const auto& [check, file] :
         {std::pair{"SymbolikAktiv", "Symboldatei"}, std::pair{"SymbolikAktiv_Cpu", "Symboldatei_Cpu"}}) {
        // A reference to the control itself, so the handler may capture it by reference and use it
        // after this turn of the loop has ended. The edit's name is copied into the handler
        // instead, because the pair it comes from does not outlive the loop.
        auto& box = Need<ui::CheckBox>(form, check);
        box.OnClick = [&form, &box, edit = file, bound = box.OnClick](ui::Component& sender) {
            // Read at each click, so the check applies to the file named at that moment and not to
            // the one named when the form was built.
            const std::string name = Need<ui::Edit>(form, edit).Text();
            std::error_code ec;
            // A relative name such as "plant.seq" is looked for in the program folder, while an
            // absolute path, as the file dialog delivers it, replaces the folder when the two are
            // joined. With the error code passed in, a path that cannot be examined counts as not
            // existing instead of throwing, and the switch is cleared.
            if (box.Checked() && !std::filesystem::exists(std::filesystem::path(GetProgramDir()) / name, ec))
                box.SetChecked(false);
            // Comes last so that the binding sees the corrected switch. Called before the check,
            // it would hand the record a switch that is then cleared on the form only.
            if (bound) bound(sender);
        };
    }

    // --- DP slave
    // The family and the station type are the record's: choosing or typing them starts the edit state.
    form.SlaveFamilie.OnChange = [&form](ui::Component&) {
        // The family box has no row in DPFields and is not among DPEditStateCombos, so the edit
        // state has to be started here. SlaveFamilieChange then empties the station type, which
        // belonged to the old family.
        TDBForm::StartEditState();
        form.SlaveFamilieChange();
    };
    // The sender is passed through because StationstypChange hands it on to KButtonCreateClick,
    // which also serves the button of that name.
    form.Stationstyp.OnChange = [&form](ui::Component& s) {
        TDBForm::StartEditState();
        form.StationstypChange(&s);
    };
    // FREEZE and SYNC show what the slave's GSD file says it can do, which is what the DP master image
    // carries: a click that the image would never carry is not taken.
    for (const char* box : {"SlaveFreeze", "SlaveSync"})
        Need<ui::CheckBox>(form, box).SetEnabled(false);
    // 256 rows are one heading row and 255 rows of eight bytes, so the grid has room for 2040
    // bytes and its last label is "7f0".
    LabelHexGrid(form.SlaveGrid, 256);
    // The hidden image gets the same shape, so a byte has the same cell in both grids.
    LabelHexGrid(form.SlaveGridImage, 256);
    // The slave, module and CPU page controls all call this same part when their page changes and
    // differ in the family they pass. The part may be unset, in which case turning the page does
    // nothing more.
    form.DPSlavePageControl.OnChange = [](ui::Component&) {
        if (DBFormParts().parameterBytes) DBFormParts().parameterBytes(NodeDPSlave);
    };

    // --- module
    Need<ui::Button>(form, "Sel2bf").OnClick = [&form](ui::Component&) {
        // This dialog starts in the process's current folder. The symbol file buttons below change
        // that folder to the program's, so after one of them has been used this dialog starts
        // there as well.
        form.FOpenDialog.InitialDir = std::filesystem::current_path().string();
        form.FOpenDialog.Filter = FileFilter(LoadMessage(TextNo(7588)), "2bf");
        form.FOpenDialog.DefaultExt = "2bf";
        // A cancelled dialog leaves the box as it was. The box stands for the field Kennung, which
        // DPValues also names for ModulKennung.
        if (form.FOpenDialog.Execute()) form.ModulKennungDP.SetText(form.FOpenDialog.FileName);
    };
    // What has to happen on leaving is the same for the input and the output address. Their edit
    // state is not started here, as both boxes are listed in DPEditStateCombos.
    for (ui::ComboBox* box : {&form.ModulEAdr, &form.ModulAAdr})
        box->OnExit = [](ui::Component&) {
            if (DBFormParts().buildLabels) DBFormParts().buildLabels();
        };
    Need<ui::Button>(form, "BEAMap").OnClick = [](ui::Component&) { DBFormParts().showIOMap(); };
    // The addresses are assigned before the labels are built, so the labels are made from the new
    // addresses. The edit state is started here because the change comes from a button and not
    // from typing in a box.
    Need<ui::Button>(form, "BAutoAdr").OnClick = [](ui::Component&) {
        DBFormParts().autoAddress();
        if (DBFormParts().buildLabels) DBFormParts().buildLabels();
        TDBForm::StartEditState();
    };
    // The module type is the record's: choosing or typing it starts the edit state.
    form.ModulTyp.OnChange = [&form](ui::Component& s) {
        // Started before the type is handled, so that whatever ModulTypChange alters already
        // belongs to an edit in progress.
        TDBForm::StartEditState();
        form.ModulTypChange(&s);
    };
    // A starting size only. StationstypChange clears this grid by the counts it has at that time
    // and does not rely on these two numbers.
    form.ParaGrid.SetColCount(14);
    form.ParaGrid.SetRowCount(2);
    // One heading row and 16 rows of eight bytes, labelled "000" to "078", which makes room for
    // 128 parameter bytes.
    LabelHexGrid(form.ModulGrid, 17);
    // All eight bytes of a row and four rows fit above the parameter editors.
    form.ModulGrid.DefaultRowHeight = 18;
    // The label column and eight byte columns take 40 + 8 * 34 = 312 of the grid's 337 pixels, so
    // no sideways scrolling is needed. In height, the heading and four rows take 5 * 18 = 90 of
    // its 96 pixels.
    for (int c = 0; c < 9; ++c)
        form.ModulGrid.SetColWidth(c, c == 0 ? 40 : 34);
    // The label: an operand and a text column, nine rows, nothing fixed, every cell editable.
    form.GridEtikett.FixedRows = form.GridEtikett.FixedCols = 0;
    // The two columns are the ones DPValues refers to by number: 0 for the field Oper1 and 1 for
    // EtikettLine1. Swapping them here means swapping the numbers there.
    form.GridEtikett.SetColCount(2);
    form.GridEtikett.SetRowCount(9);
    // The two widths add up to 240 pixels, which leaves part of the 337 pixel wide grid unused.
    form.GridEtikett.SetColWidth(0, 59);
    form.GridEtikett.SetColWidth(1, 181);
    form.GridEtikett.Editing = true;
    form.GridEtikett.SetSelection(0, 0);
    // Virtual key codes place the arrow keys (0x25 to 0x28), Tab and Enter below VK_DELETE (0x2E),
    // and the digits (from 0x30) and letters (from 0x41) above it. Moving about in the label
    // therefore does not start an edit, while typing a digit or letter does.
    form.GridEtikett.OnKeyDown = [](ui::Component&, std::uint16_t& key, unsigned) {
        if (key > ui::VK_DELETE) TDBForm::StartEditState(); // a character, not a movement key
    };
    // Takes the sender as an argument because StationstypChange calls the same method directly,
    // with the sender it was given itself.
    Need<ui::Button>(form, "KButtonCreate").OnClick = [&form](ui::Component& s) {
        form.KButtonCreateClick(&s);
    };
    Need<ui::Button>(form, "KButtonFree").OnClick = [&form](ui::Component&) { form.KButtonFreeClick(); };
    form.DPModulPageControl.OnChange = [](ui::Component&) {
        if (DBFormParts().parameterBytes) DBFormParts().parameterBytes(NodeModul);
    };

    // --- CPU: the DB1 module-parameter grid, 16 values a row behind a fixed label column.
    form.CpuGrid.SetColCount(17);
    form.CpuGrid.SetRowCount(64);
    form.CpuGrid.FixedRows = 0;
    form.CpuGrid.FixedCols = 1;
    Need<ui::Button>(form, "BitBtn1").OnClick = [](ui::Component&) { DBFormParts().showIOMap(); };
    // No edit state is started here: CPUTypChange puts the CPU table into edit mode itself, and
    // does so only when it recognises the type.
    form.CpuTyp.OnChange = [&form](ui::Component&) { form.CPUTypChange(); };
    // Two things hang on a page change here: the parameter bytes are handled on every one, the
    // reserved ranges only on entering the process image. The page is recognised by comparing
    // control addresses, so its caption, which depends on the language, plays no part.
    form.CPUPageControl.OnChange = [&form](ui::Component&) {
        if (DBFormParts().parameterBytes) DBFormParts().parameterBytes(NodeCpu);
        // Entering the process image remembers its reserved ranges and DP slave areas before they are
        // edited.
        if (form.CPUPageControl.ActivePage() == &Need<ui::TabSheet>(form, "ProzessabbildTabSheet") &&
            DBFormParts().storeReservedRanges)
            DBFormParts().storeReservedRanges();
    };

    // Symbol files: the program folder, "*.seq"; the file goes into the edit of its page and the record.
    for (const char* button : {"SelSymbolDatei", "Button1"}) {
        // Converted to a string because comparing the two character pointers would compare
        // addresses and not text. The result is captured by value, as the loop variable is gone
        // when the button is clicked.
        const bool cpu = std::string(button) == "Button1";
        Need<ui::Button>(form, button).OnClick = [&form, cpu](ui::Component&) {
            // The form has one open dialog for all its file buttons, so folder, filter and
            // extension are set anew before each use. Otherwise the settings for "2bf" files would
            // still apply here.
            ui::OpenDialog& dialog = form.FOpenDialog;
            std::error_code ec;
            // Changes the current folder of the whole process, so relative paths used elsewhere
            // resolve against the program folder from here on. A failure is put into the error
            // code and ignored, and the dialog still gets its folder from the next line.
            std::filesystem::current_path(GetProgramDir(), ec);
            dialog.InitialDir = GetProgramDir();
            dialog.Filter = FileFilter(LoadMessage(TextNo(1673)), "seq");
            dialog.DefaultExt = "seq";
            // A cancelled dialog ends here, with the edit and the record untouched.
            if (!dialog.Execute()) return;
            Need<ui::Edit>(form, cpu ? "Symboldatei_Cpu" : "Symboldatei").SetText(dialog.FileName);
            // Button1 belongs to the CPU page and SelSymbolDatei to the master page, so the flag
            // picks both the edit and the table. The two tables use the same field name.
            auto& t = DataModule1().FamilyTable(cpu ? NodeCpu : NodeDPHost);
            // With the table closed or the field absent, the file name stays in the edit alone.
            if (t.active() && t.findField("Symboldateiname")) {
                t.edit();
                // Writes the field directly, so the record has the name without depending on
                // whether setting the edit's text triggers its binding. The table is put into edit
                // mode first, as a write to a field needs it.
                t.fieldByName("Symboldateiname").setAsString(dialog.FileName);
            }
        };
    }

    // The bus address combos. An address the pool cannot give the record stays as typed, untaken, for the
    // record's OK to refuse by name: it is not replaced by another one behind the user's back.
    for (ui::ComboBox* box : {&form.MasterAdresse, &form.SlaveAdresse}) {
        // Entering and leaving belong together: entering gives the record's address back to the
        // pool and lists the free ones, leaving takes the chosen one or notes it as refused. The
        // pointer to the box is captured by value, so each handler keeps its own box.
        box->OnEnter = [&form, box](ui::Component&) { form.MasterAdresseEnter(box); };
        box->OnExit = [&form, box](ui::Component&) {
            // Trimmed by hand, blanks only. For " 12 " the first other character is at 1 and the
            // last at 2, so two characters from 1 are kept, "12". A text of blanks alone becomes
            // empty.
            std::string text = box->Text();
            const auto b = text.find_first_not_of(' ');
            text =
                b == std::string::npos ? std::string() : text.substr(b, text.find_last_not_of(' ') - b + 1);
            // Stays -1 when the text is not a usable number, and the range test below then refuses
            // it.
            int address = -1;
            // Checking for digits only and at most three of them before converting means that stoi
            // can neither throw nor overflow, as the largest value is 999. Texts such as "1a",
            // "-5" or "0012" are not converted and keep -1.
            if (!text.empty() && text.size() <= 3 &&
                text.find_first_not_of("0123456789") == std::string::npos)
                address = std::stoi(text);
            // Without the part no address counts as taken. The question is also asked with -1, but
            // the answer then has no effect, because the text is either empty or already out of
            // range.
            const bool free = DBFormParts().addressFree ? DBFormParts().addressFree(address) : true;
            // An empty text is not refused but goes on to MasterAdresseExit. "126" passes if it is
            // free, "127" is refused whatever the pool says.
            if (!text.empty() && (address < 1 || address > 126 || !free)) {
                // The trimmed text goes back into the box because BusAddressRefused compares the
                // box with RefusedText character by character. Blanks left standing would make the
                // refusal go unrecognised.
                box->SetText(text);
                RefusedBox = box;
                RefusedText = text;
                // Leaving here skips MasterAdresseExit, so the refused address is not taken for
                // the record.
                return;
            }
            // An accepted or empty text ends an earlier refusal, which might otherwise match again
            // if the same text were typed later.
            ForgetRefusedBusAddress();
            form.MasterAdresseExit(box);
        };
    }
}

// Fills the lists whose contents are known only at run time: the module addresses, and the CPU
// types from the language texts and the supplied models.
void CreateDPPages(TDBForm& form) {
    std::vector<std::string> addresses;
    // 256 entries, "0" to "255", the same span DPRanges allows for the reserved input and output
    // ranges. Both address boxes get the same list.
    for (int i = 0; i <= 255; ++i)
        addresses.push_back(std::to_string(i));
    form.ModulEAdr.SetItems(addresses);
    form.ModulAAdr.SetItems(addresses);
    // Set in code because DPCaptions has no row for this sheet.
    Sheet(form.CPUPageControl, 0).SetCaption("System Q20");
    // The entry from text 1615 has to stay first: DPCaptions addresses it as item 0 of CpuTyp.
    // CPUTypChange recognises it by the same text and gives it the code 0.
    std::vector<std::string> models = {LoadMessage(TextNo(1615))};
    // Without this part the list consists of that first entry alone.
    if (DBFormParts().cpuModels)
        for (auto& m : DBFormParts().cpuModels())
            models.push_back(m);
    form.CpuTyp.SetItems(models);
}

} // namespace

// The pages register while the program loads. Nothing calls into them, so the library's link options name
// this flag: every program that links the library keeps them.
extern "C" {
// A const object at namespace scope has internal linkage in C++ unless it was declared extern
// before. This declaration makes the flag visible to the linker, and the C linkage gives it a
// plain name that link options can state.
extern const bool ProfibusFormPagesRegistered;
// Set during start-up, after the tables above, because objects in one source file are initialised
// in the order they are defined; moved above them, it could register tables that are not yet
// built. The && means that the DP pages are registered only if registering the LAN page returned
// true.
const bool ProfibusFormPagesRegistered =
    RegisterDBFormPages({NodeLan,
                         LanPages,
                         LanFields,
                         LanCaptions,
                         {},
                         {},
                         ConnectLanPage,
                         CreateLanPage,
                         nullptr,
                         LanValues,
                         {},
                         ShowResponseFactor}) &&
    RegisterDBFormPages({NodeDPHost, DPPages, DPFields, DPCaptions, DPUsed, DPEditStateCombos, ConnectDPPages,
                         CreateDPPages, nullptr, DPValues, DPRanges});
}

// --- LAN page -------------------------------------------------------------------------------------------

void TDBForm::BaudrateChange() {
    // While showing_ is set, a change of the box does not count as a choice by the user. Without
    // this return, filling the box from a record would recalculate and confirm that record.
    if (showing_) return;
    // Comes before the calculation, which reads the bus parameters that follow from the baud rate.
    // In the other order it would work with those of the previous rate.
    if (DBFormParts().applyBaudRate) DBFormParts().applyBaudRate(*this, Baudrate.Text(), false);
    // This does all that the button does, so choosing a baud rate also confirms the record and
    // brings the bus parameter page to the front.
    CalculateBusClick();
}

// Confirms the record first and calculates afterwards, so the calculation starts from what has
// just been entered.
void TDBForm::CalculateBusClick() {
    // The tree form may not exist, in which case this step is left out and the calculation still
    // runs.
    if (TVForm1) TVForm1->ExpandFully(TVForm1->CurrentNode);
    OKBitBtnClick();
    // 0 means there is nothing to report; any other value is the number of the message to show.
    if (const int msg = DBFormParts().calculateBus(*this)) ShowMessageById(static_cast<unsigned>(msg));
    // Sheet 1 holds the bus parameters and the results. It is shown after a message too, so the
    // values concerned are in view.
    LanPageControl.SetActivePage(&Sheet(LanPageControl, 1));
}

// --- bus addresses, slave and CPU pages -----------------------------------------------------------------

bool BusAddressRefused(const ui::ComboBox& box) {
    // Both conditions are needed: the box, because the other box may show the same number, and the
    // text, because typing something else ends the refusal without anyone clearing it. With
    // nothing refused the pointer is null and matches no box.
    return RefusedBox == &box && box.Text() == RefusedText;
}

void ForgetRefusedBusAddress() {
    // The null pointer alone ends the refusal; the text is emptied with it so that the pair stays
    // consistent. Called on entering an address box and on leaving one with an accepted or empty
    // text.
    RefusedBox = nullptr;
    RefusedText.clear();
}

// Serves both address boxes and tells them apart by address, which decides whether the master's or
// the slave's record is asked for its bus address.
void TDBForm::MasterAdresseEnter(ui::Control* sender) {
    // The cast gives null for a null sender as well as for a control of another kind, and then
    // nothing is released or listed.
    auto* box = dynamic_cast<ui::ComboBox*>(sender);
    if (!box) return;
    auto& parts = DBFormParts();
    box->SetItems({});
    // The address the box shows is the record's own, unless the pool did not give it to the record.
    const int shown = BusAddress(box == &MasterAdresse ? NodeDPHost : NodeDPSlave);
    // Released before the list is built, so that the record's own address counts as free: a
    // station at 5 finds 5 in its list and can keep it. A refused address must not be released,
    // because the pool may hold it for another station, which would then lose it. A negative value
    // means there is no address to give back.
    if (shown >= 0 && parts.releaseAddress && !BusAddressRefused(*box)) parts.releaseAddress(shown);
    // Has to follow the release, whose condition still reads the refusal.
    ForgetRefusedBusAddress();
    // Collected first and handed over in one go. Without the addressFree part each number in the
    // loop is listed.
    std::vector<std::string> free;
    for (int a = 0; a <= 126; ++a)
        if (!parts.addressFree || parts.addressFree(a)) free.push_back(std::to_string(a));
    box->SetItems(free);
}

// The station types depend on the family, so both the list and the chosen text are emptied before
// the new list is fetched. If no part supplies the types, the box stays empty and does not keep a
// type of the former family.
void TDBForm::SlaveFamilieChange() {
    Stationstyp.SetItems({});
    Stationstyp.SetText("");
    if (DBFormParts().stationTypes) Stationstyp.SetItems(DBFormParts().stationTypes(SlaveFamilie.Text()));
}

void TDBForm::StationstypChange(ui::Component* sender) {
    // Empties every cell, row 0 included, but keeps the grid's size. Otherwise values of the
    // former station type could remain where the new one has fewer parameters.
    for (int r = 0; r < ParaGrid.RowCount(); ++r)
        for (int c = 0; c < ParaGrid.ColCount(); ++c)
            ParaGrid.SetCell(c, r, "");
    // Runs before the new parameters are read, and also when reading them fails, so what belonged
    // to the former type does not depend on the success of the new one.
    KButtonFreeClick();
    // KButtonCreateClick runs only if the part is set and reports success. The family is fixed as
    // NodeDPSlave, since this method serves the slave's station type alone.
    if (DBFormParts().readUserParameters && DBFormParts().readUserParameters(NodeDPSlave))
        KButtonCreateClick(sender);
}

// Turns the chosen text into a type code, stores it in the CPU record and then fits the pages to
// the code the record holds.
void TDBForm::CPUTypChange() {
    const std::string text = CpuTyp.Text();
    auto& t = DataModule1().CPUTable1;
    // -1 stands for a type that is not recognised, which the steps below neither store nor match
    // to a group of CPUs.
    int code = -1;
    // Compared with the text in the current language, the same one CreateDPPages put first in the
    // list. It is tested before cpuCode is asked, so that part does not have to know this entry.
    if (text == LoadMessage(TextNo(1615)))
        code = 0;
    else if (DBFormParts().cpuCode)
        code = DBFormParts().cpuCode(text.substr(0, 11));
    // An unrecognised text, for instance one half typed, leaves the stored type alone. So does a
    // closed table or one without the field.
    if (code >= 0 && t.active() && t.findField("CpuTyp")) {
        t.edit();
        t.fieldByName("CpuTyp").setAsInteger(code);
    }
    // The record has the last word: if the text was not recognised, the code stored earlier
    // replaces the -1, and the pages follow the record and not the text. With a null field or a
    // closed table the code from the text stands.
    if (t.active() && t.findField("CpuTyp") && !t.fieldByName("CpuTyp").isNull())
        code = t.fieldByName("CpuTyp").asInteger();
    // Two separate groups of codes: 16 is still S5, 100 to 112 are IEC. 0, -1 or 50 belong to
    // neither, and then both system parameter pages are hidden and the export button is disabled.
    const bool s5 = code >= 1 && code <= 16, iec = code >= 100 && code <= 112;
    // Follows the lookup in the record, so that the limits fit the stored type in the same way as
    // the visible pages do.
    SetCpuSystemRanges(*this, code);
    Sheet(CPUPageControl, 1).SetTabVisible(s5);
    Sheet(CPUPageControl, 2).SetTabVisible(iec);
    if (TVForm1) TVForm1->BBExport.SetEnabled(s5 || iec);
    // This goes by the whole text of the box, not by the code or the shortened text, and the
    // comparison is case-sensitive: "DP" anywhere in the name shows the slave areas.
    DPPanel.SetVisible(text.find("DP") != std::string::npos);
}

// The rows in DPRanges are fixed, so ranges that depend on the CPU type are set here on each call,
// replacing those of the type before.
void SetCpuSystemRanges(TDBForm& form, int code) {
    // The last IEC type's system parameters are not tested: any number of the field, or none.
    struct Param {
        // The name of the edit on the IEC page, as listed in CPUPageRows; SetFieldRange is given
        // the control by this name.
        const char* box;
        // Both bounds are part of the range.
        std::int64_t min, max;
    };
    static const Param iec[] = {{"Zykluszeit", 1, 2550},
                                {"ZykOverride", 0, 1000},
                                {"Anlaufverzoegerung", 0, 100000},
                                {"Zeitraster", 1, 10000}};
    // 112 is the highest code CPUTypChange treats as IEC. Codes below it get the limits, including
    // -1, 0 and the S5 codes, for which the IEC page is hidden.
    const bool limits = code < 112;
    // With code 100, Zykluszeit takes 1 to 2550 and may not be left empty. With code 112 it takes
    // 0 to 2147483647, the largest signed 32-bit number, and may be empty.
    for (const Param& p : iec)
        form.SetFieldRange(p.box, limits ? p.min : 0, limits ? p.max : 2147483647, limits, -1, false);
}

// Registered with the LAN pages as the last of their functions. It rewrites the factor in place,
// from the text the edit already holds.
void ShowResponseFactor(TDBForm& form) {
    // Looks the edit up with a null result allowed, so a form without this control is passed over
    // quietly.
    if (auto* edit = ui::control<ui::Edit>(form, "AnsprechTdr"))
        edit->SetText(ResponseFactorShown(edit->Text()));
}
