/*
 * Turns the operand text of a variable table row into an item address and picks a display format
 * that fits it. ParseOperand first refuses foreign characters, then looks for a block prefix in
 * the first three entries of OperandTable and for one operand in the rest, while MatchOperand cuts
 * out the digits. The pieces found are put together again and must equal the typed text, otherwise
 * the row is rejected. BlockKind and the caller's block number carry the last block on to later
 * rows, so the rows of a table have to be parsed from top to bottom.
 */
#include "vartable/SsvParse.h"

#include "common/MMessage.h"

#include <cctype>
#include <cstring>
#include <utility>

TsvParse SvParse;
std::uint8_t BlockKind = 1;

namespace {
// Sums of the FormatBits values: 15 is KH, KF, KC/KS and KM; 127 adds KY, KZ and KT; 143 is 15
// plus KG; 41 is KH, KM and KZ; 73 is KH, KM and KT; 8 is KM alone.
constexpr std::uint8_t Bytes = 15, Words = 127, DoubleWords = 143, Counters = 41, Timers = 73, Bits = 8;
constexpr std::uint16_t NoBit = 0;
} // namespace

// ParseOperand relies on the block prefixes standing at indices 0 to 2 and on the operands
// starting at 3. The array size must equal the number of rows, since a missing row would leave a
// null name from which a std::string is then built. The upper addresses leave room for the whole
// element: MD ends at 252 because it covers bytes 252 to 255, and DD ends at 2046 because it
// covers two data words.
const std::array<OperandEntry, 47> OperandTable = {{
    {"DB", 0, 0, 255, NoBit, NoBit, 0, 1, false},
    {"DX", 0, 0, 255, NoBit, NoBit, 0, 10, false},
    {"DE", 0, 0, 255, NoBit, NoBit, 0, 16, false},
    {"DW", 2, 0, 2047, NoBit, NoBit, Words, 255, false},
    {"DD", 4, 0, 2046, NoBit, NoBit, DoubleWords, 255, false},
    {"DR", 2, 0, 2047, NoBit, NoBit, Words, 255, false},
    {"DL", 2, 0, 2047, NoBit, NoBit, Bytes, 255, false},
    {"MB", 1, 0, 255, NoBit, NoBit, Bytes, 2, false},
    {"MW", 2, 0, 254, NoBit, NoBit, Words, 2, false},
    {"MD", 4, 0, 252, NoBit, NoBit, DoubleWords, 2, false},
    {"FY", 1, 0, 255, NoBit, NoBit, Bytes, 2, false},
    {"FW", 2, 0, 254, NoBit, NoBit, Words, 2, false},
    {"FD", 4, 0, 252, NoBit, NoBit, DoubleWords, 2, false},
    {"EB", 1, 0, 127, NoBit, NoBit, Bytes, 3, false},
    {"EW", 2, 0, 126, NoBit, NoBit, Words, 3, false},
    {"ED", 4, 0, 124, NoBit, NoBit, DoubleWords, 3, false},
    {"IB", 1, 0, 127, NoBit, NoBit, Bytes, 3, false},
    {"IW", 2, 0, 126, NoBit, NoBit, Words, 3, false},
    {"ID", 4, 0, 124, NoBit, NoBit, DoubleWords, 3, false},
    {"AB", 1, 0, 127, NoBit, NoBit, Bytes, 4, false},
    {"AW", 2, 0, 126, NoBit, NoBit, Words, 4, false},
    {"AD", 4, 0, 124, NoBit, NoBit, DoubleWords, 4, false},
    {"QB", 1, 0, 127, NoBit, NoBit, Bytes, 4, false},
    {"QW", 2, 0, 126, NoBit, NoBit, Words, 4, false},
    {"QD", 4, 0, 124, NoBit, NoBit, DoubleWords, 4, false},
    {"PB", 1, 0, 255, NoBit, NoBit, Bytes, 5, false},
    {"PW", 2, 0, 254, NoBit, NoBit, Words, 5, false},
    {"Z", 2, 0, 255, NoBit, NoBit, Counters, 6, false},
    {"C", 2, 0, 255, NoBit, NoBit, Counters, 6, false},
    {"T", 2, 0, 255, NoBit, NoBit, Timers, 7, false},
    {"BS", 2, 0, 511, NoBit, NoBit, Bytes, 8, false},
    {"AS", 2, 0, 65535, NoBit, NoBit, Bytes, 9, false},
    {"QB", 1, 0, 255, NoBit, NoBit, Bytes, 17, false},
    {"QW", 2, 0, 254, NoBit, NoBit, Words, 17, false},
    {"OY", 1, 0, 255, NoBit, NoBit, Bytes, 17, false},
    {"OW", 2, 0, 254, NoBit, NoBit, Words, 17, false},
    {"SB", 1, 0, 255, NoBit, NoBit, Bytes, 18, false},
    {"SW", 2, 0, 254, NoBit, NoBit, Words, 18, false},
    {"SD", 4, 0, 252, NoBit, NoBit, DoubleWords, 18, false},
    {"D", 2, 0, 2047, 0, 15, Bits, 1, false},
    {"M", 1, 0, 255, 0, 7, Bits, 2, false},
    {"E", 1, 0, 127, 0, 7, Bits, 3, false},
    {"A", 1, 0, 127, 0, 7, Bits, 4, false},
    {"F", 1, 0, 255, 0, 7, Bits, 2, false},
    {"I", 1, 0, 127, 0, 7, Bits, 3, false},
    {"Q", 1, 0, 127, 0, 7, Bits, 4, false},
    {"S", 2, 0, 2047, 1, 2048, Words, 1, true},
}};

