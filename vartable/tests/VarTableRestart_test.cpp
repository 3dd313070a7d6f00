// Four variable tables reading from the simulated PLC as a process (s5plc on port 7778, the port every table
// connects to) through the real Nimbo.so, the real windows driven by Qt clicks. The PLC is killed and
// started again with other values, twice: every table's box turns red and back, and each table then reads
// the values of the new PLC; no old value ever stands under a connected box.
#include "vartable/tests/PlcProcess.h"

#include <chrono>
#include <thread>

namespace {
using namespace velmo_testing;
using namespace std::chrono_literals;

constexpr long Cyan = 0xB6B505; // RGB(5, 181, 182): connected
constexpr long Red = 0x0000FF;  // the connection is lost
constexpr int Tables = 4;

class VarTableRestart : public VelmoWithPlcProcess {
protected:
    // The PLC's port is this case's while the PLC is killed and started again.
    platform::fs::FileLock portLock_ = plcPortLock();
    // A PLC that holds DB10 DW4 and MW10 (four hex digits each); it may need a moment for the port.
    std::unique_ptr<PlcProcess> startPlc(const std::string& dw4, const std::string& mw10) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            auto plc = std::make_unique<PlcProcess>(
                dir.path() / "plc.txt", std::vector<std::string>{"DB10DW4=" + dw4, "MW10=" + mw10});
            if (plc->Listening()) return plc;
            std::this_thread::sleep_for(250ms);
        }
        return nullptr;
    }
    TSSVForm& table(int n) { return *DynamicForms.Table(n); }
    bool all(const std::function<bool(TSSVForm&)>& f) {
        for (int n = 1; n <= Tables; ++n)
            if (!f(table(n))) return false;
        return true;
    }
    bool reads(TSSVForm& t, const std::string& dw4, const std::string& mw10) {
        return t.StatusVar.Cell(3, 1) == dw4 && t.StatusVar.Cell(3, 2) == mw10;
    }
    std::string cells() {
        std::string s;
        for (int n = 1; n <= Tables; ++n)
            s += " [" + std::to_string(n) + ": " + table(n).StatusVar.Cell(3, 1) + " " +
                 table(n).StatusVar.Cell(3, 2) + " box " + std::to_string(table(n).IpAdresse.Color()) +
                 (table(n).StatVar.Down() ? " started]" : " stopped]");
        return s;
    }
};

TEST_F(VarTableRestart, EveryTableReadsTheRestartedPlcAndNeverShowsOldValuesWhileConnected) {
    if (!stdfs::exists(stdfs::path(SUITE_BINARY_DIR) / "sim/s5plc")) GTEST_SKIP() << "s5plc is not built";
    auto plc = startPlc("1111", "2222");
    if (!plc) GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program";
    start();
    for (int n = 1; n <= Tables; ++n) {
        TSSVForm& t = table(n);
        t.StatusVar.SetCell(1, 1, "DB10DW4");
        t.StatusVar.SetCell(2, 1, "KH");
        t.StatusVar.SetCell(1, 2, "MW10");
        t.StatusVar.SetCell(2, 2, "KH");
        t.IpAdresse.SetText("127.0.0.1");
        t.Show();
        const std::string form = "SSVForm" + std::to_string(n);
        click(form.c_str(), "Connect");
    }
    ASSERT_TRUE(until([&] { return all([](TSSVForm& t) { return t.StatVar.Enabled(); }); })) << cells();
    for (int n = 1; n <= Tables; ++n)
        click(("SSVForm" + std::to_string(n)).c_str(), "StatVar");
    ASSERT_TRUE(until([&] { return all([&](TSSVForm& t) { return reads(t, "1111", "2222"); }); })) << cells();

    struct Round {
        std::string before[2], after[2];
    };
    const Round rounds[] = {{{"1111", "2222"}, {"3333", "4444"}}, {{"3333", "4444"}, {"5555", "6666"}}};
    for (const auto& round : rounds) {
        SCOPED_TRACE("PLC restarted with " + round.after[0]);
        std::vector<std::string> stamps;
        for (int n = 1; n <= Tables; ++n)
            stamps.push_back(table(n).StatusVar.Cell(6, 1));
        plc->Kill();
        ASSERT_TRUE(until([&] { return all([](TSSVForm& t) { return t.IpAdresse.Color() == Red; }); }))
            << cells();
        plc = startPlc(round.after[0], round.after[1]);
        ASSERT_NE(plc, nullptr) << "the PLC could not listen again";
        std::string stale;
        const auto noOldValueWhileConnected = [&] {
            for (int n = 1; n <= Tables; ++n) {
                TSSVForm& t = table(n);
                if (t.IpAdresse.Color() == Cyan &&
                    (t.StatusVar.Cell(3, 1) == round.before[0] || t.StatusVar.Cell(3, 2) == round.before[1]))
                    stale += cells() + "\n";
            }
        };
        ASSERT_TRUE(until(
            [&] {
                return all([&](TSSVForm& t) {
                    return t.IpAdresse.Color() == Cyan && reads(t, round.after[0], round.after[1]);
                });
            },
            noOldValueWhileConnected))
            << cells() << "\n"
            << plc->Output();
        EXPECT_EQ(stale, "");
        for (int n = 1; n <= Tables; ++n) {
            TSSVForm& t = table(n);
            EXPECT_TRUE(t.StatVar.Down()) << n;
            EXPECT_TRUE(t.ReadItem.Enabled()) << n;
            EXPECT_NE(t.StatusVar.Cell(6, 1), stamps[static_cast<std::size_t>(n - 1)]) << n;
        }
    }
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();

    // Stopped by the user (which also ends its watch), a table stays stopped through the next restart.
    click("SSVForm1", "StatVar");
    ASSERT_FALSE(table(1).StatVar.Down());
    plc->Kill();
    ASSERT_TRUE(until([&] { return table(2).IpAdresse.Color() == Red; })) << cells();
    plc = startPlc("7777", "8888");
    ASSERT_NE(plc, nullptr);
    ASSERT_TRUE(until([&] { return reads(table(2), "7777", "8888"); })) << cells();
    EXPECT_FALSE(table(1).StatVar.Down());
    EXPECT_FALSE(table(1).ReadItem.Enabled());
    EXPECT_EQ(table(1).LogDev, 0u);
}

