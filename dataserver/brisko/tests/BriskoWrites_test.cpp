// What clients write through brisko reaches the PLC as written, driven from outside: s5plc as the PLC,
// ddeprobe and dzslprobe as clients, and a relay between brisko and the PLC that cuts write requests on
// the wire. A write whose telegram does not complete is sent again when the connection is back, and given
// up (and logged) after three connections; writes of clients that leave while the PLC cannot be reached are
// kept one per place and up to a fixed number; a bit goes with the PLC's other bits; a PLC that drops every
// connection at once is dialled again only after a pause; an item on an IPK connection shows no value
// before the PLC has sent its block.
#include "BriskoProcessFixture.h"
#include "sim/CuttingRelay.h"

#include <gtest/gtest.h>

namespace {

using namespace brisko_test;
using sim::CuttingRelay;

class BriskoWrites : public BriskoProcess {
protected:
    std::unique_ptr<CuttingRelay> relay;

    void StartRelay() {
        relay = std::make_unique<CuttingRelay>(plcPort, ReservedPort());
        ASSERT_TRUE(relay->listening());
    }
    void StopBrisko() {
        brisko->Signal(SIGTERM);
        EXPECT_EQ(brisko->Wait(10000), 0) << brisko->Output();
        brisko.reset();
    }
    std::string Log() { return ReadFile(work.path() / "dravolog.log"); }
    // Topics (logical devices) that brisko holds open, as its $TKITIF statistics count them; the topic of
    // the request itself is one of them. -1 when they cannot be read.
    int OpenTopics() {
        auto r = DdeProbe(
            {"--topic", "$TKITIF", "request", "AllocateLogicalDevice", "request", "DeallocateLogicalDevice"});
        std::istringstream values(r.output);
        long allocated = -1, freed = -1;
        if (r.status != 0 || !(values >> allocated >> freed)) return -1;
        return static_cast<int>(allocated - freed);
    }
    // A DDE client that keeps `item` advised, so that the item stays served while other clients come and
    // go, until the PLC's DB10DW20 reads `fence`.
    std::unique_ptr<Process> Keeper(const std::string& item, int fence, const fs::path& out) {
        return std::make_unique<Process>(
            std::vector<std::string>{std::string(SUITE_BINARY_DIR) + "/sim/ddeprobe", "--timeout", "60000",
                                     "--topic", "PLC1", "advise", item, "advise", "DB10DW20", "wait",
                                     "DB10DW20", std::to_string(fence)},
            work.path(), out, env);
    }
    // The advised values of `item` in a ddeprobe output, in the order they came.
    static std::vector<std::string> Advised(const std::string& output, const std::string& item) {
        std::vector<std::string> values;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(item + "\t", 0) == 0) values.push_back(line.substr(item.size() + 1));
        return values;
    }
    // A client's write of `value` to `item`, right after it advised (or scanned) the item; the client
    // leaves when it is told the write was taken.
    Run ClientWrite(const std::string& client, const std::string& item, const std::string& value) {
        if (client == "DDE") return DdeProbe({"--topic", "PLC1", "advise", item, "poke", item, value});
        return DzslProbe(
            {"--topic", "PLC1", "configure", "1", "PLC1!" + item, "scan", "1", "write", "1", value});
    }
};

// A client that stays linked writes while the connection breaks in the middle of the write's telegram: the
// write goes out again, once, when the connection is back, and a request then reads the written value.
TEST_F(BriskoWrites, AWriteCutOnTheWireReachesThePlcWhenTheConnectionIsBack) {
    StartPlc();
    StartRelay();
    int fence = 0;
    for (int ipk : {0, 1}) {
        SCOPED_TRACE(ipk ? "IPK" : "polled");
        MakeDatabase(relay->port(), ipk);
        StartBrisko();
        for (const std::string client : {"DDE", "Dazolink"}) {
            SCOPED_TRACE(client);
            const std::uint16_t word = client == "DDE" ? 4 : 6;
            const std::string item = "DB10DW" + std::to_string(word);
            PlcWrite(10, word, 8888);
            const auto keeperOut = Out();
            auto keeper = Keeper(item, ++fence, keeperOut);
            ASSERT_TRUE(Eventually([&] {
                return ReadFile(keeperOut).find(item + "\t8888") != std::string::npos;
            })) << ReadFile(keeperOut);
            const int cuts = relay->cuts();
            const std::size_t links = relay->connections();
            const int writes = relay->writesTo(10, word);
            relay->cutWrites(1);
            auto w = ClientWrite(client, item, "9999");
            ASSERT_EQ(w.status, 0) << w.output; // the client was told the write was taken
            ASSERT_TRUE(
                Eventually([&] { return relay->cuts() == cuts + 1 && relay->connections() > links; }));
            const auto back = Clock::now();
            ASSERT_TRUE(Eventually([&] { return PlcRead(10, word) == 9999; })) << Log();
            EXPECT_LT(Clock::now() - back, std::chrono::seconds(15));
            EXPECT_EQ(DdeProbe({"--topic", "PLC1", "request", item}).output, "9999\n");
            PlcWrite(10, 20, static_cast<std::uint16_t>(fence));
            EXPECT_EQ(keeper->Wait(30000), 0) << ReadFile(keeperOut);
            EXPECT_EQ(relay->writesTo(10, word) - writes, 2) << "cut once, then sent once";
        }
        StopBrisko();
    }
}