// Bytes above 126 are dropped, so a UTF-8 letter would vanish without a trace. ParseOperand
// therefore runs compactOperand on the operand before any matching.
std::string NormalizeText(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        if (c >= 33 && c <= 126) out.push_back(static_cast<char>(std::toupper(c)));
    return out;
}

// Gives an empty string when no digit follows, also when `start` lies beyond the text. A start of
// 0 is taken as 1.
std::string TsvParse::DigitRun(const std::string& text, std::size_t start) {
    std::size_t i = start == 0 ? 0 : start - 1;
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    std::size_t end = i;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    return i < text.size() ? text.substr(i, end - i) : std::string();
}

// The name may stand anywhere in the text, so DW is found in DB10DW5. A two-letter name matches
// even without digits and never yields a bit, so callers have to check `number` themselves.
bool TsvParse::MatchOperand(const std::string& name, const std::string& operand, std::string& number,
                            std::string& bit) {
    number.clear();
    bit.clear();
    const std::string text = NormalizeText(operand);
    const std::size_t at = text.find(name);
    if (name.empty() || at == std::string::npos) return false;
    if (name.size() >= 2) {
        // `at` is counted from 0 and DigitRun counts from 1, so the search begins at the name's
        // second character, a letter that is skipped.
        number = DigitRun(text, at + 1 + 1);
        return true;
    }
    const std::size_t point = text.find('.');
    if (point == std::string::npos) {
        // Without a point only timers and counters are one-letter operands; M10 or E5 does not
        // match.
        if (name != "T" && name != "Z" && name != "C") return false;
        number = DigitRun(text, at + 1 + 1);
        return true;
    }
    // The letter nearest before the first point names the operand; digits and signs below ':' do not.
    std::size_t letter = std::string::npos;
    for (std::size_t i = point; i-- > 0;)
        if (text[i] >= 58 && text[i] <= 126) {
            letter = i;
            break;
        }
    if (letter == std::string::npos || text[letter] != name[0]) return false;
    number = DigitRun(text, letter + 1 + 1);
    // The number as it stands right behind the letter (the run DigitRun found starts at its first digit).
    const std::size_t numberAt = text.find(number, letter + 1);
    const std::size_t behind = numberAt == std::string::npos ? std::string::npos : numberAt + number.size();
    // A bit counts only when its point stands directly behind the number: in DB10D5.3 the letter
    // is D, the number 5 and the bit 3. In E.5 the point comes before the number, so the bit stays
    // empty.
    if (!number.empty() && behind < text.size() && text[behind] == '.') bit = DigitRun(text, behind + 1 + 1);
    return true;
}

