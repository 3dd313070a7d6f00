/*
 * Carries the filter settings between their members and their section of the settings file, and
 * derives two bit sets from them. Two tables pair a file key with the member it belongs to;
 * reading and writing walk the same tables, so a new entry reaches both. Reading fills in defaults
 * for missing keys and bounds the counts, while writing gathers the values in one batch and
 * returns the result of its commit. Both recompute the bit sets, but code that changes the members
 * directly has to call the update methods itself.
 */
#include "analyzer/QevAFilter.h"

#include <algorithm>

namespace qevano {

namespace {
// Ties one check box to its key, to its member (a pointer to member, applied with this->*) and to
// its bit in TpduFlags. The ten bits are distinct and give 0x3FF together.
struct TpduBox {
    const char* key;
    bool TAnzeigeFilter::*box;
    std::uint16_t bit;
};
const TpduBox tpduBoxes[] = {
    {"CRCheck", &TAnzeigeFilter::CR, 0x001}, {"DRCheck", &TAnzeigeFilter::DR, 0x002},
    {"CCCheck", &TAnzeigeFilter::CC, 0x004}, {"DCCheck", &TAnzeigeFilter::DC, 0x008},
    {"AKCheck", &TAnzeigeFilter::AK, 0x010}, {"DACheck", &TAnzeigeFilter::DA, 0x020},
    {"EDCheck", &TAnzeigeFilter::ED, 0x040}, {"RJCheck", &TAnzeigeFilter::RJ, 0x080},
    {"ERCheck", &TAnzeigeFilter::ER, 0x100}, {"DGCheck", &TAnzeigeFilter::DG, 0x200},
};
struct TextField {
    const char* key;
    std::string TAnzeigeFilter::*field;
};
const TextField textFields[] = {
    {"MacSource", &TAnzeigeFilter::MacSource},     {"MacDest", &TAnzeigeFilter::MacDest},
    {"ScrRef", &TAnzeigeFilter::ScrRef},           {"DestRef", &TAnzeigeFilter::DestRef},
    {"TcpIpSource", &TAnzeigeFilter::TcpIpSource}, {"TcpIpDest", &TAnzeigeFilter::TcpIpDest},
    {"SourcePort", &TAnzeigeFilter::SourcePort},   {"DestPort", &TAnzeigeFilter::DestPort},
    {"AlterPort", &TAnzeigeFilter::AlterPort},
};
// Bounds for counts read from the file, so a damaged file cannot make the dialog build huge lists.
constexpr long MaxGridRows = 100;
constexpr long MaxSelectedGroups = 100;
} // namespace

// `bits` runs parallel to ProtocolGroups, so the two must change together; its values are not in
// rising order, as the fourth is 0x10 and the fifth 0x08. Names are compared whole: an unknown one
// adds nothing and a repeated one sets the same bit again. "Tcp-Ip 802.2" with "<Unbekannt>" gives
// 0x02 | 0x8000 = 0x8002.
void TAnzeigeFilter::UpdateProtocolFlags() {
    static const std::uint16_t bits[6] = {0x01, 0x02, 0x04, 0x10, 0x08, 0x8000};
    ProtocolFlags = 0;
    for (const auto& entry : ProtBoxDest)
        for (std::size_t g = 0; g < ProtocolGroups.size(); ++g)
            if (entry == ProtocolGroups[g]) ProtocolFlags |= bits[g];
}

void TAnzeigeFilter::UpdateTpduFlags() {
    TpduFlags = 0;
    for (const auto& b : tpduBoxes)
        if (this->*b.box) TpduFlags |= b.bit;
}

void TAnzeigeFilter::Read(const platform::ini::IniFile& ini) {
    const char* s = FilterSection;
    PairFilterAktiv = ini.ReadBool(s, "PairFilterAktiv", false);
    long dir = ini.ReadInteger(s, "Direction", 1);
    // A value out of range falls back to the default and is not clamped: 7 becomes 1, not 2.
    Richtung = dir >= -1 && dir <= 2 ? static_cast<int>(dir) : 1;
    JedeStationA = ini.ReadBool(s, "AllStationA", false);
    JedeStationB = ini.ReadBool(s, "AllStationB", false);
    // The count includes the header row, so the default of 11 means ten station pairs and the
    // lower bound of 2 keeps one. A stored 0 becomes 2, and 5000 becomes 100.
    const long rows = std::clamp(ini.ReadInteger(s, "StationPairCount", 11), 2L, MaxGridRows);
    FilterPairGrid.assign(static_cast<std::size_t>(rows), {});
    for (long r = 1; r < rows; ++r) {
        FilterPairGrid[r][0] = ini.ReadString(s, "GridPairStatA" + std::to_string(r), "");
        FilterPairGrid[r][1] = ini.ReadString(s, "GridPairStatB" + std::to_string(r), "");
    }
    ProtFilterAktiv = ini.ReadBool(s, "ProtFilterAktiv", false);
    const long count = std::clamp(ini.ReadInteger(s, "ProtDestCount", 0), 0L, MaxSelectedGroups);
    ProtBoxDest.clear();
    for (long i = 0; i < count; ++i)
        ProtBoxDest.push_back(ini.ReadString(s, "ProtDestIndex" + std::to_string(i), ""));
    TPDUFilterAktiv = ini.ReadBool(s, "TPDUFilterAktiv", false);
    // A missing key leaves the box ticked, as in a newly made object, whereas the switches that
    // turn the filters on default to false.
    for (const auto& b : tpduBoxes)
        this->*b.box = ini.ReadBool(s, b.key, true);
    AdressFilterAktiv = ini.ReadBool(s, "AdressFilterAktiv", false);
    for (const auto& t : textFields)
        this->*t.field = ini.ReadString(s, t.key, "");
    Swap = ini.ReadBool(s, "TpSwap", false);
    UpdateProtocolFlags();
    UpdateTpduFlags();
}

bool TAnzeigeFilter::Write(platform::ini::IniFile& ini) {
    const char* s = FilterSection;
    platform::ini::IniFile::Batch batch(ini); // one replace for the whole section
    batch.WriteBool(s, "PairFilterAktiv", PairFilterAktiv);
    batch.WriteInteger(s, "Direction", Richtung);
    batch.WriteBool(s, "AllStationA", JedeStationA);
    batch.WriteBool(s, "AllStationB", JedeStationB);
    batch.WriteInteger(s, "StationPairCount", static_cast<long>(FilterPairGrid.size()));
    for (std::size_t r = 1; r < FilterPairGrid.size(); ++r) {
        batch.WriteString(s, "GridPairStatA" + std::to_string(r), FilterPairGrid[r][0]);
        batch.WriteString(s, "GridPairStatB" + std::to_string(r), FilterPairGrid[r][1]);
    }
    batch.WriteBool(s, "ProtFilterAktiv", ProtFilterAktiv);
    // Read goes by this count, so numbered keys beyond it have no effect on what is loaded.
    batch.WriteInteger(s, "ProtDestCount", static_cast<long>(ProtBoxDest.size()));
    for (std::size_t i = 0; i < ProtBoxDest.size(); ++i)
        batch.WriteString(s, "ProtDestIndex" + std::to_string(i), ProtBoxDest[i]);
    batch.WriteBool(s, "TPDUFilterAktiv", TPDUFilterAktiv);
    for (const auto& b : tpduBoxes)
        batch.WriteBool(s, b.key, this->*b.box);
    batch.WriteBool(s, "AdressFilterAktiv", AdressFilterAktiv);
    for (const auto& t : textFields)
        batch.WriteString(s, t.key, this->*t.field);
    batch.WriteBool(s, "TpSwap", Swap);
    // Done before the commit, so the bit sets match the members even when the commit reports
    // failure.
    UpdateProtocolFlags();
    UpdateTpduFlags();
    return batch.Commit();
}

} // namespace qevano
