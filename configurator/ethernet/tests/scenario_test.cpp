// Ethernet stations and connections in a running Topaxa: a headless scenario that builds a LAN, a station
// and one connection of each kind through the tree and the parameter form and leaves its project in
// build/tests/ethernet_project/ (read back by a reader linked only to pxlib); the CP image exported with
// the real tpx32 and imported under a second LAN; the import's and export's failures with a stand-in
// converter; the tree rebuilt from the tables.
#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/core/MProjekt.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/tests/TopaxaFixture.h"
#include "configurator/ethernet/EthPages.h"
#include "configurator/ethernet/tests/ImageRoundTrip.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "platform/clock/clock.h"
#include "platform/table/table.h"
#include "platform/ui/Controls.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace ui = platform::ui;
using platform::table::Table;

namespace {

// The fields of the station table with the defaults of a new station, in file order (the date comes from
// the clock, the name and the link from the scenario).
const char* const StationDefaults[] = {"StationIndex=0",
                                       "Datum=<date>",
                                       "Version=V 1.0",
                                       "Stationsname=<name>",
                                       "KachelBasisadresse=0",
                                       "Kachelanzahl=1",
                                       "Stationsadresse=000000000000",
                                       "IPAdresse0=0",
                                       "IPAdresse1=0",
                                       "IPAdresse2=0",
                                       "IPAdresse3=0",
                                       "SubnetMask0=255",
                                       "SubnetMask1=255",
                                       "SubnetMask2=0",
                                       "SubnetMask3=0",
                                       "Router1_0=0",
                                       "Router1_1=0",
                                       "Router1_2=0",
                                       "Router1_3=0",
                                       "Router2_0=0",
                                       "Router2_1=0",
                                       "Router2_2=0",
                                       "Router2_3=0",
                                       "Router3_0=0",
                                       "Router3_1=0",
                                       "Router3_2=0",
                                       "Router3_3=0",
                                       "KeepAliveTime=30000",
                                       "WindowSize=1024",
                                       "LargePacketsNum=5",
                                       "LargePacketsSize=1514",
                                       "SmallPacketsNum=5",
                                       "SmallPacketsSize=160",
                                       "HugePacketsNum=0",
                                       "HugePacketsSize=4096",
                                       "TimeoutTime=10000",
                                       "MinCredit=0",
                                       "PersistenceCount=1",
                                       "AbortTimeout=6000",
                                       "ProtocolOption=2",
                                       "ProtocolClass=4",
                                       "TpduSize=10",
                                       "TpduAdditional=3",
                                       "RetransTimeout=100",
                                       "MinRetransTime=10",
                                       "ClosingAbortTimeout=600",
                                       "FlowControlWinTimeout=1000",
                                       "InactivityMaxCount=3",
                                       "OpenWinTimeout=10",
                                       "MaxOpenWinCount=8",
                                       "UhrMaster=False",
                                       "UhrZykluszeit=10",
                                       "UhrZieladresseTyp=0",
                                       "UhrZieladresse=FFFFFFFFFFFF",
                                       "UhrZeitformat=0",
                                       "SysSSNPAktiv=True",
                                       "SysH1PduSize=512",
                                       "SysIPPduSize=512",
                                       "DBVerbindungen=<link>",
                                       "SysDNSAktiv=False",
                                       "SysDHCPAktiv=False",
                                       "HostName=",
                                       "DomainName=",
                                       "DnsSvr0=0",
                                       "DnsSvr1=0",
                                       "DnsSvr2=0",
                                       "DnsSvr3=0",
                                       "IPKActive=False",
                                       "AnzIPKListen=0",
                                       "Protokoll=5",
                                       "Baudrate=9",
                                       "DataBits=3",
                                       "Parity=3",
                                       "StopBits=3",
                                       "FlowControl=1",
                                       "RK512_ZNA=0",
                                       "RK512_ZVZ=200",
                                       "RK512_QVZSend=500",
                                       "RK512_BWZ=10000",
                                       "RK512_STX=3",
                                       "RK512_DBL=6",
                                       "RK512_Prio=1",
                                       "RK512_QVZReceive=5000",
                                       "RK512_BufferSize=128"};

// The 45 columns of a connection table in file order. The values in ExpectedConnectionRow and the
// `carried` list of the image test are matched to these names by position, so a column added or
// moved here has to be added or moved in both of them too.
const char* const ConnectionFields[] = {"VerbindungIndex",
                                        "Verbindung",
                                        "Verbindungsname",
                                        "Kacheloffset0",
                                        "Auftragsnummer0",
                                        "Prioritaet0",
                                        "Auftragsart0",
                                        "Auftragstyp",
                                        "LokalerTsapAsc",
                                        "LokalerTsapHex",
                                        "LokalerTsapLaenge",
                                        "FremderTsapAsc",
                                        "FremderTsapHex",
                                        "FremderTsapLaenge",
                                        "AdresseFremd",
                                        "Kacheloffset1",
                                        "Auftragsnummer1",
                                        "Prioritaet1",
                                        "Auftragsart1",
                                        "Kacheloffset2",
                                        "Auftragsnummer2",
                                        "Prioritaet2",
                                        "Auftragsart2",
                                        "Kacheloffset3",
                                        "Auftragsnummer3",
                                        "Prioritaet3",
                                        "Auftragsart3",
                                        "LokalerPort",
                                        "FremderPort",
                                        "FremdeIPAdresse0",
                                        "FremdeIPAdresse1",
                                        "FremdeIPAdresse2",
                                        "FremdeIPAdresse3",
                                        "OperandQZ",
                                        "DBNrQZ",
                                        "OffsetQZ",
                                        "LaengeQZ",
                                        "OperandAW",
                                        "DBNrAW",
                                        "OffsetAW",
                                        "HostName",
                                        "DNSRetry",
                                        "DNSCheck",
                                        "TimeoutIPK",
                                        "PDUSizeIPK"};

// The connection rows the scenario makes, in the order of the rows: the defaults of each kind at its
// position, the job number typed (1 to 5 on tile 0).
struct ConnRow {
    // The value of the Verbindung column, which is also the code that scenario() passes to add()
    // for this kind.
    int code;
    const char* name;
    // Four parts separated by '|'. ExpectedConnectionRow reads p[0] to p[3] without checking, so a
    // shorter text would read past the end of the vector.
    const char* prio;  // Prioritaet0..3
    // One text serves for both ports. Being empty or not also decides whether the address bytes
    // and DNSRetry are expected as "0" or as empty.
    const char* ports; // LokalerPort and FremderPort, "" for none
};
// The order is that in which scenario() adds the connections, with ICP (4) before UDP (3). The
// position matters: the job number is the position plus 1, and the ports here are 1000 plus the
// position, so TCP at position 2 has 1002 and UDP at position 4 has 1004.
const ConnRow ScenarioRows[] = {{0, "Trans", "2|2|0|0", ""},
                                {1, "Data", "0|0|0|0", ""},
                                {2, "Tcp", "2|2|2|2", "1002"},
                                {4, "Icp", "2|2|2|2", ""},
                                {3, "Udp", "2|2|2|2", "1004"}};

// Builds the line the pxlib reader should print for one connection. `position` counts from 0 and
// determines the job number and both TSAPs; the other differences between the kinds come from `r`.
std::string ExpectedConnectionRow(int position, const ConnRow& r) {
    char tsap[16];
    // The precision of 8 pads with zeros on the left, so position 2 gives "00000002", which is the
    // length 8 expected in the two TSAP length columns.
    std::snprintf(tsap, sizeof tsap, "%-.08d", position);
    std::string hex;
    for (const char* c = tsap; *c; ++c) {
        char h[4];
        // Two hex digits for each character of the text, not for the number: '0' is 30 and '2' is
        // 32, so "00000002" becomes "3030303030303032".
        std::snprintf(h, sizeof h, "%02X", static_cast<unsigned char>(*c));
        hex += h;
    }
    std::vector<std::string> p;
    // "2|2|0|0" becomes the four priorities 2, 2, 0, 0, which are placed below in the columns of
    // the four jobs.
    std::stringstream prio(r.prio);
    for (std::string x; std::getline(prio, x, '|');)
        p.push_back(x);
    // True for the TCP and UDP rows. The ICP row has no ports and so also expects empty address
    // bytes.
    const bool ip = *r.ports != 0;
    // In the order of ConnectionFields. An empty text stands for a null field, since the reader
    // prints nothing for null; the job numbers 1 to 3 are null because the scenario types just the
    // first one.
    std::vector<std::string> v = {"0",
                                  std::to_string(r.code),
                                  r.name,
                                  "0",
                                  std::to_string(position + 1),
                                  p[0],
                                  "0",
                                  "0",
                                  tsap,
                                  hex,
                                  "8",
                                  tsap,
                                  hex,
                                  "8",
                                  "02A0B4000000",
                                  "0",
                                  "",
                                  p[1],
                                  "1",
                                  "0",
                                  "",
                                  p[2],
                                  "1",
                                  "0",
                                  "",
                                  p[3],
                                  "1",
                                  r.ports,
                                  r.ports,
                                  ip ? "0" : "",
                                  ip ? "0" : "",
                                  ip ? "0" : "",
                                  ip ? "0" : "",
                                  "",
                                  "0",
                                  "0",
                                  "0",
                                  "",
                                  "0",
                                  "0",
                                  "",
                                  ip ? "0" : "",
                                  "False",
                                  "0",
                                  "0"};
    std::string line;
    // Empty values still get their separator, so the columns keep their places when Split takes
    // the line apart again.
    for (std::size_t i = 0; i < v.size(); ++i)
        line += (i ? "|" : "") + v[i];
    return line;
}

// The header line and the rows of a table, as the pxlib reader prints them.
std::vector<std::string> PxDump(const stdfs::path& db) {
    std::vector<std::string> lines;
    // The quotes keep a path with blanks together as one argument for the shell.
    const std::string command = std::string(ETHERNET_PXDUMP) + " '" + db.string() + "'";
    FILE* p = popen(command.c_str(), "r");
    // An empty result is enough to report the failure, because the tests assert the number of
    // lines before they read one.
    if (!p) return lines;
    std::string line;
    // `c` is an int so that EOF stays distinct from every byte value; a char could confuse the
    // two.
    for (int c; (c = std::fgetc(p)) != EOF;) {
        // A line is stored when its newline arrives. The reader ends the header and each record
        // with one, so nothing is left over in `line` after a full dump.
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    pclose(p);
    return lines;
}

// Splits at '|' and keeps empty fields, so that the index of a part is the index of its column.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream s(line);
    for (std::string x; std::getline(s, x, '|');)
        out.push_back(x);
    // getline yields no last part when the text ends in a separator: "a|b|" gives a and b, and
    // this line adds the empty third. Without it a row whose last column is null would come out
    // one column short.
    if (!line.empty() && line.back() == '|') out.push_back("");
    return out;
}

// Drives the program through its tree, parameter form and dialogs. A test calls newProject()
// first, since it starts the program and sets `data`; the helpers for nodes and fields work on the
// forms that exist from then on.
class Ethernet : public Topaxa {
protected:
    stdfs::path data;

