// The address-list rules shared by the symbol managers: the list built from grid rows, the check lines,
// symbols, and the list's keys in an address-list file that keeps everything else (read back by Python's
// configparser, an independent reader).
#include "common/AddressList.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

// IPv4 rules as the variable table uses them: a dotted address of four numbers 0..255 is rewritten
// without leading zeros; anything else is a fault (5820).
bool parse(const std::string& t, int b[4]) {
    char tail = 0;
    return std::sscanf(t.c_str(), "%d.%d.%d.%d%c", &b[0], &b[1], &b[2], &b[3], &tail) == 4 && b[0] >= 0 &&
           b[0] < 256 && b[1] >= 0 && b[1] < 256 && b[2] >= 0 && b[2] < 256 && b[3] >= 0 && b[3] < 256;
}
AddressRules ipRules() {
    AddressRules r;
    r.resolve = [](const AddressEntries& list, const std::string& t) { return ResolveSymbol(list, t); };
    r.normalize = [](const AddressEntries& sofar, const std::string& t) {
        int b[4];
        if (!parse(ResolveSymbol(sofar, t), b)) return t;
        return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
               std::to_string(b[3]);
    };
    r.check = [](const std::string& t) {
        int b[4];
        return parse(t, b) ? 0 : 5820;
    };
    return r;
}

TEST(AddressList, RowsBecomeOneEntryPerAddressAndEmptyAddressesGo) {
    const std::vector<AddressRow> rows = {
        {"192.168.000.010", "plcA", "first"},
        {"", "orphan", "no address"},
        {" 192.168.0.10 ", "plcB", "same address"},
        {"10.0.0.2", "b", ""},
        {"9.0.0.1", "a", ""},
    };
    auto list = RowsToList(rows, ipRules(), AddressSort::None);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Absolut, "192.168.0.10");
    EXPECT_EQ(list[0].Symbol, "plcA"); // the first of a duplicate address stays
    // Sorting compares text: 10.0.0.2 before 9.0.0.1; by name a before b.
    list = RowsToList(rows, ipRules(), AddressSort::Absolute);
    EXPECT_EQ(list[0].Absolut, "10.0.0.2");
    EXPECT_EQ(list[1].Absolut, "192.168.0.10");
    EXPECT_EQ(list[2].Absolut, "9.0.0.1");
    list = RowsToList(rows, ipRules(), AddressSort::Symbolic);
    EXPECT_EQ(list[0].Symbol, "a");
}

TEST(AddressList, CheckNamesBadAddressesAndDuplicateNamesByRow) {
    AddressEntries list = {{"1.2.3.4", "PLC", ""},
                           {"1.2.3.300", "x", ""},
                           {"5.6.7.8", "plc", ""},
                           {"9.9.9.9", "", ""},
                           {"8.8.8.8", "9.9.9.9", ""}};
    const auto lines = CheckAddressList(list, ipRules(), "ADR", "bad", "twice");
    const std::vector<std::string> expected = {"ADR 001 twice 3", "ADR 002 bad", "ADR 003 twice 1",
                                               "ADR 004 twice 5", "ADR 005 twice 4"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(list[3].Symbol, "9.9.9.9"); // a nameless line takes its address as name
}

TEST(AddressList, SymbolsResolveWithoutRegardToCase) {
    const AddressEntries list = {{"1.2.3.4", "Plc1", ""}, {"5.6.7.8", "", ""}};
    EXPECT_EQ(ResolveSymbol(list, "PLC1"), "1.2.3.4");
    EXPECT_EQ(ResolveSymbol(list, "other"), "other");
    EXPECT_EQ(ResolveSymbol(list, ""), "");
    EXPECT_EQ(AbsoluteToSymbol(list, "1.2.3.4"), "Plc1");
    EXPECT_EQ(AbsoluteToSymbol(list, "plc1"), "Plc1");
    EXPECT_EQ(AbsoluteToSymbol(list, "5.6.7.8"), "5.6.7.8");
}

TEST(AddressList, SavingKeepsOtherKeysAndSectionsOfTheFile) {
    platform::fs::TempDir dir("adr");
    const auto file = dir.path() / "plant.adr";
    std::ofstream(file) << "[AdressManager]\nMacAdressCount=1\nMacAbsAdress0=080006010203\nIpAdressCount=3\n"
                           "IpAbsAdress2=7.7.7.7\n[Other]\nKey=Value\n";
    platform::ini::IniFile ini(file);
    ASSERT_TRUE(WriteAddressList(ini, {{"1.2.3.4", "PLC", "Hall 1"}, {"5.6.7.8", "", ""}}));
    const auto back = ReadAddressList(platform::ini::IniFile(file));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Kommentar, "Hall 1");
    const std::string script =
        "import configparser,sys\nc=configparser.ConfigParser()\nc.optionxform=str\nc.read(sys.argv[1])\n"
        "a=c['AdressManager']\nprint(a['MacAdressCount'],a['MacAbsAdress0'],a['IpAdressCount'],"
        "a['IpAbsAdress0'],a['IpSymAdress0'],a['IpAbsAdress2'],c['Other']['Key'])\n";
    std::ofstream(dir.path() / "read.py") << script;
    const std::string cmd = "python3 " + (dir.path() / "read.py").string() + " " + file.string();
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256] = {};
    const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
    ::pclose(p);
    ASSERT_TRUE(got) << "python3 could not read the file";
    EXPECT_EQ(std::string(buf), "1 080006010203 2 1.2.3.4 PLC 7.7.7.7 Value\n");
}

} // namespace
