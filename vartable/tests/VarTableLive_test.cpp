// A variable table end to end on 127.0.0.1: the real Nimbo.so and wenlo.so loaded by Velmo's start-up,
// the simulated PLC serving S5 fetch/write on port 7778 (the port every table connects to), the real
// window driven by Qt clicks. Values the PLC changes reach the table through Nimbo's change-driven
// blocks; control values land in the PLC's memory.
#include "vartable/tests/LiveTable.h"

#include "vartable/MSymManager.h"
#include "vartable/SsvClient.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace {
using namespace velmo_testing;
using namespace std::chrono_literals;

class VarTableLive : public LiveTable {
protected:
    void SetUp() override {
        LiveTable::SetUp();
        // Flags MB0..MB11 zero; DB10 DW4 = 0005.
        plc.setBytes(dataserver::AreaDB, 10, 0, std::vector<std::uint8_t>(16, 0));
        plc.setBytes(dataserver::AreaDB, 10, 8, std::vector<std::uint8_t>{0x00, 0x05});
        plc.setBytes(dataserver::AreaFlags, 0, 0, std::vector<std::uint8_t>(12, 0));
    }
};

TEST_F(VarTableLive, ReadsChangesAndWritesControlValuesThroughNimbo) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    start();
    ASSERT_NE(DynamicForms.SymManager, nullptr);
    DynamicForms.SymManager->AddEntry("127.0.0.1", "presse", "the PLC of the test", false);
    TSSVForm& t = *DynamicForms.Table(1);
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"DB10DW4", "KH"}, {"MW10", "KF"}, {"DB10D4.3", ""}, {"MB0", "KH"}, {"MW6", "KC"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        t.StatusVar.SetCell(1, static_cast<int>(i) + 1, rows[i].first);
        t.StatusVar.SetCell(2, static_cast<int>(i) + 1, rows[i].second);
    }
    // A symbolic name from the address book connects.
    t.IpAdresse.SetText("presse");
    t.Show();
    click("SSVForm1", "Connect");
    ASSERT_TRUE(until([&] { return t.StatVar.Enabled(); })) << "the watch never saw the connection";
    EXPECT_EQ(t.IpAdresse.Color(), 0xB6B505);
    click("SSVForm1", "StatVar");
    ASSERT_TRUE(t.StatVar.Down());
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 1) == "0005" && t.StatusVar.Cell(3, 4) == "00"; }))
        << t.StatusVar.Cell(3, 1) << "|" << t.StatusVar.Cell(3, 4);
    EXPECT_EQ(t.StatusVar.Cell(3, 3), "FALSE"); // bit 3 of 0005
    const std::string firstCount = t.StatusVar.Cell(5, 1);
    EXPECT_FALSE(firstCount.empty());

    // The PLC changes DW4: column 3 shows it and column 5 counts it.
    plc.setBytes(dataserver::AreaDB, 10, 8, std::vector<std::uint8_t>{0x12, 0x34});
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 1) == "1234"; })) << t.StatusVar.Cell(3, 1);
    EXPECT_NE(t.StatusVar.Cell(5, 1), firstCount);
    EXPECT_EQ(t.StatusVar.Cell(6, 1).size(), 12u); // HH:MM:SS.mmm

    // Control values: KF -2 to MW10, KM 1 to DB10D4.3, KH 1234 to MB0 (refused, nothing sent),
    // KC AB to MW6.
    t.StatusVar.SetCell(4, 2, "-2");
    t.StatusVar.SetCell(4, 3, "1");
    t.StatusVar.SetCell(4, 4, "1234");
    t.StatusVar.SetCell(4, 5, "AB");
    t.ControlMark[2] = t.ControlMark[3] = t.ControlMark[4] = t.ControlMark[5] = true;
    plc.clearReceived();
    click("SSVForm1", "SteuVar");
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_EQ(boxTexts()[0],
              "Zeile 4 (MB0, Format KH): Der Steuerwert \"1234\" ist ungültig. Erlaubt: 1 bis 2 "
              "hexadezimale Ziffern (0 bis FF).");
    EXPECT_FALSE(t.ControlMark[4]);
    ASSERT_TRUE(until([&] {
        return plcBytes(dataserver::AreaFlags, 0, 10, 2) == std::vector<std::uint8_t>{0xFF, 0xFE} &&
               plcBytes(dataserver::AreaDB, 10, 8, 2) == std::vector<std::uint8_t>{0x12, 0x3C} &&
               plcBytes(dataserver::AreaFlags, 0, 6, 2) == std::vector<std::uint8_t>{'A', 'B'};
    })) << "MW10, DW4 and MW6 as the PLC holds them";
    // Bit 3 of DW4 only; MB0 untouched, and no write was sent to it.
    EXPECT_EQ(plcBytes(dataserver::AreaFlags, 0, 0, 2), (std::vector<std::uint8_t>{0x00, 0x00}));
    for (const auto& r : plc.received()) {
        const auto h = dataserver::ParseS5Request(r.header);
        if (h && h->opcode == dataserver::OpWrite && h->area == dataserver::AreaFlags) {
            EXPECT_NE(h->start, 0) << "a write reached MB0";
        }
    }
    // The table sees its own writes come back.
    ASSERT_TRUE(until([&] {
        return t.StatusVar.Cell(3, 2) == "-2" && t.StatusVar.Cell(3, 1) == "123C" &&
               t.StatusVar.Cell(3, 3) == "TRUE" && t.StatusVar.Cell(3, 5) == "AB";
    })) << t.StatusVar.Cell(3, 2)
        << "|" << t.StatusVar.Cell(3, 1) << "|" << t.StatusVar.Cell(3, 3) << "|" << t.StatusVar.Cell(3, 5);

    // Disconnecting stops the reading and leaves the library nothing of the table's.
    click("SSVForm1", "Connect");
    EXPECT_FALSE(t.StatVar.Down());
    EXPECT_FALSE(t.ReadItem.Enabled());
    EXPECT_EQ(t.LogDev, 0u);
    EXPECT_TRUE(boxTexts().size() == 1u);
}