    void SetUp() override {
        Topaxa::SetUp();
        // Set before a test reaches start(), so that the program comes up with its real wiring.
        wiring = WireTopaxa;
    }
    void TearDown() override {
        Topaxa::TearDown();
        // DataTable is shared by the whole process, so tables left open would still be there in
        // the next test.
        DataTable.CloseAllTables();
        unsetenv("TPX32_STANDIN_KINDS");
        unsetenv("TPX32_STANDIN_STATUS");
        unsetenv("TPX32_STANDIN_LOG");
    }

    // A new Ethernet project at `kpj` (its tables in the folder of its base name).
    void newProject(const stdfs::path& kpj) {
        start();
        // Both answers are prepared before the click: the script serves the modal form that BBOpen
        // opens and picks the bus type at index 1, and the queued path answers the file dialog.
        modal->script([](ui::Form&) {
            OpenForForm->BusTyp.SetItemIndex(1);
            OpenForForm->OK.Click();
        });
        dialogs->answer(kpj.string());
        MForm->BBOpen.Click();
        // The stem drops the extension, so ".../ethernet.kpj" has its tables in ".../ethernet".
        data = kpj.parent_path() / kpj.stem();
    }
    void converter(const stdfs::path& library) {
        // The library is copied under the one name the program loads. ASSERT_TRUE leaves just this
        // helper when the copy fails; the test itself runs on and fails at its own checks.
        ASSERT_TRUE(platform::fs::copyFile(library, program.path() / "tpx32.so"));
    }
    // The tree keeps ownership of the node; the pointer must not be used after the tree is
    // rebuilt. An index without a root makes at() throw instead of returning null.
    ui::TreeNode* root(int i = 0) { return TVForm1->TreeView1.Roots().at(static_cast<std::size_t>(i)).get(); }
    void select(ui::TreeNode* node) { TVForm1->TreeView1.UserSelect(node); }
    // Goes through the edit's user input rather than setting its text directly, so the form reacts
    // as it does to typing.
    void type(const char* control, const std::string& text) {
        Need<ui::Edit>(*DBForm, control).UserSetText(text);
    }
    // Adds a node with its button's code; the form shows its defaults; `job` types a job number on the
    // connection page; OK confirms.
    ui::TreeNode* add(int code, const char* jobEdit = nullptr, int job = 0) {
        ui::TreeNode* node = TVForm1->AddNode(code);
        // A node that was refused comes back as null and OK is not clicked; callers assert on the
        // pointer.
        if (!node) return nullptr;
        if (jobEdit) type(jobEdit, std::to_string(job));
        // OK may be refused as well, and the node is returned all the same. Whether the page was
        // accepted has to be read from TVForm1->Editing() afterwards, as scenario() does after
        // each add.
        DBForm->OKBitBtn.Click();
        return node;
    }
    std::vector<unsigned> shown(std::initializer_list<unsigned> numbers) { return shownMessages(numbers); }