// A write that every connection loses on its way is given up after the third, with a line in the log; a
// client that stays then sees the PLC's value again. The same for the write of a client that has gone.
TEST_F(BriskoWrites, AWriteLostOnThreeConnectionsIsGivenUpLoggedAndThePlcsValueShownAgain) {
    StartPlc();
    StartRelay();
    MakeDatabase(relay->port());
    StartBrisko();
    relay->cutWrites(1000);
    const auto keeperOut = Out();
    struct Case {
        const char* what;
        std::uint16_t word;
        bool stays;
    } cases[] = {{"a client that stays", 4, true}, {"a client that has gone", 6, false}};
    std::unique_ptr<Process> keeper;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string item = "DB10DW" + std::to_string(c.word);
        PlcWrite(10, c.word, 8888);
        if (c.stays) {
            keeper = Keeper(item, 1, keeperOut);
            ASSERT_TRUE(Eventually([&] {
                return ReadFile(keeperOut).find(item + "\t8888") != std::string::npos;
            })) << ReadFile(keeperOut);
        }
        auto w = ClientWrite("DDE", item, "9999");
        ASSERT_EQ(w.status, 0) << w.output;
        const std::string line = "Write failed for Item: " + item + "  of Connection: PLC1";
        ASSERT_TRUE(Eventually([&] { return Log().find(line) != std::string::npos; }))
            << relay->writesTo(10, c.word) << " write requests";
        EXPECT_EQ(relay->writesTo(10, c.word), 3);
        if (c.stays) {
            EXPECT_TRUE(Eventually([&] {
                auto values = Advised(ReadFile(keeperOut), item);
                return !values.empty() && values.back() == "8888";
            })) << ReadFile(keeperOut);
        }
    }
    // The line serves writes again, and the given-up ones are not sent once more.
    relay->cutWrites(0);
    EXPECT_EQ(ClientWrite("DDE", "DB10DW8", "7").status, 0);
    EXPECT_TRUE(Eventually([&] { return PlcRead(10, 8) == 7; }));
    PlcWrite(10, 20, 1);
    EXPECT_EQ(keeper->Wait(30000), 0) << ReadFile(keeperOut);
    EXPECT_EQ(relay->writesTo(10, 4), 3);
    EXPECT_EQ(relay->writesTo(10, 6), 3);
    EXPECT_EQ(PlcRead(10, 4), 8888);
    EXPECT_EQ(PlcRead(10, 6), 8888);
}

// How often the PLC printed a write at this place ("s5plc: write AREA:DB:OFFSET HEX"), and the bytes of each.
std::vector<std::string> WritesAt(const std::string& plcOutput, const std::string& place) {
    std::vector<std::string> bytes;
    const std::string head = "s5plc: write " + place + " ";
    std::istringstream lines(plcOutput);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(head, 0) == 0) bytes.push_back(line.substr(head.size()));
    return bytes;
}

