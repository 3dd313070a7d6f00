// Typed constants of the configurator.
#pragma once

namespace MConst {
// Fixed texts of the configurator: its name, version and default file names, usable without the
// MConst prefix through the using directive at the end.
inline constexpr const char* VersionText = "Topaxa-Version 2.43";
inline constexpr const char* ProductName = "Topaxa";
inline constexpr const char* DefaultProjectFile = "cp.kpj";
inline constexpr const char* DefaultEthernetExchangeFile = "cp.tpx";
inline constexpr const char* DefaultProfibusExchangeFile = "profi.2bf";
inline constexpr const char* DefaultCpuExchangeFile = "DPQ20.cfg";
} // namespace MConst

using namespace MConst;