    // A LAN, a station and one connection of each kind (transport, datagram, TCP, ICP, UDP).
    void scenario() {
        // The new station goes below the selected node, so the LAN has to be selected first.
        select(root());
        ui::TreeNode* station = add(11);
        ASSERT_NE(station, nullptr);
        ASSERT_FALSE(TVForm1->Editing());
        // Each code is paired with the job number box of its own page. The order fixes the rows of
        // V0.db and must stay that of ScenarioRows and of the kind lists in the tests.
        const std::pair<int, const char*> kinds[] = {{0, "TransAuftragsnummer0"},
                                                     {1, "DataAuftragsnummer0"},
                                                     {2, "TcpAuftragsnummer0"},
                                                     {4, "IcpAuftragsnummer0"},
                                                     {3, "UdpAuftragsnummer0"}};
        // Jobs 1 to 5 are all on tile 0, so they must differ: OK refuses a job number that another
        // connection of the station already holds.
        int job = 1;
        for (auto [code, edit] : kinds) {
            ui::TreeNode* c = add(code, edit, job++);
            ASSERT_NE(c, nullptr) << code;
            ASSERT_FALSE(TVForm1->Editing()) << code;
        }
        // Rename the connections after their kinds, as the expected rows name them.
        const char* names[] = {"Trans", "Data", "Tcp", "Icp", "Udp"};
        const char* nameEdits[] = {"TransVerbindungsname", "DataVerbindungsname", "TcpVerbindungsname",
                                   "IcpVerbindungsname", "UdpVerbindungsname"};
        for (int i = 0; i < 5; ++i) {
            select(station->Item(i));
            type(nameEdits[i], names[i]);
            // Each page is confirmed before the next node is selected, so that no edit is pending
            // when the selection moves.
            DBForm->OKBitBtn.Click();
            ASSERT_FALSE(TVForm1->Editing());
        }
    }
};

TEST_F(Ethernet, ScenarioMakesStationAndConnectionsThatPxlibReadsBack) {
    const stdfs::path project = stdfs::path(SUITE_BINARY_DIR) / "tests" / "ethernet_project";
    // What an earlier run left is removed first, since the project stays in the build folder after
    // the test. Old tables there would change the names and row counts expected below.
    stdfs::remove_all(project);
    stdfs::create_directories(project);
    newProject(project / "ethernet.kpj");
    scenario();
    ASSERT_EQ(root()->Count(), 1);
    ui::TreeNode* station = root()->Item(0);
    EXPECT_EQ(station->Text(), "H1/TCPIP ...");
    ASSERT_EQ(station->Count(), 5);
    // Another process reads the files next, so they have to be closed here first.
    DataTable.CloseAllTables();

    const auto s0 = PxDump(data / "S0.db");
    ASSERT_EQ(s0.size(), 2u) << "S0.db: header and one row";
    const auto header = Split(s0[0]);
    const auto row = Split(s0[1]);
    ASSERT_EQ(header.size(), 84u);
    ASSERT_EQ(row.size(), 84u);
    // Taken from the application's clock, the source of the date in the row, and not from the
    // system's, which could differ.
    const std::string date = platform::clock::shortDateText(platform::ui::application().clock().now());
    for (std::size_t i = 0; i < 84; ++i) {
        // Each entry is cut at its first '=': "Kachelanzahl=1" gives the column name and the value
        // 1, and "HostName=" gives an empty value, which matches a null field in the dump.
        std::string expected = StationDefaults[i];
        const auto eq = expected.find('=');
        const std::string field = expected.substr(0, eq);
        std::string value = expected.substr(eq + 1);
        // The three marked entries are filled in here because their values come from the run: the
        // date, the default name and the connection table that the first connection created.
        if (value == "<date>") value = date;
        if (value == "<name>") value = "H1/TCPIP ...";
        if (value == "<link>") value = "V0.db";
        // A header cell is name, type and length separated by colons, so the text before the first
        // colon is the name.
        EXPECT_EQ(header[i].substr(0, header[i].find(':')), field) << i;
        EXPECT_EQ(row[i], value) << field;
    }

    const auto v0 = PxDump(data / "V0.db");
    ASSERT_EQ(v0.size(), 6u) << "V0.db: header and five rows";
    const auto vh = Split(v0[0]);
    ASSERT_EQ(vh.size(), 45u);
    for (std::size_t i = 0; i < 45; ++i)
        EXPECT_EQ(vh[i].substr(0, vh[i].find(':')), ConnectionFields[i]) << i;
    for (int r = 0; r < 5; ++r) {
        const auto got = Split(v0[static_cast<std::size_t>(r) + 1]);
        // The expected line passes through the same Split as the dump, so empty columns are
        // treated alike on both sides.
        const auto want = Split(ExpectedConnectionRow(r, ScenarioRows[r]));
        ASSERT_EQ(got.size(), 45u);
        for (std::size_t i = 0; i < 45; ++i)
            EXPECT_EQ(got[i], want[i]) << "row " << r << " " << ConnectionFields[i];
    }
}

TEST_F(Ethernet, ExportedImageImportsUnderASecondLanIntoEqualTables) {
    const stdfs::path project = stdfs::path(SUITE_BINARY_DIR) / "tests" / "ethernet_project";
    stdfs::remove_all(project);
    stdfs::create_directories(project);
    newProject(project / "ethernet.kpj");
    scenario();
    // The real library this time, not the scripted one: the test depends on what an export and an
    // import really do to the fields.
    converter(stdfs::path(SUITE_DIR) / "tpx32.so");
    const stdfs::path image = project / "cp.tpx";
    select(root()->Item(0));
    // Messages from building the scenario must not count as failures of the export.
    boxes->shown.clear();
    dialogs->answer(image.string());
    TVForm1->BBExport.Click();
    EXPECT_TRUE(shown({5010, 5331, 5333, 5611, 5318}).empty());
    ASSERT_TRUE(stdfs::exists(image));

    // A second LAN, and the image imported below it.
    select(root());
    // Code 10 makes another LAN, which becomes a root of its own instead of a child of the first.
    ASSERT_NE(add(10), nullptr);
    ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 2u);
    select(root(1));
    dialogs->answer(image.string());
    TVForm1->BBImport.Click();
    EXPECT_TRUE(shown({5316, 5333, 5610, 5318}).empty());
    ASSERT_EQ(root(1)->Count(), 1);
    ui::TreeNode* imported = root(1)->Item(0);
    ASSERT_EQ(imported->Count(), 5);
    // The names of the new tables are asked from the nodes instead of being assumed: a LAN's child
    // table holds its stations and a station's child table its connections. They are copied as
    // strings before the tables are closed.
    const std::string stationTable = TTVForm1::Info(root(1))->ChildTable;
    const std::string connectionTable = TTVForm1::Info(imported)->ChildTable;
    DataTable.CloseAllTables();

