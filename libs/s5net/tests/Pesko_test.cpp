// The connection parameter library as its callers use it: loaded by file name, bound by name, working
// on real net files in a temporary folder.
#include "libs/s5net/include/Pesko.h"

#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <thread>

using namespace std::string_literals;

namespace {

namespace fs = platform::fs;
using Record = std::array<unsigned char, PESKO_CONNECTION_RECORD_SIZE>;
using H1Record = std::array<unsigned char, PESKO_H1_RECORD_SIZE>;
using Job = std::array<unsigned char, PESKO_JOB_BLOCK_SIZE>;

// The cast to 16 bits restores the sign: the bytes FD FF give 0xFFFD, which is returned as -3.
int le16(const unsigned char* p) {
    return static_cast<std::int16_t>(p[0] | p[1] << 8);
}
// Stores the low 16 bits byte by byte, so neither the host's byte order nor the alignment of p
// matters. -3 becomes FD FF.
void putLe16(unsigned char* p, int v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
// Takes the length byte at its word, without a limit. A start parameter stored with length 17
// would therefore come back one byte too long and fail the comparison with the 16 bytes expected.
std::string bytesAt(const unsigned char* eth, int lengthAt, int dataAt) {
    return std::string(reinterpret_cast<const char*>(eth + dataAt), eth[lengthAt]);
}

// Entry points of one loaded copy of the library.
struct Pesko {
    // The function pointers below lead into this library and may be called only while it stays
    // loaded.
    platform::dynlib::Library lib;
    S5SetzeNetDateinameFn setName;
    S5VerbindungRecordFn hole, holeKarte;
    S5VerbindungConstRecordFn schreibe, schreibeKarte;
    S5EntferneVerbindungFn entferne;
    H1LeseParameterFn h1Lese;
    H1SchreibeParameterFn h1Schreibe;
    S5LeseParameterFn s5Lese, leseAnschaltung;
    S5SchreibeParameterFn s5Schreibe, schreibeAnschaltung;
    S5ListeNetVerbindungenFn listeNet;
    S5ListeVerbindungenFn liste;

    // Nothing is checked here. Callers test complete(), and the fixture also loaded(), before they
    // use a pointer.
    explicit Pesko(const std::filesystem::path& folder)
        : lib(platform::dynlib::Library::load(folder, "Pesko")) {
        setName = lib.bind<S5SetzeNetDateinameFn>("S5SetzeNetDateiname");
        hole = lib.bind<S5VerbindungRecordFn>("S5HoleVerbindungsparameter");
        holeKarte = lib.bind<S5VerbindungRecordFn>("S5HoleVerbindungsparamsKarte");
        schreibe = lib.bind<S5VerbindungConstRecordFn>("S5SchreibeVerbindungsparameter");
        schreibeKarte = lib.bind<S5VerbindungConstRecordFn>("S5SchreibeVerbindungKarte");
        entferne = lib.bind<S5EntferneVerbindungFn>("S5EntferneVerbindung");
        h1Lese = lib.bind<H1LeseParameterFn>("H1LeseParameter");
        h1Schreibe = lib.bind<H1SchreibeParameterFn>("H1SchreibeParameter");
        s5Lese = lib.bind<S5LeseParameterFn>("S5LeseParameter");
        leseAnschaltung = lib.bind<S5LeseParameterFn>("LeseS5Anschaltung");
        s5Schreibe = lib.bind<S5SchreibeParameterFn>("S5SchreibeParameter");
        schreibeAnschaltung = lib.bind<S5SchreibeParameterFn>("SchreibeS5Anschaltung");
        listeNet = lib.bind<S5ListeNetVerbindungenFn>("S5ListeNetVerbindungen");
        liste = lib.bind<S5ListeVerbindungenFn>("S5ListeVerbindungen");
    }
    // A single null pointer makes this false, so a renamed or missing export stops the tests
    // before it is called.
    bool complete() const {
        return setName && hole && holeKarte && schreibe && schreibeKarte && entferne && h1Lese &&
               h1Schreibe && s5Lese && leseAnschaltung && s5Schreibe && schreibeAnschaltung && listeNet &&
               liste;
    }
};

// One loaded library serves the whole suite, while each test gets its own fixture object and with
// it a fresh temporary folder. The library keeps the net file name between calls, so SetUp points
// it at the new folder and TearDown takes the name back. Tests then pass either net_ or null and
// reach the same file.
class PeskoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pesko_ = new Pesko(SUITE_DIR);
        ASSERT_TRUE(pesko_->lib.loaded()) << pesko_->lib.error();
        ASSERT_TRUE(pesko_->complete());
    }
    static void TearDownTestSuite() {
        delete pesko_;
        pesko_ = nullptr;
    }
    // Only the name is set; no file is created. A test that has not called writeNet works on a
    // missing net file.
    void SetUp() override {
        net_ = dir_.path() / "NET.NET";
        ASSERT_EQ(p().setName(net_.c_str()), 0);
    }
    // Runs before dir_ is destroyed, so the library, which outlives the test, does not keep a name
    // inside a removed folder.
    void TearDown() override { p().setName(nullptr); }

