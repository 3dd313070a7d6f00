// The test window and its diagnosis windows in a Topaxa on a real project, with the real online library
// Sorvi.so in its program folder, against the simulated CP on 127.0.0.1:7777: the identification and the
// TCP connections of a stored image, the jobs of a scripted table polled, marked, detailed and traced,
// status words per interface, a CP that goes away in the middle of a poll, and the result display.
#include "configurator/profibus/tests/TreeFixture.h"

#include "common/MPath.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/CPModulForm.h"
#include "configurator/online/CpDumpAnzwForm.h"
#include "configurator/online/CpEStatusForm.h"
#include "configurator/online/CpGStatusForm.h"
#include "configurator/online/CpIdentForm.h"
#include "configurator/online/CpTStatusForm.h"
#include "configurator/online/CpTestForm.h"
#include "configurator/online/OnlineFct.h"
#include "dataserver/tests/ImageFixture.h"
#include "platform/net/wsaerror.h"
#include "platform/serial/tests/PtyPair.h"
#include "sim/cpstation/CpStation.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace {

// The real clock for the serial link's deadlines, without the real wait before the disconnect byte.
struct NoWaitClock : platform::clock::Clock {
    std::uint32_t tickCount() const override { return platform::clock::systemClock().tickCount(); }
    platform::clock::WallTime now() const override { return platform::clock::systemClock().now(); }
    void sleep(std::uint32_t) override {}
};

// A CP answering test requests in-process through the online interface's serial hand-over: each poll
// returns the next record of a script; every request is noted as "function sub".
struct ScriptedCp : SerialCpLink {
    std::vector<JobStatusRecord> polls;
    std::size_t next = 0;
    std::vector<std::string> asked;
    std::uint16_t SystemFunction(std::uint8_t, std::uint8_t* state) override {
        *state = 2;
        return 0;
    }
    std::uint16_t ModulFunction(std::uint8_t, std::uint8_t, std::uint8_t*, std::uint32_t* length,
                                std::uint8_t* state) override {
        *length = 0;
        *state = 2;
        return 0;
    }
    std::uint16_t TestFunction(std::uint8_t function, std::uint8_t sub, std::uint8_t* buffer,
                               std::uint32_t* length, std::uint8_t* state) override {
        asked.push_back(std::to_string(function) + " " + std::to_string(sub));
        *state = 2;
        if (function == 1 && sub == 1 && next < polls.size()) {
            const auto& r = polls[next++].bytes;
            std::copy(r.begin(), r.end(), buffer);
            *length = static_cast<std::uint32_t>(r.size());
            return 0;
        }
        *length = 0;
        return 0;
    }
};

JobStatusRecord Marked(std::uint16_t marker, std::uint16_t value) {
    JobStatusRecord r;
    r.bytes[0] = static_cast<std::uint8_t>(marker);
    r.bytes[4] = static_cast<std::uint8_t>(value);
    r.bytes[8] = 0x40;
    return r;
}

constexpr long Lime = 0x00FF00, Red = 0x0000FF, White = 0xFFFFFF;

class Diag : public Tree {
protected:
    std::unique_ptr<sim::CpStation> cp;