    // Every field of the station row as the image carries it back: the header's fixed-width texts (the
    // name in 19 characters, the version in 8, the date cut to 8) with their blank padding, the MAC
    // addresses in the converter's small hex digits, the link naming the new connection table; all else
    // as it was. The station's caption is the name as the image carries it.
    EXPECT_EQ(imported->Text(), ImagePadded("H1/TCPIP ...", 19));
    // TableRows gives each cell as "field=value", so rows can be compared cell by cell and a
    // mismatch names its field.
    auto stations = TableRows(data, "S0.db"), again = TableRows(data, stationTable);
    ASSERT_EQ(stations.size(), 1u);
    ASSERT_EQ(again.size(), 1u);
    ASSERT_EQ(again[0].size(), stations[0].size());
    // The original row is first changed in the ways the image format changes it; comparing the raw
    // rows would report the padding and the new link as differences.
    const auto expected = StationRowAfterImage(stations[0], connectionTable);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(again[0][i], expected[i]);

    // Every field of the connection rows: a field that the image carries for the row's kind comes back as
    // it was (TSAP and MAC hex in small digits, ports as the converter's five-digit texts, an empty number
    // as 0: the ICP head record carries the TCP head's ports, address and host fields, which the ICP page
    // leaves empty); a field that it does not carry holds the converter's default of a new row.
    const std::map<std::string, std::string> importDefaults = {{"VerbindungIndex", "0"},
                                                               {"Verbindung", "0"},
                                                               {"Verbindungsname", "Nordpol"},
                                                               {"Kacheloffset0", "0"},
                                                               {"Kacheloffset1", "0"},
                                                               {"Kacheloffset2", "0"},
                                                               {"Kacheloffset3", "0"},
                                                               {"Auftragsnummer0", ""},
                                                               {"Auftragsnummer1", ""},
                                                               {"Auftragsnummer2", ""},
                                                               {"Auftragsnummer3", ""},
                                                               {"Prioritaet0", "2"},
                                                               {"Prioritaet1", "2"},
                                                               {"Prioritaet2", "0"},
                                                               {"Prioritaet3", "0"},
                                                               {"Auftragsart0", "0"},
                                                               {"Auftragsart1", "1"},
                                                               {"Auftragsart2", "1"},
                                                               {"Auftragsart3", "1"},
                                                               {"Auftragstyp", "0"},
                                                               {"LokalerTsapAsc", "001"},
                                                               {"FremderTsapAsc", "001"},
                                                               {"LokalerTsapHex", "202021"},
                                                               {"FremderTsapHex", "202021"},
                                                               {"LokalerTsapLaenge", "8"},
                                                               {"FremderTsapLaenge", "8"},
                                                               {"AdresseFremd", "02A0B4000000"},
                                                               {"FremdeIPAdresse0", "132"},
                                                               {"FremdeIPAdresse1", "2"},
                                                               {"FremdeIPAdresse2", "4"},
                                                               {"FremdeIPAdresse3", "1"},
                                                               {"LokalerPort", "00000"},
                                                               {"FremderPort", "00000"},
                                                               {"OperandQZ", ""},
                                                               {"DBNrQZ", "0"},
                                                               {"OffsetQZ", "0"},
                                                               {"LaengeQZ", "0"},
                                                               {"OperandAW", ""},
                                                               {"DBNrAW", "0"},
                                                               {"OffsetAW", "0"},
                                                               {"HostName", ""},
                                                               {"DNSRetry", "1"},
                                                               {"DNSCheck", "False"},
                                                               {"TimeoutIPK", "0"},
                                                               {"PDUSizeIPK", "0"}};
    // The kinds whose image carries each field, as letters: T transport, D datagram, C TCP, I ICP, U UDP.
    const char* const carried[] = {
        "TDCIU", "TDCIU", "TDCIU", "TDCIU", "TDCIU", "TDCIU", "TDCIU", "DCIU", "TD",  "TD",  "TD",  "TD",
        "TD",    "TD",    "TD",    "TCIU",  "TCIU",  "TCIU",  "TCIU",  "T",    "T",   "T",   "T",   "T",
        "T",     "T",     "T",     "CIU",   "CIU",   "CIU",   "CIU",   "CIU",  "CIU", "TCI", "TCI", "TCI",
        "TCI",   "TCI",   "TCI",   "TCI",   "CIU",   "CIU",   "CIU",   "TCI",  "TCI"};
    // Indexed by row, so the letters follow the order in which scenario() adds the connections:
    // ICP is row 3 and UDP row 4.
    const char kindLetters[] = {'T', 'D', 'C', 'I', 'U'};
    auto connections = TableRows(data, "V0.db"), back = TableRows(data, connectionTable);
    // With equal row counts, the loop below can use one index for both tables.
    ASSERT_EQ(back.size(), connections.size());
    for (std::size_t r = 0; r < connections.size(); ++r) {
        ASSERT_EQ(back[r].size(), connections[r].size());
        for (std::size_t i = 0; i < connections[r].size(); ++i) {
            const std::string& field = connections[r][i];
            const std::string name = field.substr(0, field.find('='));
            std::string value = field.substr(field.find('=') + 1);
            // For example, LokalerPort is carried for "CIU". The datagram row (D) therefore
            // expects the default "00000", while the TCP row (C) expects its own 1002 in the form
            // the image gives it, "01002".
            if (std::string(carried[i]).find(kindLetters[r]) == std::string::npos)
                value = importDefaults.at(name);
            else
                value = ConnectionValueAfterImage(name, value);
            // The row number is added to the message because the cell names only its field, and
            // five rows have the same fields.
            EXPECT_EQ(back[r][i], name + "=" + value) << "row " << r;
        }
    }

