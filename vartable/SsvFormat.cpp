#include "vartable/SsvFormat.h"

#include "libs/valfmt/include/Wenlo.h"
#include "platform/bytes/codepage.h"

#include <algorithm>
#include <iterator>
#include <string_view>

TS5Format S5Format;

char TS5Format::FormatLetter(const std::string& format) {
    const std::string f = NormalizeText(format);
    if (f == "KF") return 'f';
    if (f == "KC" || f == "KS") return 'e';
    if (f == "KM") return 'i';
    if (f == "KY") return 'k';
    if (f == "KZ") return 'l';
    if (f == "KT") return 'j';
    if (f == "KG") return 'g';
    return 'h';
}

// A KS value is shown as characters and so taken as characters.
char TS5Format::ParseLetter(const std::string& format) {
    return FormatLetter(format);
}

int TS5Format::ParseWidth(const std::string& format, int elementSize, int textLength) {
    switch (ParseLetter(format)) {
    case 'f':
        return elementSize * 8;
    case 'e':
    case 'k':
        return textLength * 8;
    case 'i':
    case 'l':
    case 'j':
    case 'g':
        return textLength;
    default:
        return textLength * 4;
    }
}

int TS5Format::FormatValue(const std::string& format, std::uint32_t value, int bit, int elementSize,
                           std::string& text) const {
    auto hexToStr = Module.bind<HexToStrFn>("HexToStr");
    if (!hexToStr) return 1;
    char display[41] = {}, companion[41] = {};
    const char letter = FormatLetter(format);
    const int result = hexToStr(letter, value, bit, elementSize, display, companion);
    display[40] = 0;
    // Wenlo's texts are 8-bit Windows-1252.
    text = platform::bytes::cp1252ToUtf8(display);
    if (letter != 'e' || elementSize < 1 || elementSize > 4) return result;
    // Characters: Wenlo shows only 20 to 7D as themselves and its placeholder 0xFE (þ, itself a character
    // that KC and KS write) for every other byte. Its second text holds the bytes: each Windows-1252
    // character the row would write shows as itself, and a byte that is no character (a control, one the
    // code page leaves undefined, the soft hyphen) as Placeholder, which no control value takes.
    text.clear();
    for (int i = 0; i < elementSize; ++i) {
        const std::string character = platform::bytes::cp1252ToUtf8(std::string(1, companion[i]));
        char32_t c = 0;
        platform::bytes::decodeUtf8(character, 0, c);
        text += IsHiddenCharacter(c) ? std::string(Placeholder) : character;
    }
    return result;
}

int TS5Format::ParseValue(int elementSize, int textLength, const std::string& format, const std::string& text,
                          std::string& normalized, std::uint32_t& value) const {
    const char letter = ParseLetter(format);
    // Characters go to Wenlo as their Windows-1252 bytes, all of them (a text wider than the operand is
    // refused, not cut); the text comes back in the program's UTF-8.
    const std::string passed = letter == 'e' ? platform::bytes::utf8ToCp1252(text) : NormalizeText(text);
    normalized = letter == 'e' ? platform::bytes::cp1252ToUtf8(passed) : passed;
    auto strToHex = Module.bind<StrToHexFn>("StrToHex");
    if (!strToHex) return 1;
    const std::string copy = passed;
    return strToHex(ParseWidth(format, elementSize, textLength), letter, passed.c_str(), copy.c_str(),
                    &value);
}

ItemShape ShapeOf(const ParsedOperand& p) {
    ItemShape s;
    s.string = p.isString;
    s.wordByte = p.wordByte;
    s.size = p.wordByte ? 1 : p.size == 1 || p.size == 2 || p.size == 4 ? p.size : 2;
    s.count = p.isString ? static_cast<int>(std::clamp<std::uint32_t>(p.count, 1, 2048)) : 1;
    s.bit = p.isString ? 255 : p.bit;
    return s;
}

std::string LibraryAddress(const std::string& itemAddress, const ItemShape& shape) {
    const auto point = itemAddress.rfind('.');
    if (!shape.string || point == std::string::npos) return itemAddress;
    return itemAddress.substr(0, point + 1) + std::to_string(shape.bytes() / 2);
}

bool IsCharacterFormat(const std::string& format) {
    return format == "KC" || format == "KS";
}