    void SetUp() override {
        Tree::SetUp();
        testRecords = false;
        ASSERT_TRUE(platform::fs::copyFile(stdfs::path(SUITE_DIR) / "Sorvi.so", program.path() / "Sorvi.so"));
    }
    void TearDown() override {
        if (CpTestForm && CpTestForm->Visible()) CpTestForm->Close();
        Tree::TearDown();
        cp.reset();
        OnlineProtocol = 1;
        OnlineOpened = 0;
        PendingOnlineError = 0;
    }
    // Port 7777 is fixed (the online library knows no other); another test run may hold it a moment.
    void startCp(sim::CpStationOptions o) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            cp = std::make_unique<sim::CpStation>(o);
            const int e = cp->Start();
            if (e == 0) return;
            ASSERT_EQ(e, platform::net::WSAEADDRINUSE);
            cp.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "port 7777 stays taken";
    }
    // The CP on a stored image file of these blocks.
    void startImage(const dataserver::test::ImageBuilder& b) {
        const auto image = b.bytes();
        const stdfs::path file = work.path() / "cp.tpx";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        sim::CpStationOptions o;
        o.image = file.string();
        startCp(o);
    }
    void startJobs(int jobs) {
        sim::CpStationOptions o;
        o.jobs = jobs;
        startCp(o);
    }
    // An Ethernet project whose station stands at 127.0.0.1; the tree's test button opens the test window
    // with the station's address.
    TCpTestForm& openFromTree() {
        newProject(1);
        select(root());
        TVForm1->AddNode(11);
        DBForm->StationIPAdresse.UserType("127.000.000.001");
        DBForm->OKBitBtn.Click();
        TVForm1->BBCpTest.Click();
        modal->shown.clear();
        return *CpTestForm;
    }
    TCpTestForm& connected() {
        auto& w = openFromTree();
        w.BConnectH1TCP.Click();
        EXPECT_EQ(w.CPInfo.Color(), Lime);
        return w;
    }
    std::string text(unsigned n) { return LoadMessage(n); }
    // The station's link events once it has seen `count` of them (the PC does not wait for the last byte).
    static std::vector<std::string> linkEvents(const sim::CpStation& station, std::size_t count) {
        for (int i = 0; i < 200 && station.LinkEvents().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return station.LinkEvents();
    }
    // One poll interval on the fake clock, and the timers that are due.
    void tick() {
        clock.advance(static_cast<std::uint32_t>(OnlinePollInterval));
        ui::application().ProcessTimers();
    }
    // The requests the CP served since `from`, as (function, sub-function) of the test group.
    std::vector<std::pair<int, int>> testRequests(std::size_t from = 0) {
        std::vector<std::pair<int, int>> out;
        const auto all = cp->Requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].group == cponline::GroupTest)
                out.emplace_back(all[i].function, all[i].subFunction & 0x7F);
        return out;
    }
};

TEST_F(Diag, TheTreeOpensTheTestWindowAndEveryDiagnosisWaitsForAConnection) {
    startJobs(3);
    auto& w = openFromTree();
    ASSERT_TRUE(w.Visible());
    EXPECT_EQ(w.CpAdress.Text(), "127.000.000.001");
    EXPECT_EQ(MForm->OnlineFormOpen, 1);
    EXPECT_FALSE(TVForm1->BBCpTest.Enabled());
    EXPECT_TRUE(w.BPing.Enabled());
    for (ui::Button* b : {&w.BH1Status, &w.BTcpStatus, &w.BDgStatus, &w.BUdpStatus, &w.BIPCStatus,
                          &w.BIdentStatus, &w.BAnzwStatus}) {
        w.CPData.SetText("");
        b->Click();
        EXPECT_EQ(w.CPData.Text(), text(5337)) << b->Name();
        EXPECT_EQ(w.CPData.Color(), Red) << b->Name();
    }
    EXPECT_TRUE(modal->shown.empty());
    EXPECT_TRUE(cp->Requests().empty());
    w.BSchliessen.Click();
    EXPECT_EQ(MForm->OnlineFormOpen, 0);
    EXPECT_TRUE(TVForm1->BBCpTest.Enabled());
    EXPECT_EQ(read(program.path() / "topaxa.ini", "SerialPort", "PortNrTest"), "COM2");
}