    // The converter's connection table (ports as text) opens as it is: the TCP page shows its port.
    imported->SetExpanded(true);
    // Item 2 is the TCP connection, the third one added by the scenario.
    select(imported->Item(2));
    EXPECT_EQ(Need<ui::Edit>(*DBForm, "TcpLokalerPort").Text(), "01002");
    DataTable.CloseAllTables();
    Table t;
    t.setDatabaseName(data);
    t.setTableName(connectionTable);
    t.open();
    // Leading zeros as in "01002" survive only in a text column, so the type is checked in the
    // table itself and not just through the form.
    EXPECT_EQ(t.fieldByName("LokalerPort").type(), platform::table::FieldType::Alpha);
}

TEST_F(Ethernet, RebuiltTreeTakesKindsImagesAndMultiMarkFromTheTable) {
    newProject(work.path() / "rebuild.kpj");
    scenario();
    ui::TreeNode* station = root()->Item(0);
    // A second job on the TCP connection makes it a multi-connection; the datagram never is one.
    select(station->Item(2));
    // Job 9 is free, as the scenario uses 1 to 5, so OK accepts it and the second job alone causes
    // the mark.
    type("TcpAuftragsnummer1", "9");
    DBForm->OKBitBtn.Click();
    EXPECT_EQ(station->Item(2)->Text(), "<M> Tcp");
    // Rebuilt from the tables: Topaxa started again on the project.
    restart({});
    // The restarted program knows nothing of the earlier tree; folder and file name are given
    // separately and OpenProject builds the nodes from what is stored.
    SetProjectPath(work.path().string(), "rebuild.kpj");
    OpenProject(false);
    ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
    // Both the LAN and the station are expanded before the children are counted and compared.
    root()->SetExpanded(true);
    station = root()->Item(0);
    station->SetExpanded(true);
    ASSERT_EQ(station->Count(), 5);
    const int kinds[] = {NodeTransport, NodeDatagram, NodeTcp, NodeIcp, NodeUdp};
    // A rebuilt tree shows an image of its own for each kind, unlike nodes fresh from a CP image
    // import, which have image 2 whatever their kind.
    const int images[] = {2, 3, 4, 9, 5};
    // The mark on the TCP caption has to come from the stored second job, because the node that
    // was edited no longer exists.
    const char* captions[] = {"Trans", "Data", "<M> Tcp", "Icp", "Udp"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(TTVForm1::NodeType(station->Item(i)), kinds[i]) << i;
        EXPECT_EQ(station->Item(i)->ImageIndex, images[i]) << i;
        EXPECT_EQ(station->Item(i)->Text(), captions[i]) << i;
    }
}

