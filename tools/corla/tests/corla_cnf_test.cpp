// The configuration reader over small ".cfg" fixtures: which slaves and modules it takes, the channel
// operands of each module kind in both languages, symbols and comments, and the numbers it refuses.
#include "tools/corla/S7Cnf.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Channels without an operand are skipped, so a list compared with this result covers the filled
// channels in channel order and doesn't show where a gap was.
std::vector<std::string> operands(const CnfModule& m) {
    std::vector<std::string> out;
    for (auto& c : m.Channels)
        if (!c.Operand.empty()) out.push_back(c.Operand);
    return out;
}

// The numbers grow by step: seq("IW", 256, 2, 4) gives IW256, IW258, IW260 and IW262. Analog
// channels use step 2 because each one takes a word of two bytes.
std::vector<std::string> seq(const std::string& prefix, int from, int step, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back(prefix + std::to_string(from + step * i));
    return out;
}

// Both ends count, so bits("A", 8, 4, 7) gives the four operands A8.4 to A8.7.
std::vector<std::string> bits(const std::string& letter, int byte, int from, int to) {
    std::vector<std::string> out;
    for (int b = from; b <= to; ++b)
        out.push_back(letter + std::to_string(byte) + "." + std::to_string(b));
    return out;
}

// The first list is taken by value, so appending to it leaves the caller's list as it was.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Blanks around a field are dropped while those inside stay, as in "SYMBOL  I". An empty field
// between two commas is kept, because later fields are found by their position, but an empty line
// gives no field at all.
TEST(CorlaCnf, NextFieldSplitsAtCommasAndDropsQuotes) {
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    } cases[] = {
        {R"(DPSUBSYSTEM 1, DPADDRESS 3, SLOT 4, "6ES7 321", "DE16")",
         {"DPSUBSYSTEM 1", "DPADDRESS 3", "SLOT 4", "6ES7 321", "DE16"}},
        // A comma inside quotes ends the field too.
        {R"(SYMBOL  I , 0, "Motor1", "Motor 1, ein")", {"SYMBOL  I", "0", "Motor1", "Motor 1", "ein"}},
        {"  END  ", {"END"}},
        {"a,,b", {"a", "", "b"}},
        {"", {}},
    };
    for (auto& c : cases)
        EXPECT_EQ(TSCnf::Fields(c.line), c.fields) << c.line;
    // Positions count from 1. The comma of "x, y" is character 2, so the first call leaves pos at
    // 3, on the blank that the second call drops before "y".
    std::size_t pos = 1;
    EXPECT_EQ(TSCnf::NextField("x, y", pos), "x");
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(TSCnf::NextField("x, y", pos), "y");
    EXPECT_EQ(TSCnf::NextField("x, y", pos), ""); // past the end
}