    static Pesko& p() { return *pesko_; }
    // A failed ASSERT returns from this helper only. The test is marked as failed but goes on
    // running.
    void writeNet(const std::string& content) { ASSERT_TRUE(fs::atomicReplace(net_, content)); }
    // The replacement text keeps a missing file distinct from an empty one in comparisons.
    std::string net() const { return fs::readFile(net_).value_or("<missing>"); }
    // The name must be shorter than 32 characters: the zeroed record then supplies its terminator,
    // and the copy does not run into the job block.
    static Record record(const std::string& name) {
        Record r{};
        std::copy(name.begin(), name.end(), r.begin());
        return r;
    }

    static Pesko* pesko_;
    fs::TempDir dir_{"pesko"};
    std::filesystem::path net_;
};

Pesko* PeskoTest::pesko_ = nullptr;

// A net file as another program wrote it: blanks around keys, a comment, the interface's own sections.
const std::string kNet = "[EigeneAdresse]\r\n"
                         "EthernetStation = 080006010000\r\n"
                         "[conn 1]\r\n"
                         "Leitungstyp = Ethernet\r\n"
                         "EthernetKarte = 3\r\n"
                         "; EthernetStation = 0A0B0C0D0E0F\r\n"
                         "  EthernetStation = 08 00 06 01 02 03\r\n"
                         "EthernetNSAP = 4953\r\n"
                         "EthernetEigenerTSAP = 5445535431\r\n"
                         "EthernetFremderTSAP=tsap\r\n"
                         "EthernetStartParameter = 0102030405060708090A0B0C0D0E0F1011\r\n"
                         "EthernetLeitungsart = Normal, Passiv\r\n"
                         "EthernetPriorit\x84t = Prio2\r\n"
                         "EthernetMulticastkreis = 1f\r\n"
                         "SeriellBaudrate = 9600\r\n"
                         "Auftragsnummer = 12\r\n"
                         "AuftragsKachelOffset = -3\r\n"
                         "Auftragsart = FetchAkt\r\n"
                         "VerbindungBenutzt = nein\r\n"
                         "\r\n"
                         "[Seriell]\r\n"
                         "SeriellLeitung = COM1\r\n"
                         "[other]\r\n"
                         "Leitungstyp = TCPIP\r\n";

} // namespace