// The multi-connection sheets head the first job's summary with its own labels, in the chosen language;
// where two numbers name one label, the later one stands.
TEST_F(Ethernet, MultiConnectionSheetsLabelTheFirstJobInEitherLanguage) {
    // No project is needed, since the labels belong to the form itself.
    start();
    // Pairs of label and message number. The entries for 1213 are labels too, although their names
    // lack the Label ending of the others.
    const std::pair<const char*, unsigned> labels[] = {
        {"TransKacheloffset0Label", 1546}, {"TransAuftragsnummer0Label", 1548},
        {"TransPrioritaet0Label", 1550},   {"TransAuftragsart0Label", 1552},
        {"TcpKacheloffset0Label", 1236},   {"TcpAuftragsnummer0Label", 1238},
        {"TcpPrioritaet0Label", 1239},     {"TcpAuftragsart0", 1213},
        {"IcpKacheloffset0Label", 1236},   {"IcpAuftragsnummer0Label", 1238},
        {"IcpPrioritaet0Label", 1239},     {"IcpAuftragsart0", 1213},
        {"UdpKacheloffset0Label", 1334},   {"UdpAuftragsnummer0Label", 1336},
        {"UdpPrioritaet0Label", 1338},     {"UdpAuftragsart0Label", 1340},
        {"UdpAuftragsart1", 1213}};
    // English comes first and German second, so captions that stay as they were after a click fail
    // in at least one of the two rounds wherever the texts differ.
    for (ui::MenuItem* language : {&MForm->MMenu_Englisch, &MForm->MMenu_Deutsch}) {
        language->Click();
        // LoadMessage runs after the click, so the expected text is in the language just chosen.
        for (const auto& [name, text] : labels)
            EXPECT_EQ(Need<ui::Label>(*DBForm, name).Caption(), LoadMessage(text)) << name;
    }
    // A label can have the right text on the wrong sheet, so its place is checked as well.
    EXPECT_EQ(Need<ui::Label>(*DBForm, "TcpAuftragsart0").Parent()->Name(), "TcpTabSheet2");
}