// A bit written right after its item is advised (before brisko has read the item's word) changes that bit
// alone: the other bits of the word go out as the PLC holds them.
TEST_F(BriskoWrites, ABitWrittenRightAfterItsItemIsAdvisedChangesThatBitAlone) {
    StartPlc();
    struct Case {
        const char* client;
        std::uint16_t word;
        std::uint16_t before;
        const char* value;
        const char* after;
    } cases[] = {{"DDE", 0, 0xF0F0, "1", "F0F8"},
                 {"DDE", 2, 0x0F0F, "0", "0F07"},
                 {"Dazolink", 4, 0xF0F0, "1", "F0F8"},
                 {"Dazolink", 6, 0x0F0F, "0", "0F07"}};
    for (int ipk : {0, 1}) {
        SCOPED_TRACE(ipk ? "IPK" : "polled");
        MakeDatabase(0, ipk);
        StartBrisko();
        for (const auto& c : cases) {
            const std::string item = "DB1D" + std::to_string(c.word) + ".3";
            SCOPED_TRACE(std::string(c.client) + " " + item);
            PlcWrite(1, c.word, c.before);
            const std::string place = "1:1:" + std::to_string(c.word * 2);
            const std::size_t seen = WritesAt(plc->Output(), place).size();
            auto w = ClientWrite(c.client, item, c.value);
            ASSERT_EQ(w.status, 0) << w.output;
            ASSERT_TRUE(Eventually([&] { return WritesAt(plc->Output(), place).size() > seen; })) << Log();
            auto writes = WritesAt(plc->Output(), place);
            EXPECT_EQ(std::vector<std::string>(writes.begin() + static_cast<long>(seen), writes.end()),
                      std::vector<std::string>{c.after});
        }
        StopBrisko();
    }
}

