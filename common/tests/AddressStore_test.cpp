// The address-list store: both halves of section "AdressManager" in an address-list file (.adr) and the
// symbol manager's settings. The written file is read back by Python's configparser (an independent
// reader) with its keys in order; files as other programs and older lists leave them load as the counts
// say.
#include "common/AddressList.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

namespace {

namespace stdfs = std::filesystem;

std::string runPython(const stdfs::path& dir, const std::string& script, const stdfs::path& arg) {
    std::ofstream(dir / "read.py") << script;
    const std::string cmd = "python3 " + (dir / "read.py").string() + " " + arg.string();
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    ::pclose(p);
    return out;
}

std::uint64_t inodeOf(const stdfs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Two MAC lines (one without a name) and two IPv4 lines in their stored forms.
const AddressBook kBook{{{"080006010203", "Presse", "Halle 1"}, {"080006010204", "", ""}},
                        {{"192.168.000.010", "PLC1", "Linie 3"}, {"010.000.000.001", "gw", ""}}};

TEST(AddressStore, FileHoldsBothHalvesInKeyOrderAndReadsBack) {
    const stdfs::path out = stdfs::path(SUITE_BINARY_DIR) / "tests" / "addresses.adr";
    stdfs::remove(out);
    ASSERT_TRUE(SaveAddressFile(out, kBook));
    // Key order: count, then absolute, symbolic and comment of each line, MAC half first; an empty name
    // or comment is an empty value; no settings in a file.
    platform::fs::TempDir dir("adr");
    const std::string keys = runPython(dir.path(),
                                       "import configparser,sys\nc=configparser.ConfigParser()\n"
                                       "c.optionxform=str\nc.read(sys.argv[1], encoding='utf-8')\n"
                                       "print(','.join(k+'='+v for k,v in c['AdressManager'].items()))\n",
                                       out);
    EXPECT_EQ(keys, "MacAdressCount=2,MacAbsAdress0=080006010203,MacSymAdress0=Presse,MacKommentar0=Halle 1,"
                    "MacAbsAdress1=080006010204,MacSymAdress1=,MacKommentar1=,IpAdressCount=2,"
                    "IpAbsAdress0=192.168.000.010,IpSymAdress0=PLC1,IpKommentar0=Linie 3,"
                    "IpAbsAdress1=010.000.000.001,IpSymAdress1=gw,IpKommentar1=\n");
    const AddressBook back = LoadAddressFile(out);
    ASSERT_EQ(back.Mac.size(), 2u);
    ASSERT_EQ(back.Ip.size(), 2u);
    EXPECT_EQ(back.Mac[0].Kommentar, "Halle 1");
    EXPECT_EQ(back.Mac[1].Symbol, "");
    EXPECT_EQ(back.Ip[0].Absolut, "192.168.000.010");
}

// Saving over an existing file updates its keys in place with one atomic replace: the lines of a longer
// list before stay behind (the count decides), other sections stay, no temporary file is left.
TEST(AddressStore, SavingOverALongerListKeepsItsKeysAndReplacesTheFileAtOnce) {
    platform::fs::TempDir dir("adr");
    const auto file = dir.path() / "anlage.adr";
    std::ofstream(file) << "[Other]\nKey=Value\n[AdressManager]\nIpAdressCount=3\nIpAbsAdress0=1.1.1.1\n"
                           "IpAbsAdress2=7.7.7.7\nIpSymAdress2=alt\n";
    const auto before = inodeOf(file);
    ASSERT_TRUE(SaveAddressFile(file, {{}, {{"002.002.002.002", "neu", ""}}}));
    EXPECT_NE(inodeOf(file), before); // renamed over, not rewritten in place
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir.path()), stdfs::directory_iterator()), 1);
    platform::ini::IniFile ini(file);
    EXPECT_EQ(ini.ReadString("AdressManager", "IpAbsAdress2", ""), "7.7.7.7");
    EXPECT_EQ(ini.ReadString("Other", "Key", ""), "Value");
    EXPECT_EQ(ini.ReadSection("AdressManager").front(), "IpAdressCount"); // updated where it stood
    const AddressBook back = LoadAddressFile(file);
    EXPECT_TRUE(back.Mac.empty()); // a count of 0 is written for an empty half
    ASSERT_EQ(back.Ip.size(), 1u);
    EXPECT_EQ(back.Ip[0].Symbol, "neu");
}

