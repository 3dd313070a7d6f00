// The filter settings: the station (hardware) filter that travels to the capture library at every
// start, and the software filters of the analysis (protocol groups, TPDU types, addresses). They live in
// section `QevFilter` of the settings file; the filter dialog shows them.
#pragma once

#include "platform/ini/ini.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qevano {

inline constexpr const char* FilterSection = "QevFilter";

// The protocol groups of the protocol filter, as the dialog lists them.
inline const std::array<const char*, 6> ProtocolGroups = {"Iso-Tp (H1)", "Tcp-Ip 802.2", "Tcp-Ip Ethernet",
                                                          "Netware",     "Netbios",      "<Unbekannt>"};

struct TAnzeigeFilter {
    // Stationen
    bool PairFilterAktiv = false;
    int Richtung = 1; // 0 " A -> B", 1 " A <-> B", 2 " A <- B"; -1 no item
    bool JedeStationA = false;
    bool JedeStationB = false;
    // FilterPairGrid: row 0 is the header; rows 1 .. count-1 hold station A (column 0) and B (column 1).
    std::vector<std::array<std::string, 2>> FilterPairGrid = std::vector<std::array<std::string, 2>>(11);
    // Protokolle: the selected groups.
    bool ProtFilterAktiv = false;
    std::vector<std::string> ProtBoxDest;
    // TPDU´s
    bool TPDUFilterAktiv = false;
    bool CR = true, DR = true, CC = true, DC = true, AK = true, DA = true, ED = true, RJ = true, ER = true,
         DG = true;
    // Adressen
    bool AdressFilterAktiv = false;
    int Verknuepfung = 0; // 0 Und: every given field must match; 1 Oder: one is enough (not stored)
    std::string MacSource, MacDest, ScrRef, DestRef, TcpIpSource, TcpIpDest, SourcePort, DestPort, AlterPort;
    bool Swap = false;

    // Derived bit sets, recomputed whenever the settings are written or read.
    std::uint16_t ProtocolFlags = 0;
    std::uint16_t TpduFlags = 0;
    void UpdateProtocolFlags();
    void UpdateTpduFlags();

    // Reads the section as the dialog's Cancel does (defaults for missing keys).
    void Read(const platform::ini::IniFile& ini);
    // Writes the section as the dialog's OK does.
    [[nodiscard]] bool Write(platform::ini::IniFile& ini);
    // Whether a software filter (protocol, TPDU or address) is on: the frame list's caption says so.
    bool SoftwareFilterActive() const { return ProtFilterAktiv || TPDUFilterAktiv || AdressFilterAktiv; }
};

} // namespace qevano
