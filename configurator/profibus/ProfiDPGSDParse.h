// TGSDParse: the keyword scanner of the GSD files. A GSD file is read line by line; each question asks one
// keyword of one line and gets its value back as text in one of ten value kinds. The scanner changes the
// caller's line in place (comment cut, continuation lines joined), so later scans of the same line see the
// joined line. TGsdFile is the open file the scanner reads continuation lines from.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A GSD file that cannot be opened or read, or a value that does not fit: the readers answer 5851.
class TGsdError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why a GSD file is refused whole: the line (from 1; the first of a line continued with a backslash) and
// the reason, a message of the catalogue (5872..5876) with its arguments, and the same in plain words for
// the tools.
struct TGsdFault {
    int line = 0;
    unsigned reason = 0;
    std::vector<std::string> arguments;
    std::string words;
};

// A GSD file open for reading, line by line. Lines end with LF, CR LF or CR CR LF (a file converted to
// text twice); a line's text reaches the
// program as UTF-8 (taken from Windows-1252 unless it is UTF-8 already), so names compare alike whichever
// way the file was written. Keywords are ASCII and match on these bytes. The file is read whole when it is
// opened (GSD files are small), so a rewind reads nothing again; readers that ask several questions of one
// file share its text (TGsdFile::Read once, then the text constructor).
class TGsdFile {
public:
    using Text = std::shared_ptr<const std::string>;
    // Reads the file whole; throws TGsdError when it cannot be opened or read.
    explicit TGsdFile(const std::filesystem::path& path);
    // A file whose text was read before.
    explicit TGsdFile(Text text);
    TGsdFile(const TGsdFile&) = delete;
    TGsdFile& operator=(const TGsdFile&) = delete;

    // The bytes of a file, read in one go; throws TGsdError when it cannot be opened or read.
    static Text Read(const std::filesystem::path& path);
    // How many times a file was read from the disk since the program started.
    static std::size_t FileReads();

    // The next line without its end; false at the end of the file.
    bool ReadLine(std::string& line);
    bool Eof() const;
    // Gives the line back: the next ReadLine returns it again.
    void UnreadLine(std::string line);
    // The number of the line ReadLine gave last (from 1); 0 before the first.
    int LineNumber() const { return number_; }
    // Back to the first line.
    void Rewind();

private:
    Text text_;
    std::size_t pos_ = 0;
    bool started_ = false;
    std::optional<std::string> pending_;
    int number_ = 0, pendingNumber_ = 0, lastNumber_ = 0;
};

class TGSDParse {
public:
    // Looks for `keyword` at the start of `line` (after blanks; ASCII case does not count; followed by a
    // non-word character or the line's end) and gives its value of `kind` (0..10) in `result`, empty when
    // there is none. A keyword further on in the line, as inside a quoted name, does not count.
    // Cuts the line's comment and joins its continuation lines from `file` (may be null) first (a ';' or a
    // backslash inside a quoted text is part of the text); a line that opens or closes a block (Module,
    // EndModule, ...) is not joined but left for the next read.
    // Kind 0 is the number after "=", signed, decimal or hex (0x, 0X), ended by a blank, a quote, '@' or
    // the line's end; a value that is no such number comes back as written, for the reader's number check
    // to refuse. Throws TGsdError where a kind-5 value has no blank after it, and for kinds 7, 8 and 10
    // where the values a data-type line allows are neither a range nor a list of numbers.
    // The numbers of a data-type line ("Signed16 -100 -1000-1000", "Unsigned16 0x4802 0-0xffff",
    // "Bit(0) 0 0,1") are read as the file writes them, signed or hex, and given back in decimal: kind 5 the
    // default, kinds 7 and 8 the bounds of a range "min-max" (empty for a list), kind 10 the values of a
    // list "a,b,c" separated by ',' (empty for a range). A default that is no number comes back as
    // written, so the reader's number check refuses it.
    void MatchGsdKey(TGsdFile* file, std::string_view keyword, std::uint8_t kind, std::string& line,
                     std::string& result) const;
    // The next item of a list, blanks around it left out: position is a 1-based index into the list that
    // moves on; the item is empty when the list is used up (separators and blanks after the last item end
    // it). Throws TGsdError for an empty item before another one ("0,,1", ",0"). A hex item ("0x0A") is
    // given back in decimal ("10"); a hex item that does not convert comes back as written, so the caller's
    // number check refuses it.
    void NextListItem(const std::string& separator, const std::string& list, int& position,
                      std::string& item) const;
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    // '0' to '9' and '@' (0x40) to 'z' (0x7A).
    static bool IsWordChar(char c) { return IsDigit(c) || (c >= '@' && c <= 'z'); }

    // True when the line starts with the keyword (after blanks, at a word boundary, case ignored).
    static bool StartsWithKeyword(std::string_view line, std::string_view keyword);
    // True when the line opens or closes a block: Module, EndModule, ExtUserPrmData, EndExtUserPrmData,
    // PrmText or EndPrmText.
    static bool IsBlockLine(const std::string& line);

    // A number as GSD files write it, read from `pos` on: an optional sign, then decimal digits or "0x" (or
    // "0X") and hex digits; its magnitude fits 32 bits (a negative one 2^31). `pos` moves past the number.
    // Nothing when there is no such number at `pos`; `pos` then names the character refused (the text's
    // size where the text ended too early).
    static std::optional<long long> ReadNumber(std::string_view text, std::size_t& pos);
    // A whole text as one GSD number (ReadNumber), blanks around it allowed; throws TGsdError naming the
    // character refused otherwise.
    static long long ToNumber(const std::string& text);
};

extern TGSDParse GSDParse;
