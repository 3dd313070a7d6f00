// What the user types into the Ethernet pages of the parameter window is stored as the box shows it or
// refused with a message that names the box as the page shows it and what it takes. A new Ethernet project
// with a station and one connection of each kind, driven by real keys on the Qt widgets under the offscreen
// platform; after every refused OK and Abbrechen the project's files are byte for byte what they were.
#include "configurator/wiring/tests/ParameterWindowFixture.h"

#include "common/MMessage.h"
#include "protocol/cpimage/CpImage.h"
#include "protocol/cpimage/CpRecords.h"

#include <QLabel>

#include <cstdio>
#include <set>
#include <sys/wait.h>

namespace {

// The connections of the station, in the order the tree's buttons added them.
enum Conn { Transport, Datagram, Tcp, Icp, Udp };
const char* const Prefixes[] = {"Trans", "Data", "Tcp", "Icp", "Udp"};

class EditsEthernet : public ParameterWindow {
protected:
    // A new Ethernet project: its LAN, a station, and one connection of each kind with the jobs 1 to 5.
    void makeProject() {
        ASSERT_NO_FATAL_FAILURE(ethernetProject({"BBTrans", "BBData", "BBTCP", "BBICP", "BBUdp"}));
        (*qtBoxes)->shown.clear();
    }
    static Path station() { return {0, 0}; }
    static Path connection(Conn c) { return {0, 0, static_cast<int>(c)}; }

    // The box emptied and the text typed by real keys, then Tab.
    void typeBox(const std::string& box, const QString& text) {
        showSheetOf(box);
        QLineEdit* edit = lineEditOf(box);
        ASSERT_NE(edit, nullptr) << box;
        typeInto(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
        renderer->flush();
    }
    std::string shown(const std::string& box) {
        QLineEdit* edit = lineEditOf(box);
        return edit ? edit->text().toStdString() : std::string("<no box>");
    }
    // The texts of the messages shown since the last call.
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& b : (*qtBoxes)->shown)
            out.push_back(b.text);
        (*qtBoxes)->shown.clear();
        return out;
    }
    // The caption the user reads for a box.
    std::string caption(const std::string& box) {
        return DBForm->FieldCaption(Need<ui::Control>(*DBForm, box));
    }
    // The names of the files that differ between two reads of the project's folder.
    static std::string changed(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after) {
        std::string out;
        for (const auto& [name, bytes] : before)
            if (!after.count(name) || after.at(name) != bytes) out += name + " ";
        for (const auto& [name, bytes] : after)
            if (!before.count(name)) out += name + " (new) ";
        return out;
    }
    // Abbrechen, when an edit is on, and the project's files as they were.
    void cancelLeavesFiles(const std::map<std::string, std::string>& before, const std::string& where) {
        if (TVForm1->Editing()) clickButton("AbbrechenBitBtn");
        EXPECT_FALSE(TVForm1->Editing()) << where;
        EXPECT_EQ(changed(before, projectFiles()), "") << where;
    }
};

// One refusal: what is typed, where, and what the message says besides the box's caption.
struct Refusal {
    Conn conn;
    std::vector<std::pair<const char*, const char*>> typed; // box, text, in order
    const char* box;                                        // the box the message names
    std::vector<std::string> says;                          // besides its caption
};