// A stored image with a TCP connection to a PLC at 127.0.0.1:2001: identification with the image's station
// name and the CP's firmware, the TCP button's overall status with the connection, and Detail showing
// ports, address and the connection's name.
TEST_F(Diag, AStoredImageShowsItsIdentificationConnectionAndDetail) {
    dataserver::test::ImageBuilder b;
    b.block(cpimage::kBlockTcp, 1,
            {{cpimage::kTagConnectionHead, dataserver::test::tcpHead("PLC1", {127, 0, 0, 1}, 2001)},
             {cpimage::kTagJobS, dataserver::test::jobRecord(0, 3, 131, 0, 50, 2)}});
    startImage(b);
    auto& w = connected();

    modal->script([](ui::Form& f) {
        ASSERT_EQ(f.Name(), "CpIdentForm");
        EXPECT_EQ(CpIdentForm->Station.Text().substr(0, 7), "Station");
        EXPECT_EQ(CpIdentForm->Firmware.Text(), "v1.0  (Build 10)");
        EXPECT_EQ(CpIdentForm->Seriennr.Text(), "SNR-000000");
        EXPECT_EQ(CpIdentForm->EthernetAdr.Text(), "000000000000");
        CpIdentForm->BSchliessen.Click();
    });
    w.BIdentStatus.Click();
    EXPECT_EQ(w.CPData.Text(), "");
    EXPECT_EQ(w.CPData.Color(), White);

    modal->script([&](ui::Form& f) {
        ASSERT_EQ(f.Name(), "CpGStatusForm");
        auto& g = *CpGStatusForm;
        EXPECT_EQ(g.Caption().rfind(text(695) + "  Station", 0), 0u) << g.Caption();
        ASSERT_EQ(g.Jobs.count, 1);
        EXPECT_EQ(g.GStatusGrid.RowCount(), 2);
        EXPECT_EQ(g.GStatusGrid.Cell(1, 1), "1");
        EXPECT_EQ(g.GStatusGrid.Cell(3, 1), "3");
        EXPECT_EQ(g.Status.Caption(), text(605)); // running on its stored image
        EXPECT_EQ(g.AdresseRemote.Caption(), "127.000.000.001");
        EXPECT_EQ(g.AdresseLokal.Caption(), "127.000.000.001");
        // Detail on the row: the single status window with the connection's parameters.
        modal->script([&](ui::Form& single) {
            ASSERT_EQ(single.Name(), "CpEStatusForm");
            auto& e = *CpEStatusForm;
            EXPECT_EQ(e.Caption(), text(682) + "  PLC1");
            EXPECT_EQ(e.VerbTyp.Caption(), "TCP");
            EXPECT_TRUE(e.IpPanelLokal.Visible());
            EXPECT_FALSE(e.TransPanelLokal.Visible());
            EXPECT_EQ(e.LokalerPort.Text(), "2000");
            EXPECT_EQ(e.FremderPort.Text(), "2001");
            EXPECT_EQ(e.IPFremdeAdresse.Text(), "127.000.000.001");
            EXPECT_EQ(e.ANR.Caption(), "3");
            EXPECT_EQ(e.Prio.Caption(), "2");
            EXPECT_TRUE(e.Timer1.Enabled());
            EXPECT_FALSE(e.BAktual.Enabled());
            tick();
            EXPECT_EQ(e.EStatusGrid.Cell(2, 5), "L=0");
            e.BAbbruch.Click();
        });
        g.GStatusGrid.UserSelectCell(3, 1);
        g.BDetail.Click();
        g.BAbbruch.Click();
    });
    w.BTcpStatus.Click();
    EXPECT_EQ(modal->shown, (std::vector<std::string>{"CpIdentForm", "CpGStatusForm", "CpEStatusForm"}));
    EXPECT_EQ(w.CPData.Text(), "");
    // Ident; ident, TCP list (3, 5), select (3, 6); release, select one (5, 6), poll, release when Detail
    // closes, and release when the overall window closes.
    const std::vector<std::pair<int, int>> expected = {{1, 2}, {1, 2}, {3, 5}, {3, 6}, {2, 1},
                                                       {5, 6}, {1, 1}, {2, 1}, {2, 1}};
    EXPECT_EQ(testRequests(), expected);
}

// Two TCP connections of a stored image are listed both, each with its job. A CP addresses a job by tile
// offset and job number, so of two connections that share the pair (which the configurator's uniqueness
// check refuses) only the later one is listed.
TEST_F(Diag, TheTcpConnectionsOfAStoredImageAreListedByTheirJobs) {
    struct Case {
        std::uint8_t firstJob, secondJob;
        std::vector<std::string> listed;
    };
    TCpTestForm* w = nullptr;
    for (const Case& c : {Case{3, 4, {"3", "4"}}, Case{3, 3, {"3"}}}) {
        dataserver::test::ImageBuilder b;
        b.block(cpimage::kBlockTcp, 1,
                {{cpimage::kTagConnectionHead, dataserver::test::tcpHead("PLC1", {127, 0, 0, 1}, 2001)},
                 {cpimage::kTagJobS, dataserver::test::jobRecord(0, c.firstJob, 131, 0, 50, 2)}});
        b.block(cpimage::kBlockTcp, 2,
                {{cpimage::kTagConnectionHead, dataserver::test::tcpHead("PLC2", {127, 0, 0, 1}, 2002)},
                 {cpimage::kTagJobS, dataserver::test::jobRecord(0, c.secondJob, 131, 0, 50, 2)}});
        startImage(b);
        if (!w)
            w = &connected();
        else
            w->BConnectH1TCP.Click();
        ASSERT_EQ(w->ConnectMode, 0);
        std::vector<std::string> listed;
        modal->script([&](ui::Form&) {
            auto& g = *CpGStatusForm;
            for (int row = 1; row <= g.Jobs.count; ++row)
                listed.push_back(g.GStatusGrid.Cell(3, row));
            g.BAbbruch.Click();
        });
        w->BTcpStatus.Click();
        EXPECT_EQ(listed, c.listed) << int(c.secondJob);
        EXPECT_EQ(w->CPData.Text(), "");
        w->BConnectH1TCP.Click();
        cp.reset();
    }
}

