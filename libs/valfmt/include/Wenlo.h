// The value formatting library "wenlo.dll": the raw value of an S5 operand as the text an operator reads
// and edits, and such a text back as the raw value. No state, no messages, no allocation.
//
// HexToStr writes two texts: the display text, and a companion text of the same layout that keeps what
// the display cannot show (the true byte behind a placeholder 0xFE, a timer's whole time-base nibble).
// StrToHex reads the companion where the display holds 0xFE; a caller without one passes the display
// text twice. Texts are bytes in the PLC's code page, zero-terminated.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Type codes; callers pass them as the letters 'e' (101) to 'x' (120).
enum {
    WENLO_CHARACTERS = 101, // KC, KS
    WENLO_INTEGER = 102,    // KF: signed decimal
    WENLO_KG = 103,         // KG floating point
    WENLO_HEX = 104,        // KH
    WENLO_BITS = 105,       // KM
    WENLO_TIMER = 106,      // KT: three BCD digits and the time base
    WENLO_BYTES = 107,      // KY: bytes as decimal numbers
    WENLO_COUNTER = 108,    // KZ: 0 to 999
    // 109 ('m') to 120 ('x'): a byte pair in two forms, in the order hexadecimal/bits, hexadecimal/decimal,
    // hexadecimal/character, bits/hexadecimal, bits/decimal, bits/character, decimal/bits,
    // decimal/hexadecimal, decimal/character, character/bits, character/hexadecimal, character/decimal.
    WENLO_PAIR_FIRST = 109,
    WENLO_PAIR_LAST = 120
};

// The byte that stands in the display text for a byte it cannot show.
#define WENLO_PLACEHOLDER 0xFE
// Buffer sizes that always suffice: the display and companion texts of HexToStr, and a KG text.
#define WENLO_TEXT_SIZE 36
#define WENLO_KG_TEXT_SIZE 12

// Writes the display and companion texts of `value`, an operand of `size` bytes (1, 2 or 4) in its low
// bytes. `bit` selects one bit for type 105, or -1 for all. Always 0; a type outside 101 to 120 or a
// size the type does not take leaves both texts empty. The timer, counter and KG types read fixed bits of
// the value and take any size; the byte pairs take sizes 2 and 4.
int32_t HexToStr(int32_t type, uint32_t value, int32_t bit, int32_t size, char* display, char* companion);

// Reads a display text (with its companion) into `*value`. -1 when the text was accepted; otherwise the
// 0-based position in the display text at which it was refused, 0 also for an unknown type, a missing
// text and a width that allows nothing; 10 for a KG value beyond the format's range (above its largest
// magnitude or, other than 0, below its smallest). `width` is a number of bits whose meaning depends on the type: 101 and 107 width/8 characters, 102 the operand's bits (8,
// 16 or 32; other widths give 0), 104 width/4 digits, 105 width digits, 109-120 width/16 byte pairs (1 or
// more, at most 2 are read); unused by 103, 106 and 108. A width wider than the 32-bit value does not cut
// the text: the digit or character that would carry it beyond 32 bits is refused at its position (at the
// text's end for the padding of a short text). `*value` is only meaningful after -1.
int32_t StrToHex(int32_t width, int32_t type, const char* display, const char* companion, uint32_t* value);

// The KG text '+ddddddd+ee' of a KG word into `text` (at least WENLO_KG_TEXT_SIZE bytes). Always 0.
int32_t KG_HexToStr(uint32_t value, char* text);

// The KG word of a text, or 0 when it is refused (zero encodes as 0x80000000, so 0 is never a valid word).
uint32_t KG_StrToHex(const char* text);

typedef int32_t (*HexToStrFn)(int32_t, uint32_t, int32_t, int32_t, char*, char*);
typedef int32_t (*StrToHexFn)(int32_t, int32_t, const char*, const char*, uint32_t*);
typedef int32_t (*KG_HexToStrFn)(uint32_t, char*);
typedef uint32_t (*KG_StrToHexFn)(const char*);

#ifdef __cplusplus
}
#endif
