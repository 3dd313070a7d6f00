// The registry keys and the WIN.INI sections that the data server and its framework read, kept in INI
// files in the program folder: "WIN.INI" holds the profile sections as they stand, "registry.ini" holds
// one section per key, named by its root and path ("HKEY_LOCAL_MACHINE\Software\...", compared ignoring
// case), with one entry per value. A value keeps its type: "dword:0000000a" for a 32-bit number, "sz:"
// followed by the text for a string. Both files are read afresh on every call, so a setting changed
// by hand takes effect at the next read, as it does on Windows, unless the reading is held (Hold): a
// program's start takes every setting from one reading that it checked.
#pragma once

#include "platform/ini/ini.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

// The WIN.INI profile.
class WinIni {
public:
    // The file "WIN.INI" in `folder` (found in any case of its name).
    explicit WinIni(const std::filesystem::path& folder);

    // The profile calls: a missing key gives the default; otherwise the value's leading decimal
    // number (optionally signed), 0 when it has none.
    long GetProfileInt(std::string_view section, std::string_view key, long def) const;
    std::string GetProfileString(std::string_view section, std::string_view key, std::string_view def) const;
    bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value);

    const std::filesystem::path& fileName() const { return ini_.fileName(); }

private:
    ini::IniFile ini_;
};

enum class Root { LocalMachine, ClassesRoot, CurrentUser };

// The registry.
class Registry {
public:
    // The file "registry.ini" in `folder` (found in any case of its name).
    explicit Registry(const std::filesystem::path& folder);

    // A REG_DWORD value; nullopt when the key or value is missing or the value has another type.
    std::optional<std::uint32_t> QueryDword(Root root, std::string_view key, std::string_view value) const;
    // A REG_SZ value; nullopt when missing or of another type.
    std::optional<std::string> QueryString(Root root, std::string_view key, std::string_view value) const;
    // A value meant as text: a REG_SZ value, or a value written by hand without a type ("127.0.0.1"),
    // taken as it stands; `def` when the value is missing; nullopt when it has another type
    // ("dword:0000000a", or any other "name:" before it), so that a caller never takes such a value
    // for a missing one.
    std::optional<std::string> ReadText(Root root, std::string_view key, std::string_view value,
                                        std::string_view def) const;
    // The value as it stands in the file, its type written before it ("dword:00000010", "sz:x", or text
    // written by hand without one); nullopt when the key or the value is missing.
    std::optional<std::string> QueryRaw(Root root, std::string_view key, std::string_view value) const;
    // The DWORD or `def`, the rule by which the framework reads its settings.
    std::uint32_t ReadDword(Root root, std::string_view key, std::string_view value, std::uint32_t def) const;

    bool SetDword(Root root, std::string_view key, std::string_view value, std::uint32_t data);
    bool SetString(Root root, std::string_view key, std::string_view value, std::string_view data);
    bool DeleteValue(Root root, std::string_view key, std::string_view value);
    bool KeyExists(Root root, std::string_view key) const;
    // Deletes the key with its values and every key below it, in one replace of the file. Values named in
    // `keep` stay in the key (which then stays too).
    bool DeleteKey(Root root, std::string_view key, std::initializer_list<std::string_view> keep = {});
    // The names of a key's values, in file order (none when the key is missing).
    std::vector<std::string> ValueNames(Root root, std::string_view key) const;

    // The section name of a key: "HKEY_LOCAL_MACHINE\Software\Dazovuride" (slashes become backslashes,
    // doubled and outer backslashes go).
    static std::string SectionName(Root root, std::string_view key);

    const std::filesystem::path& fileName() const { return ini_.fileName(); }
    // The file's sections and values as read (held too), for checks of the names it holds.
    const ini::IniFile& File() const { return ini_; }
    // Why the file cannot be read; empty when it was read or is missing. Every query then gives nothing
    // and every change fails, leaving the file as it is.
    std::string ReadProblem() const { return ini_.ReadProblem(); }
    // Why the last change failed, naming the file; empty after one that succeeded.
    std::string WriteProblem() const { return ini_.WriteProblem(); }
    // Every later query is taken from one reading of the file, made now (see IniFile::Hold); changes fail.
    Registry& Hold() {
        ini_.Hold();
        return *this;
    }

private:
    ini::IniFile ini_;
};

} // namespace platform::registry