// The same against the scripted item library on the fake clock: a counter that repeats after the outage
// with another value, and a reconnect on which the library makes no logical device.
class VarTableReconnect : public Velmo {
protected:
    void SetUp() override {
        Velmo::SetUp();
        nimbo(TestsDir / "velmo_scripted_nimbo" / "Nimbo.so");
        ::setenv("VELMO_SCRIPT", (dir.path() / "script.txt").c_str(), 1);
        script("");
    }
    void TearDown() override {
        Velmo::TearDown();
        ::unsetenv("VELMO_SCRIPT");
    }
    void script(const std::string& text) { std::ofstream(dir.path() / "script.txt") << text; }
    void tick(std::uint32_t ms) {
        clock.advance(ms);
        ui::application().ProcessTimers();
        renderer().flush();
    }
};

TEST_F(VarTableReconnect, RepeatedCounterAfterTheOutageShowsTheNewValueAndAFailedResumeStops) {
    start();
    TSSVForm& t = *DynamicForms.Table(1);
    t.StatusVar.SetCell(1, 1, "MW0");
    t.StatusVar.SetCell(2, 1, "KH");
    t.IpAdresse.SetText("127.0.0.1");
    t.Show();
    click("SSVForm1", "Connect");
    tick(1000);
    script("Data1=1111\nUpdate1=0\n");
    click("SSVForm1", "StatVar");
    ASSERT_EQ(t.StatusVar.Cell(3, 1), "1111");
    // The PLC goes: the box turns red, the last value stays.
    script("Data1=1111\nUpdate1=0\nInfoState=0\n");
    tick(1000);
    EXPECT_EQ(t.IpAdresse.Color(), Red);
    EXPECT_EQ(t.StatusVar.Cell(3, 1), "1111");
    // It comes back counting from 0 again, with another value: the new value is shown (the row reads on a
    // new item, handle 2).
    script("Data1=2222\nUpdate1=0\nData2=2222\nUpdate2=0\n");
    tick(1000);
    EXPECT_EQ(t.IpAdresse.Color(), Cyan);
    tick(100);
    EXPECT_EQ(t.StatusVar.Cell(3, 1), "2222");
    EXPECT_TRUE(t.StatVar.Down());

    // Out again, and back where the row's new item cannot be made: 5902 once, the table stopped without
    // values.
    script("InfoState=0\n");
    tick(1000);
    script("NewItemFail=3\n");
    tick(1000);
    tick(1000);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{LoadMessage(5902)}));
    EXPECT_FALSE(t.StatVar.Down());
    EXPECT_FALSE(t.ReadItem.Enabled());
    EXPECT_EQ(t.StatusVar.Cell(3, 1), "");
    EXPECT_EQ(t.LogDev, 0u);
}

} // namespace