// Five TCP jobs of a scripted table: two marked, Status polls them into rows 1 and 2 (the other rows
// emptied), marking is off while polling, Status off shows all five again; Trace adds a line per marked
// record; the status words of SSNR 0 and 1.
TEST_F(Diag, MarkedJobsArePolledTracedAndTheStatusWordsRead) {
    startJobs(5);
    auto& w = connected();
    modal->script([&](ui::Form&) {
        auto& g = *CpGStatusForm;
        ASSERT_EQ(g.Jobs.count, 5);
        for (int row = 1; row <= 5; ++row)
            EXPECT_EQ(g.GStatusGrid.Cell(3, row), std::to_string(row - 1));
        EXPECT_EQ(g.GStatusGrid.Cell(4, 1), "1300");
        EXPECT_EQ(g.GStatusGrid.Cell(6, 1), "Write " + text(318));
        EXPECT_EQ(g.GStatusGrid.Cell(6, 2), "Read " + text(318));
        EXPECT_EQ(g.GStatusGrid.Cell(9, 1), "*");
        // Mark jobs 2 and 4 (rows 2 and 4) in column 0.
        g.GStatusGrid.UserSelectCell(0, 2);
        g.GStatusGrid.UserSelectCell(0, 4);
        EXPECT_EQ(g.GStatusGrid.Cell(0, 2), ">");
        EXPECT_EQ(g.GStatusGrid.Cell(0, 4), ">");
        const auto before = cp->Requests().size();
        g.BStatus.Click();
        EXPECT_EQ(g.Polling, 1);
        EXPECT_FALSE(g.BDetail.Enabled());
        EXPECT_TRUE(g.Timer1.Enabled());
        for (int row = 1; row <= 5; ++row)
            EXPECT_EQ(g.GStatusGrid.Cell(3, row), "") << row;
        // Marking is off while polling.
        g.GStatusGrid.UserSelectCell(0, 1);
        EXPECT_EQ(g.Jobs.entries[0].selected, 0);
        tick();
        EXPECT_EQ(g.GStatusGrid.Cell(3, 1), "1");
        EXPECT_EQ(g.GStatusGrid.Cell(3, 2), "3");
        EXPECT_EQ(g.GStatusGrid.Cell(3, 3), "");
        EXPECT_EQ(testRequests(before), (std::vector<std::pair<int, int>>{{2, 1}, {3, 6}, {1, 1}}));
        g.BStatus.Click();
        EXPECT_EQ(g.Polling, 0);
        EXPECT_FALSE(g.Timer1.Enabled());
        EXPECT_EQ(g.GStatusGrid.Cell(3, 5), "4");
        EXPECT_EQ(g.GStatusGrid.Cell(0, 2), ">");

        // Trace of job 1 (row 2): every poll returns a marked record, so every tick adds a line.
        g.GStatusGrid.UserSelectCell(2, 2);
        modal->script([&](ui::Form& f) {
            ASSERT_EQ(f.Name(), "CpTStatusForm");
            auto& t = *CpTStatusForm;
            EXPECT_EQ(t.Caption(), text(719) + "  TCP-Auftrag 1");
            EXPECT_EQ(t.VerbTyp.Caption(), "TCP");
            EXPECT_EQ(t.ANR.Caption(), "1");
            tick();
            tick();
            EXPECT_EQ(t.TStatusGrid.Cell(0, 1), "1");
            EXPECT_EQ(t.TStatusGrid.Cell(0, 2), "2");
            EXPECT_EQ(t.TStatusGrid.Cell(1, 1), "1300");
            EXPECT_EQ(t.TStatusGrid.Cell(3, 1), "0040 (" + text(657) + ")");
            EXPECT_EQ(t.TStatusGrid.Cell(5, 1).substr(0, 6), "00 01 ");
            t.BAscHex.Click();
            tick();
            EXPECT_EQ(t.TStatusGrid.Cell(5, 3).size(), 8u); // four characters and blanks
            EXPECT_EQ(t.Counter, 4u);
            t.BStatus.Click(); // paused: no more lines, the counter starts again
            tick();
            EXPECT_EQ(t.TStatusGrid.Cell(0, 4), "");
            EXPECT_EQ(t.Counter, 1u);
            t.BAbbruch.Click();
        });
        g.BTrace.Click();
        g.BAbbruch.Click();
    });
    w.BTcpStatus.Click();
    EXPECT_EQ(w.CPData.Text(), "");
    EXPECT_EQ(w.CpAdress.Color(), Lime);

    // The status words of SSNR 0: five jobs running, nothing else; SSNR 1 holds none.
    for (int ssnr : {0, 1}) {
        modal->script([&](ui::Form& f) {
            ASSERT_EQ(f.Name(), "CpDumpAnzwForm");
            auto& d = *CpDumpAnzwForm;
            EXPECT_EQ(d.Caption().rfind(text(680) + "  ", 0), 0u);
            EXPECT_EQ(d.DumpGrid.Cell(0, 2), " 16  ");
            EXPECT_EQ(d.DumpGrid.Cell(16, 0), "+15");
            EXPECT_EQ(d.DumpGrid.Cell(2, 1), ssnr == 0 ? "02" : "00");
            EXPECT_EQ(d.DumpGrid.Cell(6, 1), "00");
            d.DumpGrid.UserSelectCell(1, 1);
            EXPECT_EQ(d.AnzwNr.Caption(), "");
            EXPECT_EQ(d.AnzwBedeutung.Caption(), text(731));
            d.DumpGrid.UserSelectCell(3, 1);
            EXPECT_EQ(d.AnzwNr.Caption(), "ANR 2");
            EXPECT_EQ(d.AnzwBedeutung.Caption(), text(ssnr == 0 ? 626 : 9));
            if (ssnr == 0) {
                d.SpinSSNR.SetValue(1);
                d.BAktual.Click();
                EXPECT_EQ(d.DumpGrid.Cell(2, 1), "00");
                d.SpinSSNR.SetValue(0);
            }
            d.BAbbruch.Click();
        });
        CpDumpAnzwForm->SpinSSNR.SetValue(ssnr);
        w.BAnzwStatus.Click();
        EXPECT_EQ(w.CPData.Text(), "");
    }
}