TEST_F(PeskoTest, ReadsAConnectionWhateverTheCaseAndTrailingBlanksOfItsName) {
    writeNet(kNet);
    Record r = record("CONN 1  ");
    ASSERT_EQ(p().holeKarte(r.data()), 0);
    const unsigned char* eth = r.data() + PESKO_CONN_ETHERNET;
    // The s suffix keeps the zero byte inside the literal, which would otherwise end after 08. The
    // value also shows that the commented-out station line ahead of the real one is not taken.
    EXPECT_EQ(bytesAt(eth, PESKO_ETH_STATION_LENGTH, PESKO_ETH_STATION), "\x08\x00\x06\x01\x02\x03"s);
    // The value is hexadecimal text: 4953 gives the bytes 0x49 0x53, the letters IS.
    EXPECT_EQ(bytesAt(eth, PESKO_ETH_NSAP_LENGTH, PESKO_ETH_NSAP), "IS");
    EXPECT_EQ(bytesAt(eth, PESKO_ETH_OWN_TSAP_LENGTH, PESKO_ETH_OWN_TSAP), "TEST1");
    EXPECT_EQ(eth[PESKO_ETH_REMOTE_TSAP_LENGTH], 0); // not hexadecimal: no bytes
    // 17 bytes given, 16 kept: nothing beyond the field
    EXPECT_EQ(bytesAt(eth, PESKO_ETH_START_LENGTH, PESKO_ETH_START),
              "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"s);
    // Normal is 1 and Passiv is 0x80; the two words of the list are combined into 0x81.
    EXPECT_EQ(eth[PESKO_ETH_LINE_KIND], 0x81);
    EXPECT_EQ(eth[PESKO_ETH_PRIORITY], 4);
    EXPECT_EQ(eth[PESKO_ETH_MULTICAST], 0x1F);
    const unsigned char* job = r.data() + PESKO_CONN_JOB;
    EXPECT_EQ(le16(job + PESKO_JOB_NUMBER), 12);
    EXPECT_EQ(le16(job + PESKO_JOB_TILE_OFFSET), -3);
    EXPECT_EQ(le16(job + PESKO_JOB_TYPE), 6);
    EXPECT_EQ(le16(job + PESKO_JOB_USED), 0);
    // EthernetKarte = 3 in the file is card index 2, because the file counts from 1.
    EXPECT_EQ(le16(r.data() + PESKO_CONN_CARD), 2);

    // The same through the H1 record: the card index goes into bits 16-31, bits 0-15 stay the caller's.
    H1Record h1{};
    putLe16(h1.data() + PESKO_H1_CARD_WORD, 0x1234);
    ASSERT_EQ(p().h1Lese(net_.c_str(), "conn 1", h1.data()), 0);
    // eth still points into the record filled by holeKarte, so both ways of reading must agree on
    // all 76 bytes.
    EXPECT_TRUE(std::equal(h1.begin(), h1.begin() + PESKO_ETHERNET_RECORD_SIZE, eth));
    EXPECT_EQ(le16(h1.data() + PESKO_H1_CARD_WORD), 0x1234);
    EXPECT_EQ(le16(h1.data() + PESKO_H1_CARD_WORD + 2), 2);
}

