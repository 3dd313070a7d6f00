#include "vartable/SsvFormat.h"

#include "libs/valfmt/include/Wenlo.h"
#include "platform/bytes/codepage.h"

#include <algorithm>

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

char TS5Format::ParseLetter(const std::string& format) {
    const std::string f = NormalizeText(format);
    if (f == "KS") return 'h';
    return FormatLetter(f);
}

int TS5Format::ParseWidth(const std::string& format, int elementSize, int textLength) {
    switch (ParseLetter(format)) {
    case 'f':
        return elementSize * 8;
    case 'e':
        // Only the first two characters are passed: a width for more would leave them in the upper bytes
        // of a value wider than the word they are meant for ("ABC" on a word wrote 'B' and 0).
        return std::min(textLength, 2) * 8;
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
    const int result = hexToStr(FormatLetter(format), value, bit, elementSize, display, companion);
    display[40] = 0;
    // Wenlo's texts are 8-bit Windows-1252 (its placeholder 0xFE is the character þ).
    text = platform::bytes::cp1252ToUtf8(display);
    return result;
}

int TS5Format::ParseValue(int elementSize, int textLength, const std::string& format, const std::string& text,
                          std::string& normalized, std::uint32_t& value) const {
    const char letter = ParseLetter(format);
    // Characters go to Wenlo as their Windows-1252 bytes, the first two of them; the text comes back in
    // the program's UTF-8.
    const std::string passed =
        letter == 'e' ? platform::bytes::utf8ToCp1252(text).substr(0, 2) : NormalizeText(text);
    normalized = letter == 'e' ? platform::bytes::cp1252ToUtf8(passed) : passed;
    auto strToHex = Module.bind<StrToHexFn>("StrToHex");
    if (!strToHex) return 1;
    const std::string copy = passed;
    return strToHex(ParseWidth(format, elementSize, textLength), letter, passed.c_str(), copy.c_str(),
                    &value);
}

std::string ItemValueText(int size, int count, int bit, const std::string& format, const std::uint8_t* buffer,
                          std::size_t bufferSize, std::uint32_t& raw) {
    constexpr std::size_t StampBytes = 16;
    std::string text;
    raw = 0;
    if (size != 1 && size != 2 && size != 4) return text;
    for (int k = 0; k < count; ++k) {
        const std::size_t offset = StampBytes + static_cast<std::size_t>(size) * static_cast<std::size_t>(k);
        if (offset + static_cast<std::size_t>(size) > bufferSize) break;
        // PLC order, most significant byte first; a single byte stays as it is.
        std::uint32_t v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | buffer[offset + static_cast<std::size_t>(i)];
        raw = v;
        if (bit != 255) continue;
        std::string piece;
        S5Format.FormatValue(format, v, -1, size, piece);
        text += piece;
        if (format != "KC" && count > 1) text += ",";
    }
    return text;
}