TEST_F(Ethernet, OlderStationTableIsRebuiltKeepingItsRows) {
    newProject(work.path() / "old.kpj");
    select(root());
    // Adding a station through the tree makes the LAN's entry and S0.db, so just the table file
    // has to be replaced by the older form below.
    ASSERT_NE(add(11), nullptr);
    DataTable.CloseAllTables();
    // The station table as an older version wrote it: without the gateway fields at its end.
    const auto rows = TableRows(data, "S0.db");
    {
        auto fields = platform::table::schemas::fieldsOf(platform::table::schemas::Family::Station);
        // The first 69 of the 84 columns end with AnzIPKListen; the 15 from Protokoll to
        // RK512_BufferSize are missing from the file.
        fields.resize(69);
        stdfs::remove(data / "S0.db");
        Table t;
        t.setDatabaseName(data);
        t.setTableName("S0.db");
        t.fieldDefs() = fields;
        t.createTable();
        t.open();
        // The two values differ from the defaults (a name of its own, and 3 instead of 1), so
        // finding them later proves that the row was kept and not made anew.
        t.append();
        t.fieldByName("Stationsname").setAsString("Alt");
        t.fieldByName("Kachelanzahl").setAsInteger(3);
        t.post();
    }
    // The program starts again after the file was replaced, so it meets the short table as it
    // would when opening an old project.
    restart({});
    SetProjectPath(work.path().string(), "old.kpj");
    OpenProject(false);
    root()->SetExpanded(true);
    // The station is opened as a user would do it, which makes the program work with its row
    // before the file is examined.
    select(root()->Item(0));
    DataTable.CloseAllTables();
    const auto rebuilt = TableRows(data, "S0.db");
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(rebuilt[0].size(), 84u);
    // Positions 3 and 5 are those of StationDefaults; the kept columns have not moved although new
    // ones were added behind them.
    EXPECT_EQ(rebuilt[0][3], "Stationsname=Alt");
    EXPECT_EQ(rebuilt[0][5], "Kachelanzahl=3");
    EXPECT_EQ(root()->Item(0)->Text(), "Alt");
    (void)rows;
}

