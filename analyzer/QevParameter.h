// The capture and display parameters: slot size, ring size, frames per poll, poll interval, address and
// TPDU display, long-term recording. They live in section `QevParameter` of the settings file; the
// parameter dialog shows them and every other part of the analyzer reads them from here.
#pragma once

#include "platform/ini/ini.h"

#include <string>

namespace qevano {

inline constexpr const char* ParameterSection = "QevParameter";

struct TQevParameter {
    int Framegroesse = 256;   // slot size S in bytes, header included (0 to 1550)
    int Puffergroesse = 2;    // ring size B in megabytes (1 to 100)
    int FramesZyk = 20;       // frames per poll F (1 to 100)
    int QevSpeed = 35;        // poll interval in milliseconds (10 to 100), written but never read back
    int AdrAnzeige = 0;       // 0 Ethernet addresses, 1 IP addresses
    int Zeitdarstellung = 0;  // 0 absolute time
    int TPDUFormat = 2;       // 0 normal class 0/1, 1 normal class 1-4, 2 extended
    bool RecordOn = false;    // long-term recording
    std::string RecordPath;   // recording folder
    int RecordCapacity = 100; // recording capacity R in megabytes (10 to 10000)
    bool Ringbuffer = true;   // ring of recording files (not stored)

    // Reads the section as the dialog's Cancel does: missing keys give the defaults above, numbers are
    // clamped to their ranges as the dialog's spin edits do.
    void Read(const platform::ini::IniFile& ini);
    // Writes the section as the dialog's OK does.
    [[nodiscard]] bool Write(platform::ini::IniFile& ini) const;

    // The ring's geometry from these values: S, and C = B x 1,048,576 div S (0 when S is 0).
    unsigned SlotSize() const { return static_cast<unsigned>(Framegroesse); }
    unsigned Capacity() const;
};

} // namespace qevano
