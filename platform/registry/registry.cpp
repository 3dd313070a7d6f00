/*
 * Keeps settings in two INI files: profile entries as plain text, registry values with their type
 * written as a prefix of the text, so that a query for one type can turn down a value of another.
 * Registry queries and changes first turn root and key into one section name through SectionName,
 * then hand that name to the INI object, which does the reading and writing. The tree of keys
 * exists only in those names: a key lies below another when its name continues the other's after a
 * backslash, and DeleteKey relies on that.
 */
#include "platform/registry/registry.h"

#include "platform/fs/fs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace platform::registry {

namespace {

constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kStringPrefix = "sz:";

// The size test comes first, so a text shorter than the prefix is simply no match. "DWORD:" counts
// the same as "dword:".
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && platform::fs::iequals(text.substr(0, prefix.size()), prefix);
}

} // namespace

WinIni::WinIni(const std::filesystem::path& folder) : ini_(fs::resolve(folder, "WIN.INI")) {}

long WinIni::GetProfileInt(std::string_view section, std::string_view key, long def) const {
    // Only a missing key gives the default. A key that is there with an empty or non-numeric value
    // goes on to the parsing below and ends as 0.
    if (!ini_.ValueExists(section, key)) return def;
    auto text = ini_.ReadString(section, key, "");
    // Leading blanks, an optional sign and the digits that follow; anything else ends the number.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    // Steps over one sign of either kind, but only '-' sets the flag. A second sign is no digit,
    // so "--5" gives 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0xFFFFFFFFLL) value = 0xFFFFFFFFLL; // saturates instead of overflowing
    }
    // The limit applies to the magnitude, before the sign. Where long has 64 bits, "-99999999999"
    // therefore gives -4294967295.
    return static_cast<long>(negative ? -value : value);
}

std::string WinIni::GetProfileString(std::string_view section, std::string_view key,
                                     std::string_view def) const {
    return ini_.ReadString(section, key, def);
}

bool WinIni::WriteProfileString(std::string_view section, std::string_view key, std::string_view value) {
    return ini_.WriteString(section, key, value);
}

// A line of registry.ini that is not read (a value written "CpServerAddress 127.0.0.1") would leave its
// setting at a default that may open wider than the line meant: such a line makes the file unreadable.
Registry::Registry(const std::filesystem::path& folder)
    : ini_(fs::resolve(folder, "registry.ini"), ini::IniFile::OtherLines::Refuse) {}

std::string Registry::SectionName(Root root, std::string_view key) {
    std::string name;
    switch (root) {
    case Root::LocalMachine:
        name = "HKEY_LOCAL_MACHINE";
        break;
    case Root::ClassesRoot:
        name = "HKEY_CLASSES_ROOT";
        break;
    case Root::CurrentUser:
        name = "HKEY_CURRENT_USER";
        break;
    }
    std::string part;
    // Empty parts add nothing, which is what removes doubled and outer separators: "/a//b/"
    // flushes "", "a", "", "b" and "", and appends only "\a\b". The case of the key is left as
    // given.
    auto flush = [&] {
        if (!part.empty()) name += "\\" + part;
        part.clear();
    };
    for (char c : key) {
        if (c == '\\' || c == '/')
            flush();
        else
            part += c;
    }
    // The last part has no separator after it unless the key ends in one, so it is added here.
    flush();
    return name;
}