// The values of the jobs beyond the first, the name server's tries and the ports: a job in use needs its
// tile offset and priority, every box takes only its range, the port of the online functions is kept; the
// message names the box as shown (the local or the remote port) and what it takes. After the refusal the box
// shows what is kept, a second OK stores nothing, and Abbrechen leaves every file as it was.
TEST_F(EditsEthernet, JobsPortsAndTriesAreRefusedNamingTheirBox) {
    ASSERT_NO_FATAL_FAILURE(makeProject());
    const Refusal cases[] = {
        {Tcp, {{"TcpAuftragsnummer1", "7"}, {"TcpKacheloffset1", ""}}, "TcpKacheloffset1", {"0", "3"}},
        {Tcp, {{"TcpAuftragsnummer1", "7"}, {"TcpPrioritaet1", ""}}, "TcpPrioritaet1", {"1", "3"}},
        {Tcp, {{"TcpKacheloffset1", "300"}}, "TcpKacheloffset1", {"0", "3"}},
        {Tcp, {{"TcpPrioritaet1", "999999999"}}, "TcpPrioritaet1", {"1", "3"}},
        {Udp, {{"UdpAuftragsnummer1", "7"}, {"UdpPrioritaet1", ""}}, "UdpPrioritaet1", {"1", "2"}},
        {Icp, {{"IcpAuftragsnummer1", "7"}, {"IcpKacheloffset1", ""}}, "IcpKacheloffset1", {"0", "3"}},
        {Transport,
         {{"TransAuftragsnummer3", "9"}, {"TransPrioritaet3", ""}},
         "TransPrioritaet3",
         {"0", "1"}},
        {Transport, {{"TransPrioritaet2", "2"}}, "TransPrioritaet2", {"0", "1"}},
        {Tcp, {{"DBRetryTcp", ""}}, "DBRetryTcp", {"0", "255"}},
        {Tcp, {{"DBRetryTcp", "70000"}}, "DBRetryTcp", {"0", "255"}},
        {Udp, {{"DBRetryUdp", ""}}, "DBRetryUdp", {"0", "255"}},
        {Tcp, {{"TcpLokalerPort", "70000"}}, "TcpLokalerPort", {"0", "65535"}},
        {Tcp, {{"TcpLokalerPort", ""}}, "TcpLokalerPort", {"0", "65535"}},
        {Tcp, {{"TcpFremderPort", "7777"}}, "TcpFremderPort", {"7777", "7776", "7778"}},
        {Udp, {{"UdpLokalerPort", "7777"}}, "UdpLokalerPort", {"7777", "7776", "7778"}},
        {Udp, {{"UdpFremderPort", "99999"}}, "UdpFremderPort", {"0", "65535"}},
    };
    for (const Refusal& c : cases) {
        std::string where = Prefixes[c.conn];
        for (const auto& [box, text] : c.typed)
            where += std::string(" ") + box + "=" + text;
        SCOPED_TRACE(where);
        reselect(connection(c.conn));
        const auto before = projectFiles();
        const std::string stored = shown(c.box);
        for (const auto& [box, text] : c.typed)
            typeBox(box, text);
        auto said = messages(); // a value beyond the range is refused as it is typed
        clickButton("OKBitBtn");
        for (auto& m : messages())
            said.push_back(m);
        ASSERT_FALSE(said.empty()) << "nothing refused";
        for (const auto& m : said) {
            EXPECT_NE(m.find("„" + caption(c.box) + "“"), std::string::npos) << m;
            for (const auto& part : c.says)
                EXPECT_NE(m.find(part), std::string::npos) << m << " / " << part;
        }
        if (TVForm1->Editing()) {
            // Refused on OK: the box keeps what the user typed, and OK again refuses it again.
            EXPECT_EQ(changed(before, projectFiles()), "");
            clickButton("OKBitBtn");
            EXPECT_FALSE(messages().empty()) << "a second OK stored the refused value";
        } else {
            // Refused as typed: the box shows what it kept, and OK stored just that.
            reselect(connection(c.conn));
            EXPECT_NE(shown(c.box), std::string(c.typed.back().second));
            if (std::string(c.typed.back().second).empty()) {
                EXPECT_EQ(shown(c.box), stored);
            }
            continue;
        }
        cancelLeavesFiles(before, where);
        EXPECT_EQ(shown(c.box), stored);
    }
}

