// The INI file object of the Windows platform: case-insensitive sections and keys, reads with a default,
// writes that go to the file at once. Several objects and several programs may share one file: every
// write re-reads the file under a lock, changes the one key and replaces the file atomically, so nobody
// undoes another writer's keys. A run of keys goes through a Batch, which does the same once for all of
// them. A damaged file reads as far as it has sections and keys; one that cannot be read at all gives every
// default, says why in ReadProblem() and is never written over.
//
// Files come as editors write them: with or without a UTF-8 byte-order mark, in UTF-16 with or without its
// mark, in Windows-1252, with CR LF, LF or CR line ends. A write keeps the file's mark, encoding and line
// ends.
//
// A section given twice (as a shell's ">>" adds one) is one section: its keys are those of all its parts,
// and a key given twice has its later value, as lines added to a file mean. A write changes the line that
// is read; a deleted key or erased section goes from every part.
//
// A line is read as an editor shows it: characters that show as nothing (a byte-order mark where a file
// saved with one was joined to another, a zero-width space, a soft hyphen) are not read, and blanks are
// every character that shows as one (a no-break space around "="). A link is followed; one whose target is
// not there is named, never taken for a missing file.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::ini {

// How a text file is stored: its encoding, whether a byte-order mark opens it, and its line ends (those of
// its first line; a file without one gets LF).
struct TextForm {
    enum Encoding { Bytes, Utf16LE, Utf16BE } encoding = Bytes; // Bytes: UTF-8 or an 8-bit code page
    bool mark = false;
    std::string lineEnd = "\n";
};

// A text file as read: its text (UTF-16 given as UTF-8, the mark left out) and its form. A text holds no
// NUL: 8-bit text with a NUL byte cannot be read (a NUL byte stands where no text does, or a crash left
// its place unwritten), unless its NUL bytes are those of UTF-16 without its mark: then the file is that
// UTF-16. The file's beginning gives its encoding (8-bit text once an 8-bit line has ended before its first
// NUL byte, else UTF-16); lines of the other encoding added behind it (as `>>` in a shell adds them) are
// read as whole lines that end: 8-bit lines behind UTF-16 where a UTF-16 line has ended, UTF-16 lines (with
// or without their own mark) behind 8-bit lines. Bytes that read as neither, or as lines of both, a mark of
// the other byte order than its text, and any other mix cannot be read: the file is never read another way
// instead. 8-bit text is UTF-8 or Windows-1252, never both.
struct TextFile {
    enum State { Missing, Read, Unreadable } state = Missing;
    std::string text;
    TextForm form;
    std::string problem; // with Unreadable: the file and why, for a message
};
// The text ends at the first byte (character) `endOfText` where the file's format says so ('\x1A' of a
// net file); what follows it is not looked at for NULs. '\0': the text runs to the end of the file.
TextFile LoadTextFile(const std::filesystem::path& file, char endOfText = '\0');
// The text of a file's bytes; false (and `problem` says why) when they are no text of a form above.
bool DecodeText(std::string_view bytes, TextFile& out, char endOfText = '\0');
// The bytes of a text in a form: the mark, the encoding; the line ends are the writer's.
std::string EncodeText(std::string_view text, const TextForm& form);

// A text from a file for a message: in quotes, at most `most` characters (a longer one is cut, its size
// said), each character that does not show as itself written as its code point ("<U+200B>").
std::string QuotedText(std::string_view text, std::size_t most = 60);
// A section or key name for a message, whole and without quotes, each character that does not show as
// itself written as its code point ("Brisko<U+FE0F>").
std::string ShownName(std::string_view name);
// Why a section or key name does not show as the name it is, naming the character and its place ("U+FE0F
// as character 7, which an editor does not draw"); empty when it shows as itself. A name may hold no
// character that an editor does not draw (a default-ignorable code point such as a variation selector or a
// Hangul filler, a format or control character, the braille blank) nor a mark that adds nothing drawn (a
// dot above over "i"): a file with such a name cannot be read, and no write makes one.
std::string NameProblem(std::string_view name);

class IniFile {
public:
    // How a line is taken that is neither blank, a comment, a section header nor a "key=value" line (such
    // as "Key value" or "Key: value"): skipped, as an editor shows it, and kept at a write (Skip); or, for
    // settings where a line that is not read would leave a default open wider than the line meant, as a
    // line that cannot be read (Refuse): the file then cannot be read, ReadProblem names the line, and it
    // is never written. Refuse also names a line anywhere that shows otherwise than it reads: one with a
    // control character, a line or paragraph separator (an editor may show two lines), a mark or override
    // of the writing direction (it shows in another order) or a joiner, and a section line with text
    // behind its "]". Every server's settings file is read so.
    enum class OtherLines { Skip, Refuse };
    explicit IniFile(std::filesystem::path file, OtherLines other = OtherLines::Skip);

    const std::filesystem::path& fileName() const { return file_; }

