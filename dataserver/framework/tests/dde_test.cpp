// DDE conversations on the fake clock: a client of the in-memory transport talks to the framework's DDE
// module as a client process would (its messages go through the same conversion as over the socket).
#include "dataserver/framework/Framework.h"
#include "dataserver/framework/UDDDE.h"

#include "FakeServer.h"
#include "platform/dde/fake.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"
#include "protocol/ddeformat/DdeFormats.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dataserver::framework;
using namespace dataserver::framework::testing;
using platform::clock::FakeClock;
using platform::dde::Frame;
namespace msgloop = platform::msgloop;
namespace blk = ddeformat::blocked;
using ddeformat::Bytes;

namespace {

std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

class DdeTest : public ::testing::Test {
public:
    platform::fs::TempDir dir;
    platform::service::ScopedRecordingSink reports;
    FakeClock clock{5000, std::chrono::system_clock::from_time_t(1700000000)};
    msgloop::MessageLoop loop{clock};
    FakeServer server;
    platform::dde::FakeTransport transport;
    std::unique_ptr<Framework> fw;
    std::unique_ptr<DdeServer> dde;
    std::vector<std::string> logged;
    Hwnd client = 0, conv = 0;

    void SetUp() override {
        server.itemTypes = {{"I1", PT_INTEGER}, {"I2", PT_INTEGER}, {"I3", PT_INTEGER},
                            {"I4", PT_INTEGER}, {"I5", PT_INTEGER}, {"D1", PT_DISCRETE},
                            {"R1", PT_REAL},    {"S1", PT_STRING},  {"N1", PT_NONE}};
    }
    void TearDown() override {
        fw.reset(); // first: its stop still reaches the conversation windows
        dde.reset();
    }
    void Ini(const char* section, const char* key, const char* value) {
        platform::registry::WinIni ini(dir.path());
        ASSERT_TRUE(ini.WriteProfileString(section, key, value));
    }
    void Start() {
        fw = std::make_unique<Framework>(server, clock, dir.path(), &transport);
        dde = std::make_unique<DdeServer>(*fw, transport);
        server.fw = fw.get();
        fw->SetDdeSide(dde.get());
        fw->Log().SetSink([this](std::string_view line) { logged.emplace_back(line); });
        ASSERT_EQ(fw->StartFramework(), 1);
    }
    // A client opens a conversation on the topic.
    void Connect(const std::string& topic = "PLC1", std::size_t queueSize = SIZE_MAX) {
        client = transport.NewClient(queueSize);
        Frame init;
        init.message = msgloop::WM_DDE_INITIATE;
        init.name1 = "Brisko";
        init.name2 = topic;
        ASSERT_TRUE(transport.ToServer(client, fw->MainWindow(), init));
        Frame ack = transport.Take(client);
        ASSERT_EQ(ack.message, msgloop::WM_DDE_ACK);
        ASSERT_TRUE(ack.sent);
        conv = ack.from;
    }
    void Send(std::uint32_t message, const std::string& item, std::uint16_t word = 0, Bytes memory = {}) {
        Frame f;
        f.message = static_cast<std::uint16_t>(message);
        f.name1 = item;
        f.word = word;
        f.memory = std::move(memory);
        ASSERT_TRUE(transport.ToServer(client, conv, f));
        loop.pump();
    }
    void Request(const std::string& item, std::uint16_t format = ddeformat::CF_TEXT) {
        Send(msgloop::WM_DDE_REQUEST, item, format);
    }
    void Advise(const std::string& item, std::uint16_t format = ddeformat::CF_TEXT, bool ackReq = true) {
        Send(msgloop::WM_DDE_ADVISE, item, 0,
             ddeformat::MakeDdeBlock(ackReq ? ddeformat::kDdeAckReq : 0, format, {}));
    }
    void Poke(const std::string& item, const std::string& text, std::uint16_t format = ddeformat::CF_TEXT) {
        Bytes data(text.begin(), text.end());
        data.push_back(0);
        Send(msgloop::WM_DDE_POKE, item, 0, ddeformat::MakeDdeBlock(ddeformat::kDdeRelease, format, data));
    }
    void PokeBlock(const Bytes& block) { Send(msgloop::WM_DDE_POKE, "__blockDDE__", 0, block); }
    void Ack(const std::string& item, std::uint16_t status = ddeformat::kAckPositive) {
        Send(msgloop::WM_DDE_ACK, item, status);
    }
    Frame Next() { return transport.Take(client); }
    std::size_t Waiting() { return transport.Inbox(client).size(); }
    // The next message is an acknowledgement of `item` with that status.
    void ExpectAck(bool positive, const std::string& item) {
        Frame f = Next();
        EXPECT_EQ(f.message, msgloop::WM_DDE_ACK) << item;
        EXPECT_EQ(f.word, positive ? ddeformat::kAckPositive : 0) << item;
        EXPECT_EQ(f.name1, item);
    }
    // The next message is data of `item`: its text (CF_TEXT).
    std::string ExpectData(const std::string& item, std::uint16_t flags = 0xFFFF) {
        Frame f = Next();
        EXPECT_EQ(f.message, msgloop::WM_DDE_DATA) << item;
        EXPECT_EQ(f.name1, item);
        auto block = ddeformat::ReadDdeBlock(f.memory);
        if (!block) return "<no block>";
        if (flags != 0xFFFF) {
            EXPECT_EQ(block->flags, flags) << item;
        }
        return ddeformat::TextOf(block->data);
    }
    IdLogDev Topic() { return fw->Conversation(conv)->topic; }
    // Another client advises the item and gives it a value, so that the point stays active with its value
    // (a point's value is forgotten when its last use ends).
    void KeepActive(const std::string& item, std::uint32_t value) {
        auto savedClient = client, savedConv = conv;
        Connect();
        Advise(item);
        Value(item, value);
        if (savedClient) {
            client = savedClient;
            conv = savedConv;
        }
    }
    void Value(const std::string& item, std::uint32_t value, std::uint16_t quality = kQualityGood) {
        HDb h = fw->DbFindPoint(Topic(), item);
        ASSERT_NE(h, 0u) << item;
        fw->DbNewValueFromDevice(Topic(), h, value, quality);
    }
    std::uint32_t Count(int row) { return fw->Stats().Row(row)->value; }
    bool Logged(const std::string& text) const {
        return std::find(logged.begin(), logged.end(), text) != logged.end();
    }
    void Step(std::uint32_t ms) {
        clock.advance(ms);
        loop.pump();
    }
};

// ---- formats, requests

TEST_F(DdeTest, CsvIsRefusedAndXlTableOnlyWhenAllowed) {
    Ini("Brisko", "AllowXlTable", "0");
    Start();
    Connect();
    Request("I1", dde->CsvFormat());
    ExpectAck(false, "I1");
    Request("I1", dde->XlTableFormat());
    ExpectAck(false, "I1");
    Advise("I1", dde->XlTableFormat());
    ExpectAck(false, "I1");
    Advise("I1", dde->CsvFormat());
    ExpectAck(false, "I1");
    EXPECT_EQ(Count(DDERequestFailures), 2u);
    EXPECT_EQ(Count(DDEAdviseFailures), 2u);
    EXPECT_EQ(Count(DDENaksSent), 4u);
}

TEST_F(DdeTest, AWaitingRequestIsAnsweredWhenItsValueComes) {
    Start();
    Connect();
    Request("I1");
    EXPECT_EQ(Waiting(), 0u); // nothing yet: the point has no value
    EXPECT_EQ(dde->WaitingRequests(), 1u);
    Value("I1", 42);
    EXPECT_EQ(ExpectData("I1", ddeformat::kDdeRelease | ddeformat::kDdeResponse), "42");
    EXPECT_EQ(dde->WaitingRequests(), 0u);
    EXPECT_EQ(Count(DDERequests), 1u);
    EXPECT_EQ(Count(DDEDataSent), 1u);
    // A request of an item with a value is answered at once.
    KeepActive("I2", 43);
    Request("I2");
    EXPECT_EQ(ExpectData("I2"), "43");
}

TEST_F(DdeTest, AWaitingRequestIsRefusedAtTheFourthRequestTimerTick) {
    Start();
    Connect();
    Step(10000); // the first timer-2 message: ages by 0
    Request("I1");
    for (int tick = 2; tick <= 3; ++tick) {
        Step(10000);
        EXPECT_EQ(Waiting(), 0u) << "tick " << tick;
    }
    Step(10000);
    ExpectAck(false, "I1");
    EXPECT_EQ(dde->WaitingRequests(), 0u);
    // The point was deactivated (the deferred pass runs on the next message).
    Step(1000);
    EXPECT_EQ(server.Calls("Deactivate:").size(), 1u);
}

TEST_F(DdeTest, ARealIsWrittenWithTheDecimalCharacterInTheCLocale) {
    Ini("intl", "sDecimal", ",");
    Start();
    Connect();
    Advise("R1");
    ExpectAck(true, "R1");
    Value("R1", bits(2.5f));
    EXPECT_EQ(ExpectData("R1"), "2,5000000000000000000000000000000000000000");
}

// ---- advise

TEST_F(DdeTest, AnAdviseGivesAckAndThenOneDataMessage) {
    Start();
    KeepActive("I1", 7);
    Connect();
    Advise("I1");
    ExpectAck(true, "I1");
    EXPECT_EQ(ExpectData("I1", ddeformat::kDdeRelease | ddeformat::kDdeAckReq), "7");
    EXPECT_EQ(Waiting(), 0u);
    EXPECT_EQ(Count(DDEAdvises), 2u); // with the other client's
}

TEST_F(DdeTest, ABusyAcknowledgementGetsTheSameDataAgain) {
    Start();
    Connect();
    Advise("I1");
    ExpectAck(true, "I1");
    Value("I1", 5);
    EXPECT_EQ(ExpectData("I1"), "5");
    for (int i = 0; i < 3; ++i) {
        Ack("I1", ddeformat::kAckBusy);
        EXPECT_EQ(ExpectData("I1"), "5") << i;
    }
    Ack("I1");
    EXPECT_EQ(Waiting(), 0u);
    EXPECT_EQ(Count(DDEBusyReceived), 3u);
    EXPECT_EQ(Count(DDEAcksReceived), 1u);
}

TEST_F(DdeTest, AChangeWhileTheDataIsUnacknowledgedGoesAfterTheAcknowledgement) {
    Start();
    Connect();
    Advise("I1");
    Next();
    Value("I1", 1);
    EXPECT_EQ(ExpectData("I1"), "1");
    Value("I1", 2);
    Value("I1", 3);
    EXPECT_EQ(Waiting(), 0u);
    Ack("I1");
    EXPECT_EQ(ExpectData("I1"), "3");
}

TEST_F(DdeTest, AFifthChangeWithFourAwaitedWaitsForTheSendCheck) {
    Start();
    Connect();
    const char* items[] = {"I1", "I2", "I3", "I4", "I5"};
    for (auto* item : items) {
        Advise(item);
        ExpectAck(true, item);
    }
    for (int i = 0; i < 4; ++i) {
        Value(items[i], 10u + static_cast<std::uint32_t>(i));
        ExpectData(items[i]);
    }
    Value("I5", 99);
    EXPECT_EQ(Waiting(), 0u); // four acknowledgements awaited: the fifth waits on the data list
    Step(5000);               // a send check passes over a conversation with data outstanding
    EXPECT_EQ(Waiting(), 0u);
    for (int i = 0; i < 3; ++i)
        Ack(items[i]);
    EXPECT_EQ(Waiting(), 0u);
    Ack(items[3]); // the last acknowledgement runs a send check, which now sends it
    EXPECT_EQ(ExpectData("I5"), "99");
}

TEST_F(DdeTest, AnUnadviseWithAtomZeroEndsEveryAdviseAndWaitingRequest) {
    Start();
    Connect();
    Advise("I1");
    Advise("I2");
    Request("I3");
    Next();
    Next();
    Send(msgloop::WM_DDE_UNADVISE, "");
    ExpectAck(true, "");
    EXPECT_EQ(dde->WaitingRequests(), 0u);
    Value("I1", 1);
    Value("I2", 2);
    Value("I3", 3);
    EXPECT_EQ(Waiting(), 0u);
    Send(msgloop::WM_DDE_UNADVISE, "I1");
    ExpectAck(false, "I1"); // no advise left on it
    EXPECT_EQ(Count(DDEUnadvises), 1u);
    EXPECT_EQ(Count(DDEUnadviseFailures), 1u);
}

// ---- poke

TEST_F(DdeTest, PokedTextIsConvertedByThePointType) {
    Ini("intl", "sDecimal", ",");
    Start();
    Connect();
    struct Case {
        const char* item;
        const char* text;
        bool ok;
        std::uint32_t written;
    };
    const Case cases[] = {
        {"I1", "12,5", true, 13},
        {"I1", "-12,5", true, static_cast<std::uint32_t>(-13)},
        {"I1", "1e12", true, 2147483647u},
        {"D1", "-0,5", true, 0},
        {"D1", "0,5", true, 1},
        {"D1", "0.5", true, 1}, // "." is no decimal character here: read as 0, then ".5" is not read
        {"R1", "1e-40", true, 0},
        {"R1", "1e40", true, bits(3.40282347e38f)},
        {"I1", "abc", false, 0}, // no number: nothing is written
        {"N1", "1", false, 0},   // a point without a type takes no values
    };
    for (const auto& c : cases) {
        server.writes.clear();
        Poke(c.item, c.text);
        ExpectAck(c.ok, c.item);
        if (c.ok) {
            ASSERT_EQ(server.writes.size(), 1u) << c.text;
            EXPECT_EQ(server.writes[0].second, c.written) << c.text;
        } else {
            EXPECT_TRUE(server.writes.empty()) << c.text;
        }
    }
    EXPECT_TRUE(Logged("Poke of I1 refused: \"abc\" is no number"));
}

TEST_F(DdeTest, APokeOfAHalfIntoADiscreteWithTheDotWritesOne) {
    Start();
    Connect();
    Poke("D1", "0.5");
    ExpectAck(true, "D1");
    Poke("D1", "-0.5");
    ExpectAck(true, "D1");
    ASSERT_EQ(server.writes.size(), 2u);
    EXPECT_EQ(server.writes[0].second, 1u);
    EXPECT_EQ(server.writes[1].second, 0u);
}

TEST_F(DdeTest, APokedTextLosesItsTrailingLineEnds) {
    Start();
    Connect();
    Poke("S1", "Hallo\r\n");
    ExpectAck(true, "S1");
    ASSERT_EQ(server.writes.size(), 1u);
    EXPECT_EQ(fw->Strings().StrValString(server.writes[0].second).value_or("?"), "Hallo");
    EXPECT_EQ(Count(DDEDataBytesReceived), 5u);
    // XlTable pokes read their cell.
    Send(msgloop::WM_DDE_POKE, "I1", 0,
         ddeformat::MakeDdeBlock(0, dde->XlTableFormat(), ddeformat::XlTableNumber(41.5)));
    ExpectAck(true, "I1");
    EXPECT_EQ(server.writes.back().second, 42u);
}

TEST_F(DdeTest, AnExecuteGoesToTheServerAndItsBlockComesBack) {
    Start();
    Connect();
    server.executeResult = 1;
    Send(msgloop::WM_DDE_EXECUTE, "", 0, Bytes{'[', 'g', 'o', ']', 0});
    Frame f = Next();
    EXPECT_EQ(f.message, msgloop::WM_DDE_ACK);
    EXPECT_EQ(f.word, ddeformat::kAckPositive);
    EXPECT_EQ(ddeformat::TextOf(f.memory), "[go]");
    ASSERT_EQ(server.executed.size(), 1u);
    EXPECT_EQ(server.executed[0], "[go]");
    server.executeResult = 0;
    Send(msgloop::WM_DDE_EXECUTE, "", 0, Bytes{'x', 0});
    EXPECT_EQ(Next().word, 0);
    EXPECT_EQ(Count(DDEExecutes), 1u);
    EXPECT_EQ(Count(DDEExecuteFailures), 1u);
}

// ---- terminate

TEST_F(DdeTest, TheClientsTerminateEndsAndFreesTheConversation) {
    Start();
    Connect();
    Advise("I1");
    Next();
    Send(msgloop::WM_DDE_TERMINATE, "");
    EXPECT_EQ(Next().message, msgloop::WM_DDE_TERMINATE);
    EXPECT_TRUE(fw->Conversations().empty());
    EXPECT_EQ(Count(DDETerminates), 1u);
    Step(1000);
    EXPECT_EQ(server.Calls("Free:").size(), 1u); // the topic closed
    // Every atom and block that travelled is freed again.
    EXPECT_EQ(transport.AtomCount(), 0u);
    EXPECT_EQ(transport.GlobalCount(), 0u);
}

TEST_F(DdeTest, TheServersCloseTerminatesAndWaitsForTheClientsAnswer) {
    Start();
    Connect();
    msgloop::postMessage(fw->MainWindow(), msgloop::WM_CLOSE, 0, 0);
    loop.pump();
    EXPECT_EQ(Next().message, msgloop::WM_DDE_TERMINATE);
    EXPECT_EQ(fw->Conversations().size(), 1u); // until the client answers
    Send(msgloop::WM_DDE_TERMINATE, "");
    EXPECT_TRUE(fw->Conversations().empty());
    EXPECT_EQ(Waiting(), 0u);                    // no second terminate
    EXPECT_EQ(server.Calls("Close").size(), 1u); // the close completed
}

// ---- queued posting

TEST_F(DdeTest, AResponseNeverOvertakesAQueuedAcknowledgement) {
    Start();
    KeepActive("I1", 3);
    Connect("PLC1", 1);
    Request("I1");
    // The inbox is full (the data waits unread); the next answers queue.
    Poke("I2", "5");
    Request("I1");
    EXPECT_EQ(Waiting(), 1u);
    EXPECT_EQ(ExpectData("I1"), "3");
    transport.SetQueueSize(client, 10);
    Step(1000); // the first protocol tick, then the post-queue check
    Step(1000);
    ExpectAck(true, "I2");
    EXPECT_EQ(ExpectData("I1"), "3");
}

TEST_F(DdeTest, AdviseDataThatCannotBePostedWaitsOnTheDataListNotInTheQueue) {
    Start();
    Connect("PLC1", 1);
    Advise("I1");
    Value("I1", 1); // the inbox holds the ACK: the data cannot go
    EXPECT_EQ(Waiting(), 1u);
    ExpectAck(true, "I1");
    Step(1000); // the first protocol tick; the post-queue check has nothing to post later either
    Step(1000);
    EXPECT_EQ(Waiting(), 0u);
    for (int i = 0; i < 4; ++i)
        Step(1000); // five seconds after the first tick: the send check
    EXPECT_EQ(ExpectData("I1"), "1");
}

TEST_F(DdeTest, AClientThatStopsReadingStaysTerminatingUntilItsWindowGoes) {
    Start();
    Connect("PLC1", 1);
    Request("I1");
    Value("I1", 3); // fills the inbox
    Send(msgloop::WM_DDE_TERMINATE, "");
    ASSERT_EQ(fw->Conversations().size(), 1u);
    EXPECT_TRUE(fw->Conversation(conv)->terminating);
    Step(1000);
    Step(1000);
    EXPECT_EQ(fw->Conversations().size(), 1u);
    transport.CloseClient(client);
    Step(1000);
    EXPECT_TRUE(fw->Conversations().empty());
    EXPECT_EQ(transport.GlobalCount(), 0u); // what waited in the queue is freed with it
}

// ---- blocked DDE

class BlockedTest : public DdeTest {
public:
    void TurnBlocked(int kind) {
        Send(msgloop::WM_DDE_ADVISE, kind == 3 ? "__block3DDE__" : "__blockDDE__", 0,
             ddeformat::MakeDdeBlock(ddeformat::kDdeAckReq, dde->BlockedFormat(), {}));
        ExpectAck(true, kind == 3 ? "__block3DDE__" : "__blockDDE__");
    }
    blk::BlockBuilder Builder() {
        return blk::BlockBuilder(ddeformat::kDdeRelease, dde->BlockedFormat(), 8192);
    }
    // Pokes the block; its acknowledgement follows the answer block that the walk sent.
    void Poke(blk::BlockBuilder& b) {
        PokeBlock(b.Finish());
        auto& inbox = transport.Inbox(client);
        auto ack = std::find_if(inbox.begin(), inbox.end(),
                                [](const Frame& f) { return f.message == msgloop::WM_DDE_ACK; });
        ASSERT_NE(ack, inbox.end());
        EXPECT_EQ(ack->word, ddeformat::kAckPositive); // a poked block is always acknowledged
        inbox.erase(ack);
    }
    // The next data block from the server.
    Bytes Block(const std::string& item = "__blockDDE__") {
        Frame f = Next();
        EXPECT_EQ(f.message, msgloop::WM_DDE_DATA);
        EXPECT_EQ(f.name1, item);
        return f.memory;
    }
    static Bytes B(std::initializer_list<int> v) {
        Bytes out;
        for (int x : v)
            out.push_back(static_cast<std::uint8_t>(x));
        return out;
    }
    Bytes Header(std::size_t length) {
        auto f = dde->BlockedFormat();
        return B({0x00, 0xA0, f & 0xFF, f >> 8, static_cast<int>(length & 0xFF),
                  static_cast<int>(length >> 8), 0, 0});
    }
    static Bytes Cat(Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

TEST_F(BlockedTest, ThreeNewItemsAreAnsweredInOneBlock) {
    Start();
    // Two of the three have values already.
    KeepActive("I1", 1);
    KeepActive("I2", 2);
    Connect();
    TurnBlocked(2);
    auto b = Builder();
    b.Append(blk::kAdvise, blk::AdviseNewBytes(101, "I1"));
    b.Append(blk::kAdvise, blk::AdviseNewBytes(102, "I2"));
    b.Append(blk::kAdvise, blk::AdviseNewBytes(103, "I3"));
    Poke(b);
    auto block = Block();
    // The newest client of each point is this conversation's.
    HComm c1 = fw->Point(fw->DbFindPoint(Topic(), "I1"))->hComm;
    HComm c2 = fw->Point(fw->DbFindPoint(Topic(), "I2"))->hComm;
    HComm c3 = fw->Point(fw->DbFindPoint(Topic(), "I3"))->hComm;
    auto le = [](std::uint32_t v) {
        return B({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
    };
    Bytes records = B({8, 3, 0});
    records = Cat(Cat(Cat(records, le(c1)), le(101)), Cat(le(c2), le(102)));
    records = Cat(Cat(records, le(c3)), le(103));
    records =
        Cat(records, B({6, 2, 0, 101, 0, 0, 0, 2, 1, 0, 0, 0, 102, 0, 0, 0, 2, 2, 0, 0, 0, 9, 0, 0, 0, 0}));
    EXPECT_EQ(block, Cat(Header(13 + 3 + 24 + 3 + 18), records));
}

TEST_F(BlockedTest, TwoChangesDuringAnOutstandingBlockTravelInOneDataRecord) {
    Start();
    Connect();
    TurnBlocked(2);
    auto b = Builder();
    b.Append(blk::kAdvise, blk::AdviseNewBytes(1, "I1"));
    b.Append(blk::kAdvise, blk::AdviseNewBytes(2, "D1"));
    Poke(b);
    Block(); // outstanding, not acknowledged
    Value("I1", 0x01020304);
    Value("D1", 1);
    EXPECT_EQ(Waiting(), 0u);
    Ack("__blockDDE__");
    auto block = Block();
    EXPECT_EQ(block, Cat(Header(13 + 3 + 9 + 5),
                         B({6, 2, 0, 1, 0, 0, 0, 2, 4, 3, 2, 1, 2, 0, 0, 0, 0x84, 9, 0, 0, 0, 0})));
    // An acknowledgement with no block outstanding is ignored.
    Ack("__blockDDE__");
    Ack("__blockDDE__");
    EXPECT_EQ(Waiting(), 0u);
}

TEST_F(BlockedTest, TimeAndQualityBlocksOpenWithATimeBaseRenewedPast32767Ms) {
    Start();
    Connect();
    TurnBlocked(3);
    auto b = Builder();
    b.Append(blk::kAdvise, blk::AdviseNewBytes(5, "I1"));
    b.Append(blk::kAdvise, blk::AdviseNewBytes(6, "I2"));
    b.Append(blk::kAdvise, blk::AdviseNewBytes(7, "I3"));
    Poke(b);
    Block("__block3DDE__");
    Ack("__block3DDE__");
    std::uint64_t t0 = platform::clock::toFileTime(clock.now());
    auto stamp = [](std::uint64_t t) {
        Bytes out;
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<std::uint8_t>(t >> (8 * i)));
        return out;
    };
    Value("I1", 7, 192);
    // The block opens with the time base (handle 0, type 0x10), then the value at offset 0, quality 192.
    Bytes expected = Cat(Cat(Header(13 + 3 + 13 + 13), B({6, 2, 0, 0, 0, 0, 0, 0x10})), stamp(t0));
    expected = Cat(expected, B({5, 0, 0, 0, 0x12, 0, 0, 192, 0, 7, 0, 0, 0, 9, 0, 0, 0, 0}));
    EXPECT_EQ(Block("__block3DDE__"), expected);
    // While that block is outstanding: a value now, and one 40 s later in the same block.
    Value("I2", 1, 192);
    clock.advance(40000);
    Step(1000); // a protocol tick takes a new time stamp
    std::uint64_t t1 = platform::clock::toFileTime(clock.now());
    Value("I3", 3, 0);
    Ack("__block3DDE__");
    auto walk = blk::WalkBlock(Block("__block3DDE__"));
    ASSERT_EQ(walk.end, blk::WalkEnd::End);
    ASSERT_EQ(walk.records.size(), 1u);
    const auto& e = walk.records[0].entries;
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].value.type, blk::kTimeBase);
    EXPECT_EQ(e[0].value.time, t0);
    EXPECT_EQ(e[1].value.handle, 6u);
    EXPECT_EQ(e[1].value.offset, 0);
    EXPECT_EQ(e[2].value.type, blk::kTimeBase); // renewed: 41 s lie beyond 32767 ms
    EXPECT_EQ(e[2].value.time, t1);
    EXPECT_EQ(e[3].value.handle, 7u);
    EXPECT_EQ(e[3].value.quality, 0);
}

TEST_F(BlockedTest, APokeEntryOfIntegerSevenIntoADiscreteWritesOne) {
    Start();
    Connect();
    TurnBlocked(2);
    auto b = Builder();
    b.Append(blk::kAdvise, blk::AdviseNewBytes(9, "D1"));
    Poke(b);
    Block();
    HComm c = fw->Point(fw->DbFindPoint(Topic(), "D1"))->hComm;
    auto p = Builder();
    blk::ValueEntry v;
    v.handle = c;
    v.type = blk::kInteger;
    v.integer = 7;
    p.Append(blk::kPoke, blk::ValueBytes(v));
    v.handle = 0xDEAD; // names no item of this conversation: skipped
    p.Append(blk::kPoke, blk::ValueBytes(v));
    blk::ValueEntry base;
    base.type = blk::kTimeBase;
    p.Append(blk::kPoke, blk::ValueBytes(base)); // names no item: refused with 0
    Poke(p);
    ASSERT_EQ(server.writes.size(), 1u);
    EXPECT_EQ(server.writes[0].second, 1u);
    Ack("__blockDDE__");
    auto block = Block();
    // Acknowledgement of client id 9, the written value back as data, the refusal of the time base.
    EXPECT_EQ(Bytes(block.begin() + 8, block.begin() + 8 + 22),
              B({4, 1, 0, 9, 0, 0, 0, 6, 1, 0, 9, 0, 0, 0, 0x84, 5, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Count(DDEPokes), 3u);
}

TEST_F(BlockedTest, ALyingClientBlockIsWalkedNoFurtherThanItsBytes) {
    Start();
    Connect();
    TurnBlocked(2);
    auto b = Builder();
    b.Append(blk::kAdvise, blk::AdviseNewBytes(1, "I1"));
    auto bytes = b.Finish();
    ASSERT_GT(bytes.size(), 6u);
    bytes.erase(bytes.end() - 6, bytes.end()); // the name's end and the end record are missing
    PokeBlock(bytes);
    EXPECT_EQ(Next().word, ddeformat::kAckPositive);
    EXPECT_TRUE(Logged("Blocked DDE block ends inside a record: the rest is skipped"));
    auto u = Builder();
    u.Append(7, blk::HandleBytes(1));
    PokeBlock(u.Finish());
    Next();
    EXPECT_TRUE(Logged("Unknown record type 0007"));
    EXPECT_EQ(Waiting(), 0u);
}

TEST_F(BlockedTest, ATooSmallBlockSizeIsRaisedToHoldTheLargestEntry) {
    Ini("Brisko", "DDEBlockSize", "20");
    Start();
    EXPECT_EQ(dde->Settings().blockSize, kMinBlockSize);
    Connect();
    TurnBlocked(3);
    auto b = Builder();
    b.Append(blk::kAdvise, blk::AdviseNewBytes(1, "S1"));
    Poke(b);
    Block("__block3DDE__");
    Ack("__block3DDE__");
    HDb h = fw->DbFindPoint(Topic(), "S1");
    fw->DbNewValueFromDevice(Topic(), h, fw->Strings().StrValSetString(0, std::string(300, 'x')), 192);
    auto block = Block("__block3DDE__");
    auto walk = blk::WalkBlock(block);
    ASSERT_EQ(walk.end, blk::WalkEnd::End);
    ASSERT_EQ(walk.records.size(), 1u);
    ASSERT_EQ(walk.records[0].entries.size(), 2u); // the base and the whole string
    EXPECT_EQ(walk.records[0].entries[1].value.text, std::string(255, 'x'));
}

} // namespace