// A job that another connection of the station holds is refused naming the job number box and that
// connection; nothing of the refused OK stays, so Abbrechen finds no duplicate and the row is as it was.
TEST_F(Ethernet, DuplicateJobIsRefusedAndNothingOfItStays) {
    newProject(work.path() / "dup.kpj");
    scenario();
    ui::TreeNode* station = root()->Item(0);
    DataTable.CloseAllTables();
    // Taken with the tables closed, so that it is the stored state with which both later
    // comparisons are made.
    const auto before = TableRows(data, "V0.db");
    // The TCP connection takes the transport's job (tile 0, job 1).
    select(station->Item(2));
    type("TcpAuftragsnummer0", "1");
    boxes->shown.clear();
    DBForm->OKBitBtn.Click();
    ASSERT_EQ(boxes->shown.size(), 1u);
    // The message is filled with the name of the box, the job number 1, the tile 0 and the caption
    // of the connection that holds the job, here the transport at item 0.
    EXPECT_EQ(boxes->shown[0].text,
              FormatMessageText(LoadMessage(5485), {"Auftragsnummer", "1", "0", station->Item(0)->Text()}));
    EXPECT_TRUE(TVForm1->Editing());
    EXPECT_EQ(Need<ui::Edit>(*DBForm, "TcpAuftragsnummer0").Text(), "1"); // kept for the user to change
    // Compared while the page is still being edited: the refused job must not have reached the
    // table even for the time until the user cancels.
    EXPECT_EQ(TableRows(data, "V0.db"), before);
    boxes->shown.clear();
    // Cancelling has to end the edit without a message. A refused value left in the row would be
    // found as a duplicate here and show a second box.
    DBForm->AbbrechenBitBtn.Click();
    EXPECT_TRUE(boxes->shown.empty());
    EXPECT_FALSE(TVForm1->Editing());
    // Closed again before the last comparison, so that nothing still held by an open table escapes
    // it.
    DataTable.CloseAllTables();
    EXPECT_EQ(TableRows(data, "V0.db"), before);
}

} // namespace