// Detail and Trace on an empty list send nothing and open nothing; a list of no jobs is not shown and its
// 5106 keeps the connection.
TEST_F(Diag, AnEmptyListOpensNothingAndKeepsTheConnection) {
    startJobs(0);
    auto& w = connected();
    const auto before = cp->Requests().size();
    w.BTcpStatus.Click();
    // The online library answers an empty list with 6 ("no data"): shown without red, connection kept.
    EXPECT_TRUE(modal->shown.empty());
    EXPECT_EQ(w.CPData.Text(), IpErrorText(6));
    EXPECT_EQ(w.CPData.Color(), White);
    EXPECT_EQ(w.ConnectMode, 0);
    EXPECT_EQ(testRequests(before), (std::vector<std::pair<int, int>>{{1, 2}, {3, 5}}));
    auto& g = *CpGStatusForm;
    ASSERT_EQ(g.Jobs.count, 0);
    // A status load of no jobs is 5106 and sends nothing; its display is red and keeps the connection.
    EXPECT_EQ(g.LoadJobStatus(KindTcp, true), 5106);
    EXPECT_EQ(g.LoadJobStatus(KindTcp, false), 5106);
    w.ShowResult(5106, w.CPData);
    EXPECT_EQ(w.CPData.Text(), IpErrorText(5106));
    EXPECT_EQ(w.CPData.Color(), Red);
    EXPECT_EQ(w.ConnectMode, 0);
    const auto afterList = cp->Requests().size();
    g.BDetail.Click();
    g.BTrace.Click();
    EXPECT_EQ(cp->Requests().size(), afterList);
    EXPECT_TRUE(modal->shown.empty());
}

// The CP goes away in the middle of a poll: the overall window closes with an error box, the test window
// reports the pending error and drops the connection.
TEST_F(Diag, ACpGoneMidPollClosesTheWindowAndDropsTheConnection) {
    startJobs(2);
    auto& w = connected();
    modal->script([&](ui::Form&) {
        auto& g = *CpGStatusForm;
        g.BStatus.Click();
        tick();
        EXPECT_TRUE(g.Timer1.Enabled());
        boxes->shown.clear();
        cp.reset(); // the CP is gone
        tick();
        EXPECT_FALSE(g.Timer1.Enabled());
        EXPECT_EQ(g.Polling, 0);
        ASSERT_EQ(boxes->shown.size(), 1u);
        EXPECT_EQ(boxes->shown[0].kind, ui::BoxKind::Error);
        EXPECT_NE(PendingOnlineError, 0);
        EXPECT_EQ(boxes->shown[0].text, IpErrorText(PendingOnlineError));
    });
    w.BTcpStatus.Click();
    EXPECT_EQ(w.CpAdress.Color(), Red);
    EXPECT_EQ(w.ConnectMode, 1);
    EXPECT_EQ(w.BConnectH1TCP.Caption(), text(608));
    EXPECT_TRUE(w.BInit.Enabled());
    EXPECT_EQ(PendingOnlineError, 0);
    EXPECT_FALSE(TestFormConnected);
}