// Type, start addresses and language are set by hand and no text is opened, so a failure here lies
// in the building of the operands and not in the parsing.
TEST(CorlaCnf, ChannelOperandsOfEachModuleKind) {
    struct Case {
        const char* type;
        bool german;
        // First input and output byte. A start that the chosen kind doesn't use leaves no trace:
        // DA8/DI8 in German gives A1.0 to A2.7 from out 1 and nothing from in 3.
        int in, out;
        // Expected channel count, which is not always the number in the type text: DX4 has 4
        // inputs and 4 outputs and so 8 channels, 185 has 10, and DE32 stops at 16.
        int count;
        // Expected operands in channel order, inputs before outputs in the mixed kinds. Output
        // words start again at the output address, so channel 2 of a 2AX is AW272, while the
        // outputs of a DX4 go on with the bit of their channel, so channel 4 is A8.4.
        std::vector<std::string> operands;
    } cases[] = {
        {"DE16", true, 4, 0, 16, join(bits("E", 4, 0, 7), bits("E", 5, 0, 7))},
        {"DI16", false, 4, 0, 16, join(bits("I", 4, 0, 7), bits("I", 5, 0, 7))},
        // The other language's type texts are read too, the letters stay the window's.
        {"DE16", false, 4, 0, 16, join(bits("I", 4, 0, 7), bits("I", 5, 0, 7))},
        {"DI16", true, 4, 0, 16, join(bits("E", 4, 0, 7), bits("E", 5, 0, 7))},
        {"AE4", false, 256, 0, 4, seq("IW", 256, 2, 4)},
        {"DO8", true, 0, 1, 8, bits("A", 1, 0, 7)},
        // A type text with kinds of both languages is read in the window's language first.
        {"DA8/DI8", true, 3, 1, 16, join(bits("A", 1, 0, 7), bits("A", 2, 0, 7))},
        {"DA8/DI8", false, 3, 1, 16, join(bits("I", 3, 0, 7), bits("I", 4, 0, 7))},
        {"AE4", true, 256, 0, 4, seq("EW", 256, 2, 4)},
        {"AI4", false, 256, 0, 4, seq("IW", 256, 2, 4)},
        {"DA8", true, 0, 1, 8, bits("A", 1, 0, 7)},
        {"DO8", false, 0, 1, 8, bits("Q", 1, 0, 7)},
        {"AA2", true, 0, 272, 2, seq("AW", 272, 2, 2)},
        {"AO2", false, 0, 272, 2, seq("QW", 272, 2, 2)},
        // Half inputs, half outputs; the bit number follows the channel number.
        {"DX4", true, 0, 8, 8, join(bits("E", 0, 0, 3), bits("A", 8, 4, 7))},
        {"DX2", false, 0, 8, 4, {"I0.0", "I0.1", "Q8.2", "Q8.3"}},
        {"2AX", true, 256, 272, 4, {"EW256", "EW258", "AW272", "AW274"}},
        {"113", true, 256, 272, 4, {"EW256", "EW258", "AW272", "AW274"}},
        {"185", true, 256, 272, 10, join(seq("EW", 256, 2, 5), seq("AW", 272, 2, 5))},
        {"191", false, 256, 272, 16, join(seq("IW", 256, 2, 8), seq("QW", 272, 2, 8))},
        {"DE32", true, 0, 0, 16, join(bits("E", 0, 0, 7), bits("E", 1, 0, 7))}, // at most 16 channels
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.german ? " German" : " English"));
        // A new reader for each case, since a channel count can carry over from one type to the
        // next.
        TSCnf cnf;
        cnf.German = c.german;
        cnf.Module.Type = c.type;
        cnf.Module.InStart = c.in;
        cnf.Module.OutStart = c.out;
        cnf.BuildChannelOperands();
        EXPECT_EQ(cnf.Module.ChannelCount, c.count);
        EXPECT_EQ(operands(cnf.Module), c.operands);
    }
}

TEST(CorlaCnf, TypeWithoutDigitsKeepsThePreviousCount) {
    TSCnf cnf;
    cnf.Module.Type = "DE8";
    cnf.BuildChannelOperands();
    // Only the channels are emptied. The operands found at the end therefore come from the second
    // call, while the count of 8 is still that of DE8.
    cnf.Module.Channels = {};
    cnf.Module.Type = "DE";
    cnf.Module.InStart = 2;
    cnf.BuildChannelOperands();
    EXPECT_EQ(cnf.Module.ChannelCount, 8);
    EXPECT_EQ(operands(cnf.Module), bits("E", 2, 0, 7));
}

// A wanted slave (TELKAR07.GSD at DPADDRESS 3) with four modules, and a foreign slave at DPADDRESS 30 of
// the same subsystem whose slave and module lines contain the texts "DPSUBSYSTEM 1" and "DPADDRESS 3".
const char* const Fixture = R"cfg(FILE_VERSION "3.2"
STATION S7300 , "SIMATIC 300(1)"
DPSUBSYSTEM 1, DPADDRESS 3, "TELKAR07.GSD", "Telkar"
BEGIN
  DPADDRESS 3
END
DPSUBSYSTEM 1, DPADDRESS 3, SLOT 4, "6ES7 321-1BH02-0AA0", "DE16"
BEGIN
  LOCAL_IN_ADDRESSES
    ADDRESS  4, 0, 2, 0, 0, 0
  SYMBOL  I , 0, "Motor1_Ein", "Motor 1 eingeschaltet"
  SYMBOL  I , 15, "Tuer_Zu", "Tuer geschlossen, verriegelt"
  SYMBOL  I , 16, "Zu_hoch", "outside 0 to 15"
  SYMBOL  I , 3, "SENDEN", "Sendet: ENDE"