namespace {
// The decimal of a digit run (leading zeros dropped) and its value; a run beyond 32 bits reads as
// UINT32_MAX, which lies outside every range of the table.
std::string decimal(const std::string& digits, std::uint32_t& value) {
    const std::size_t first = digits.find_first_not_of('0');
    const std::string d = first == std::string::npos ? std::string("0") : digits.substr(first);
    std::uint64_t v = 0;
    for (char c : d) {
        v = v * 10 + static_cast<unsigned>(c - '0');
        // Stopping here keeps the 64-bit sum from overflowing on a long run. The returned text
        // still has all its digits.
        if (v > 0xFFFFFFFFull) {
            v = 0xFFFFFFFFull;
            break;
        }
    }
    value = static_cast<std::uint32_t>(v);
    return d;
}

// KC and KS share one bit, so a set that allows one allows the other and FormatNames lists both.
constexpr std::pair<const char*, std::uint8_t> FormatBits[] = {
    {"KH", 1}, {"KF", 2}, {"KC", 4}, {"KS", 4}, {"KM", 8}, {"KY", 16}, {"KZ", 32}, {"KT", 64}, {"KG", 128}};

const char* blockName(std::uint8_t area) {
    return area == 10 ? "DX" : area == 16 ? "DE" : "DB";
}

std::uint8_t formatBit(const std::string& format) {
    for (auto [name, bit] : FormatBits)
        if (format == name) return bit;
    return 0;
}
} // namespace

std::string FormatNames(std::uint8_t formats) {
    std::string names;
    for (auto [name, bit] : FormatBits)
        if (formats & bit) names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

bool NamesFormat(const std::string& typed, const std::string& format) {
    std::string letters;
    for (const char c : typed)
        if (c != ' ' && c != '\t')
            letters.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return letters == format;
}

namespace {
// The operand as typed, without its blanks and in capitals, or the first character that no operand holds
// (anything but the printable ASCII characters and the blanks) with its place.
bool compactOperand(const std::string& text, std::string& compact, ParsedOperand& out) {
    int place = 0;
    for (std::size_t i = 0; i < text.size(); ++place) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = 1;
        // Gathers a lead byte and its continuation bytes, so that a UTF-8 character is reported
        // whole and counts as one place: MWé4 gives é at place 3.
        if (c >= 0xC0)
            while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
                ++n;
        // Blanks are left out but still counted, as the place refers to the text as typed.
        if (c == ' ' || c == '\t') {
        } else if (c >= 33 && c <= 126) {
            compact.push_back(static_cast<char>(std::toupper(c)));
        } else {
            out.refused = text.substr(i, n);
            out.refusedAt = place + 1;
            return false;
        }
        i += n;
    }
    return true;
}
} // namespace