// While the test window holds its connection the Ping buttons of the test and transfer windows do nothing;
// once it is dropped they ping again (here an address that does not parse: 5820).
TEST_F(Diag, PingWaitsUntilTheTestWindowLetsGoOfItsConnection) {
    startJobs(1);
    auto& w = connected();
    EXPECT_TRUE(TestFormConnected);
    auto pingBoth = [&](const std::string& expected) {
        for (CpConnection* window : std::initializer_list<CpConnection*>{&w, CPModulForm}) {
            window->CpAdress.SetText("kein.host");
            window->CPState.SetText("-");
            window->BPing.Click();
            EXPECT_EQ(window->CPState.Text(), expected);
        }
    };
    pingBoth("-");
    w.BConnectH1TCP.Click(); // disconnect
    EXPECT_FALSE(TestFormConnected);
    pingBoth(text(5820));
}

// The result display: a result the CP refused (0xFFFA) shows 5205 without red and keeps the connection;
// 5106 shows red and keeps it; another failure drops it.
TEST_F(Diag, TheResultDisplayKeepsOrDropsTheConnection) {
    startJobs(1);
    auto& w = connected();
    struct Case {
        std::uint16_t result;
        bool red, kept;
    };
    for (const Case c :
         {Case{0xFFFA, false, true}, Case{5106, true, true}, Case{0, false, true}, Case{5104, true, false}}) {
        w.CPData.SetColor(White);
        w.CpAdress.SetColor(Lime);
        w.ShowResult(c.result, w.CPData);
        EXPECT_EQ(w.CPData.Color() == Red, c.red) << c.result;
        EXPECT_EQ(w.ConnectMode == 0, c.kept) << c.result;
        EXPECT_EQ(PendingOnlineError, 0);
    }
    EXPECT_EQ(text(5205), IpErrorText(0xFFFA));
}

TEST_F(Diag, EveryCaptionRowNamesAControlOfItsWindowAndTheLampsAreThere) {
    newProject(1);
    EXPECT_TRUE(MissingCaptionTargets(*CpTestForm, TCpTestForm::CaptionRows()).empty());
    EXPECT_TRUE(MissingCaptionTargets(*CpIdentForm, TCpIdentForm::CaptionRows()).empty());
    EXPECT_TRUE(MissingCaptionTargets(*CpDumpAnzwForm, TCpDumpAnzwForm::CaptionRows()).empty());
    EXPECT_TRUE(MissingCaptionTargets(*CpGStatusForm, TCpGStatusForm::CaptionRows()).empty());
    EXPECT_TRUE(MissingCaptionTargets(*CpEStatusForm, TCpEStatusForm::CaptionRows()).empty());
    EXPECT_TRUE(MissingCaptionTargets(*CpTStatusForm, TCpTStatusForm::CaptionRows()).empty());
    // The status buttons' lamp is off at the start, and both of its pictures are installed.
    EXPECT_EQ(CpGStatusForm->BStatus.Glyph, (program.path() / "icon" / "Led3off.BMP").string());
    for (const char* lamp : {"Led3on.BMP", "Led3off.BMP"})
        EXPECT_TRUE(stdfs::exists(stdfs::path(SUITE_DIR) / "icon" / lamp)) << lamp;
    // The single windows and the status words share the overall window's popup menu; its item opens the
    // poll-interval window, whose setting all four timers take.
    EXPECT_EQ(CpTStatusForm->PopupMenu, &CpGStatusForm->Statusfunktionen);
    CpGStatusForm->Intervall.Click();
    EXPECT_TRUE(CPProtZeitForm->Visible());
    CPProtZeitForm->ProtSpeed.UserSetPosition(250);
    for (ui::Form* f :
         std::initializer_list<ui::Form*>{CpGStatusForm, CpEStatusForm, CpTStatusForm, CpDumpAnzwForm})
        EXPECT_EQ(f->findChild<ui::Timer>("Timer1")->Interval(), 250u) << f->Name();
    CPProtZeitForm->ProtSpeed.UserSetPosition(100);
    CPProtZeitForm->Close();
}