bool IsHiddenCharacter(char32_t c) {
    // The controls C0, DEL and C1, and Unicode's format characters (general category Cf).
    struct Range {
        char32_t first, last;
    };
    static constexpr Range hidden[] = {
        {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
        {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
        {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
        {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    return std::any_of(std::begin(hidden), std::end(hidden),
                       [c](const Range& r) { return c >= r.first && c <= r.last; });
}

std::string ItemValueText(const ItemShape& shape, const std::string& format, const std::uint8_t* buffer,
                          std::size_t bufferSize, std::uint32_t& raw) {
    constexpr std::size_t StampBytes = 16;
    std::string text;
    raw = 0;
    // A value of `size` bytes from `offset` of the data, in host order; false beyond the buffer.
    auto value = [&](std::size_t offset, int size, std::uint32_t& v) {
        if (StampBytes + offset + static_cast<std::size_t>(size) > bufferSize) return false;
        v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | buffer[StampBytes + offset + static_cast<std::size_t>(i)];
        return true;
    };
    std::string piece;
    if (shape.string) {
        // Its n characters one by one, or its words each followed by ",".
        const bool characters = IsCharacterFormat(format);
        const int size = characters ? 1 : 2;
        const int count = characters ? shape.count : shape.bytes() / 2;
        for (int k = 0; k < count; ++k) {
            if (!value(static_cast<std::size_t>(k * size), size, raw)) break;
            S5Format.FormatValue(format, raw, -1, size, piece);
            text += piece;
            if (!characters) text += ",";
        }
        return text;
    }
    if (shape.size != 1 && shape.size != 2 && shape.size != 4) return text;
    if (!value(shape.wordByte ? 1 : 0, shape.size, raw) || shape.bit != 255) return text;
    S5Format.FormatValue(format, raw, -1, shape.size, text);
    return text;
}

namespace {
constexpr int Valid = -1; // StrToHex: the text is a valid value

// Whether a parsed value fits the operand: a bit 0 or 1; nothing above the value's bytes, or for KF a
// negative number whose upper bytes only carry the sign. Wenlo refuses a number beyond 32 bits itself.
bool fits(std::uint32_t value, const ItemShape& shape, const std::string& format) {
    if (shape.bit != 255) return value <= 1;
    if (shape.size >= 4) return true;
    const std::uint32_t high = value >> (8 * shape.size);
    if (high == 0) return true;
    const std::uint32_t ones = 0xFFFFFFFFu >> (8 * shape.size);
    return format == "KF" && high == ones && (value >> (8 * shape.size - 1) & 1) != 0;
}

// Whether every number of a value (as passed to Wenlo) has a digit. Wenlo reads an empty text, a sign
// alone ("-" in KF, "+-" in KG) and an empty byte between commas in KY as 0: a value the user did not
// type, so never written.
bool holdsEveryNumber(char letter, const std::string& text) {
    std::string_view number = text;
    if ((letter == 'f' || letter == 'g') && !number.empty() && (number[0] == '+' || number[0] == '-'))
        number.remove_prefix(1);
    if (letter == 'g') {
        // A sign behind the mantissa needs the exponent's digits ("5+" is no number).
        const auto sign = number.find_first_of("+-");
        if (sign != std::string_view::npos && sign + 1 == number.size()) return false;
        number = number.substr(0, sign); // the mantissa
    }
    if (letter != 'k') return !number.empty();
    // KY: each byte between the commas.
    for (std::size_t from = 0;;) {
        const auto comma = number.find(',', from);
        if (comma == from || from == number.size()) return false;
        if (comma == std::string_view::npos) return true;
        from = comma + 1;
    }
}
// The character (UTF-8) at a place counted in characters from 0.
std::string characterAt(const std::string& text, int place) {
    for (std::size_t i = 0; i < text.size(); --place) {
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
            ++n;
        if (place == 0) return text.substr(i, n);
        i += n;
    }
    return {};
}

// The position (in characters) of the first character of a value that its format cannot take or that the
// row does not show, or -1 when there is none. A control or format character shows as nothing (or moves
// the text round it) wherever it stands, in every format: a value holding one would write what the row
// does not show. Numbers are read from their characters 33 to 126 alone, so every other character (a
// Unicode minus, a full-width or Arabic-Indic digit, "ä", "²", a blank inside) would vanish and leave
// another number; blanks at their ends are no part of them. Characters go as their Windows-1252 bytes,
// so one that Windows-1252 does not hold ("Ω", "中") would become "?".
int droppedCharacter(const std::string& format, const std::string& text) {
    const bool characters = IsCharacterFormat(format);
    const std::size_t first = characters ? 0 : std::min(text.find_first_not_of(' '), text.size());
    const std::size_t last = characters ? text.size() : text.find_last_not_of(' ') + 1;
    int position = 0;
    for (std::size_t i = 0; i < text.size(); ++position) {
        char32_t c = 0;
        std::size_t n = platform::bytes::decodeUtf8(text, i, c);
        if (n == 0) n = 1, c = static_cast<unsigned char>(text[i]);
        if (IsHiddenCharacter(c)) return position;
        if (characters) {
            const std::string character = text.substr(i, n);
            if (platform::bytes::cp1252ToUtf8(platform::bytes::utf8ToCp1252(character)) != character)
                return position;
        } else if (i >= first && i < last && (c < 33 || c > 126)) {
            return position;
        }
        i += n;
    }
    return -1;
}
} // namespace

namespace {
// The blanks a format's own display puts between the groups of a value: KH of a double word "1234 5678",
// KM of a word or double word "11111111 11111111". The places of those blanks in a value typed with all
// its digits (blanks at its ends aside), or none when the value is not of that shape: a blank anywhere
// else is no part of a number.
std::vector<std::size_t> groupBlanks(const ItemShape& shape, const std::string& format,
                                     const std::string& text) {
    if (shape.string || shape.bit != 255) return {};
    const std::size_t group = format == "KH" && shape.size == 4                        ? 4
                              : format == "KM" && (shape.size == 2 || shape.size == 4) ? 8
                                                                                       : 0;
    if (group == 0) return {};
    const std::size_t groups = format == "KH" ? 2 : static_cast<std::size_t>(shape.size);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    if (last - first + 1 != groups * group + groups - 1) return {};
    std::vector<std::size_t> blanks;
    for (std::size_t i = first; i <= last; ++i) {
        const bool place = (i - first) % (group + 1) == group;
        const auto c = static_cast<unsigned char>(text[i]);
        if (place ? c != ' ' : c < 33 || c > 126) return {};
        if (place) blanks.push_back(i);
    }
    return blanks;
}
} // namespace

int ControlData(const ItemShape& shape, const std::string& format, const std::string& typed,
                std::string& normalized, std::vector<std::uint8_t>& data, std::string& refused) {
    data.assign(static_cast<std::size_t>(shape.bytes()), 0);
    refused.clear();
    // A value typed as the row shows it, with the blanks between its groups, is read without them (and
    // shown with them again).
    const std::vector<std::size_t> blanks = groupBlanks(shape, format, typed);
    std::string text = typed;
    for (auto at = blanks.rbegin(); at != blanks.rend(); ++at)
        text.erase(*at, 1);
    const auto regroup = [&] {
        const std::size_t group = format == "KH" ? 4 : 8;
        if (blanks.empty() || normalized.size() % group != 0) return;
        for (std::size_t at = normalized.size() - group; at > 0; at -= group)
            normalized.insert(at, 1, ' ');
    };
    if (const int at = droppedCharacter(format, text); at >= 0) {
        normalized = text;
        refused = characterAt(text, at);
        return at;
    }
    const std::string bytes = platform::bytes::utf8ToCp1252(text);
    const int length = static_cast<int>(bytes.size()); // characters
    if (shape.string) {
        normalized = text;
        if (!IsCharacterFormat(format)) return 0;
        if (length > shape.count) return shape.count;
        // Two characters (a word) at a time through Wenlo, padded with zero bytes up to n.
        for (int k = 0; k < length; k += 2) {
            const std::string pair =
                platform::bytes::cp1252ToUtf8(bytes.substr(static_cast<std::size_t>(k), 2));
            std::string passed;
            std::uint32_t v = 0;
            const int n = std::min(2, length - k);
            const int status = S5Format.ParseValue(n, n, format, pair, passed, v);
            if (status != Valid) return status;
            for (int i = 0; i < n; ++i)
                data[static_cast<std::size_t>(k + i)] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
        }
        return Valid;
    }
    std::uint32_t value = 0;
    int status = S5Format.ParseValue(shape.size, length, format, text, normalized, value);
    regroup();
    if (IsCharacterFormat(format) && length > shape.size) return shape.size;
    if (status == Valid && !holdsEveryNumber(TS5Format::ParseLetter(format), normalized)) status = 0;
    if (status == Valid && !fits(value, shape, format)) status = 0;
    if (status != Valid) return status;
    if (shape.bit != 255) {
        data[0] = static_cast<std::uint8_t>(value); // the library merges the bit from byte 0
    } else {
        // PLC order; DL and DR in the second byte of their word.
        const std::size_t at = shape.wordByte ? 1 : 0;
        for (int i = 0; i < shape.size; ++i)
            data[at + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(value >> (8 * (shape.size - 1 - i)));
    }
    return Valid;
}