// Each case is a section with a single line, read into a fresh record. An odd number of digits
// ("0A0") or a comma between bytes gives no bytes at all, while a seventh station byte is cut off.
// Words must match whole, so Normalfall gives 0, and Prio9 reads as 16, the same as Prio4. A
// number is read up to the first character that is no digit: "7x" is 7 and "x7" is 0.
TEST_F(PeskoTest, ReadsValuesByTheirWords) {
    struct Case {
        const char* line;
        int offset; // in the Ethernet record, or the job block when job is set
        bool job;
        int value;
    } cases[] = {
        {"EthernetStation = 0A 0B 0C 0D 0E 0F", PESKO_ETH_STATION_LENGTH, false, 6},
        {"EthernetStation = 0A0B0C0D0E0F", PESKO_ETH_STATION_LENGTH, false, 6},
        {"EthernetStation = 0a0b", PESKO_ETH_STATION_LENGTH, false, 2},
        {"EthernetStation = 0A0", PESKO_ETH_STATION_LENGTH, false, 0},
        {"EthernetStation = 0A,0B", PESKO_ETH_STATION_LENGTH, false, 0},
        {"EthernetStation = 01020304050607", PESKO_ETH_STATION_LENGTH, false, 6},
        {"EthernetLeitungsart = Normal, Passiv", PESKO_ETH_LINE_KIND, false, 0x81},
        {"EthernetLeitungsart = normal,aktiv", PESKO_ETH_LINE_KIND, false, 1},
        {"EthernetLeitungsart = Broadcast,Passiv", PESKO_ETH_LINE_KIND, false, 0x88},
        {"EthernetLeitungsart = Datagramm", PESKO_ETH_LINE_KIND, false, 2},
        {"EthernetLeitungsart = Normalfall", PESKO_ETH_LINE_KIND, false, 0},
        {"EthernetPriorit\x84t = Prio0", PESKO_ETH_PRIORITY, false, 1},
        {"ETHERNETPRIORIT\x8ET = prio3", PESKO_ETH_PRIORITY, false, 8},
        {"EthernetPriorit\x84t = Prio9", PESKO_ETH_PRIORITY, false, 16},
        {"EthernetMulticastkreis = A", PESKO_ETH_MULTICAST, false, 10},
        {"Auftragsart = Send", PESKO_JOB_TYPE, true, 1},
        {"Auftragsart = rec", PESKO_JOB_TYPE, true, 2},
        {"Auftragsart = WritePass", PESKO_JOB_TYPE, true, 4},
        {"Auftragsart = SendAkt", PESKO_JOB_TYPE, true, 0},
        {"VerbindungBenutzt = Ja", PESKO_JOB_USED, true, 1},
        {"VerbindungBenutzt = No", PESKO_JOB_USED, true, 0},
        {"Auftragsnummer = 7x", PESKO_JOB_NUMBER, true, 7},
        {"Auftragsnummer = x7", PESKO_JOB_NUMBER, true, 0},
        {"Auftragsnummer; = 7", PESKO_JOB_NUMBER, true, 0}, // a comment line
        {"Auftragsnummerfeld = 7", PESKO_JOB_NUMBER, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        writeNet(std::string("[c]\r\n") + c.line + "\r\n");
        Record r = record("c");
        std::uint16_t status = p().hole(r.data());
        // The case whose only line is a comment leaves the section without lines and so returns
        // PESKO_EMPTY_SECTION; its value must still be 0.
        ASSERT_TRUE(status == 0 || status == PESKO_EMPTY_SECTION) << status;
        const unsigned char* base = r.data() + (c.job ? PESKO_CONN_JOB : PESKO_CONN_ETHERNET);
        // Job fields are 16 bits wide, whereas the Ethernet fields tested here are single bytes.
        EXPECT_EQ(c.job ? le16(base + c.offset) : base[c.offset], c.value);
    }
}

TEST_F(PeskoTest, ReportsMissingSectionsFilesAndEmptySections) {
    Job job{};
    // This call has to come before writeNet, while the net file does not exist yet.
    EXPECT_EQ(p().s5Lese(net_.c_str(), "conn 1", job.data()), PESKO_CANNOT_OPEN);
    writeNet(kNet + "[comments only]\r\n; nothing here\r\n");
    EXPECT_EQ(p().s5Lese(net_.c_str(), "absent", job.data()), PESKO_NO_SECTION);
    // Comment lines do not count as lines of a section, so one that holds nothing else is reported
    // as empty.
    EXPECT_EQ(p().leseAnschaltung(net_.c_str(), "comments only", job.data()), PESKO_EMPTY_SECTION);
    EXPECT_EQ(p().leseAnschaltung(net_.c_str(), "conn 1", job.data()), 0);
    EXPECT_EQ(le16(job.data() + PESKO_JOB_NUMBER), 12);
    Record r = record("conn");
    EXPECT_EQ(p().hole(r.data()), PESKO_NO_SECTION); // "conn" is not "conn 1"
}

TEST_F(PeskoTest, AppendsANewSectionOverTheClosingEndMarker) {
    writeNet("[A]\r\nx=1\r\n\x1A");
    Job job{};
    putLe16(job.data() + PESKO_JOB_NUMBER, 5);
    putLe16(job.data() + PESKO_JOB_TILE_OFFSET, 64);
    putLe16(job.data() + PESKO_JOB_TYPE, 3);
    putLe16(job.data() + PESKO_JOB_USED, 1);
    ASSERT_EQ(p().s5Schreibe(net_.c_str(), "B  ", job.data()), 0);
    // The end marker is gone and the new section stands in its place. The heading is [B] without
    // the caller's two blanks, and the numbers 3 and 1 are written as the words FetchPass and Ja.
    EXPECT_EQ(net(), "[A]\r\nx=1\r\n[B]\r\nAuftragsnummer=5\r\nAuftragsKachelOffset=64\r\n"
                     "Auftragsart=FetchPass\r\nVerbindungBenutzt=Ja\r\n");
}

// The text of a net file ends at the first 0x1A byte, wherever it stands. The new section goes in
// front of that byte, and since x=1 has no line end of its own, one is added first so that [B]
// does not join that line. The bytes from the marker on are carried over unchanged.
TEST_F(PeskoTest, KeepsWhatFollowsAnEndMarkerInsideTheFileAndStartsANewSectionOnItsOwnLine) {
    writeNet("[A]\r\nx=1\x1Aold tail\r\n[Z]\r\n");
    Job job{};
    ASSERT_EQ(p().schreibeAnschaltung(net_.c_str(), "B", job.data()), 0);
    // Job type 0 has no word, so the key is written with an empty value.
    EXPECT_EQ(net(), "[A]\r\nx=1\r\n[B]\r\nAuftragsnummer=0\r\nAuftragsKachelOffset=0\r\nAuftragsart=\r\n"
                     "VerbindungBenutzt=Nein\r\n\x1Aold tail\r\n[Z]\r\n");
    EXPECT_EQ(p().s5Lese(net_.c_str(), "B", job.data()), 0);
    EXPECT_EQ(p().s5Lese(net_.c_str(), "Z", job.data()), PESKO_NO_SECTION); // beyond the end of the text
}

// Keys already present are replaced where they stand, and lines with other keys, such as
// SeriellBaudrate, keep their place and their spelling. The heading takes the caller's capitals
// without the trailing blanks.
TEST_F(PeskoTest, RewritesASectionInPlaceAndDropsItsCommentLines) {
    writeNet(kNet);
    Record r = record("CONN 1  ");
    ASSERT_EQ(p().hole(r.data()), 0);
    // Writes back what was just read, so the losses of reading reach the file: the value tsap
    // becomes empty and the start parameter ends after 16 bytes. This function ignores the
    // record's card index, which is why EthernetKarte changes from 3 to 2.
    ASSERT_EQ(p().schreibe(r.data()), 0);
    std::string expected = "[EigeneAdresse]\r\n"
                           "EthernetStation = 080006010000\r\n"
                           "[CONN 1]\r\n"
                           "Leitungstyp=Ethernet\r\n"
                           "EthernetKarte=2\r\n"
                           "EthernetStation=080006010203\r\n"
                           "EthernetNSAP=4953\r\n"
                           "EthernetEigenerTSAP=5445535431\r\n"
                           "EthernetFremderTSAP=\r\n"
                           "EthernetStartParameter=0102030405060708090A0B0C0D0E0F10\r\n"
                           "EthernetLeitungsart=Normal,Passiv\r\n"
                           "EthernetPriorit\x84t=Prio2\r\n"
                           "EthernetMulticastkreis=1F\r\n"
                           "SeriellBaudrate = 9600\r\n"
                           "Auftragsnummer=12\r\n"
                           "AuftragsKachelOffset=-3\r\n"
                           "Auftragsart=FetchAkt\r\n"
                           "VerbindungBenutzt=Nein\r\n"
                           "\r\n"
                           "[Seriell]\r\n"
                           "SeriellLeitung = COM1\r\n"
                           "[other]\r\n"
                           "Leitungstyp = TCPIP\r\n";
    EXPECT_EQ(net(), expected);

    // With the card: the record's card index plus 1.
    putLe16(r.data() + PESKO_CONN_CARD, 4);
    // Index 4 goes into the file as EthernetKarte=5 and must come back as 4.
    ASSERT_EQ(p().schreibeKarte(r.data()), 0);
    Record back = record("conn 1");
    ASSERT_EQ(p().holeKarte(back.data()), 0);
    EXPECT_EQ(le16(back.data() + PESKO_CONN_CARD), 4);
    // The comparison starts at the job block because the two records spell the name differently.
    EXPECT_TRUE(std::equal(r.begin() + PESKO_CONN_JOB, r.end(), back.begin() + PESKO_CONN_JOB));
}

// Each case writes one H1 record to a new file and looks for the expected lines, which are listed
// with | between them. A station length of 17 does not fit the 6-byte field and gives the text
// Falsche Adresse instead of bytes. Values that are none of the listed flags still get a word:
// line kind 0 is written as Broadcast and priority 3 as Prio3.
TEST_F(PeskoTest, WritesFlagsAndOddLengthsAsTheirWords) {
    struct Case {
        int lineKind, priority, stationLength;
        const char* lines;
    } cases[] = {
        {0x01, 1, 2, "EthernetStation=0A0B|EthernetLeitungsart=Normal,Aktiv|EthernetPriorit\x84t=Prio0"},
        {0x81, 16, 0, "EthernetStation=|EthernetLeitungsart=Normal,Passiv|EthernetPriorit\x84t=Prio4"},
        {0x02, 2, 17,
         "EthernetStation=Falsche Adresse|EthernetLeitungsart=Datagramm|EthernetPriorit\x84t=Prio1"},
        {0x04, 8, 1, "EthernetStation=0A|EthernetLeitungsart=Multicast|EthernetPriorit\x84t=Prio3"},
        {0x00, 3, 1, "EthernetStation=0A|EthernetLeitungsart=Broadcast|EthernetPriorit\x84t=Prio3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // Without the old file, a line left by an earlier case cannot satisfy this one; the write
        // has to create the file again.
        std::filesystem::remove(net_);
        H1Record h1{};
        h1[PESKO_ETH_LINE_KIND] = static_cast<unsigned char>(c.lineKind);
        h1[PESKO_ETH_PRIORITY] = static_cast<unsigned char>(c.priority);
        h1[PESKO_ETH_STATION_LENGTH] = static_cast<unsigned char>(c.stationLength);
        h1[PESKO_ETH_STATION] = 0x0A;
        h1[PESKO_ETH_STATION + 1] = 0x0B;
        // The card index sits in the upper half of the card word, two bytes in. Index 6 is
        // expected as EthernetKarte=7.
        putLe16(h1.data() + PESKO_H1_CARD_WORD + 2, 6);
        ASSERT_EQ(p().h1Schreibe(nullptr, "x", h1.data()), 0);
        std::string text = net();
        EXPECT_NE(text.find("EthernetKarte=7\r\nLeitungstyp=Ethernet\r\n"), std::string::npos) << text;
        std::string line;
        // The terminating zero counts as a separator too, so the last expected line is checked
        // before the loop ends.
        for (const char* s = c.lines;; ++s) {
            if (*s == '|' || *s == '\0') {
                // The line ends on both sides force a match of the whole line. Without them the
                // empty "EthernetStation=" would also be found in "EthernetStation=0A".
                EXPECT_NE(text.find("\r\n" + line + "\r\n"), std::string::npos) << line << "\n" << text;
                line.clear();
                if (*s == '\0') break;
            } else {
                line += *s;
            }
        }
    }
}

// Removal takes everything from the heading up to the next heading, including the blank line. The
// comment in the first section stays, since only a rewritten section loses its comments.
TEST_F(PeskoTest, RemovingTheMiddleSectionLeavesTheOthersAsTheyWere) {
    const std::string first = "[one]\r\nAuftragsnummer=1\r\n; note\r\n";
    const std::string middle = "[two]\r\nAuftragsnummer=2\r\n\r\n";
    const std::string last = "[three]\r\nAuftragsnummer=3\r\n";
    writeNet(first + middle + last);
    EXPECT_EQ(p().entferne("TWO "), 0);
    EXPECT_EQ(net(), first + last);
    // Removing an absent section succeeds and must leave the file byte for byte as it was.
    EXPECT_EQ(p().entferne("absent"), 0);
    EXPECT_EQ(net(), first + last);
    std::filesystem::remove(net_);
    EXPECT_EQ(p().entferne("one"), 0);
    EXPECT_FALSE(fs::exists(net_)); // nothing to remove from: no file made
}

// The tail behind the changed section is over 9000 bytes long, so a move that stopped after one 4
// KB or 8 KB block would show in the comparison.
TEST_F(PeskoTest, ASectionThatShrinksOrGrowsMovesTheRestOfTheFileWhole) {
    const std::string first = "[one]\r\nAuftragsnummer=1\r\n";
    const std::string last = "[three]\r\nAuftragsnummer=3\r\n" + std::string(9000, 'x') + "\r\n";
    Job job{};
    putLe16(job.data() + PESKO_JOB_NUMBER, 2);
    // Shrinks: its long comment lines are dropped.
    writeNet(first + "[two]\r\n; " + std::string(5000, 'c') + "\r\nAuftragsnummer=7\r\n" + last);
    ASSERT_EQ(p().s5Schreibe(nullptr, "two", job.data()), 0);
    const std::string two = "[two]\r\nAuftragsnummer=2\r\nAuftragsKachelOffset=0\r\nAuftragsart=\r\n"
                            "VerbindungBenutzt=Nein\r\n";
    EXPECT_EQ(net(), first + two + last);
    // Grows: a new key line.
    H1Record h1{};
    // The H1 write adds the Ethernet lines to a section that so far had only job keys. The job
    // number 2 must survive it, as the last check shows.
    ASSERT_EQ(p().h1Schreibe(nullptr, "two", h1.data()), 0);
    std::string text = net();
    EXPECT_EQ(text.substr(0, first.size()), first);
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_EQ(p().s5Lese(nullptr, "two", job.data()), 0);
    EXPECT_EQ(le16(job.data() + PESKO_JOB_NUMBER), 2);
}

// Sixty lines of about 267 bytes make a section of some 16 KB. None of their keys belongs to the
// library's own, so each line must come through the rewrite unchanged, and the section behind must
// stay readable.
TEST_F(PeskoTest, ASectionOfManyLinesKeepsEveryLineWhenRewritten) {
    std::string section = "[big]\r\n";
    for (int i = 0; i < 60; ++i)
        section += "IpZielname" + std::to_string(i) + " = " +
                   std::string(250, static_cast<char>('a' + i % 26)) + "\r\n";
    writeNet(section + "[after]\r\nAuftragsnummer=9\r\n");
    Job job{};
    putLe16(job.data() + PESKO_JOB_NUMBER, 77);
    ASSERT_EQ(p().s5Schreibe(nullptr, "big", job.data()), 0);
    std::string text = net();
    for (int i = 0; i < 60; ++i)
        EXPECT_NE(text.find("IpZielname" + std::to_string(i) + " = " +
                            std::string(250, static_cast<char>('a' + i % 26)) + "\r\n"),
                  std::string::npos)
            << i;
    Job back{};
    ASSERT_EQ(p().s5Lese(nullptr, "big", back.data()), 0);
    EXPECT_EQ(le16(back.data() + PESKO_JOB_NUMBER), 77);
    ASSERT_EQ(p().s5Lese(nullptr, "after", back.data()), 0);
    EXPECT_EQ(le16(back.data() + PESKO_JOB_NUMBER), 9);
}

// The file starts at about 600 bytes, so one or more new sections may still fit before the limit
// of 1024 is reached. The write that fails must leave the last complete file in place.
TEST_F(PeskoTest, AFailedRewriteLeavesTheOldFileWhole) {
    writeNet(kNet);
    // Files may grow to 1 KB only: the rewrite with a long section fails while it writes.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the library can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so it can be raised again without special rights.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    H1Record h1{};
    std::uint16_t status = 0;
    // The loop stops at the first failure and keeps its status; 40 sections are far more than 1 KB
    // can hold.
    for (int i = 0; i < 40 && status == 0; ++i)
        status = p().h1Schreibe(nullptr, ("new" + std::to_string(i)).c_str(), h1.data());
    // The limit holds for the whole process, so it is lifted before the checks, which may
    // themselves produce output.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    // Reaching the size limit is not the same as a full device, so the general status is expected
    // and not PESKO_NO_SPACE.
    EXPECT_EQ(status, PESKO_SYSTEM_ERROR);
    std::string text = net();
    // Only the beginning is compared, because sections written before the failure stand behind it.
    EXPECT_EQ(text.substr(0, kNet.size()), kNet);
    Record r = record("conn 1");
    EXPECT_EQ(p().hole(r.data()), 0);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename(), "NET.NET"); // no temporary file left behind
}

// Each write reads the whole file and replaces it. If two writers overlapped between those steps,
// the later one would put back an old copy of the other's section, or none at all. Both must
// therefore end with their last number, 40.
TEST_F(PeskoTest, WritersOfDifferentSectionsDoNotUndoEachOther) {
    writeNet("");
    // Each thread has its own job block; what they share is the library and the net file.
    auto writer = [&](const char* name) {
        Job job{};
        for (int i = 1; i <= 40; ++i) {
            putLe16(job.data() + PESKO_JOB_NUMBER, i);
            ASSERT_EQ(p().s5Schreibe(nullptr, name, job.data()), 0);
        }
    };
    std::thread a(writer, "left"), b(writer, "right");
    // Both threads must be finished before the file is read for the final numbers.
    a.join();
    b.join();
    for (const char* name : {"left", "right"}) {
        Job job{};
        ASSERT_EQ(p().s5Lese(nullptr, name, job.data()), 0) << net();
        EXPECT_EQ(le16(job.data() + PESKO_JOB_NUMBER), 40);
    }
}

// The used flag is set unless the section says otherwise: "other" has no VerbindungBenutzt and
// gets 8 + 1 = 9, while "conn 1" says nein and gets only 4. A serial connection marked Nein gets
// 0x20 alone.
TEST_F(PeskoTest, ListsConnectionsWithTheirFlags) {
    writeNet(kNet + "[unused]\r\nVerbindungBenutzt=Nein\r\nLeitungstyp=Seriell\r\n");
    std::array<unsigned char, 200> buffer{};
    ASSERT_EQ(p().liste(static_cast<int>(buffer.size()), buffer.data()), 0);
    // The s suffix keeps the zero bytes of the list in the string; the last one is the empty name
    // that ends it.
    const std::string expected = "conn 1\0\x04other\0\x09unused\0\x20\0"s;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), expected.size()), expected);

    // An entry is added only while more than 34 bytes are left.
    buffer.fill(0xAA);
    // With exactly 34 bytes no entry is allowed, so only the end of the list is written and the
    // next byte keeps its fill value.
    ASSERT_EQ(p().listeNet(net_.c_str(), 34, buffer.data()), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0xAA);
    buffer.fill(0xAA);
    // The first entry takes 6 + 1 + 1 = 8 bytes, and 42 - 8 leaves 34, which is one too few for a
    // second.
    ASSERT_EQ(p().listeNet(net_.c_str(), 42, buffer.data()), 0); // 34 left after the first entry
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 9), "conn 1\0\x04\0"s);
}