TEST(AddressStore, FilesOfOtherProgramsAndShapesLoadAsTheCountsSay) {
    struct Case {
        const char* what;
        std::string content;
        std::size_t mac, ip;
        std::string firstIpSymbol;
    };
    const std::vector<Case> cases = {
        {"CRLF lines",
         "[AdressManager]\r\nMacAdressCount=1\r\nMacAbsAdress0=080006010203\r\n"
         "IpAdressCount=1\r\nIpAbsAdress0=010.000.000.001\r\nIpSymAdress0=gw\r\n",
         1, 1, "gw"},
        {"Windows-1252 text",
         "[AdressManager]\nIpAdressCount=1\nIpAbsAdress0=1.2.3.4\nIpSymAdress0=Pr\xFC"
         "fstand\n",
         0, 1,
         "Pr\xC3\xBC"
         "fstand"},
        {"IPv4 half only",
         "[AdressManager]\nIpAdressCount=2\nIpAbsAdress0=1.2.3.4\nIpSymAdress0=a\n"
         "IpAbsAdress1=5.6.7.8\n",
         0, 2, "a"},
        {"count 3, keys for 5",
         "[AdressManager]\nIpAdressCount=3\nIpAbsAdress0=1.1.1.1\nIpSymAdress0=x\n"
         "IpAbsAdress1=2.2.2.2\nIpAbsAdress2=3.3.3.3\nIpAbsAdress3=4.4.4.4\n"
         "IpAbsAdress4=5.5.5.5\n",
         0, 3, "x"},
        {"count beyond the keys", "[AdressManager]\nIpAdressCount=4\nIpAbsAdress0=1.1.1.1\n", 0, 4, ""},
        {"no section", "[Other]\nIpAdressCount=4\n", 0, 0, ""},
        {"hostile counts",
         "[AdressManager]\nMacAdressCount=-5\nIpAdressCount=2147483647\n"
         "IpAbsAdress0=1.1.1.1\n",
         0, 502, ""},
        {"count not a number", "[AdressManager]\nIpAdressCount=zwei\nIpAbsAdress0=1.1.1.1\n", 0, 0, ""},
    };
    platform::fs::TempDir dir("adr");
    for (const auto& c : cases) {
        const auto file = dir.path() / "list.adr";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        const AddressBook book = LoadAddressFile(file);
        EXPECT_EQ(book.Mac.size(), c.mac) << c.what;
        ASSERT_EQ(book.Ip.size(), c.ip) << c.what;
        if (c.ip) {
            EXPECT_EQ(book.Ip[0].Symbol, c.firstIpSymbol) << c.what;
        }
    }
    EXPECT_TRUE(LoadAddressFile(dir.path() / "missing.adr").Ip.empty());
}

TEST(AddressStore, SettingsReadTheirDefaultsAndGoOutWithTheLists) {
    platform::fs::TempDir dir("adr");
    platform::ini::IniFile ini(dir.path() / "topaxa.ini");
    AddressSettings s = ReadAddressSettings(ini);
    EXPECT_FALSE(s.SymAnzeige);
    EXPECT_EQ(s.MacSort, 0);
    platform::ini::IniFile::Batch batch(ini);
    WriteAddressSettings(batch, {true, 2, 1});
    WriteAddressBook(batch, kBook);
    ASSERT_TRUE(batch.Commit());
    s = ReadAddressSettings(ini);
    EXPECT_TRUE(s.SymAnzeige);
    EXPECT_EQ(s.MacSort, 2);
    EXPECT_EQ(s.IpSort, 1);
    EXPECT_EQ(ReadAddressBook(ini).Mac.size(), 2u);
    EXPECT_EQ(ini.ReadSection("AdressManager").front(), "SymAnzeige");
    platform::ini::IniFile::Batch bad(ini);
    bad.WriteInteger("AdressManager", "IpSort", 7);
    ASSERT_TRUE(bad.Commit());
    EXPECT_EQ(ReadAddressSettings(ini).IpSort, 0);
}

} // namespace
