// The CPU image (".cfg"): the fixed 6524-byte configuration file of one IEC-family CPU. Every offset of the
// file is named here once, for the export that writes it and the import that reads it. 16-bit numbers are
// little-endian. Texts are Windows-1252, either plain (zeros after the text, none when it fills the field)
// or counted (a length byte, then the characters). k is a module's position in the module table (0..31).
#pragma once

#include <cstddef>
#include <cstdint>

namespace cpuimage {

inline constexpr std::size_t ImageSize = 6524;
inline constexpr std::uint16_t Mark = 220;
inline constexpr int MaxModules = 32;
inline constexpr int MaxParameterBytes = 16;

inline constexpr std::size_t MarkWord = 0;
inline constexpr std::size_t IOCheck = 2;
// 256 descriptors of 8 bytes: the descriptor of byte address a at Descriptors + 8a; bytes 0-3 the input
// half, 4-7 the output half: [module k or 0, channel offset or area index, element kind, byte in channel].
inline constexpr std::size_t Descriptors = 4, DescriptorSize = 8, DescriptorCount = 256;
inline constexpr std::uint8_t AreaSlaveIO = 251, AreaSlavePRM = 252, AreaSlaveDIAG = 253,
                              AreaSlaveSTATE = 254;

inline constexpr std::size_t TypeCode(int k) {
    return 2052 + 2 * static_cast<std::size_t>(k);
}
inline constexpr std::size_t ModulTyp(int k) {
    return 2116 + 64 * static_cast<std::size_t>(k);
}
inline constexpr std::size_t ModulTypWidth = 64;
inline constexpr std::size_t ParameterCount(int k) {
    return 4164 + 18 * static_cast<std::size_t>(k);
}
inline constexpr std::size_t ParameterBytes(int k) {
    return 4166 + 18 * static_cast<std::size_t>(k);
}

inline constexpr std::size_t ModuleCount = 4740;
inline constexpr std::size_t InterfaceCount = 4741;
inline constexpr std::size_t DigitalInputBytes = 4742;
inline constexpr std::size_t DigitalOutputBytes = 4743;
inline constexpr std::size_t DigitalOutputList = 4744, DigitalInputList = 4808, AddressListWidth = 64;
inline constexpr std::size_t Datum = 4872, Uhrzeit = 4882, DateTimeWidth = 10;
inline constexpr std::size_t CpuNr = 4892;
inline constexpr std::size_t Zykluszeit = 4894;
inline constexpr std::size_t ZykOverride = 4896;
inline constexpr std::size_t Anlaufverzoegerung = 4898;
inline constexpr std::size_t Zeitraster = 4900;
inline constexpr std::size_t Anlaufart = 4902;
inline constexpr std::size_t Softwareschutz = 4904;
inline constexpr std::size_t SperrePAAPAE = 4906;
inline constexpr std::size_t Flashsicherung = 4908;
inline constexpr std::size_t StartNetzEin = 4910;
inline constexpr std::size_t HasAnalog = 4914;
inline constexpr std::size_t CpuTypText = 4916, CpuTypTextWidth = 62;
// One byte each: input start, input length, output start, output length, PRM, DIAG, STATE.
inline constexpr std::size_t SlaveAreas = 4978;
inline constexpr std::size_t CpuName = 5498, CpuNameWidth = 64;
// Four words each: input ranges from, to; output ranges from, to.
inline constexpr std::size_t ResInputVon = 5562, ResInputBis = 5570, ResOutputVon = 5578, ResOutputBis = 5586;
inline constexpr std::size_t Symboldateiname = 5594, SymboldateinameWidth = 64;
inline constexpr std::size_t SymboldateiAktiv = 5658;
inline constexpr std::size_t IAdress(int k) {
    return 5660 + 2 * static_cast<std::size_t>(k);
}
inline constexpr std::size_t OAdress(int k) {
    return 5724 + 2 * static_cast<std::size_t>(k);
}
inline constexpr std::size_t Kennung = 5788, KennungWidth = 128;
inline constexpr std::size_t CpuTyp = 5916;

inline constexpr std::uint16_t NoAddress = 0xFFFF;
inline constexpr std::uint8_t NoByte = 0xFF;

} // namespace cpuimage