// Bits written by the start (the marked control values, before the PLC's first data) change their bit
// alone; a control value written while the PLC cannot be reached waits, the message list says so, and
// says when it went once the PLC is back.
TEST_F(VarTableLive, BitsWrittenAtTheStartAndWritesThatWaitForThePlc) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    plc.setBytes(dataserver::AreaFlags, 0, 30, std::vector<std::uint8_t>{0xF7});
    plc.setBytes(dataserver::AreaDB, 10, 8, std::vector<std::uint8_t>{0xF0, 0xF8});
    plc.setBytes(dataserver::AreaFlags, 0, 12, std::vector<std::uint8_t>{0x00, 0x00});
    start();
    TSSVForm& t = *DynamicForms.Table(1);
    const std::vector<std::array<const char*, 3>> rows = {
        {"M30.3", "KM", "0"}, {"DB10D4.3", "KM", "1"}, {"M30.4", "KM", "0"}, {"MW12", "KH", ""}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        t.StatusVar.SetCell(1, r, rows[i][0]);
        t.StatusVar.SetCell(2, r, rows[i][1]);
        t.StatusVar.SetCell(4, r, rows[i][2]);
        t.ControlMark[r] = *rows[i][2] != 0;
    }
    t.IpAdresse.SetText("127.0.0.1");
    t.Show();
    click("SSVForm1", "Connect");
    ASSERT_TRUE(until([&] { return t.StatVar.Enabled(); })) << "the watch never saw the connection";
    plc.clearReceived();
    // A PLC slow to answer: the control values are written before its first data have come.
    plc.setReplyDelayMs(150);
    click("SSVForm1", "StatVar");
    ASSERT_TRUE(t.StatVar.Down());
    const auto writes = [&] {
        std::vector<std::vector<std::uint8_t>> w;
        for (const auto& r : plc.received())
            if (r.header[5] == dataserver::OpWrite) w.push_back(r.data);
        return w;
    };
    ASSERT_TRUE(until([&] { return writes().size() == 3 && t.StatusVar.Cell(3, 3) == "FALSE"; }));
    EXPECT_EQ(plcBytes(dataserver::AreaFlags, 0, 30, 1), (std::vector<std::uint8_t>{0xE7}));
    EXPECT_EQ(plcBytes(dataserver::AreaDB, 10, 8, 2), (std::vector<std::uint8_t>{0xF0, 0xF8}));
    plc.setReplyDelayMs(0);
    auto written = writes();
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::vector<std::uint8_t>>{{0xE7}, {0xF0, 0xF8}, {0xF7}}))
        << "each bit with the other bits as the PLC holds them";
    EXPECT_TRUE(DynamicForms.MessageForm->MessBox.Items().empty());

    // The PLC goes and comes back twice: while the table reads on, and after a stop and a new start, as a
    // user does; each time the connection watch turns the box red and makes the items anew when the PLC
    // is back. A control value written while the PLC is away waits; the message list says so, and when
    // it went.
    for (int c = 0; c < 2; ++c)
        t.ControlMark[c + 1] = t.ControlMark[c + 2] = false;
    auto& list = *DynamicForms.MessageForm;
    const struct {
        bool restart;
        const char* typed;
        std::vector<std::uint8_t> bytes;
        const char* value;
    } rounds[] = {{false, "abcd", {0xAB, 0xCD}, "ABCD"}, {true, "1234", {0x12, 0x34}, "1234"}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.value);
        if (round.restart) {
            // The watch has seen the PLC back and reads on new items: the table is started.
            ASSERT_TRUE(until([&] { return t.StatVar.Down() && t.IpAdresse.Color() == 0xB6B505; }));
            click("SSVForm1", "StatVar");
            click("SSVForm1", "StatVar");
            ASSERT_TRUE(t.StatVar.Down());
        }
        plc.stop();
        ASSERT_TRUE(until([&] {
            std::int32_t state = 1;
            return SvClient.InfoVC(1, &state) == 0 && state == 0 && t.IpAdresse.Color() == 0x0000FF;
        }));
        t.StatusVar.SetCell(4, 4, round.typed);
        t.ControlMark[4] = true;
        click("SSVForm1", "SteuVar");
        EXPECT_TRUE(list.Visible());
        EXPECT_EQ(list.Tag, 1);
        const std::string waits =
            "VAR 004 MW12: Steuerwert " + std::string(round.value) + " wartet, bis die SPS erreichbar ist.";
        ASSERT_FALSE(list.MessBox.Items().empty());
        EXPECT_EQ(list.MessBox.Items().back(), waits);
        const std::size_t lines = list.MessBox.Items().size();

        ASSERT_EQ(plc.start(7778), 0);
        ASSERT_TRUE(until([&] {
            return plcBytes(dataserver::AreaFlags, 0, 12, 2) == round.bytes &&
                   list.MessBox.Items().size() == lines + 1;
        })) << list.MessBox.Items().size();
        const std::string went = list.MessBox.Items().back();
        EXPECT_EQ(went.rfind("VAR 004 MW12: Steuerwert " + std::string(round.value) + " um ", 0), 0u) << went;
        EXPECT_EQ(went.substr(went.size() - 10), " gesendet.") << went;
        t.ControlMark[4] = false;
    }
    EXPECT_TRUE(boxTexts().empty());
}

} // namespace
