// The module type table of the CPU image: one row per central module type of the DPQ20 range (each a module
// of the "DPQ20" GSD file), with its type code, the element kind its I/O descriptors carry and the size of
// one channel in bytes; and the three groups the image counts apart (digital, analog, counter modules).
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct TModuleType {
    const char* type; // the module type text, as the GSD file names the module
    std::uint16_t code;
    std::uint8_t kind;    // element kind of the I/O descriptors
    std::uint8_t spare;   // slots the module takes; not in the image
    std::uint8_t channel; // bytes of one channel: 1 or 2
};

// Element kinds of the descriptors. A counter's status bytes (offsets from 8 on) are digital.
inline constexpr std::uint8_t KindOther = 0, KindDigital = 2, KindAnalog = 3, KindCounter = 4,
                              KindInterface = 5, KindFunction = 6;

std::span<const TModuleType> ModuleTypeTable();
// The row of a type text (the whole text, with case); nullptr when the table has none.
const TModuleType* FindModuleType(const std::string& type);

std::span<const char* const> DigitalModuleTypes();
std::span<const char* const> AnalogModuleTypes();
std::span<const char* const> CounterModuleTypes();
bool IsDigitalModule(const std::string& type);
bool IsAnalogModule(const std::string& type);
bool IsCounterModule(const std::string& type);