END
DPSUBSYSTEM 1, DPADDRESS 3, SLOT 5, "6ES7 331-7KF02-0AB0", "AE4"
BEGIN
  LOCAL_IN_ADDRESSES
    ADDRESS  256, 0, 8, 0, 0, 0
  SYMBOL  I , 1, "Druck", "Druck Kessel"
END
DPSUBSYSTEM 1, DPADDRESS 30, "OTHER.GSD", "Foreign"
BEGIN
END
DPSUBSYSTEM 1, DPADDRESS 30, SLOT 4, "6ES7 322", "DA8"
BEGIN
  LOCAL_OUT_ADDRESSES
    ADDRESS  9, 0, 1, 0, 0, 0
END
DPSUBSYSTEM 1, DPADDRESS 3, SLOT 6, "6ES7 334-0KE00-0AB0", "2AX"
BEGIN
  LOCAL_IN_ADDRESSES
    ADDRESS  300, 0, 4, 0, 0, 0
  LOCAL_OUT_ADDRESSES
    ADDRESS  310, 0, 4, 0, 0, 0
  SYMBOL  I , 0, "Ist", "Istwert"
  SYMBOL  O , 0, "Soll", "Sollwert"
END
DPSUBSYSTEM 1, DPADDRESS 3, SLOT 7, "6ES7 321-1BH02-0AA0", "DE8"
BEGIN
  SYMBOL  I , 0, "Weiter", "carries IN over"
END
)cfg";

// GsdFile and German keep their defaults here, which select TELKAR07.GSD and the letters E and A.
// After SLOT 5 the next module must be SLOT 6, with the DA8 of DPADDRESS 30 passed over.
TEST(CorlaCnf, ReadsTheModulesOfTheWantedSlavesOnly) {
    TSCnf cnf;
    cnf.OpenText(Fixture);
    struct Expected {
        const char* slot;
        const char* type;
        std::vector<std::string> operands;
    } expected[] = {
        {"SLOT 4", "DE16", join(bits("E", 4, 0, 7), bits("E", 5, 0, 7))},
        {"SLOT 5", "AE4", seq("EW", 256, 2, 4)},
        {"SLOT 6", "2AX", {"EW300", "EW302", "AW310", "AW312"}},
        // No ADDRESS line: the input start of the module before carries over.
        {"SLOT 7", "DE8", bits("E", 300, 0, 7)},
    };
    // Copies of the modules, because each ReadModule fills the same cnf.Module again.
    std::vector<CnfModule> read;
    for (auto& e : expected) {
        SCOPED_TRACE(e.slot);
        ASSERT_EQ(cnf.ReadModule(), 0);
        EXPECT_EQ(cnf.Module.Slot, e.slot);
        EXPECT_EQ(cnf.Module.DpAddress, "DPADDRESS 3");
        EXPECT_EQ(cnf.Module.Type, e.type);
        EXPECT_EQ(operands(cnf.Module), e.operands);
        read.push_back(cnf.Module);
    }
    // The end of the text is a return value and not an exception, so a caller can read modules
    // until it comes.
    EXPECT_EQ(cnf.ReadModule(), CnfEndOfFile);

    const auto& de16 = read[0];
    EXPECT_EQ(de16.Order, "6ES7 321-1BH02-0AA0");
    EXPECT_EQ(de16.Channels[0].Symbol, "Motor1_Ein");
    EXPECT_EQ(de16.Channels[0].Comment, "Motor 1 eingeschaltet");
    EXPECT_EQ(de16.Channels[15].Comment, "Tuer geschlossen"); // the comma in quotes ends the field
    EXPECT_EQ(de16.Channels[3].Symbol, "SENDEN");             // "END" inside a line does not end the module
    EXPECT_EQ(read[1].Channels[1].Comment, "Druck Kessel");
    // Outputs of a 2AX count from half the channels on.
    EXPECT_EQ(read[2].Channels[0].Symbol, "Ist");
    // A 2AX has 4 channels and half of them is 2, so the symbol of output 0 lands at index 2 + 0.
    EXPECT_EQ(read[2].Channels[2].Symbol, "Soll");
    // The module before had "Druck" on channel 1. The empty symbol shows that channel texts don't
    // carry over, unlike the input start.
    EXPECT_EQ(read[2].Channels[0 + 1].Symbol, "");
}

