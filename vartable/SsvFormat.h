// TS5Format: the value formatting library "wenlo.dll" as the tables use it: a read value as the text of
// its S5 format, a typed control value back as the raw value. The entry points are looked up at every
// call; a missing one gives result 1.
#pragma once

#include "platform/dynlib/dynlib.h"
#include "vartable/SsvParse.h"

#include <cstdint>
#include <string>

class TS5Format {
public:
    platform::dynlib::Library Module; // "wenlo.dll"; not loaded when absent

    // The letter of HexToStr for a format text: KF f, KC and KS e, KM i, KY k, KZ l, KT j, KG g, else h.
    static char FormatLetter(const std::string& format);
    // The letter and bit width of StrToHex: KF f (size × 8), KC e (8 for each character passed: at most
    // two), KM i (length), KY k (length × 8), KZ l, KT j, KG g (length), else h (length × 4; KS too).
    static char ParseLetter(const std::string& format);
    static int ParseWidth(const std::string& format, int elementSize, int textLength);

    // HexToStr's result (1 without the entry point) and the display text (in UTF-8: Wenlo's placeholder
    // for a character it cannot show, 0xFE, is þ).
    int FormatValue(const std::string& format, std::uint32_t value, int bit, int elementSize,
                    std::string& text) const;
    // StrToHex's result (-1 valid; 1 without the entry point), the text as passed and the value. Letter e
    // passes the first two characters unchanged (as Windows-1252 bytes); every other letter the normalised
    // text. `textLength` is the text's length in characters.
    int ParseValue(int elementSize, int textLength, const std::string& format, const std::string& text,
                   std::string& normalized, std::uint32_t& value) const;
};

extern TS5Format S5Format;

// The text of one read of an item (elements of `size` bytes, `count` of them, from byte 16 of the read
// buffer, each in PLC order): each element through FormatValue, run together in KC, else each followed
// by "," when there is more than one; empty for a bit row (`bit` not 255), whose caller shows TRUE or
// FALSE. `raw` is the last element's value in host order. Only the elements' own bytes are read, never
// past `bufferSize`.
std::string ItemValueText(int size, int count, int bit, const std::string& format, const std::uint8_t* buffer,
                          std::size_t bufferSize, std::uint32_t& raw);
