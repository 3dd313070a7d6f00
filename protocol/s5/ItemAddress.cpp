/*
 * Turns a written PLC address into the area, start, length, bit and format of an ItemAddress.
 * ParseItemAddress reduces the text to a letter pattern and up to four numbers, finds the table
 * row that begins the pattern, and lets that row say how each number is range-checked and stored.
 * Whatever follows the matched part is read as a format suffix, which can change the type and
 * length. The outcome is the returned code; the item is filled in even when a number is out of
 * range, so callers must look at the code first.
 */
#include "protocol/s5/ItemAddress.h"

#include <array>
#include <string>

namespace dataserver {

namespace {

// One address form. DB10D5.3 has the pattern DB0D0.0 and the numbers 10, 5, 3, 0, which go to the
// four columns in that order.
struct Pattern {
    const char* text; // the address with every run of digits replaced by one "0"
    std::uint8_t area;
    std::uint16_t type;
    // Applied from left to right, and the order matters: the last code sets the element and the
    // final length from what the earlier ones stored.
    std::array<std::uint8_t, 4> elements; // element code applied to each number of the address
    std::array<std::uint8_t, 4> ranges;   // range class checked for each number
};

// Searched from the last row to the first; the first row whose text begins the address's pattern wins.
constexpr std::array<Pattern, 53> kPatterns{{
    {"M0.0", 2, 1, {2, 3, 0, 6}, {9, 1, 0, 0}},     {"MB0", 2, 2, {2, 0, 0, 7}, {9, 0, 0, 0}},
    {"MW0", 2, 2, {2, 0, 0, 8}, {8, 0, 0, 0}},      {"MD0", 2, 2, {2, 0, 0, 9}, {7, 0, 0, 0}},
    {"F0.0", 2, 1, {2, 3, 0, 6}, {9, 1, 0, 0}},     {"FB0", 2, 2, {2, 0, 0, 7}, {9, 0, 0, 0}},
    {"FW0", 2, 2, {2, 0, 0, 8}, {8, 0, 0, 0}},      {"FD0", 2, 2, {2, 0, 0, 9}, {7, 0, 0, 0}},
    {"S0.0", 13, 1, {2, 3, 0, 6}, {13, 1, 0, 0}},   {"SB0", 13, 2, {2, 0, 0, 7}, {13, 0, 0, 0}},
    {"SW0", 13, 2, {2, 0, 0, 8}, {12, 0, 0, 0}},    {"SD0", 13, 2, {2, 0, 0, 9}, {11, 0, 0, 0}},
    {"E0.0", 3, 1, {2, 3, 0, 10}, {5, 1, 0, 0}},    {"EB0", 3, 2, {2, 0, 0, 11}, {5, 0, 0, 0}},
    {"EW0", 3, 2, {2, 0, 0, 12}, {4, 0, 0, 0}},     {"ED0", 3, 2, {2, 0, 0, 13}, {3, 0, 0, 0}},
    {"I0.0", 3, 1, {2, 3, 0, 10}, {5, 1, 0, 0}},    {"IB0", 3, 2, {2, 0, 0, 11}, {5, 0, 0, 0}},
    {"IW0", 3, 2, {2, 0, 0, 12}, {4, 0, 0, 0}},     {"ID0", 3, 2, {2, 0, 0, 13}, {3, 0, 0, 0}},
    {"A0.0", 4, 1, {2, 3, 0, 14}, {5, 1, 0, 0}},    {"AB0", 4, 2, {2, 0, 0, 15}, {5, 0, 0, 0}},
    {"AW0", 4, 2, {2, 0, 0, 16}, {4, 0, 0, 0}},     {"AD0", 4, 2, {2, 0, 0, 17}, {3, 0, 0, 0}},
    {"Q0.0", 4, 1, {2, 3, 0, 14}, {5, 1, 0, 0}},    {"QB0", 4, 2, {2, 0, 0, 15}, {5, 0, 0, 0}},
    {"QW0", 4, 2, {2, 0, 0, 16}, {4, 0, 0, 0}},     {"QD0", 4, 2, {2, 0, 0, 17}, {3, 0, 0, 0}},
    {"P0.0", 5, 1, {2, 3, 0, 18}, {9, 1, 0, 0}},    {"PB0", 5, 2, {2, 0, 0, 19}, {9, 0, 0, 0}},
    {"PW0", 5, 2, {2, 0, 0, 20}, {8, 0, 0, 0}},     {"PD0", 5, 2, {2, 0, 0, 21}, {7, 0, 0, 0}},
    {"O0.0", 11, 1, {2, 3, 0, 22}, {9, 1, 0, 0}},   {"OB0", 11, 2, {2, 0, 0, 23}, {9, 0, 0, 0}},
    {"OW0", 11, 2, {2, 0, 0, 24}, {8, 0, 0, 0}},    {"OD0", 11, 2, {2, 0, 0, 25}, {7, 0, 0, 0}},
    {"DB0D0.0", 1, 1, {1, 2, 3, 26}, {9, 9, 2, 0}}, {"DX0D0.0", 10, 1, {1, 2, 3, 26}, {9, 9, 2, 0}},
    {"DB0S0.0", 1, 4, {1, 2, 3, 29}, {9, 0, 0, 0}}, {"DX0S0.0", 10, 4, {1, 2, 3, 29}, {9, 0, 0, 0}},
    {"DB0DL0", 1, 2, {1, 2, 3, 30}, {9, 0, 0, 0}},  {"DX0DL0", 10, 2, {1, 2, 3, 30}, {9, 0, 0, 0}},
    {"DB0DR0", 1, 2, {1, 2, 3, 31}, {9, 0, 0, 0}},  {"DX0DR0", 10, 2, {1, 2, 3, 31}, {9, 0, 0, 0}},
    {"DB0DW0", 1, 2, {1, 2, 3, 27}, {9, 0, 0, 0}},  {"DX0DW0", 10, 2, {1, 2, 3, 27}, {9, 0, 0, 0}},
    {"DB0DD0", 1, 2, {1, 2, 4, 28}, {9, 0, 0, 0}},  {"DX0DD0", 10, 2, {1, 2, 4, 28}, {9, 0, 0, 0}},
    {"BS0", 8, 2, {2, 0, 0, 32}, {9, 0, 0, 0}},     {"AS0", 9, 2, {2, 0, 0, 33}, {14, 0, 0, 0}},
    {"T0", 6, 2, {2, 0, 0, 34}, {9, 0, 0, 0}},      {"Z0", 7, 2, {2, 0, 0, 35}, {9, 0, 0, 0}},
    {"C0", 7, 2, {2, 0, 0, 35}, {9, 0, 0, 0}},
}};

// Highest number allowed, indexed by range class. Wider items stop earlier so that their last byte
// stays inside the area: MB uses class 9 (255), MW class 8 (254) and MD class 7 (252, whose four
// bytes end at 255).
constexpr std::uint32_t kRangeMax[15] = {0,   7,   15,  124,  126,  127,  128,  252,
                                         254, 255, 255, 4092, 4094, 4095, 32767};

bool isGroupLetter(char c) {
    // The dot counts as a letter, so M10.3 splits into M, 10, a dot and 3, and gives the pattern
    // M0.0.
    return (c >= 'A' && c <= 'Z') || c == '.' || c == '#';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Applies element code `code` to number n of the address.
void applyElement(int code, std::uint32_t n, ItemAddress& item) {
    switch (code) {
    case 0:
        break;
    case 1:
        // The field has 8 bits. A block number of 300 would be stored as 44, but its range class 9
        // has then already made the result AddrOutOfRange.
        item.db = static_cast<std::uint8_t>(n);
        break;
    case 2:
        item.start = static_cast<std::uint16_t>(n);
        break;
    case 3:
        item.length = static_cast<std::uint16_t>(n);
        break;
    case 4:
        item.length = static_cast<std::uint16_t>(2 * n);
        break;
    case 5:
        item.length = static_cast<std::uint16_t>(4 * n);
        break;
    case 6:
    case 10:
    case 14:
    case 18:
    case 22:
    case 26: // a bit: the number stored as length is the bit
        item.element = static_cast<std::uint32_t>(code);
        // Must run before length is overwritten. For M10.3, code 2 stores start 10, code 3 stores
        // length 3, and code 6 then moves the 3 here and leaves length 1.
        item.bit = item.length;
        item.length = 1;
        break;
    case 7:
    case 11:
    case 15:
    case 19:
    case 23:
    case 27:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
        item.element = static_cast<std::uint32_t>(code);
        item.bit = 0;
        item.length = 1;
        break;
    case 8:
    case 12:
    case 16:
    case 20:
    case 24:
    case 28:
        item.element = static_cast<std::uint32_t>(code);
        item.bit = 0;
        item.length = 2;
        break;
    case 9:
    case 13:
    case 17:
    case 21:
    case 25:
        item.element = static_cast<std::uint32_t>(code);
        item.bit = 0;
        item.length = 4;
        break;
    case 29: // a string: the length stays the number of data words
        item.element = static_cast<std::uint32_t>(code);
        break;
    default:
        break;
    }
}

} // namespace

bool CheckAddressRange(std::uint32_t n, int rangeClass) {
    // Class 0 marks a number the row does not limit, such as the data word in DB1DW5, so the first
    // table entry is never used as a limit.
    if (rangeClass <= 0 || rangeClass > 14) return true;
    // Class 10 is the only one with a lower bound: 2 to 255.
    if (rangeClass == 10 && n < 2) return false;
    return n <= kRangeMax[rangeClass];
}

// Decides the unit of an item's length: bytes for the areas listed, 16-bit words for any other
// value.
bool IsByteArea(std::uint8_t area) {
    switch (area) {
    case AreaFlags:
    case AreaInputs:
    case AreaOutputs:
    case AreaPeriphery:
    case AreaExtPeriphery:
    case AreaSFlags:
        return true;
    default:
        return false;
    }
}

std::uint32_t AreaBytes(std::uint8_t area, std::uint32_t length) {
    return IsByteArea(area) ? length : 2 * length;
}

int ParseItemAddress(std::string_view address, ItemAddress& item) {
    std::string text;
    text.reserve(address.size());
    for (char c : address)
        text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;

    // Up to four groups of letters followed by digits; the pattern keeps the letters and one "0" for each
    // run of digits.
    std::string pattern;
    // Starts at zero because a group without digits leaves its entry alone, and all four entries
    // are checked and applied later.
    std::array<std::uint32_t, 4> numbers{};
    bool numberTooLarge = false;
    std::size_t pos = 0;
    for (int g = 0; g < 4 && pos < text.size(); ++g) {
        std::size_t letters = pos;
        while (pos < text.size() && isGroupLetter(text[pos]))
            ++pos;
        pattern.append(text, letters, pos - letters);
        std::size_t digits = pos;
        std::uint64_t n = 0;
        while (pos < text.size() && isDigit(text[pos])) {
            n = n * 10 + static_cast<std::uint64_t>(text[pos] - '0');
            // Holding the value at 0xFFFF also keeps n from overflowing on a long digit run, since
            // each further digit exceeds the limit again and is held once more.
            if (n > 0xFFFF) { // the item's fields hold 16 bits; a longer number would wrap silently
                numberTooLarge = true;
                n = 0xFFFF;
            }
            ++pos;
        }
        // Letters without digits add no 0, so MW alone matches no row, while the KF of MW10KF
        // stays at the end of the pattern as a suffix.
        if (pos > digits) {
            pattern += '0';
            numbers[static_cast<std::size_t>(g)] = static_cast<std::uint32_t>(n);
        }
        if (pos == letters) break; // a character that belongs to no group
    }
    // Text after the fourth group is dropped; a character that no group takes leaves the rest unread.
    bool unreadRest = pos < text.size() && !(isGroupLetter(text[pos]) || isDigit(text[pos]));

    // When no row matches, only area and format are written; the other fields keep what the caller
    // had in them.
    item.area = 0;
    int result = AddrNoPattern;
    std::string_view suffix;
    for (std::size_t r = kPatterns.size(); r-- > 0;) {
        const Pattern& row = kPatterns[r];
        std::string_view rowText(row.text);
        // Only the beginning has to match: MW0KF fits the row MW0 and leaves KF as the suffix.
        if (std::string_view(pattern).substr(0, rowText.size()) != rowText) continue;
        result = AddrValid;
        suffix = std::string_view(pattern).substr(rowText.size());
        item.type = row.type;
        item.db = 0;
        item.area = row.area;
        item.start = 0;
        item.length = 0;
        item.bit = 0;
        item.element = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // The loop goes on after a failed check, so the item is still filled in completely.
            if (!CheckAddressRange(numbers[k], row.ranges[k])) result = AddrOutOfRange;
            applyElement(row.elements[k], numbers[k], item);
        }
        break;
    }
    // Needed for numbers of range class 0: in DB1DW70000 the held value 65535 passes the check,
    // and only this flag reports it.
    if (result == AddrValid && numberTooLarge) result = AddrOutOfRange;