// The 200-character name passes the 34-byte rule but does not fit into 40 bytes. It is skipped,
// and the listing goes on to the shorter name behind it. That section has no lines and therefore
// carries only the used flag.
TEST_F(PeskoTest, AListingNeverWritesBeyondItsBuffer) {
    writeNet("[" + std::string(200, 'n') + "]\r\n[short]\r\n");
    std::array<unsigned char, 64> buffer;
    buffer.fill(0xAA);
    ASSERT_EQ(p().listeNet(net_.c_str(), 40, buffer.data()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 8), "short\0\x01\0"s);
    // The array is larger than the size given to the library; its last 24 bytes serve as a guard
    // area and must keep their fill value.
    for (std::size_t i = 40; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0xAA) << i;
}

// Uses no fixture, because the fixture sets a file name and that would take precedence over both
// defaults tested here.
TEST(PeskoFileName, DefaultsToTheEnvironmentThenTheProgramFolder) {
    // A copy of the library in a folder of its own, whose program folder is that folder.
    fs::TempDir folder("pesko-folder");
    ASSERT_TRUE(fs::copyFile(std::filesystem::path(SUITE_DIR) / "Pesko.so", folder.path() / "Pesko.so"));
    Pesko lib(folder.path());
    ASSERT_TRUE(lib.complete());
    Job job{};
    putLe16(job.data(), 31);

    ::unsetenv("CONNETFILE");
    // Neither a name nor the environment variable is set, so the file must appear beside the
    // copied library.
    ASSERT_EQ(lib.s5Schreibe(nullptr, "c", job.data()), 0);
    EXPECT_TRUE(fs::exists(folder.path() / "NET.NET"));

    const auto elsewhere = folder.path() / "elsewhere.net";
    ::setenv("CONNETFILE", elsewhere.c_str(), 1);
    // The variable was set after the library had already written once. The new section still goes
    // to the other file, so the name is looked up again at the call and not kept from the first
    // one.
    ASSERT_EQ(lib.s5Schreibe(nullptr, "d", job.data()), 0);
    ::unsetenv("CONNETFILE");
    EXPECT_NE(fs::readFile(elsewhere).value_or("").find("[d]"), std::string::npos);
    // The file in the program folder must not have received the second section as well.
    EXPECT_EQ(fs::readFile(folder.path() / "NET.NET").value_or("").find("[d]"), std::string::npos);
}
