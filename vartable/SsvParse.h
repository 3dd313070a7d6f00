// TsvParse: the operand parser of the variable tables. A row's operand text (DB10DW5, MW100, E1.5, T5,
// S10.20) and format text (KH) become the item address text of the item library, the element size, the
// bit number, the normalised operand text of column 1 and the display format of column 2, matched
// against the 47 entries of OperandTable in their order (the order is part of the meaning: the second QB
// and QW entries are never reached).
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct OperandEntry {
    const char* name;      // upper case, one or two characters
    std::uint8_t size;     // element size in bytes; 0 for the block prefixes
    std::uint16_t addrMin; // address range; for block prefixes the block number range
    std::uint16_t addrMax;
    std::uint16_t bitMin; // bit range, for the one-letter entries written with a point
    std::uint16_t bitMax;
    std::uint8_t formats; // KH 1, KF 2, KC/KS 4, KM 8, KY 16, KZ 32, KT 64, KG 128
    std::uint8_t area;    // 1 DB, 2 flags, 3 inputs, 4 outputs, 5 periphery, 6 counters, 7 timers, 8 BS,
                          // 9 AS, 10 DX, 16 DE, 17 extended periphery, 18 S flags, 255 the block kind
    bool string;          // S: the second number is a character count
};

extern const std::array<OperandEntry, 47> OperandTable;

// The block kind of the block context (1 DB, 10 DX, 16 DE): one for the whole program, 1 at start; the
// last block prefix any table parsed sets it.
extern std::uint8_t BlockKind;

// What ParseOperand gives for a row; the texts and numbers are set even when the status is not 0.
struct ParsedOperand {
    std::string itemAddress; // DB10DW5, DB0D5.3, MW10 ...
    std::string format;      // the display format
    std::string normalized;  // the operand as column 1 shows it
    bool isString = false;
    bool wordByte = false;   // DL or DR: one byte of a data word (the item library's item is the word)
    std::uint8_t bit = 255;  // 255: none; for S the character count goes to `count`
    std::uint32_t count = 0; // the character count of a string operand
    std::uint32_t address = 0;
    std::uint8_t size = 0;
    std::uint8_t area = 0;    // 0: nothing matched
    std::uint8_t formats = 0; // the formats the operand takes (OperandEntry::formats); 0 for a block alone
    // With status 5756: the character (UTF-8) that no operand holds, and its place in the text (from 1).
    std::string refused;
    int refusedAt = 0;
};

// The parse statuses besides the range errors: the text holds a character that no operand has (a letter
// of another alphabet, an invisible one); a data block operand without its own block and with no block
// row above it in its table.
inline constexpr int OperandCharacterRefused = 5756;
inline constexpr int OperandWithoutBlock = 5753;
// The block number of a table's context before any of its rows named a block.
inline constexpr int NoBlockRow = -1;

class TsvParse {
public:
    // 0, 5941 (address or bit out of range), 5943 (block number out of range), 7140 (the text is no
    // operand or block: nothing of it, or more than an operand, as MW4X7 or DW2-3), 5756 (a character that
    // no operand holds, named in `out`) or 5753 (a data block operand where `blockNumber` is NoBlockRow);
    // a later range error overwrites an earlier one. Blanks do not matter and letters may be small; the
    // numbers may have leading zeros. A text that is no operand leaves the block context as it was and
    // gives no texts. `blockNumber` carries the block context from row to row. A number too long for 32
    // bits counts as out of range.
    int ParseOperand(const std::string& operand, const std::string& format, int& blockNumber,
                     ParsedOperand& out) const;
    // From `start` (counted from 1): skips to the first digit and returns the run of digits there.
    static std::string DigitRun(const std::string& text, std::size_t start);
    // Whether the entry's name matches the operand, with the number and bit texts it gives.
    static bool MatchOperand(const std::string& name, const std::string& operand, std::string& number,
                             std::string& bit);
};

extern TsvParse SvParse;

// The formats of a format set, as a message names them ("KH, KF, KC, KS, KM").
std::string FormatNames(std::uint8_t formats);

// Whether a format text names the display format as typed: the same letters, in any case, blanks aside.
// "КF" with a Cyrillic К or "KHé" names no format, though NormalizeText would leave "F" or "KH" of them.
bool NamesFormat(const std::string& typed, const std::string& format);

// Blanks and control characters removed (only codes 33 to 126 kept), upper case.
std::string NormalizeText(const std::string& text);