// A job's tile offset and job number are the CP's address of the job: a pair that another job of the station
// holds is refused naming the job number box, the pair and the connection that holds it; the box keeps the
// number; Abbrechen leaves every file as it was and the tree as it was.
TEST_F(EditsEthernet, ATakenJobIsRefusedNamingTheConnectionThatHoldsIt) {
    ASSERT_NO_FATAL_FAILURE(makeProject());
    const std::string transport = nodeAt(connection(Transport))->Text();
    const struct {
        Conn conn;
        const char* box;
        const char* job;
        std::string holder;
    } cases[] = {
        {Tcp, "TcpAuftragsnummer1", "1", transport},                       // the transport's first job
        {Udp, "UdpAuftragsnummer0", "3", nodeAt(connection(Tcp))->Text()}, // the TCP's
        {Transport, "TransAuftragsnummer2", "1", transport},               // its own first job
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        reselect(connection(c.conn));
        const std::string name = nodeAt(connection(c.conn))->Text();
        const auto before = projectFiles();
        typeBox(c.box, c.job);
        clickButton("OKBitBtn");
        const auto said = messages();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("„" + caption(c.box) + "“"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("„" + c.holder + "“"), std::string::npos) << said[0];
        EXPECT_EQ(shown(c.box), c.job);
        EXPECT_TRUE(TVForm1->Editing());
        EXPECT_EQ(changed(before, projectFiles()), "");
        cancelLeavesFiles(before, c.box);
        EXPECT_TRUE(messages().empty()); // nothing stored twice, nothing to name after Abbrechen
        EXPECT_EQ(nodeAt(connection(c.conn))->Text(), name);
    }
}