// Protocol 3 over the serial line: the job list and the status words each start with the connect block
// and end with the disconnect byte; Ping is off.
TEST_F(Diag, TheSerialLinkFramesTheListAndTheStatusWordsWithConnectAndDisconnect) {
    PtyPair pair;
    ASSERT_TRUE(pair.ready()) << pair.why();
    sim::CpStationOptions o;
    o.serial = pair.b();
    o.jobs = 3;
    sim::CpStation station(o);
    ASSERT_EQ(station.Start(), 0);
    newProject(1);
    ASSERT_TRUE(ProgramIni->WriteString("SerialPort", "COM2", pair.a()));
    NoWaitClock linkClock;
    CPModulForm->SerialLink.SetClock(linkClock);
    CPInitForm->Protokoll.UserSelect(3);
    CPInitForm->MacAdr.SetText("080006010203");
    CPInitForm->BOK.Click();
    ASSERT_EQ(OnlineProtocol, 3);
    MForm->MMenu_Test_Cp.Click();
    auto& w = *CpTestForm;
    EXPECT_FALSE(w.BPing.Enabled());
    EXPECT_TRUE(w.BConnectSerial.Visible());
    EXPECT_FALSE(w.BConnectH1TCP.Visible());
    w.BConnectSerial.Click();
    EXPECT_EQ(w.CPInfo.Text(), "Verbindung hergestellt");
    EXPECT_EQ(w.CPInfo.Color(), Lime);

    modal->script([](ui::Form& f) {
        ASSERT_EQ(f.Name(), "CpGStatusForm");
        EXPECT_EQ(CpGStatusForm->Jobs.count, 3);
        CpGStatusForm->BAbbruch.Click();
    });
    w.BTcpStatus.Click();
    EXPECT_EQ(w.CPData.Text(), "");
    const std::vector<std::string> list = {"connect",        "request 66 2 1", "request 66 5 3",
                                           "request 66 6 3", "request 66 1 2", "disconnect"};
    EXPECT_EQ(linkEvents(station, list.size()), list);

    modal->script([](ui::Form& f) {
        ASSERT_EQ(f.Name(), "CpDumpAnzwForm");
        EXPECT_EQ(CpDumpAnzwForm->DumpGrid.Cell(1, 1), "02");
        CpDumpAnzwForm->BAbbruch.Click();
    });
    w.BAnzwStatus.Click();
    EXPECT_EQ(w.CPData.Text(), "");
    auto events = linkEvents(station, list.size() + 4);
    events.erase(events.begin(), events.begin() + static_cast<long>(list.size()));
    EXPECT_EQ(events,
              (std::vector<std::string>{"connect", "request 66 2 1", "request 66 6 1", "disconnect"}));
    w.BConnectSerial.Click();
    station.Stop();
    CPModulForm->SerialLink.SetClock(ui::application().clock());
}

// The test window connected over the serial line (protocol 2) to a simulated CP with `jobs` TCP jobs on a
// pty pair; the link's deadlines on the real clock.
class SerialDiag : public Diag {
protected:
    PtyPair pair;
    std::unique_ptr<sim::CpStation> station;
    NoWaitClock linkClock;

    TCpTestForm& connectSerial(int jobs) {
        EXPECT_TRUE(pair.ready()) << pair.why();
        sim::CpStationOptions o;
        o.serial = pair.b();
        o.jobs = jobs;
        station = std::make_unique<sim::CpStation>(o);
        EXPECT_EQ(station->Start(), 0);
        newProject(1);
        EXPECT_TRUE(ProgramIni->WriteString("SerialPort", "COM2", pair.a()));
        CPModulForm->SerialLink.SetClock(linkClock);
        CPInitForm->Protokoll.UserSelect(2);
        CPInitForm->BOK.Click();
        EXPECT_EQ(OnlineProtocol, 2);
        MForm->MMenu_Test_Cp.Click();
        auto& w = *CpTestForm;
        w.BConnectSerial.Click();
        EXPECT_EQ(w.CPInfo.Color(), Lime);
        return w;
    }
    void TearDown() override {
        if (CpTestForm && CpTestForm->ConnectMode == 0) CpTestForm->BConnectSerial.Click();
        if (station) station->Stop();
        if (CPModulForm) CPModulForm->SerialLink.SetClock(ui::application().clock());
        Diag::TearDown();
    }
};