int TsvParse::ParseOperand(const std::string& operand, const std::string& format, int& blockNumber,
                           ParsedOperand& out) const {
    out = ParsedOperand{};
    std::string compact;
    if (!compactOperand(operand, compact, out)) return OperandCharacterRefused;
    int status = 0;
    std::string number, bit;
    // The parts as typed (digits with their leading zeros): the text is an operand only when it is
    // exactly these, so that nothing typed is left out of what is read and written.
    std::string typed;
    const OperandEntry* block = nullptr;
    std::uint32_t blockValue = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const OperandEntry& e = OperandTable[i];
        // DB without any digits behind it is no block. In DBDW5 both names would claim the 5, and
        // the comparison with the typed text further down rejects the resulting DB5DW5.
        if (!MatchOperand(e.name, operand, number, bit) || number.empty()) continue;
        block = &e;
        out.normalized = e.name + decimal(number, blockValue);
        typed = e.name + number;
        if (blockValue < e.addrMin || blockValue > e.addrMax) status = 5943;
        break;
    }
    const OperandEntry* matched = nullptr;
    std::string quirk; // E.5: a one-letter operand with a point before its number reads as E5
    for (std::size_t i = 3; i < OperandTable.size(); ++i) {
        const OperandEntry& e = OperandTable[i];
        if (!MatchOperand(e.name, operand, number, bit) || number.empty()) continue;
        matched = &e;
        quirk = typed + e.name + "." + number;
        typed += e.name + number;
        out.size = e.size;
        out.isString = e.string;
        out.wordByte = std::strcmp(e.name, "DL") == 0 || std::strcmp(e.name, "DR") == 0;
        // Appended to the block part, if there is one: DB010DW05 becomes DB10DW5.
        out.normalized += e.name + decimal(number, out.address);
        if (out.address < e.addrMin || out.address > e.addrMax) status = 5941;
        if (!bit.empty()) {
            typed += "." + bit;
            std::uint32_t b = 0;
            out.normalized += "." + decimal(bit, b);
            if (b < e.bitMin || b > e.bitMax) status = 5941;
            if (e.string)
                out.count = b;
            else
                out.bit = static_cast<std::uint8_t>(b > 254 ? 254 : b);
        }
        // Leaving at once keeps `bit` as this entry gave it; the test below and the choice of
        // format still read it.
        break;
    }
    // E.5 passes through `quirk`, since `typed` is E5 there. S.5 does not, because it lacks the
    // character count, nor does MW.4 with its two-letter name.
    const bool whole = compact == typed || (matched && std::strlen(matched->name) == 1 && !matched->string &&
                                            bit.empty() && compact == quirk);
    // A blank text would equal the empty `typed`, hence the separate test for it.
    if (typed.empty() || !whole) {
        // Nothing of the text is an operand (XY99), or more than one (MW4X7, DW2-3): said, rather than the
        // row emptied or cut short without a word.
        out = ParsedOperand{};
        return MsgNo(7140);
    }
    if (block) {
        // Only a text accepted as a whole gets here, though its numbers may be out of range: DB300
        // sets the context to 300 and returns 5943. This must precede the choice of the area,
        // which reads BlockKind.
        BlockKind = block->area;
        // Without the limit, the 0xFFFFFFFF of an overlong number would turn into -1, which is
        // NoBlockRow.
        blockNumber = blockValue > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(blockValue);
    }
    // Entries with area 255 follow the current block kind: after a row DX5, the row DW3 gets area
    // 10 and the item address DX5DW3.
    if (matched) out.area = matched->area == 255 ? BlockKind : matched->area;
    out.itemAddress = out.normalized;
    const bool dataBlock = out.area == 1 || out.area == 10 || out.area == 16;
    if (!block && dataBlock) {
        // A data block operand takes the block of the block row above it; without one it would read and
        // write a block that no row of its table names (block 0, of the kind another table parsed last).
        if (blockNumber == NoBlockRow && status == 0) status = OperandWithoutBlock;
        out.itemAddress = blockName(out.area) + std::to_string(blockNumber == NoBlockRow ? 0 : blockNumber) +
                          out.normalized;
    }
    if (matched) {
        out.formats = matched->formats;
        const std::string f = NormalizeText(format);
        const std::uint8_t fb = formatBit(f);
        // The wanted format stays only if the entry allows it: for MW100, KT is kept because 127
        // contains 64, while KG needs 128 and falls through to KH.
        if (fb != 0 && (matched->formats & fb) != 0)
            out.format = f;
        else if (matched->string)
            out.format = "KC";
        else if (!bit.empty())
            out.format = "KM";
        else if (std::strcmp(matched->name, "T") == 0)
            out.format = "KT";
        else if (std::strcmp(matched->name, "C") == 0 || std::strcmp(matched->name, "Z") == 0)
            out.format = "KZ";
        else
            out.format = "KH";
    }
    return status;
}