    // One reading for every setting of a start: the file is read now, and every later read is taken from
    // this reading, never from the file again (replaced in between, it would give other values than the
    // ones checked). A held object writes nothing.
    IniFile& Hold();
    // Why the file cannot be read ("... cannot be read: Permission denied"); empty when it was read or is
    // missing. Every read then gives its default and every write fails, leaving the file as it is.
    std::string ReadProblem() const;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // A 32-bit number, written as ReadNumber takes it: decimal, or hex after "$" or "0x" ("$FFFFFFFF" is -1,
    // "-$80000000" the smallest); the default for anything else.
    long ReadInteger(std::string_view section, std::string_view key, long def) const;
    // A number other than 0 is true; "true"/"false" are read too. The default for anything else.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // A setting that must be a whole number from `min` to `max`, written as ReadInteger takes it (decimal,
    // or hex after "$" or "0x"; hex is not folded into 32 bits), read without a default, so that the
    // caller can name a value that is there and cannot be read (an empty one too) instead of taking
    // some other number for it.
    struct Number {
        enum State { Missing, Read, Unreadable } state = Missing;
        long long value = 0; // with Read
        std::string text;    // the value as written (Read and Unreadable)
    };
    Number ReadNumber(std::string_view section, std::string_view key, long long min, long long max) const;

    // Each returns false when the file could not be written, could not be read (ReadProblem), a name or
    // value would break its lines, a key begins with ";", "#" or "[" (no reader would find it), or a
    // character cannot be held by the file's encoding (Windows-1252); the file is then unchanged. Every write
    // is visible to other objects and programs at once. A value with a blank at an end (any character that
    // shows as one) is written inside a pair of quotes, which every reader of such files takes off with the
    // blanks outside them, so it reads back whole; a value inside a pair of quotes of its own is read
    // without them, as such readers read it.
    [[nodiscard]] bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    [[nodiscard]] bool WriteInteger(std::string_view section, std::string_view key, long value);
    [[nodiscard]] bool WriteBool(std::string_view section, std::string_view key, bool value); // "1" / "0"
    [[nodiscard]] bool DeleteKey(std::string_view section, std::string_view key);
    [[nodiscard]] bool EraseSection(std::string_view section);
    // Why the last write failed, naming the file ("... cannot be written: ..."); empty after one that
    // succeeded.
    std::string WriteProblem() const;

    // A run of changes that replaces the file once: nothing reaches the file before Commit, which then
    // re-reads the file under the same lock as a single write, applies the changes in the order they were
    // made and replaces the file atomically. Other writers' keys survive, and a crash leaves the old or the
    // new file. Reads through the IniFile see the file, not the pending changes.
    class Batch {
    public:
        explicit Batch(IniFile& file) : file_(file) {}
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        void WriteString(std::string_view section, std::string_view key, std::string_view value);
        void WriteInteger(std::string_view section, std::string_view key, long value);
        void WriteBool(std::string_view section, std::string_view key, bool value);
        void DeleteKey(std::string_view section, std::string_view key);
        void EraseSection(std::string_view section);
        std::size_t size() const { return changes_.size(); }

        // All or nothing: false when the file could not be written or a name or value would break its
        // lines (the file is then unchanged). The batch is empty afterwards either way.
        [[nodiscard]] bool Commit();

        enum class Op { Set, Delete, EraseSection };
        struct Change {
            Op op;
            std::string section, key, value;
        };

    private:
        IniFile& file_;
        std::deque<Change> changes_; // no moves of what is there as the batch grows
        std::string bad_;            // why a change cannot be written (it would break the file's lines)
    };

    // Where a setting stands, for a message: "at line 4 in [Brisko] of /opt/suite/DZSL.ini", the line of
    // the key's entry that is read (without a key, of the section's first header); without the line when
    // the file holds no such entry.
    std::string Where(std::string_view section, std::string_view key = {}) const;
    // The number of that line, counted from 1; 0 when there is none.
    std::size_t LineOf(std::string_view section, std::string_view key = {}) const;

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
    // Lines end at CR LF, LF or CR.
    static std::vector<Line> Parse(std::string_view content);

private:
    // The lines of a file's text, read in one pass, and whether its 8-bit text is Windows-1252; why they
    // cannot be read as this file takes them (its code pages, a line the strict rule refuses), empty when
    // they can.
    std::string readText(const TextFile& f, std::vector<Line>& lines, bool& windows1252) const;
    // Whether lines_ are the file's lines as it stands now.
    bool holdsFile() const;
    void refresh() const;
    void setLines(std::vector<Line> lines) const;
    const Line* findEntry(std::string_view section, std::string_view key) const;
    // The entries of a section, every part of it, one per key (the first spelling, the last value).
    std::vector<const Line*> entriesOf(std::string_view section) const;
    bool modifyAll(const std::deque<Batch::Change>& changes, bool batch);
    // Why a name or value cannot be written so that it is read back as written; empty when it can.
    std::string unwritable(std::string_view section, std::string_view key, std::string_view value) const;

    std::filesystem::path file_;
    OtherLines other_ = OtherLines::Skip;
    mutable std::vector<Line> lines_;
    // Lower-case section name -> the line ranges [begin, end) after each of its headers, in file order.
    mutable std::unordered_map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> sections_;
    mutable std::int64_t stamp_ = -1; // modification time and size of what lines_ holds
    mutable std::uint64_t inode_ = 0;
    mutable std::uint64_t size_ = 0;
    mutable std::string problem_; // why the file cannot be read, see ReadProblem
    mutable TextForm form_;       // of what lines_ holds
    mutable bool windows1252_ = false;
    bool held_ = false;        // see Hold
    std::string writeProblem_; // see WriteProblem
};

} // namespace platform::ini
