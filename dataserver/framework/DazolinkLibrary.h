// Binding of the outside Dazolink library DZSL.DLL (DZSL_W95.DLL outside the Windows NT family): its
// 44 exported names, loaded by name from the program folder. What is called through them belongs to the
// Dazolink serving module.
#pragma once

#include "platform/dynlib/dynlib.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace dataserver::framework {

class DazolinkLibrary {
public:
    static constexpr std::size_t kEntryCount = 44;
    static const std::array<const char*, kEntryCount> kNames;
    // What an entry point without the library answers: a failure with only bits 31 and 24 set.
    static constexpr std::int32_t kDefaultResult = static_cast<std::int32_t>(0x81000000u);

    // 0 loaded and bound (or Dazolink not enabled: nothing loaded), 1 the library is missing, 2 an entry
    // point is missing (the others stay bound).
    int Load(const std::filesystem::path& folder, bool ntFamily, bool enabled);
    void Unload();
    bool Loaded() const { return library_.loaded(); }
    const std::string& FileName() const { return fileName_; }
    // The bound address of entry `index` (in the order of kNames), nullptr for the default.
    void* Entry(std::size_t index) const { return index < kEntryCount ? entries_[index] : nullptr; }

private:
    platform::dynlib::Library library_;
    std::string fileName_ = "DZSL.DLL";
    std::array<void*, kEntryCount> entries_{};
};

} // namespace dataserver::framework
