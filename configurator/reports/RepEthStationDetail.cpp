/*
 * Builds one long block of captions and values for each Ethernet station. The constructor collects
 * the items in a vector, in the order they are to appear, and hands them to AddFieldBlock in one
 * go. The value lambdas hold just a field name or prefix and read the table when the report runs.
 * Items with an empty value function, such as ParameterH1, are headings for the group that
 * follows, so a new parameter has to be inserted in its group and not simply appended.
 */
#include "configurator/reports/RepEthStationDetail.h"

#include "common/MMessage.h"

namespace {
// The names must match those of the items below, as ParameterH1 does. Items without a row here,
// such as HostName or KeepAliveTime, have just the caption written in the constructor.
const ReportCaption Captions_[] = {
    {1010, "Titel"},
    {1011, "Initialisierung"},
    {1012, "Datum"},
    {1013, "Version"},
    {1014, "Kachelbasisadresse"},
    {1015, "Kachelanzahl"},
    {1016, "Stationsadresse"},
    {1018, "IpAdresse"},
    {1019, "SubnetMaske"},
    {1020, "Router1"},
    {1021, "Router2"},
    {1022, "Router3"},
    {1009, "Uhrinitialisierung"},
    {1025, "Uhrzeitmaster"},
    {1026, "Zeitformat"},
    {1027, "ZielAdresse"},
    {1028, "Adresse"},
    {1029, "ZykluszeitSync"},
    {1023, "ParameterTcpIp"},
    {1024, "ParameterH1"},
};
} // namespace

std::span<const ReportCaption> TReportEthStationDetail::Captions() const {
    return Captions_;
}

TReportEthStationDetail::TReportEthStationDetail()
    : TReportForm("ReportEthStationDetail", "Ethernet-Report", rep::Orientation::Portrait) {
    AddTitle();
    // Joins four numbered fields with dots: the prefix Router1_ reads Router1_0 to Router1_3. The
    // dots do not depend on the values, so four empty texts still give "...". The prefix is copied
    // into the inner lambda, which outlives this call.
    auto quad = [this](const std::string& prefix) {
        return [this, prefix] {
            std::string out;
            for (int i = 0; i < 4; ++i)
                out += (i ? "." : "") + S((prefix + std::to_string(i)).c_str());
            return out;
        };
    };
    auto activeText = [this](const char* field) {
        // True gives text 318, false 319; the choice is made when the station is printed, not when
        // the form is built.
        return [this, field] { return LoadMessage(B(field) ? TextNo(318) : TextNo(319)); };
    };
    std::vector<Item> items = {
        {"Titel", "Station", F("Stationsname")},
        {"Initialisierung", "Initialisierung", {}},
        {"Datum", "Datum", F("Datum")},
        {"Version", "Version", F("Version")},
        {"Kachelbasisadresse", "Kachelbasisadresse", F("KachelBasisadresse")},
        {"Kachelanzahl", "Kachelanzahl", F("Kachelanzahl")},
        {"Stationsadresse", "Stationsadresse", F("Stationsadresse")},
        {"IpAdresse", "IP-Adresse", quad("IPAdresse")},
        {"SubnetMaske", "Subnetzmaske", quad("SubnetMask")},
        {"Router1", "Router 1", quad("Router1_")},
        {"Router2", "Router 2", quad("Router2_")},
        {"Router3", "Router 3", quad("Router3_")},
        {"ParameterTcpIp", "Parameter TCP/IP", {}},
    };
    // One string serves as item name, caption and table field, so its spelling must be exactly
    // that of the field.
    for (const char* f :
         {"KeepAliveTime", "WindowSize", "LargePacketsNum", "LargePacketsSize", "SmallPacketsNum",
          "SmallPacketsSize", "HugePacketsNum", "HugePacketsSize", "TimeoutTime"})
        items.push_back({f, f, F(f)});
    items.push_back({"ParameterH1", "Parameter H1", {}});
    for (const char* f :
         {"MinCredit", "PersistenceCount", "AbortTimeout", "ProtocolOption", "ProtocolClass", "TpduSize",
          "TpduAdditional", "RetransTimeout", "MinRetransTime", "ClosingAbortTimeout",
          "FlowControlWinTimeout", "InactivityMaxCount", "OpenWinTimeout", "MaxOpenWinCount"})
        items.push_back({f, f, F(f)});
    items.push_back({"Uhrinitialisierung", "Uhr-Initialisierung", {}});
    items.push_back({"Uhrzeitmaster", "Uhrzeitmaster", activeText("UhrMaster")});
    // The null test stands before the comparison with 0, so that an unset format is left blank and
    // not taken for MMS.
    items.push_back({"Zeitformat", "Zeitformat", [this] {
                         return Null("UhrZeitformat")     ? ""
                                : I("UhrZeitformat") == 0 ? "MMS"
                                : I("UhrZeitformat") == 1 ? "BCD"
                                                          : "";
                     }});
    // Blank for null and for numbers other than 0 and 1, as with the time format.
    items.push_back({"ZielAdresse", "Zieladresse", [this] {
                         return Null("UhrZieladresseTyp")     ? ""
                                : I("UhrZieladresseTyp") == 0 ? "Broadcast"
                                : I("UhrZieladresseTyp") == 1 ? "Multicast"
                                                              : "";
                     }});
    items.push_back({"Adresse", "Adresse", F("UhrZieladresse")});
    items.push_back({"ZykluszeitSync", "Zykluszeit", F("UhrZykluszeit")});
    items.push_back({"HostName", "Host-Name", F("HostName")});
    items.push_back({"DomainName", "Domain-Name", F("DomainName")});
    items.push_back({"DnsSvr", "DNS-Server", quad("DnsSvr")});
    items.push_back({"SysSsnpAktiv", "SSNP", activeText("SysSSNPAktiv")});
    items.push_back({"SysDnsAktiv", "DNS", activeText("SysDNSAktiv")});
    items.push_back({"SysDhcpAktiv", "DHCP", activeText("SysDHCPAktiv")});
    items.push_back({"SysH1PduSize", "H1-PDU-Größe", F("SysH1PduSize")});
    items.push_back({"SysIpPduSize", "IP-PDU-Größe", F("SysIPPduSize")});
    items.push_back({"AnzIPKListen", "IPK-Listen", F("AnzIPKListen")});
    // The rule above each station, the fields below it.
    AddFieldBlock("DetailBand", std::move(items), 2, {}, 3).line(0, 1, 185, 0);
    AddFooter();
}