// The status words over the serial line are those of the interface chosen: the PC sends the interface byte
// when the CP asks for it, so SSNR 1 (no jobs) shows none of SSNR 0's three running jobs.
TEST_F(SerialDiag, TheStatusWordsAreThoseOfTheChosenInterface) {
    auto& w = connectSerial(3);
    for (int ssnr : {1, 0}) {
        modal->script([&](ui::Form& f) {
            ASSERT_EQ(f.Name(), "CpDumpAnzwForm");
            for (int col = 1; col <= 4; ++col)
                EXPECT_EQ(CpDumpAnzwForm->DumpGrid.Cell(col, 1), ssnr == 0 && col <= 3 ? "02" : "00")
                    << ssnr << " " << col;
            CpDumpAnzwForm->BAbbruch.Click();
        });
        CpDumpAnzwForm->SpinSSNR.SetValue(ssnr);
        w.BAnzwStatus.Click();
        EXPECT_EQ(w.CPData.Text(), "") << ssnr;
    }
    // One request each, the interface byte carried by its second exchange.
    const std::vector<std::string> events = {"request 66 2 1", "request 66 6 1", "request 66 2 1",
                                             "request 66 6 1"};
    EXPECT_EQ(linkEvents(*station, events.size()), events);
}

// Over the serial line a CP without jobs answers the list with no data and success: the list stays empty,
// the status load of no jobs gives 5106 and sends nothing, its text shows in red, the connection stays and
// no window opens.
TEST_F(SerialDiag, AnEmptyListEndsInTheStatusLoadsRefusalAndKeepsTheConnection) {
    auto& w = connectSerial(0);
    modal->shown.clear();
    w.BTcpStatus.Click();
    EXPECT_TRUE(modal->shown.empty());
    EXPECT_EQ(CpGStatusForm->Jobs.count, 0);
    EXPECT_EQ(w.CPData.Text(), H1ErrorText(5106));
    EXPECT_EQ(w.CPData.Color(), Red);
    EXPECT_EQ(w.ConnectMode, 0);
    EXPECT_EQ(w.CPInfo.Color(), Lime);
    const std::vector<std::string> events = {"request 66 2 1", "request 66 5 3"};
    EXPECT_EQ(linkEvents(*station, events.size()), events);
}

// The trace takes only records the CP marks, and its grid is a ring of row count - 1 lines: after row 199
// the next line goes to row 1 while the counter goes on; the top row follows the new line.
TEST_F(Diag, TheTraceTakesMarkedRecordsIntoARingOfLines) {
    newProject(1);
    ScriptedCp fake;
    fake.polls = {Marked(1, 10), Marked(0, 11), Marked(2, 12)};
    SetSerialCpLink(&fake);
    OnlineProtocol = 2;
    auto& t = *CpTStatusForm;
    t.LoadJob(KindTcp, JobId{0, 1});
    EXPECT_TRUE(t.Timer1.Enabled());
    ASSERT_EQ(t.PollJob(), 0);
    ASSERT_EQ(t.PollJob(), 0); // marker 0: no line, the counter stays
    ASSERT_EQ(t.PollJob(), 0);
    EXPECT_EQ(t.TStatusGrid.Cell(0, 1), "1");
    EXPECT_EQ(t.TStatusGrid.Cell(2, 1), "10");
    EXPECT_EQ(t.TStatusGrid.Cell(0, 2), "2");
    EXPECT_EQ(t.TStatusGrid.Cell(2, 2), "12");
    EXPECT_EQ(t.TStatusGrid.Cell(0, 3), "");
    EXPECT_EQ(t.Counter, 3u);
    EXPECT_EQ(fake.asked, (std::vector<std::string>{"5 6", "1 1", "1 1", "1 1"}));
    // The line in row 199, then the ring goes round to row 1.
    ASSERT_EQ(t.TStatusGrid.RowCount(), 200);
    t.Line = 199;
    t.Counter = 199;
    SingleJob.job = Marked(1, 7);
    t.AddTraceLine();
    EXPECT_EQ(t.TStatusGrid.Cell(0, 199), "199");
    const int visible = t.TStatusGrid.Height() / t.TStatusGrid.DefaultRowHeight - 2;
    EXPECT_EQ(t.TStatusGrid.TopRow(), (200 + 199 - visible) % 200 + 1);
    EXPECT_EQ(t.TStatusGrid.Selection(), (ui::StringGrid::Rect{0, 199, 5, 199}));
    t.AddTraceLine();
    EXPECT_EQ(t.TStatusGrid.Cell(0, 1), "200");
    EXPECT_EQ(t.Line, 2);
    EXPECT_EQ(t.Counter, 201u);
    EXPECT_EQ(t.TStatusGrid.TopRow(), 1);
    // Paused: the counter starts again, the line stays.
    t.BStatus.Click();
    EXPECT_FALSE(t.Timer1.Enabled());
    EXPECT_EQ(t.Counter, 1u);
    EXPECT_EQ(t.Line, 2);
    t.Close();
    SetSerialCpLink(&CPModulForm->SerialLink);
}

} // namespace
