// The net file of the connection parameter library: a text of CR LF lines in sections "[name]" holding
// "key = value" lines, ended by the end of the file or a byte 0x1A. Lines containing ";" are comments.
// Lines ending in LF or CR alone are read too, a UTF-8 mark is no part of the first line, and a file saved as
// UTF-16 is read as its text; a rewrite keeps the file's form and line ends. A file that cannot be read
// as text is never written over.
//
// Every rewrite replaces the whole file atomically (written beside it, then renamed over it) while an
// exclusive lock on the file keeps other writers out, so a failure or a crash never leaves a half-written
// file and two programs writing different sections never undo each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace s5net {

// Statuses shared with the entry points.
enum NetStatus : std::uint16_t {
    kDone = 0,
    kNoSection = 1000,
    kCannotOpen = 1001,
    kEmptySection = 1002,
    kNoMemory = 1003,
    kNotExecutable = 1004,
    kArgumentListTooLong = 1005,
    kNoSpace = 1304,
    kTooManyFiles = 1305,
    kNoSuchFile = 1306,
    kAccessDenied = 1307,
    kBadHandle = 1308,
    kSystemError = 1309,
};

// Names compare without regard to case, the OEM umlauts equal to their capitals.
bool sameName(std::string_view a, std::string_view b);
// The connection name as the section's name: without trailing blanks.
std::string sectionName(std::string_view connectionName);

// One section as it stands in a file's text.
struct Section {
    bool found = false;
    std::size_t begin = 0, end = 0; // bytes from the header line up to the next section or the text's end
    std::vector<std::string> lines; // every line of it but the header and comment lines, in order
};

// The part of a file that holds text: up to its first 0x1A.
std::string_view textPart(std::string_view content);
Section findSection(std::string_view content, std::string_view name);
// The content with the section replaced by "[name]" and the lines (each ended by `lineEnd`), or appended
// when it was not there; with lines == nullptr, the content without the section.
std::string replaceSection(std::string_view content, std::string_view name,
                           const std::vector<std::string>* lines, std::string_view lineEnd = "\r\n");

// Whether the key of a line names `name`: the name over its whole length, then the end, a blank or ",".
bool keyMatches(std::string_view key, std::string_view name);

// The key of a "key = value" line (blanks around it removed), and its value (from the first non-blank
// after "="); both empty for a line without "=".
std::pair<std::string_view, std::string_view> splitKeyLine(std::string_view line);

using KeyValue = std::pair<std::string, std::string>;

// The kept lines of a section: 0 (lines found), kEmptySection, kNoSection or kCannotOpen.
std::uint16_t readSection(const std::filesystem::path& file, std::string_view name,
                          std::vector<std::string>& lines);
// Sets each key in the section (its line, else the first free line, else a new line at the end),
// creating the section and the file as needed.
std::uint16_t writeKeys(const std::filesystem::path& file, std::string_view name,
                        const std::vector<KeyValue>& keys);
// Removes the section; 0 also when there was none.
std::uint16_t removeSection(const std::filesystem::path& file, std::string_view name);
// The connection list: per connection section, in file order, its name, a zero and a flags byte; an
// empty name ends it.
std::uint16_t listConnections(const std::filesystem::path& file, std::span<std::uint8_t> buffer);

} // namespace s5net