TEST(CorlaCnf, SlaveChoiceFollowsTheGsdName) {
    TSCnf cnf;
    cnf.GsdFile = "other.gsd"; // file names compare without regard to case
    cnf.OpenText(Fixture);
    // The DA8 of the foreign slave is now the wanted module, and its output start 9 gives A9.0 to
    // A9.7.
    ASSERT_EQ(cnf.ReadModule(), 0);
    EXPECT_EQ(cnf.Module.DpAddress, "DPADDRESS 30");
    EXPECT_EQ(cnf.Module.Type, "DA8");
    EXPECT_EQ(operands(cnf.Module), bits("A", 9, 0, 7));
    EXPECT_EQ(cnf.ReadModule(), CnfEndOfFile);

    cnf.GsdFile = "TELKAR07";
    cnf.OpenText(Fixture);
    EXPECT_EQ(cnf.ReadModule(), CnfEndOfFile) << "a part of a file name selects no slave";
}

TEST(CorlaCnf, NonNumericAddressOrChannelEndsTheRunWithItsMessage) {
    const char* head = "DPSUBSYSTEM 1, DPADDRESS 3, \"TELKAR07.GSD\"\n"
                       "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 4, \"6ES7\", \"DE16\"\n"
                       "BEGIN\n"
                       "  LOCAL_IN_ADDRESSES\n";
    // The refused numbers are one with a letter behind its digits, an empty field, a word, and a
    // value larger than a 32-bit integer holds.
    struct Case {
        const char* rest;
        int line;
    } cases[] = {
        {"    ADDRESS  4x, 0, 2\nEND\n", 5},
        {"    ADDRESS  , 0, 2\nEND\n", 5},
        {"    ADDRESS  4, 0, 2\n  SYMBOL  I , eins, \"S\", \"C\"\nEND\n", 6},
        {"    ADDRESS  99999999999, 0, 2\nEND\n", 5},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.rest);
        TSCnf cnf;
        cnf.OpenText(std::string(head) + c.rest);
        try {
            cnf.ReadModule();
            // Reached when ReadModule returns normally. It records the failure without leaving the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const CnfError& e) {
            EXPECT_EQ(e.number, CnfNotANumber);
            EXPECT_EQ(e.line, c.line);
        }
    }
}

TEST(CorlaCnf, UnreadableFileAndEndOfFile) {
    TSCnf cnf;
    EXPECT_EQ(cnf.Open("/nonexistent/corla/none.cfg"), CnfNotReadable);
    EXPECT_EQ(cnf.ReadModule(), CnfEndOfFile);
    // The process id in the name keeps test runs at the same time from sharing the file.
    auto file = std::filesystem::temp_directory_path() / ("corla_cnf_" + std::to_string(::getpid()) + ".cfg");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // Open. Its lines end with CR LF and it has no BEGIN, and the module must be read all the
    // same.
    std::ofstream(file) << "DPSUBSYSTEM 1, DPADDRESS 3, \"TELKAR07.GSD\"\r\n"
                           "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 4, \"6ES7\", \"AE4\"\r\n"
                           "  LOCAL_IN_ADDRESSES\r\n    ADDRESS  256, 0, 8\r\nEND\r\n";
    // The reader whose first Open failed is used again, so a failed Open must not block a later
    // one.
    ASSERT_EQ(cnf.Open(file.string()), 0);
    ASSERT_EQ(cnf.ReadModule(), 0);
    EXPECT_EQ(operands(cnf.Module), seq("EW", 256, 2, 4));
    EXPECT_EQ(cnf.ReadModule(), CnfEndOfFile);
    cnf.Close();
    std::filesystem::remove(file);
}

} // namespace
