// The value formatting library: S5 operand values to text and back, by type code.
#include "libs/valfmt/include/Wenlo.h"
#include "platform/export/export.h"

#include "protocol/kg/KGFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

// Converts raw operand values to text and back. HexToStr has formatValue append to a Texts pair
// and copies both strings to the caller's buffers; StrToHex wraps the caller's two strings in an
// Input, and readValue passes it to the reader for the type. The readers build the value from its
// highest part down and return kAccepted or a refusal code, mostly the position of the offending
// character. Display and companion must stay the same length, because the readers look up a
// companion byte by its position in the display. Nothing is kept between calls.
#define WENLO_EXPORT SUITE_C_EXPORT

namespace {

// Cast to char so that it compares equal to a char taken from a text; where char is signed, a
// plain 0xFE would not.
constexpr char kPlaceholder = static_cast<char>(WENLO_PLACEHOLDER);
// Negative, so it cannot be mistaken for a position, which starts at 0.
constexpr std::int32_t kAccepted = -1;
constexpr std::int32_t kKgOutOfRange = 10;

// The range ends at 0x7D, so "~" (0x7E) and the bytes above it are shown as the placeholder too.
bool printable(std::uint8_t b) {
    return b >= 0x20 && b <= 0x7D;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isSign(char c) {
    return c == '+' || c == '-';
}
// Byte 0 is the lowest. k must stay within 0 to 3, since a shift by 32 or more is undefined.
std::uint8_t byteOf(std::uint32_t value, int k) {
    return static_cast<std::uint8_t>(value >> (8 * k));
}

// The longest text built here is the four-byte decimal form with 17 characters; snprintf would cut
// anything beyond 47.
std::string format(const char* fmt, auto... args) {
    char buf[48];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// The two texts of HexToStr while they are built.
struct Texts {
    std::string display;
    std::string companion;
    // For parts that read the same in both texts. Where they differ, the caller appends to each
    // string itself and must add the same number of bytes to both, or later positions no longer
    // match.
    void both(std::string_view s) {
        display += s;
        companion += s;
    }
};

// Binary digits, bit count-1 first; with grouped, a blank after every eight digits but the last.
std::string bitsOf(std::uint32_t v, int count, bool grouped = false) {
    std::string s;
    for (int b = count - 1; b >= 0; --b) {
        s += (v >> b) & 1u ? '1' : '0';
        // With 32 bits this gives 32 digits and 3 blanks; with the terminator that is exactly
        // WENLO_TEXT_SIZE.
        if (grouped && b > 0 && b % 8 == 0) s += ' ';
    }
    return s;
}

// The four forms of one byte in the byte-pair types.
enum class Form { Hex, Dec, Bits, Char };
struct PairForms {
    Form first, second;
};
// Indexed by type minus WENLO_PAIR_FIRST, so the order is part of the interface: 109 is Hex/Bits,
// 120 is Char/Dec.
constexpr PairForms kPairForms[] = {
    {Form::Hex, Form::Bits}, {Form::Hex, Form::Dec},   {Form::Hex, Form::Char}, {Form::Bits, Form::Hex},
    {Form::Bits, Form::Dec}, {Form::Bits, Form::Char}, {Form::Dec, Form::Bits}, {Form::Dec, Form::Hex},
    {Form::Dec, Form::Char}, {Form::Char, Form::Bits}, {Form::Char, Form::Hex}, {Form::Char, Form::Dec},
};

void appendByte(Texts& t, Form form, std::uint8_t b) {
    switch (form) {
    case Form::Hex:
        t.both(format("%02X", b));
        break;
    case Form::Dec:
        t.both(format("%03d", b));
        break;
    case Form::Bits:
        t.both(bitsOf(b, 8));
        break;
    case Form::Char:
        // "," separates the fields, so it cannot stand for itself.
        t.display += printable(b) && b != ',' ? static_cast<char>(b) : kPlaceholder;
        t.companion += static_cast<char>(b);
        break;
    }
}

bool sizeOk(std::int32_t size) {
    return size == 1 || size == 2 || size == 4;
}

// Builds the texts; false for a type or size that has no text.
bool formatValue(std::int32_t type, std::uint32_t value, std::int32_t bit, std::int32_t size, Texts& t) {
    // Computed before the size is checked, so the shift must be defined for every size: "size & 3"
    // limits it to 24 bits, and size 4, which would need a shift by 32, takes the value whole.
    // Size 2 gives the mask 0xFFFF.
    std::uint32_t masked = size == 4 ? value : value & ((1u << (8 * (size & 3))) - 1u);
    switch (type) {
    case WENLO_CHARACTERS:
        if (!sizeOk(size)) return false;
        // Highest byte first, so 0x4142 with size 2 becomes "AB".
        for (int k = size - 1; k >= 0; --k) {
            std::uint8_t b = byteOf(value, k);
            t.display += printable(b) ? static_cast<char>(b) : kPlaceholder;
            t.companion += static_cast<char>(b);
        }
        return true;
    case WENLO_INTEGER: {
        if (!sizeOk(size)) return false;
        // The narrow signed type supplies the sign: 0xFF with size 1 becomes -1, with size 2 it
        // stays 255.
        std::int32_t n = size == 1   ? static_cast<std::int8_t>(masked)
                         : size == 2 ? static_cast<std::int16_t>(masked)
                                     : static_cast<std::int32_t>(value);
        t.both(format("%li", static_cast<long>(n)));
        return true;
    }
    case WENLO_KG:
        t.both(valfmt::KgToText(value));
        return true;
    case WENLO_HEX:
        if (!sizeOk(size)) return false;
        if (size == 4)
            t.both(format("%04lX %04lX", static_cast<unsigned long>(value >> 16),
                          static_cast<unsigned long>(value & 0xFFFFu)));
        else
            t.both(format(size == 1 ? "%02X" : "%04X", masked));
        return true;
    case WENLO_BITS:
        // -1 asks for the whole operand. A single bit is picked from all 32 bits whatever the
        // size, and its limit of 31 keeps the shift defined.
        if (bit == -1) {
            if (!sizeOk(size)) return false;
            t.both(bitsOf(value, 8 * size, true));
        } else {
            if (bit < 0 || bit > 31) return false;
            t.both((value >> bit) & 1u ? "1" : "0");
        }
        return true;
    case WENLO_TIMER: {
        // The low 12 bits are three BCD digits, so printing them as hexadecimal gives the decimal
        // number: 0x2123 becomes "123.2".
        std::uint32_t digits = value & 0xFFFu;
        if (digits > 0x999u) {
            t.display += std::string(3, kPlaceholder);
            t.companion += "999";
        } else {
            t.both(format("%03x", digits));
        }
        t.both(".");
        // The display shows only the low two bits of the time-base nibble as a digit, while the
        // companion holds the whole nibble as a raw byte from 0 to 15. For nibble 0xA the display
        // gets "2" and the companion the byte 0x0A, from which readTimer restores the upper bit.
        t.display += static_cast<char>('0' + ((value >> 12) & 3u));
        t.companion += static_cast<char>((value >> 12) & 0xFu);
        return true;
    }
    case WENLO_BYTES:
        // The highest byte comes first, and size 4 sets its two halves apart with blanks:
        // 0x01020304 becomes "001,002 , 003,004".
        if (size == 1)
            t.both(format("%03d", byteOf(value, 0)));
        else if (size == 2)
            t.both(format("%03d,%03d", byteOf(value, 1), byteOf(value, 0)));
        else if (size == 4)
            t.both(format("%03d,%03d , %03d,%03d", byteOf(value, 3), byteOf(value, 2), byteOf(value, 1),
                          byteOf(value, 0)));
        else
            return false;
        return true;
    case WENLO_COUNTER: {
        // The count is binary, not BCD, and ten bits reach 1023; 1000 to 1023 have no three-digit
        // text and get placeholders.
        std::uint32_t n = value & 0x3FFu;
        if (n > 999) {
            t.display += std::string(3, kPlaceholder);
            t.companion += "999";
        } else {
            t.both(format("%03u", n));
        }
        return true;
    }
    default:
        break;
    }
    // Must come before the table lookup, which has entries only for the pair types. The size must
    // be even because the bytes are shown in twos.
    if (type < WENLO_PAIR_FIRST || type > WENLO_PAIR_LAST || (size != 2 && size != 4)) return false;
    const PairForms forms = kPairForms[type - WENLO_PAIR_FIRST];
    // The first, third and so on from the top take the first form, the others the second: type 109
    // with size 2 turns 0x0A03 into "0A,00000011".
    for (int k = size - 1; k >= 0; --k) {
        if (k != size - 1) t.both(",");
        appendByte(t, (size - 1 - k) % 2 == 0 ? forms.first : forms.second, byteOf(value, k));
    }
    return true;
}

// A display text under reading, with its companion beside it.
struct Input {
    std::string_view text;
    const char* companion;
    std::size_t companionLength;

    std::int32_t size() const { return static_cast<std::int32_t>(text.size()); }
    char at(std::int32_t pos) const { return text[static_cast<std::size_t>(pos)]; }
    // The companion's byte at a position of the display text; 0 beyond its end.
    std::uint8_t companionAt(std::int32_t pos) const {
        auto p = static_cast<std::size_t>(pos);
        return p < companionLength ? static_cast<std::uint8_t>(companion[p]) : 0;
    }
};

// Takes width/8 characters, the first into the highest byte. An empty text is refused at 0.
std::int32_t readCharacters(const Input& in, std::int32_t width, std::uint32_t& value) {
    std::int32_t n = width / 8;
    if (n <= 0 || in.size() == 0) return 0;
    for (std::int32_t i = 0; i < n; ++i) {
        // The value holds four characters: one that would push a character out is refused.
        if (value >> 24 != 0) return std::min(i, in.size());
        // A short text is filled up with zero bytes on the right: "AB" with width 32 gives
        // 0x41420000.
        value = (value << 8) | (i < in.size() ? static_cast<std::uint8_t>(in.at(i)) : 0u);
    }
    // Blanks beyond the width are tolerated; the first other character is refused at its position.
    for (std::int32_t i = n; i < in.size(); ++i)
        if (in.at(i) != ' ') return i;
    return kAccepted;
}

// Takes an optional sign and decimal digits. A text without digits, the empty one included, is
// accepted as 0.
std::int32_t readInteger(const Input& in, std::int32_t width, std::uint32_t& value) {
    int maxDigits = 0;
    long long low = 0, high = 0;
    switch (width) {
    case 8:
        maxDigits = 3, low = -128, high = 127;
        break;
    case 16:
        maxDigits = 5, low = -32768, high = 32767;
        break;
    case 32:
        maxDigits = 10, low = -2147483648LL, high = 2147483647LL;
        break;
    default:
        return 0;
    }
    std::int32_t pos = 0;
    bool negative = false;
    if (pos < in.size() && isSign(in.at(pos))) negative = in.at(pos++) == '-';
    long long n = 0;
    int digits = 0;
    for (; pos < in.size(); ++pos) {
        // Leading zeros count towards the limit too, so "0001" is refused at position 3 for width
        // 8. The limit also keeps n far from overflowing.
        if (!isDigit(in.at(pos)) || digits == maxDigits) return pos;
        n = n * 10 + (in.at(pos) - '0');
        ++digits;
    }
    // The sign is applied before the range check because the negative side reaches one further:
    // for width 8 "-128" passes, while "128" is refused at its last digit, position 2.
    if (negative) n = -n;
    if (n < low || n > high) return pos - 1;
    // Cuts the sign extension down to the operand: -1 with width 8 becomes 0xFF. Width 32 is set
    // apart because a shift by 32 is undefined.
    std::uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
    value = static_cast<std::uint32_t>(n) & mask;
    return kAccepted;
}

// Reads a freer KG text ("12+3", "-5-2") into the KG text form and through the KG codec.
std::int32_t readKg(const Input& in, std::uint32_t& value) {
    if (in.size() == 0) return 0;
    std::string out;
    std::int32_t pos = 0;
    // A leading digit implies a plus. Any other character that is no sign stays unread and is
    // refused at position 0 by the sign check further down.
    if (isDigit(in.at(0)))
        out += '+';
    else if (isSign(in.at(0)))
        out += in.at(pos++);
    std::string mantissa;
    for (; pos < in.size() && isDigit(in.at(pos)); ++pos) {
        if (mantissa.size() == 7) return pos;
        mantissa += in.at(pos);
    }
    if (pos == in.size()) return pos; // no exponent
    if (!isSign(in.at(pos))) return pos;
    char exponentSign = in.at(pos++);
    std::string exponent;
    for (; pos < in.size(); ++pos) {
        if (!isDigit(in.at(pos)) || exponent.size() == 2) return pos;
        exponent += in.at(pos);
    }
    // The mantissa digits stand behind the decimal point, so they are filled up on the right, the
    // exponent on the left: "12+3" becomes "+1200000+03", which is 0.12 * 10^3.
    mantissa.resize(7, '0');
    exponent = std::string(2 - exponent.size(), '0') + exponent;
    // The magnitude as 0.ddddddd * 10^e with a first digit other than 0 (leading zeros lower e). 0.1701412
    // * 10^39 is the largest value the format holds, 0.1469368 * 10^-38 the smallest: a value beyond
    // either is refused, never written as the nearest one; only a zero mantissa is zero.
    if (const auto first = mantissa.find_first_not_of('0'); first != std::string::npos) {
        // Used for the range check only; the codec gets the mantissa with its leading zeros. For
        // "0012+3" first is 2, digits becomes "1200000" and e becomes 1.
        std::string digits = mantissa.substr(first);
        digits.resize(7, '0');
        const int e = (exponentSign == '-' ? -1 : 1) * std::stoi(exponent) - static_cast<int>(first);
        // Both strings have seven digits, so comparing them as text compares them as numbers:
        // "1701412+39" passes, "1701413+39" does not.
        if (e > 39 || (e == 39 && digits >= "1701413")) return kKgOutOfRange;
        if (e < -38 || (e == -38 && digits < "1469368")) return kKgOutOfRange;
    }
    value = valfmt::KgFromText(out + mantissa + exponentSign + exponent);
    return kAccepted;
}

// Digits of one radix, at most maxDigits of them, up to the end of the text.
std::int32_t readDigits(const Input& in, int radix, std::int32_t maxDigits, std::uint32_t& value) {
    for (std::int32_t pos = 0; pos < in.size(); ++pos) {
        char c = in.at(pos);
        // Anything that is no digit, lower-case letters included, is given the value radix, which
        // the next check refuses. An empty text never enters the loop and is accepted as 0.
        int d = isDigit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : radix;
        if (d >= radix || pos >= maxDigits) return pos;
        // A digit that would carry the number beyond 32 bits is refused rather than cut off.
        if (value > (0xFFFFFFFFu - static_cast<std::uint32_t>(d)) / static_cast<std::uint32_t>(radix))
            return pos;
        value = value * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(d);
    }
    return kAccepted;
}

// Reads one to three digits, a point and one time-base character, with nothing after it: "5.2"
// gives 0x2005.
std::int32_t readTimer(const Input& in, std::uint32_t& value) {
    std::int32_t pos = 0;
    std::uint32_t bcd = 0;
    for (; pos < in.size() && isDigit(in.at(pos)); ++pos) {
        if (pos == 3) return pos;
        bcd = (bcd << 4) | static_cast<std::uint32_t>(in.at(pos) - '0');
    }
    if (pos == 0 || pos == in.size() || in.at(pos) != '.') return pos;
    if (++pos == in.size()) return pos;
    char c = in.at(pos);
    std::uint32_t base = 0;
    // The digit carries the low two bits and the companion adds bit 3. With the display text
    // passed as companion nothing is added, since the codes of "0" to "3" (0x30 to 0x33) have that
    // bit clear.
    if (c >= '0' && c <= '3')
        base = static_cast<std::uint32_t>(c - '0') | (in.companionAt(pos) & 8u);
    else if (c == kPlaceholder)
        base = in.companionAt(pos) & 0xFu;
    else
        return pos;
    if (++pos < in.size()) return pos;
    value = (base << 12) | bcd;
    return kAccepted;
}

// Reads at most two decimal groups: "018,052" with width 56 gives 0x1234. Only the first width/8
// characters are looked at.
std::int32_t readBytes(const Input& in, std::int32_t width, std::uint32_t& value) {
    std::int32_t length = std::min(width / 8, in.size());
    if (length <= 0) return 0;
    std::uint32_t group = 0;
    int digits = 0, groups = 1;
    for (std::int32_t pos = 0; pos < length; ++pos) {
        char c = in.at(pos);
        if (c == ',') {
            if (groups == 2) return pos;
            value = (value << 8) | group;
            group = 0, digits = 0, ++groups;
        } else if (isDigit(c) && digits < 3) {
            group = group * 10 + static_cast<std::uint32_t>(c - '0');
            ++digits;
            // Refused at the digit that passes the limit: "256" at position 2.
            if (group > 255) return pos;
        } else {
            return pos;
        }
    }
    // The last group has no comma behind it to store it, so it is added here.
    value = (value << 8) | group;
    return kAccepted;
}

// One field of a byte pair, up to the next "," or the end; pos moves past it.
std::int32_t readPairField(const Input& in, Form form, std::int32_t& pos, std::uint8_t& b) {
    unsigned n = 0;
    int digits = 0;
    // Stops on the comma without consuming it; readPairs checks and skips it. An empty field
    // leaves n at 0.
    for (; pos < in.size() && in.at(pos) != ','; ++pos) {
        char c = in.at(pos);
        switch (form) {
        case Form::Hex: {
            int d = isDigit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0 || digits == 2) return pos;
            n = n * 16 + static_cast<unsigned>(d);
            break;
        }
        case Form::Dec:
            if (!isDigit(c) || digits == 3) return pos;
            n = n * 10 + static_cast<unsigned>(c - '0');
            if (n > 255) return pos;
            break;
        case Form::Bits:
            if ((c != '0' && c != '1') || digits == 8) return pos;
            n = n * 2 + static_cast<unsigned>(c - '0');
            break;
        case Form::Char:
            if (digits == 1) return pos;
            // Works only because the companion has the same layout as the display: the true byte
            // stands at the same position. A comma never gets here, which is why appendByte shows
            // one as the placeholder.
            n = c == kPlaceholder ? in.companionAt(pos) : static_cast<std::uint8_t>(c);
            break;
        }
        ++digits;
    }
    b = static_cast<std::uint8_t>(n);
    return kAccepted;
}

std::int32_t readPairs(const Input& in, std::int32_t type, std::int32_t width, std::uint32_t& value) {
    // Capped at two pairs, the four bytes the value can hold, however wide the operand.
    std::int32_t pairs = std::min(width / 16, 2);
    if (pairs < 1 || in.size() == 0) return 0;
    const PairForms forms = kPairForms[type - WENLO_PAIR_FIRST];
    std::int32_t pos = 0;
    for (std::int32_t field = 0; field < 2 * pairs; ++field) {
        if (field > 0) {
            // Every field but the first needs its comma: a text that ends early is refused at its
            // end, as is one with a surplus character at that character.
            if (pos == in.size() || in.at(pos) != ',') return pos;
            ++pos;
        }
        std::uint8_t b = 0;
        if (std::int32_t r = readPairField(in, field % 2 == 0 ? forms.first : forms.second, pos, b);
            r != kAccepted)
            return r;
        // Earlier fields move up, so the first ends in the highest byte: "9A,255" of type 110 with
        // width 16 gives 0x9AFF.
        value = (value << 8) | b;
    }
    return pos < in.size() ? pos : kAccepted;
}

std::int32_t readValue(std::int32_t width, std::int32_t type, const Input& in, std::uint32_t& value) {
    switch (type) {
    case WENLO_CHARACTERS:
        return readCharacters(in, width, value);
    case WENLO_INTEGER:
        return readInteger(in, width, value);
    case WENLO_KG:
        return readKg(in, value);
    case WENLO_HEX:
        // Each hexadecimal digit stands for four bits, so a width below 4 allows none and is
        // refused at 0.
        return width / 4 <= 0 ? 0 : readDigits(in, 16, width / 4, value);
    case WENLO_BITS:
        return width <= 0 ? 0 : readDigits(in, 2, width, value);
    case WENLO_TIMER:
        return readTimer(in, value);
    case WENLO_BYTES:
        return readBytes(in, width, value);
    case WENLO_COUNTER:
        // Three digits at most keep the count within 999 without a further check; the width plays
        // no part.
        return readDigits(in, 10, 3, value);
    default:
        if (type >= WENLO_PAIR_FIRST && type <= WENLO_PAIR_LAST) return readPairs(in, type, width, value);
        return 0;
    }
}

// Copies by length because a companion may hold zero bytes, at which a string copy would stop. The
// target must have room for the text and its terminator; nothing here checks it.
void copyOut(const std::string& s, char* out) {
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
}

} // namespace

WENLO_EXPORT int32_t HexToStr(int32_t type, uint32_t value, int32_t bit, int32_t size, char* display,
                              char* companion) {
    if (!display || !companion) return 0;
    // Emptied first, so a type or size without a text leaves two empty strings; the return value
    // is 0 either way.
    display[0] = companion[0] = '\0';
    Texts t;
    if (formatValue(type, value, bit, size, t)) {
        copyOut(t.display, display);
        copyOut(t.companion, companion);
    }
    return 0;
}

WENLO_EXPORT int32_t StrToHex(int32_t width, int32_t type, const char* display, const char* companion,
                              uint32_t* value) {
    if (!value) return 0;
    *value = 0;
    if (!display) return 0;
    // Without a companion a placeholder is read as the byte 0xFE itself.
    if (!companion) companion = display;
    // The companion's own length is kept because it may be shorter than the display; companionAt
    // then gives 0 rather than reading past its end.
    Input in{display, companion, std::strlen(companion)};
    std::uint32_t v = 0;
    std::int32_t result = readValue(width, type, in, v);
    // A reader may have gathered part of a number in v before refusing; the caller then still sees
    // 0.
    if (result == kAccepted) *value = v;
    return result;
}

WENLO_EXPORT int32_t KG_HexToStr(uint32_t value, char* text) {
    if (text) copyOut(valfmt::KgToText(value), text);
    return 0;
}

// A null text gives the same 0 as a refused one.
WENLO_EXPORT uint32_t KG_StrToHex(const char* text) {
    return text ? valfmt::KgFromText(text) : 0;
}