// The indirect addressing of the TCP page: an operand that names no area is refused with the areas allowed,
// the number boxes take the range of the operand's area as they are typed and on OK, and a block that
// reaches beyond its area is refused naming the length box and the limit.
TEST_F(EditsEthernet, IndirectAddressingAnswersForTheOperandsArea) {
    ASSERT_NO_FATAL_FAILURE(makeProject());
    const struct {
        std::vector<std::pair<const char*, const char*>> typed;
        const char* box;
        std::vector<std::string> says;
    } cases[] = {
        {{{"TcpOperandQZ", "XY"}}, "TcpOperandQZ", {"DB", "MB", "QB"}},
        {{{"TcpOperandQZ", "mb"}, {"TcpOffsetQZ", "300"}}, "TcpOffsetQZ", {"0", "255"}},
        {{{"TcpOperandQZ", "DB"}, {"TcpDBNrQZ", "0"}, {"TcpOffsetQZ", "1"}, {"TcpLaengeQZ", "1"}},
         "TcpDBNrQZ",
         {"1", "255"}},
        {{{"TcpOperandQZ", "MB"}, {"TcpOffsetQZ", "200"}, {"TcpLaengeQZ", "56"}},
         "TcpLaengeQZ",
         {"MB", "255"}},
        {{{"TcpOperandAW", "MW"}, {"TcpOffsetAW", "253"}}, "TcpOffsetAW", {"0", "252"}},
        {{{"DBTimeoutIPK", ""}}, "DBTimeoutIPK", {"0", "65535"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        reselect(connection(Tcp));
        const auto before = projectFiles();
        for (const auto& [box, text] : c.typed)
            typeBox(box, text);
        auto said = messages(); // refused as typed
        if (said.empty()) {
            clickButton("OKBitBtn");
            said = messages();
        }
        // One of the answers names the box and what it takes.
        bool named = false;
        for (const auto& m : said) {
            if (m.find("„" + caption(c.box) + "“") == std::string::npos) continue;
            named = true;
            for (const auto& part : c.says)
                EXPECT_NE(m.find(part), std::string::npos) << m << " / " << part;
        }
        EXPECT_TRUE(named) << (said.empty() ? "nothing said" : said.front());
        cancelLeavesFiles(before, c.box);
    }
    // MB with offset 199 and length 56 ends on the area's last byte: the data block box becomes 0, stored.
    reselect(connection(Tcp));
    for (const auto& [box, text] : {std::pair{"TcpOperandQZ", "mb"}, std::pair{"TcpDBNrQZ", "7"},
                                    std::pair{"TcpOffsetQZ", "199"}, std::pair{"TcpLaengeQZ", "56"}})
        typeBox(box, text);
    clickButton("OKBitBtn");
    EXPECT_EQ(messages(), std::vector<std::string>{});
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(rows("V0.db", "DBNrQZ").at(Tcp), "0");
    EXPECT_EQ(rows("V0.db", "LaengeQZ").at(Tcp), "56");
}

// The gateway's boxes take a text of their lists only: another is refused naming the box and its texts.
TEST_F(EditsEthernet, GatewayBoxesTakeOnlyTheirListsTexts) {
    ASSERT_NO_FATAL_FAILURE(makeProject());
    const struct {
        const char* box;
        const char* text;
        std::vector<std::string> says;
    } cases[] = {{"BaudrateGWBox", "9601", {"150", "9600", "115200"}},
                 {"ParityGWBox", "gerade", {"none", "odd", "even"}},
                 {"StopBitsGWBox", "3", {"1, 1.5, 2"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        reselect(station());
        const auto before = projectFiles();
        typeBox(c.box, c.text);
        clickButton("OKBitBtn");
        const auto said = messages();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("„" + caption(c.box) + "“"), std::string::npos) << said[0];
        for (const auto& part : c.says)
            EXPECT_NE(said[0].find(part), std::string::npos) << said[0] << " / " << part;
        EXPECT_EQ(shown(c.box), c.text);
        cancelLeavesFiles(before, c.box);
    }
}

// Every box of every connection page, every sheet, a table of bad values: each is refused with messages that
// name the box as shown, and Abbrechen leaves every file as it was; or it is taken and stored as the box
// shows it.
TEST_F(EditsEthernet, EveryConnectionBoxAnswersEveryBadValue) {
    ASSERT_NO_FATAL_FAILURE(makeProject());
    const QString bad[] = {"xy", "-5", "99999999999", "", QString(300, 'x'), QString::fromUtf8("MŁx")};
    std::vector<std::string> faults;
    std::set<std::string> typed;
    for (const Conn conn : {Transport, Datagram, Tcp, Icp, Udp}) {
        ui::PageControl* page = DBForm->PageOfKind(TTVForm1::NodeType(reselect(connection(conn))));
        ASSERT_NE(page, nullptr);
        std::vector<std::string> boxes;
        for (const auto& row : TDBForm::Layout()) {
            auto* c = ui::control<ui::Control>(*DBForm, row.name);
            bool below = false;
            for (const ui::Control* p = c; p && !below; p = p->Parent())
                below = p == page;
            if (below && lineEditOf(row.name) && !lineEditOf(row.name)->isReadOnly())
                boxes.push_back(row.name);
        }
        for (const std::string& box : boxes)
            for (const QString& text : bad) {
                const std::string where =
                    std::string(Prefixes[conn]) + " " + box + "=" + text.left(8).toStdString();
                reselect(connection(conn));
                showSheetOf(box);
                if (!lineEditOf(box)->isEnabled()) continue;
                typed.insert(box);
                const auto before = projectFiles();
                typeBox(box, text);
                const auto said = messages(); // refused as typed: the box keeps what it had
                for (const auto& m : said)
                    if (m.find("„" + caption(box) + "“") == std::string::npos)
                        faults.push_back(where + ": \"" + m + "\" does not name " + caption(box));
                clickButton("OKBitBtn");
                // OK names the box it turned to (this one, or one the record now needs, as the tile offset
                // of a job that got its number).
                const auto onOk = messages();
                const ui::Control* focus = DBForm->ActiveControl();
                for (const auto& m : onOk)
                    if (!focus || m.find("„" + caption(focus->Name()) + "“") == std::string::npos)
                        faults.push_back(where + ": \"" + m + "\" does not name the focused box");
                if (!onOk.empty()) {
                    // Refused on OK: Abbrechen leaves the project as it was.
                    if (TVForm1->Editing()) clickButton("AbbrechenBitBtn");
                    if (TVForm1->Editing()) faults.push_back(where + ": Abbrechen did not end the edit");
                    if (const std::string files = changed(before, projectFiles()); !files.empty())
                        faults.push_back(where + ": refused, yet changed " + files);
                    continue;
                }
                // Taken (what the box kept): stored as the box shows it.
                if (TVForm1->Editing()) faults.push_back(where + ": OK neither stored nor answered");
                const std::string kept = shown(box);
                reselect(connection(conn));
                if (shown(box) != kept)
                    faults.push_back(where + ": shown " + kept + ", stored " + shown(box));
            }
    }
    for (const auto& f : faults)
        ADD_FAILURE() << f;
    EXPECT_GT(typed.size(), 80u);
}

// The status word offset of each connection of a CP image, from its first job record, in block order.
std::vector<int> StatusWordOffsets(const std::string& image) {
    const cpimage::ImageWalker walker(
        cpimage::ByteSpan(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
    std::vector<int> offsets;
    for (int number = 1; number != 0;) {
        const cpimage::RecordCursor block = walker.NextBlock(2, number);
        if (block.empty()) continue;
        for (const std::uint8_t tag : {cpimage::kTagJobS, cpimage::kTagJobV}) {
            cpimage::RecordCursor job = block;
            walker.FindRecord(tag, job);
            if (job.empty()) continue;
            if (const auto record = cpimage::EthJobRecord::decode(walker.data(job)))
                offsets.push_back(record->awOffset);
            break;
        }
    }
    return offsets;
}

// The CP keeps a status word's offset in one byte of every job record: the indirect addressing's offset takes
// what that byte carries. Typed on the TCP, ICP and transport pages, 255 is stored and exported as 255;
// 256 and 2040 are refused naming the box and 0 to 255, nothing stored. A connection that holds 2040 (stored
// while the page took it) is refused by the export, naming the box and the connection, and no image is
// written.
TEST_F(EditsEthernet, TheStatusWordOffsetTakesWhatItsByteInTheImageCarries) {
    ASSERT_NO_FATAL_FAILURE(makeProject());
    ASSERT_TRUE(platform::fs::copyFile(stdfs::path(SUITE_DIR) / "tpx32.so", program.path() / "tpx32.so"));
    for (const Conn conn : {Tcp, Icp, Transport})
        for (const char* offset : {"2040", "256", "255"}) {
            const std::string p = Prefixes[conn], box = p + "OffsetAW";
            SCOPED_TRACE(box + "=" + offset);
            reselect(connection(conn));
            const auto before = projectFiles();
            typeBox(p + "OperandAW", "DB");
            typeBox(p + "DBNrAW", "1");
            typeBox(box, offset);
            auto said = messages();
            clickButton("OKBitBtn");
            for (auto& m : messages())
                said.push_back(m);
            if (std::string(offset) == "255") {
                EXPECT_EQ(said, std::vector<std::string>{});
                EXPECT_FALSE(TVForm1->Editing());
                EXPECT_EQ(rows("V0.db", "OffsetAW").at(conn), "255");
                continue;
            }
            ASSERT_FALSE(said.empty()) << "taken";
            for (const auto& m : said) {
                EXPECT_NE(m.find("„" + caption(box) + "“"), std::string::npos) << m;
                EXPECT_NE(m.find("255"), std::string::npos) << m;
            }
            if (TVForm1->Editing()) {
                cancelLeavesFiles(before, box);
                continue;
            }
            // Refused key by key as it was typed: the box kept the digits that fit, and OK stored those.
            const std::string stored = rows("V0.db", "OffsetAW").at(conn);
            EXPECT_NE(stored, offset);
            EXPECT_LE(std::stoi(stored), 255);
            EXPECT_EQ(shown(box), stored);
        }
    // The image carries 255 for the three connections that have a status word.
    const stdfs::path image = work.path() / "cp.tpx";
    select(nodeAt(station()));
    dialogs->answer(image.string());
    click("TVForm1", "BBExport");
    EXPECT_EQ(messages(), std::vector<std::string>{});
    const auto bytes = platform::fs::readFile(image);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(StatusWordOffsets(*bytes), (std::vector<int>{255, 0, 255, 255, 0}));

    // 2040 stored in the TCP connection's row: the export names it and writes nothing.
    stdfs::remove(image);
    {
        auto t = open(data, "V0.db");
        t->first();
        t->moveBy(Tcp);
        t->edit();
        t->fieldByName("OffsetAW").setAsInteger(2040);
        t->post();
    }
    const std::string name = rows("V0.db", "Verbindungsname").at(Tcp);
    select(nodeAt(station()));
    dialogs->answer(image.string());
    click("TVForm1", "BBExport");
    EXPECT_EQ(messages(), std::vector<std::string>{FormatMessageText(
                              LoadMessage(MsgNo(5740)), {"2040", caption("TcpOffsetAW"), name, "0", "255"})});
    EXPECT_FALSE(stdfs::exists(image));
}

// The same through the test tool treechange, as a script confirms a new TCP connection: 255 stored; 256 and
// 2040 refused as they are typed (status 1, the message's number), the new connection keeping the offset
// its box had.
TEST_F(EditsEthernet, TheStatusWordOffsetThroughTreechange) {
    const stdfs::path project = work.path() / "tc" / "eth.kpj";
    stdfs::create_directories(project.parent_path());
    const std::string tool = std::string(SUITE_BINARY_DIR) + "/tests/treechange";
    const auto run = [&](const std::string& args, std::string& out) {
        out.clear();
        FILE* p = popen((tool + " " + args + " 2>&1").c_str(), "r");
        if (!p) return -1;
        char buf[4096];
        while (const std::size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        const int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out;
    ASSERT_EQ(run("ethernet " + project.string(), out), 0) << out;
    data = project.parent_path() / "eth";
    const auto table = [&] {
        auto t = open(data, "V0.db");
        std::vector<std::string> offsets;
        for (t->first(); !t->eof(); t->next())
            offsets.push_back(t->fieldByName("OffsetAW").asString());
        return offsets;
    };
    const auto before = table();
    ASSERT_EQ(before.size(), 2u);
    for (const char* offset : {"2040", "256"}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(run("add " + project.string() +
                          " 0.0 BBTCP type TcpAuftragsnummer0 3 type TcpOperandAW DB" +
                          " type TcpDBNrAW 1 type TcpOffsetAW " + offset,
                      out),
                  1)
            << out;
        EXPECT_NE(out.find("message=7210"), std::string::npos) << out;
        const auto now = table();
        ASSERT_EQ(now.size(), before.size() + 1);
        EXPECT_EQ(now.back(), "0");
        ASSERT_EQ(run("delete " + project.string() + " 0.0." + std::to_string(before.size()), out), 0) << out;
        EXPECT_EQ(table(), before);
    }
    ASSERT_EQ(run("add " + project.string() +
                      " 0.0 BBTCP type TcpAuftragsnummer0 3 type TcpOperandAW DB type TcpDBNrAW 1 type "
                      "TcpOffsetAW 255",
                  out),
              0)
        << out;
    auto after = before;
    after.push_back("255");
    EXPECT_EQ(table(), after);
}

// The station page's huge-packet and PDU-size labels read as the catalogue has them, in German and in
// English, as the window shows them (they kept an English design text in German).
TEST_F(EditsEthernet, StationPageLabelsComeFromTheCatalogue) {
    ASSERT_NO_FATAL_FAILURE(makeProject());
    reselect(station());
    const struct {
        const char* label;
        const char* german;
        const char* english;
    } cases[] = {
        {"StationHugePacketsNumLabel", "Anzahl sehr große Pakete", "Number of huge packets"},
        {"StationHugePacketsSizeLabel", "Größe sehr große Pakete", "Size of huge packets"},
        {"LSysH1PduSize", "H1-PDU-Größe (Byte)", "H1 PDU size (bytes)"},
        {"LSysIpPduSize", "IP-PDU-Größe (Byte)", "IP PDU size (bytes)"},
    };
    for (const bool english : {false, true}) {
        if (english) MForm->MMenu_Englisch.Click();
        for (const auto& c : cases) {
            showSheetOf(c.label);
            auto* label = formWidget<QLabel>(c.label);
            ASSERT_NE(label, nullptr) << c.label;
            EXPECT_EQ(label->text().toStdString(), english ? c.english : c.german) << c.label;
        }
    }
}

} // namespace
