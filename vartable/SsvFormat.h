// TS5Format: the value formatting library "wenlo.dll" as the tables use it: a read value as the text of
// its S5 format, a typed control value back as the raw value. The entry points are looked up at every
// call; a missing one gives result 1.
#pragma once

#include "platform/dynlib/dynlib.h"
#include "vartable/SsvParse.h"

#include <cstdint>
#include <string>
#include <vector>

class TS5Format {
public:
    // What a character format shows for a byte that is no character: a character no control value takes
    // (it is not in Windows-1252), so a text read and typed back never writes another byte for it.
    static constexpr const char* Placeholder = "\xEF\xBF\xBD"; // U+FFFD
    platform::dynlib::Library Module;                          // "wenlo.dll"; not loaded when absent

    // The letter of HexToStr for a format text: KF f, KC and KS e, KM i, KY k, KZ l, KT j, KG g, else h.
    static char FormatLetter(const std::string& format);
    // The letter and bit width of StrToHex: KF f (size × 8), KC and KS e (length × 8), KM i (length), KY k
    // (length × 8), KZ l, KT j, KG g (length), else h (length × 4).
    static char ParseLetter(const std::string& format);
    static int ParseWidth(const std::string& format, int elementSize, int textLength);

    // HexToStr's result (1 without the entry point) and the display text in UTF-8; in KC and KS each byte
    // as its Windows-1252 character, or Placeholder for a byte that is no character.
    int FormatValue(const std::string& format, std::uint32_t value, int bit, int elementSize,
                    std::string& text) const;
    // StrToHex's result (-1 valid; 1 without the entry point), the text as passed and the value. Letter e
    // passes the text unchanged (as Windows-1252 bytes); every other letter the normalised text.
    // `textLength` is the text's length in characters.
    int ParseValue(int elementSize, int textLength, const std::string& format, const std::string& text,
                   std::string& normalized, std::uint32_t& value) const;
};

extern TS5Format S5Format;

// How a row's value lies in the data of its item, as IPQXReadItem hands them over and IPQXWriteItem takes
// them (each value in PLC order, most significant byte first).
struct ItemShape {
    int size = 2;          // bytes of one value: 1, 2 or 4
    int count = 1;         // 1, or the characters of a string
    int bit = 255;         // 255: no bit
    bool string = false;   // S w.n: n characters from data word w, in the ceil(n/2) words that hold them
    bool wordByte = false; // DL, DR: one byte, the second of its item's word (the library keeps the word)
    // The bytes of the item's data.
    int bytes() const { return string ? (count + 1) / 2 * 2 : wordByte ? 2 : size; }
    bool operator==(const ItemShape&) const = default;
};

// The shape of a parsed operand (a string's characters, DL and DR as one byte).
ItemShape ShapeOf(const ParsedOperand& p);

// The item address text the item library takes for a row: a string's character count becomes the number of
// its data words (DB10S4.5 reads the three words 4 to 6).
std::string LibraryAddress(const std::string& itemAddress, const ItemShape& shape);

// Whether a format shows and takes characters (KC, KS).
bool IsCharacterFormat(const std::string& format);

// Whether a character shows as nothing where it stands or changes how the text round it shows: a control
// (C0, DEL, C1) or a format character (a soft hyphen, a zero-width space, a mark or override of the
// writing direction, a tag character...).
bool IsHiddenCharacter(char32_t c);

// The text of one read (the item's data from byte 16 of the buffer): a value through FormatValue; a string
// in KC or KS as its characters, in another format as its words each followed by ","; empty for a bit row,
// whose caller shows TRUE or FALSE. `raw` is the (last) value in host order. Never reads past
// `bufferSize`.
std::string ItemValueText(const ItemShape& shape, const std::string& format, const std::uint8_t* buffer,
                          std::size_t bufferSize, std::uint32_t& raw);

// A control value as the data IPQXWriteItem takes for the row (shape.bytes() of them): -1 when it is valid,
// else StrToHex's refusal (1 without the entry point). A value wider than its operand is refused, never cut:
// more characters than the operand holds, a number beyond its bytes, a bit other than 0 or 1. So is a number
// without a digit (blanks only, a sign alone, an empty byte between the commas of KY) and a number with a
// blank inside ("1 2"); blanks at a number's ends are no part of it. The blanks the format's own display
// puts between its groups are taken where it puts them, in a value typed with all its digits: KH of a
// double word "1234 5678", KM of a word or double word "11111111 11111111". A string is
// written in KC and KS only; a shorter one is padded with zero bytes, and the byte behind a string of an odd
// length is left 0 for the caller to fill. `normalized` is the text as the cell shows it afterwards. A
// character the format cannot take (a Unicode minus or an Arabic-Indic digit in a number, in KC and KS one
// that Windows-1252 does not hold) or that the row does not show (IsHiddenCharacter, at any place and in
// every format) refuses the value too: the result is then its place (from 0) and `refused` holds it
// (UTF-8), else `refused` is empty.
int ControlData(const ItemShape& shape, const std::string& format, const std::string& text,
                std::string& normalized, std::vector<std::uint8_t>& data, std::string& refused);
