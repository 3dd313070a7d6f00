// The configuration reader TSCnf: walks the text export of a hardware configuration (".cfg") module by
// module for the DP slaves whose slave line names the chosen GSD file, and builds each module's channel
// operands (E4.0, EW256, A1.3 ... in German; I4.0, IW256, Q1.3 ... in English) with their symbols and
// comments from the file's SYMBOL lines. Plain text in, no window.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

// Statuses of the reader (not shown as messages).
inline constexpr int CnfNotReadable = 5003;
inline constexpr int CnfEndOfFile = 5005;
// A start address or channel number that is not a decimal number: the label run ends with this message.
inline constexpr int CnfNotANumber = 5970;

// The reader met a number it cannot read; `number` is the message that ends the run, `line` the
// configuration line (counted from 1).
class CnfError : public std::runtime_error {
public:
    CnfError(int number, int line, const std::string& text);
    int number;
    int line;
};

struct CnfChannel {
    std::string Operand; // at most 20 characters
    std::string Symbol;  // at most 40
    std::string Comment; // at most 255
};

// The current module. The start addresses carry over to a module without ADDRESS line, the channel count
// to a module whose type text holds no digit; the channels are cleared for every module.
struct CnfModule {
    std::string Slot;      // "SLOT 4", at most 16 characters
    std::string DpAddress; // "DPADDRESS 3", at most 16
    std::string Order;     // the module line's fourth field, at most 255
    std::string Type;      // its fifth field ("DE16", "2AX"), at most 16
    int InStart = 0;
    int OutStart = 0;
    int ChannelCount = 0;
    std::array<CnfChannel, 16> Channels;
};

class TSCnf {
public:
    // The slaves to read: those whose slave line holds this GSD file name as a field (any case).
    std::string GsdFile = "TELKAR07.GSD";
    // German operand letters (E, EW, A, AW), else English (I, IW, Q, QW). The type texts of both languages
    // are known (DE, AE, DA, AA; DI, AI, DO, AO), those of this language first.
    bool German = true;

    // 0, or CnfNotReadable when the file cannot be read.
    int Open(const std::string& file);
    // The same over a text held in memory.
    void OpenText(const std::string& text);
    void Close();

    // Reads the next module of a matching slave: 0, or CnfEndOfFile. Throws CnfError on a non-numeric
    // start address or channel number.
    int ReadModule();
    // Reads the module's address and SYMBOL lines up to its END line.
    void ReadAddressesAndSymbols(const std::string& type);
    // Channel count and operands of the current module from its type text and start addresses.
    void BuildChannelOperands();

    // The field that begins at `pos` (counted from 1): up to the next comma, without double quotes,
    // trimmed; `pos` moves behind the comma. Past the end of the line the field is empty.
    static std::string NextField(const std::string& line, std::size_t& pos);
    // All fields of a line.
    static std::vector<std::string> Fields(const std::string& line);

    std::string Subsystem; // "DPSUBSYSTEM 1" of the matching slave read last
    std::string Address;   // "DPADDRESS 3"
    CnfModule Module;

private:
    bool nextLine(std::string& line);
    bool isModuleLine(const std::vector<std::string>& fields) const;
    int number(const std::string& text) const;

    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    bool open_ = false;
};

// The reader of the label runs (one for the program).
extern TSCnf SCnf;