    item.format = FmtNone;
    // A bad suffix replaces an earlier AddrOutOfRange: MW300KX returns AddrUnknownSuffix. A
    // permitted suffix leaves the range result as it is.
    if (!suffix.empty()) {
        int fmt = -1;
        if (suffix == "BCD")
            fmt = FmtBCD;
        else if (suffix == "KF")
            fmt = FmtKF;
        else if (suffix == "KC")
            fmt = FmtKC;
        else if (suffix == "KT")
            fmt = FmtKT;
        else if (suffix == "KG")
            fmt = FmtKG;
        if (fmt < 0) {
            result = AddrUnknownSuffix;
        } else {
            // Type 2 leaves out the bit and string rows, so M1.0KF is refused although its area is
            // allowed.
            bool areaAllowed = item.area == AreaDB || item.area == AreaFlags || item.area == AreaInputs ||
                               item.area == AreaOutputs || item.area == AreaDX;
            if (!areaAllowed || item.type != 2) {
                result = AddrSuffixNotAllowed;
            } else {
                item.format = static_cast<std::uint32_t>(fmt);
                if (fmt == FmtKG) {
                    // MB5KG goes from length 1 to 4 bytes. In an area counted in words, length 1
                    // is 2 bytes and becomes 2 words.
                    item.type = 3;
                    // A KG value is 4 bytes: a shorter item is read and written as the double word that
                    // begins at its address, so that no read or write goes past the item.
                    if (AreaBytes(item.area, item.length) < 4) item.length = IsByteArea(item.area) ? 4 : 2;
                }
            }
        }
    }
    // Text such as MW10 followed by a blank and KF ends here: the address matched, but the blank
    // stopped the reading. An earlier error is kept.
    if (unreadRest && result == AddrValid) result = AddrUnknownSuffix;
    // With no matching row, characters left over change the answer from AddrNoPattern to
    // AddrUnknownSuffix, whether reading stopped at a foreign character or after four groups.
    if (result == AddrNoPattern && pos < text.size()) result = AddrUnknownSuffix;
    return result;
}

} // namespace dataserver