// A PLC that takes each connection and drops it at once is dialled again only after a pause of the first
// back-off step each time: eleven dials take at least ten pauses.
TEST_F(BriskoWrites, APlcThatDropsEveryConnectionAtOnceIsDialledAgainOnlyAfterAPause) {
    platform::net::TcpListener listener;
    ASSERT_EQ(listener.listen({0x7F000001, plcPort}), 0);
    MakeDatabase();
    StartBrisko();
    std::vector<Clock::time_point> dials;
    while (dials.size() < 11) {
        auto s = listener.accept(20000);
        ASSERT_TRUE(s) << "dial " << dials.size() + 1 << " did not come";
        dials.push_back(Clock::now()); // the socket closes here, at the end of the turn
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(dials.back() - dials.front());
    // A pause is 100 ms on a millisecond tick: at least 99 ms each.
    EXPECT_GE(took.count(), 10 * 99) << "eleven dials in " << took.count() << " ms";
}

// Every write the PLC printed ("s5plc: write AREA:DB:OFFSET HEX"), as "AREA:DB:OFFSET HEX", in order; a
// line that the PLC is still printing (no end of line yet) does not count.
std::vector<std::string> AllWrites(const std::string& plcOutput) {
    std::vector<std::string> writes;
    const std::string head = "s5plc: write ";
    std::istringstream lines(plcOutput);
    for (std::string line; std::getline(lines, line) && !lines.eof();)
        if (line.rfind(head, 0) == 0) writes.push_back(line.substr(head.size()));
    return writes;
}

// Where the writes the PLC took part from the expected ones, and both from there on, a write a line;
// empty when they are the same.
std::string WritesDifference(const std::vector<std::string>& written,
                             const std::vector<std::string>& expect) {
    if (written == expect) return "";
    std::size_t same = 0;
    while (same < written.size() && same < expect.size() && written[same] == expect[same])
        ++same;
    std::ostringstream out;
    out << written.size() << " writes, " << expect.size() << " expected; the first " << same
        << " the same, then (written | expected):\n";
    for (std::size_t i = same; i < std::max(written.size(), expect.size()); ++i)
        out << "  " << i + 1 << ": " << (i < written.size() ? written[i] : "-") << " | "
            << (i < expect.size() ? expect[i] : "-") << "\n";
    return out.str();
}

std::string Hex16(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

// Clients that write and leave while the PLC cannot be reached do not grow brisko's queue of their writes
// without end: a newer write to the same item replaces the older one in its place, and beyond a fixed
// number of places the oldest writes are given up, each with its line in the log. When the PLC is back
// the writes kept reach it once each, in the order they came.
TEST_F(BriskoWrites, WritesOfClientsThatLeaveWhileThePlcCannotBeReachedStayBounded) {
    MakeDatabase(); // nobody listens on the PLC's port yet: every connect is refused
    StartBrisko({"-DebugLevel1"});
    // One client writes 260 items, each advised, poked and unadvised, so that each write is left at once.
    struct Write {
        std::string item;
        int db, word, value;
    };
    std::vector<Write> many;
    for (int w = 0; w < 256; ++w)
        many.push_back({"DB11DW" + std::to_string(w), 11, w, w + 1});
    for (int w = 0; w < 4; ++w)
        many.push_back({"DB12DW" + std::to_string(w), 12, w, 300 + w});
    std::vector<std::string> commands{"--topic", "PLC1"};
    for (const auto& w : many)
        commands.insert(commands.end(),
                        {"advise", w.item, "poke", w.item, std::to_string(w.value), "unadvise", w.item});
    auto r = DdeProbe(commands);
    ASSERT_EQ(r.status, 0) << r.output;
    // Then clients over DDE and Dazolink write two more items, again and again, each leaving at once.
    for (int i = 1; i <= 8; ++i) {
        const std::string client = i % 2 ? "DDE" : "Dazolink";
        ASSERT_EQ(ClientWrite(client, "DB10DW4", std::to_string(i)).status, 0) << client << " " << i;
        ASSERT_EQ(ClientWrite(client, "DB10DW6", std::to_string(100 + i)).status, 0) << client << " " << i;
    }
    // A client's leaving reaches brisko after the client has ended: until brisko has closed its topic, the
    // item keeps the client's write as its own, not yet among the writes kept (nor given up for them), and
    // the PLC would take it after the writes left before. So the log is read, and the PLC comes, once brisko
    // has closed every client's topic: the one topic open is the request's own.
    ASSERT_TRUE(Eventually([&] { return OpenTopics() == 1; })) << OpenTopics() << " topics open";
    // 256 places are kept: the six oldest writes were given up, and said so.
    std::vector<std::string> givenUp;
    {
        std::istringstream lines(Log());
        for (std::string line; std::getline(lines, line);)
            if (auto at = line.find("Write failed for Item: "); at != std::string::npos)
                givenUp.push_back(line.substr(at));
    }
    std::vector<std::string> expectGivenUp;
    for (int w = 0; w < 6; ++w)
        expectGivenUp.push_back("Write failed for Item: DB11DW" + std::to_string(w) +
                                "  of Connection: PLC1\r");
    EXPECT_EQ(givenUp, expectGivenUp);

    std::vector<std::string> expect;
    for (const auto& w : many)
        if (!(w.db == 11 && w.word < 6))
            expect.push_back("1:" + std::to_string(w.db) + ":" + std::to_string(2 * w.word) + " " +
                             Hex16(w.value));
    expect.push_back("1:10:8 " + Hex16(8));
    expect.push_back("1:10:12 " + Hex16(108));
    StartPlc();
    EXPECT_TRUE(Eventually([&] { return AllWrites(plc->Output()).size() >= expect.size(); }))
        << AllWrites(plc->Output()).size() << " writes";
    const std::string difference = WritesDifference(AllWrites(plc->Output()), expect);
    EXPECT_TRUE(difference.empty()) << difference;
    EXPECT_EQ(PlcRead(10, 4), 8);
    EXPECT_EQ(PlcRead(10, 6), 108);
}

// On an IPK connection an advised item shows the PLC's value first: not the zeros of its block before the
// PLC has sent it (the PLC here answers each request after 1.5 s), with good quality, which a client
// would take for a value the PLC holds.
TEST_F(BriskoWrites, AnItemOnAnIpkConnectionShowsNoValueBeforeThePlcHasSentItsBlock) {
    StartPlc({"--delay", "1500", "--set", "DB10DW4=22B8", "--set", "DB10DW6=1E61"});
    MakeDatabase(0, 1);
    StartBrisko();
    auto dde = DdeProbe({"--topic", "PLC1", "advise", "DB10DW4", "wait", "DB10DW4", "8888"});
    ASSERT_EQ(dde.status, 0) << dde.output;
    EXPECT_EQ(Advised(dde.output, "DB10DW4"), std::vector<std::string>{"8888"});
    // A Dazolink client that reads a new item of the block at once (which widens the block, so that the
    // PLC sends it anew) is not told 0 either.
    auto dzsl = DzslProbe({"--topic", "PLC1", "configure", "1", "PLC1!DB10DW6", "scan", "1", "read", "1"});
    EXPECT_EQ(dzsl.status, 0) << dzsl.output;
    EXPECT_NE(dzsl.output.find("read 1 type 2 value 7777 quality c0"), std::string::npos) << dzsl.output;
}

} // namespace
