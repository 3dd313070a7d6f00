/*
 * Loads the analyzer's settings from one ini section, writes them back and computes how many
 * frames the buffer holds. Read brings the numbers into their ranges, whereas Write stores the
 * fields as they stand, so a value set elsewhere is checked only at the next Read.
 */
#include "analyzer/QevParameter.h"

#include <algorithm>

namespace qevano {

namespace {
int clampRead(const platform::ini::IniFile& ini, const char* key, long def, long lo, long hi) {
    // A value out of range moves to the nearer bound, not to the default: a Puffergroesse of 500
    // becomes 100. Clamping before the cast keeps a large long from wrapping.
    return static_cast<int>(std::clamp(ini.ReadInteger(ParameterSection, key, def), lo, hi));
}
// A radio group takes only the index of one of its items; anything else leaves the default.
int radioRead(const platform::ini::IniFile& ini, const char* key, long def, long items) {
    long v = ini.ReadInteger(ParameterSection, key, def);
    return static_cast<int>(v >= 0 && v < items ? v : def);
}
} // namespace

void TQevParameter::Read(const platform::ini::IniFile& ini) {
    Framegroesse = clampRead(ini, "Framegroesse", 256, 0, 1550);
    Puffergroesse = clampRead(ini, "Puffergroesse", 2, 1, 100);
    FramesZyk = clampRead(ini, "FramesZyk", 20, 1, 100);
    AdrAnzeige = radioRead(ini, "Adressanzeige", 0, 2);
    Zeitdarstellung = radioRead(ini, "Zeitdarstellung", 0, 1);
    TPDUFormat = radioRead(ini, "TPDU-Format", 2, 3);
    RecordOn = ini.ReadBool(ParameterSection, "RecordOn", false);
    RecordPath = ini.ReadString(ParameterSection, "RecordPath", "");
    RecordCapacity = clampRead(ini, "RecordCapacity", 100, 10, 10000);
}

bool TQevParameter::Write(platform::ini::IniFile& ini) const {
    // The writes are collected in the batch, and Commit's result tells the caller whether they
    // were stored.
    platform::ini::IniFile::Batch batch(ini); // one replace for the whole section
    batch.WriteInteger(ParameterSection, "Framegroesse", Framegroesse);
    batch.WriteInteger(ParameterSection, "Puffergroesse", Puffergroesse);
    batch.WriteInteger(ParameterSection, "FramesZyk", FramesZyk);
    // Written from QevSpeed, not from a field; Read does not take it back.
    batch.WriteInteger(ParameterSection, "Speed", QevSpeed);
    batch.WriteInteger(ParameterSection, "Adressanzeige", AdrAnzeige);
    batch.WriteInteger(ParameterSection, "Zeitdarstellung", Zeitdarstellung);
    batch.WriteInteger(ParameterSection, "TPDU-Format", TPDUFormat);
    batch.WriteBool(ParameterSection, "RecordOn", RecordOn);
    batch.WriteString(ParameterSection, "RecordPath", RecordPath);
    batch.WriteInteger(ParameterSection, "RecordCapacity", RecordCapacity);
    return batch.Commit();
}

unsigned TQevParameter::Capacity() const {
    // Read allows a Framegroesse of 0, which would otherwise divide by zero.
    if (Framegroesse <= 0) return 0;
    // Puffergroesse counts units of 1048576 bytes, multiplied in 64 bits so the product cannot
    // overflow 32. The defaults give 2 * 1048576 / 256 = 8192 frames; a remainder too small for a
    // frame is dropped.
    return static_cast<unsigned>(static_cast<unsigned long long>(Puffergroesse) * 1048576ull /
                                 static_cast<unsigned>(Framegroesse));
}

} // namespace qevano