std::optional<std::uint32_t> Registry::QueryDword(Root root, std::string_view key,
                                                  std::string_view value) const {
    auto section = SectionName(root, key);
    if (!ini_.ValueExists(section, value)) return std::nullopt;
    auto text = ini_.ReadString(section, value, "");
    if (!startsWithIgnoringCase(text, kDwordPrefix)) return std::nullopt;
    auto digits = text.substr(kDwordPrefix.size());
    // Eight hex digits are the most that fit 32 bits; a longer number is refused, not cut. Fewer
    // are fine: "dword:a" is 10.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    // strtoul would stop quietly at the first bad character and would also accept blanks, a sign
    // or "0x". Checking every character first keeps "12zz" from being read as 0x12.
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

std::optional<std::string> Registry::QueryString(Root root, std::string_view key,
                                                 std::string_view value) const {
    auto section = SectionName(root, key);
    if (!ini_.ValueExists(section, value)) return std::nullopt;
    auto text = ini_.ReadString(section, value, "");
    if (!startsWithIgnoringCase(text, kStringPrefix)) return std::nullopt;
    // "sz:" with nothing after it gives an empty string, which a caller can tell from nullopt.
    return text.substr(kStringPrefix.size());
}

std::optional<std::string> Registry::ReadText(Root root, std::string_view key, std::string_view value,
                                              std::string_view def) const {
    auto section = SectionName(root, key);
    if (!ini_.ValueExists(section, value)) return std::string(def);
    auto text = ini_.ReadString(section, value, "");
    // Must come before the scan for a type, since "sz:" itself has the form of one and would be
    // turned down there.
    if (startsWithIgnoringCase(text, kStringPrefix)) return text.substr(kStringPrefix.size());
    // A type is a word of letters, digits, '_' or '(' ')' ("dword", "hex(2)", "multi_sz") before a ':'.
    std::size_t i = 0;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' ||
                               text[i] == '(' || text[i] == ')'))
        ++i;
    if (i > 0 && i < text.size() && text[i] == ':') return std::nullopt;
    return text;
}

std::optional<std::string> Registry::QueryRaw(Root root, std::string_view key, std::string_view value) const {
    auto section = SectionName(root, key);
    if (!ini_.ValueExists(section, value)) return std::nullopt;
    return ini_.ReadString(section, value, "");
}

std::uint32_t Registry::ReadDword(Root root, std::string_view key, std::string_view value,
                                  std::uint32_t def) const {
    return QueryDword(root, key, value).value_or(def);
}

bool Registry::SetDword(Root root, std::string_view key, std::string_view value, std::uint32_t data) {
    char text[16];
    // Always eight digits, 10 becoming "0000000a", so the text meets the length limit in
    // QueryDword.
    std::snprintf(text, sizeof text, "%08x", data);
    return ini_.WriteString(SectionName(root, key), value, std::string(kDwordPrefix) + text);
}

bool Registry::SetString(Root root, std::string_view key, std::string_view value, std::string_view data) {
    // The prefix goes before any text, so the string "dword:1" is stored as "sz:dword:1" and comes
    // back as a string.
    return ini_.WriteString(SectionName(root, key), value, std::string(kStringPrefix) + std::string(data));
}

bool Registry::DeleteValue(Root root, std::string_view key, std::string_view value) {
    return ini_.DeleteKey(SectionName(root, key), value);
}

std::vector<std::string> Registry::ValueNames(Root root, std::string_view key) const {
    return ini_.ReadSection(SectionName(root, key));
}

bool Registry::KeyExists(Root root, std::string_view key) const {
    return ini_.SectionExists(SectionName(root, key));
}

// The names in `keep` protect values of the key itself only; sections below it go whole. An empty
// key names the root alone, so every key under that root is deleted.
bool Registry::DeleteKey(Root root, std::string_view key, std::initializer_list<std::string_view> keep) {
    auto section = SectionName(root, key);
    // The closing backslash keeps a sibling out: deleting "Software\A" must not take "Software\AB"
    // with it.
    auto below = section + "\\";
    const auto kept = [&](std::string_view value) {
        return std::any_of(keep.begin(), keep.end(),
                           [&](std::string_view k) { return platform::fs::iequals(value, k); });
    };
    // Deletions are gathered here while the loop reads sections and values from ini_, and are
    // written together by Commit.
    ini::IniFile::Batch batch(ini_);
    for (const auto& name : ini_.ReadSections()) {
        bool under = name.size() > below.size() &&
                     platform::fs::iequals(std::string_view(name).substr(0, below.size()), below);
        if (under) {
            batch.EraseSection(name);
        } else if (platform::fs::iequals(name, section)) {
            const auto values = ini_.ReadSection(name);
            // With no value to keep, which includes a key without values, the whole section goes.
            // Otherwise the section stays and loses its other values one by one.
            if (std::none_of(values.begin(), values.end(), kept))
                batch.EraseSection(name);
            else
                for (const auto& value : values)
                    if (!kept(value)) batch.DeleteKey(name, value);
        }
    }
    // An empty batch means that no section matched or that every value found is kept. There is
    // nothing to write, and the call counts as a success.
    return batch.size() == 0 || batch.Commit();
}

} // namespace platform::registry
