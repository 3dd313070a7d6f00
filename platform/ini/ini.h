// The INI file object of the Windows platform: case-insensitive sections and keys, reads with a default,
// writes that go to the file at once. Several objects and several programs may share one file: every
// write re-reads the file under a lock, changes the one key and replaces the file atomically, so nobody
// undoes another writer's keys. A damaged or unreadable file reads as empty (every read gives its default).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

class IniFile {
public:
    explicit IniFile(std::filesystem::path file);

    const std::filesystem::path& fileName() const { return file_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Decimal, or hex with "$" or "0x"; the default for anything else.
    long ReadInteger(std::string_view section, std::string_view key, long def) const;
    // A number other than 0 is true; "true"/"false" are read too. The default for anything else.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Each returns false when the file could not be written; the file is then unchanged.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, long value);
    bool WriteBool(std::string_view section, std::string_view key, bool value); // "1" / "0"
    bool DeleteKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);

    std::vector<std::string> ReadSection(std::string_view section) const; // key names in file order
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSectionValues(std::string_view section) const; // "key=value"
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // One file as lines; public so that tests and tools can parse a text without a file.
    struct Line {
        enum Kind { Other, Section, Entry } kind = Other;
        std::string text;  // the line as it stood (kept for comments and blank lines)
        std::string name;  // section or key name
        std::string value; // entry value, trimmed and unquoted
    };
    static std::vector<Line> Parse(std::string_view content);

private:
    void refresh() const;
    template <class Change> bool modify(Change change);

    std::filesystem::path file_;
    mutable std::vector<Line> lines_;
    mutable std::int64_t stamp_ = -1; // modification time and size of what lines_ holds
    mutable std::uint64_t inode_ = 0;
    mutable std::uint64_t size_ = 0;
};

} // namespace platform::ini
