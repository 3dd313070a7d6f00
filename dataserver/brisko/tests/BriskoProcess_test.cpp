// brisko as the user runs it: its own process in a private program folder (with the libraries it loads
// by name), a working folder, a runtime folder for the DDE sockets, s5plc as the PLC, and ddeprobe and
// dzslprobe as clients, all on 127.0.0.1. The configurator's side is a raw CP request client, or the CP
// online library itself (loaded by file name, as the configurator loads it) where a download is made.
#include "BriskoProcessFixture.h"
#include "libs/cponline/include/Sorvi.h"
#include "platform/dynlib/dynlib.h"
#include "sim/ListeningPorts.h"

#include <gtest/gtest.h>

namespace {

using namespace brisko_test;

TEST_F(BriskoProcess, AFirstStartInAnEmptyFolderServesAndEndsOnSigterm) {
    StartBrisko();
    auto image = ReadFile(work.path() / "Brisko.tpx");
    EXPECT_EQ(image, std::string(65536, '\0'));
    CpClient cp(cpPort);
    EXPECT_EQ(cp.Request(cponline::GroupModule, 0, 1).result, cponline::ResultNoImage);
    // With no database the TCP chain fails; H1 and IPC find no connection in the image and end quietly.
    ASSERT_TRUE(Eventually([&] {
        return ReadFile(work.path() / "dravolog.log").find("tcp_ScanXXX failed") != std::string::npos;
    }));
    std::string log = ReadFile(work.path() / "dravolog.log");
    EXPECT_NE(log.find("Dravo  Server for DDE based Applications  v1.0  (Build 0010)"), std::string::npos);
    EXPECT_NE(log.find("DZVerifyComDlgRev ok"), std::string::npos);
    EXPECT_EQ(log.find("tp4_ScanXXX failed"), std::string::npos);
    brisko->Signal(SIGTERM);
    EXPECT_EQ(brisko->Wait(2000), 0) << brisko->Output();
    EXPECT_NE(brisko->Output().find("Dienst gestartet"), std::string::npos);
    EXPECT_NE(ReadFile(work.path() / "dravolog.log").find("ProtClose"), std::string::npos);
}

TEST_F(BriskoProcess, DdeAndDazolinkClientsFollowAndWriteThePlc) {
    StartPlc();
    MakeDatabase();
    PlcWrite(10, 4, 4660);
    StartBrisko();

    EXPECT_EQ(DdeProbe({"--topic", "PLC1", "request", "DB10DW4"}).output, "4660\n");
    // A topic that differs in case only is refused.
    {
        // No answer comes to a refused initiate: the probe gives up after its own short wait.
        Process p({std::string(SUITE_BINARY_DIR) + "/sim/ddeprobe", "--timeout", "500", "--app", "Brisko",
                   "--topic", "plc1", "request", "DB10DW4"},
                  work.path(), Out(), env);
        EXPECT_EQ(p.Wait(20000), 2);
    }
    auto status = DdeProbe({"--topic", "PLC1", "request", "Status"});
    EXPECT_EQ(status.output, "1\n");
    auto counter = DdeProbe({"--topic", "PLC1", "request", "Counter"});
    ASSERT_EQ(counter.status, 0);
    int first = std::stoi(counter.output);
    EXPECT_EQ(DdeProbe({"--topic", "PLC1", "advise", "Counter", "wait", "Counter", std::to_string(first + 1)})
                  .status,
              0);

    // An advise follows the PLC.
    auto out = Out();
    Process advise({std::string(SUITE_BINARY_DIR) + "/sim/ddeprobe", "--timeout", "15000", "--topic", "PLC1",
                    "advise", "DB10DW4", "wait", "DB10DW4", "99"},
                   work.path(), out, env);
    ASSERT_TRUE(Eventually([&] { return ReadFile(out).find("DB10DW4\t4660") != std::string::npos; }));
    PlcWrite(10, 4, 99);
    EXPECT_EQ(advise.Wait(20000), 0) << ReadFile(out);

    // A poke lands as the PLC's bytes; the server takes writes for active (advised) items only.
    EXPECT_NE(DdeProbe({"--topic", "PLC1", "poke", "DB10DW6", "321"}).status, 0);
    // Another client keeps the item advised, so that the poking client's leave does not drop the write
    // before the worker has sent it.
    auto keeperOut = Out();
    Process keeper({std::string(SUITE_BINARY_DIR) + "/sim/ddeprobe", "--timeout", "15000", "--topic", "PLC1",
                    "advise", "DB10DW6", "wait", "DB10DW6", "321"},
                   work.path(), keeperOut, env);
    ASSERT_TRUE(Eventually([&] { return ReadFile(keeperOut).find("DB10DW6\t0") != std::string::npos; }));
    EXPECT_EQ(DdeProbe({"--topic", "PLC1", "advise", "DB10DW6", "poke", "DB10DW6", "321"}).status, 0);
    EXPECT_TRUE(Eventually([&] { return PlcRead(10, 6) == 321; }));
    EXPECT_EQ(keeper.Wait(20000), 0);

    // Dazolink: the same topic and item.
    auto dz = DzslProbe({"--topic", "PLC1", "verify", "PLC1!DB10DW4", "configure", "1", "PLC1!DB10DW4",
                         "scan", "1", "wait", "1", "99", "write", "1", "1234"});
    EXPECT_EQ(dz.status, 0) << dz.output;
    EXPECT_TRUE(Eventually([&] { return PlcRead(10, 4) == 1234; }));
}

// How often the PLC printed a write of these bytes at this place ("s5plc: write AREA:DB:OFFSET HEX").
int WritesIn(const std::string& plcOutput, const std::string& placeAndBytes) {
    const std::string line = "s5plc: write " + placeAndBytes + "\n";
    int n = 0;
    for (auto at = plcOutput.find(line); at != std::string::npos; at = plcOutput.find(line, at + 1))
        ++n;
    return n;
}

TEST_F(BriskoProcess, AnAcknowledgedPokeReachesThePlcOnceAfterItsClientHasGone) {
    // The PLC is not there yet: the connection's worker keeps trying to connect, so the write stays
    // pending while the client advises, pokes and leaves at once.
    MakeDatabase();
    StartBrisko();
    auto leaver = DdeProbe({"--topic", "PLC1", "advise", "DB10DW6", "poke", "DB10DW6", "321"});
    ASSERT_EQ(leaver.status, 0) << leaver.output; // the poke was acknowledged
    // Its point and topic are given back once the client has gone (the next timer message at most).
    ASSERT_TRUE(Eventually([&] {
        return ReadFile(work.path() / "dravolog.log").find("ProtFreeLogicalDevice") != std::string::npos;
    }));
    StartPlc();
    EXPECT_TRUE(Eventually([&] { return PlcRead(10, 6) == 321; })) << plc->Output();
    // A later client's write lands after it: by then the first write went out exactly once.
    EXPECT_EQ(DdeProbe({"--topic", "PLC1", "advise", "DB10DW8", "poke", "DB10DW8", "7"}).status, 0);
    EXPECT_TRUE(Eventually([&] { return WritesIn(plc->Output(), "1:10:16 0007") == 1; })) << plc->Output();
    EXPECT_EQ(WritesIn(plc->Output(), "1:10:12 0141"), 1) << plc->Output();
}

// One poke from a client that stays is one write telegram.
TEST_F(BriskoProcess, OnePokeIsOneWriteTelegram) {
    StartPlc();
    MakeDatabase();
    StartBrisko();
    auto out = Out();
    Process client({std::string(SUITE_BINARY_DIR) + "/sim/ddeprobe", "--timeout", "15000", "--topic", "PLC1",
                    "advise", "DB10DW6", "wait", "DB10DW6", "0", "poke", "DB10DW6", "4660", "advise",
                    "DB10DW8", "wait", "DB10DW8", "9"},
                   work.path(), out, env);
    ASSERT_TRUE(Eventually([&] { return WritesIn(plc->Output(), "1:10:12 1234") >= 1; })) << plc->Output();
    // A fence: a write of the PLC's own client, read back by the advise after the poke's cycle.
    PlcWrite(10, 8, 9);
    EXPECT_EQ(client.Wait(20000), 0) << ReadFile(out);
    EXPECT_EQ(WritesIn(plc->Output(), "1:10:12 1234"), 1) << plc->Output();
}

// The configurator's online library, loaded by file name as the configurator loads it.
struct SorviLibrary {
    platform::dynlib::Library lib = platform::dynlib::Library::load(SUITE_DIR, "Sorvi.dll");
    CpConnectFctType connect = lib.bind<CpConnectFctType>("CpConnectFct");
    CpSystemFctType system = lib.bind<CpSystemFctType>("CpSystemFct");
    CpModulFctType modul = lib.bind<CpModulFctType>("CpModulFct");
};

TEST_F(BriskoProcess, ADownloadAndStartThroughTheOnlineLibraryKeepTheAdvise) {
    SorviLibrary sorvi;
    ASSERT_TRUE(sorvi.lib.loaded()) << sorvi.lib.error();
    ASSERT_TRUE(sorvi.connect && sorvi.system && sorvi.modul);
    StartPlc();
    MakeDatabase();
    PlcWrite(10, 4, 5);
    // The library knows port 7777 only: brisko serves the configurator there. The port is held for this
    // test on this computer; a program that does not ask may still hold it a moment: brisko then says that
    // its CP server cannot listen, and is started again. Only brisko's own server is spoken to (another
    // program's server on the port once answered the connect and refused the stop).
    const platform::fs::FileLock held = platform::net::testing::HoldFixedPort(7777);
    platform::registry::Registry r(program.path());
    ASSERT_TRUE(
        r.SetDword(platform::registry::Root::LocalMachine, "Software\\Dravo\\Brisko", "CpServerPort", 7777));
    bool listening = false;
    for (int attempt = 0; attempt < 20 && !listening; ++attempt) {
        StartBrisko();
        // Serving its DDE socket, brisko has started its CP server or said why not.
        for (const auto& at : sim::ListeningAddresses(brisko->Pid()))
            listening = listening || at.ends_with(":7777");
        if (!listening) {
            ASSERT_NE(brisko->Output().find("CP server cannot listen on port 7777"), std::string::npos)
                << brisko->Output();
            brisko->Signal(SIGTERM);
            ASSERT_EQ(brisko->Wait(5000), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    ASSERT_TRUE(listening) << "port 7777 stays taken";
    std::uint8_t address[20] = {127, 0, 0, 1};
    ASSERT_EQ(sorvi.connect(1, address, 20), 0);
    ASSERT_EQ(sorvi.connect(2, address, 20), 0);

    auto out = Out();
    Process advise({std::string(SUITE_BINARY_DIR) + "/sim/ddeprobe", "--timeout", "20000", "--topic", "PLC1",
                    "advise", "DB10DW4", "wait", "DB10DW4", "77"},
                   work.path(), out, env);
    ASSERT_TRUE(Eventually([&] { return ReadFile(out).find("DB10DW4\t5") != std::string::npos; }));

    // The configurator downloads an image whose TCP connection PLC1 goes to the same PLC, and starts it.
    dataserver::test::ImageBuilder b;
    b.block(cpimage::kBlockTcp, 1,
            {{cpimage::kTagConnectionHead, dataserver::test::tcpHead("PLC1", {127, 0, 0, 1}, plcPort)},
             {cpimage::kTagJobS, dataserver::test::jobRecord(0, 3, 131, 0, 50)}});
    // The configurator sends the image as it holds it (65,535 bytes); the server maps 65,536.
    auto image = b.bytes();
    image.resize(cpimage::kEthernetImageSize);
    std::uint8_t state = 0;
    EXPECT_EQ(sorvi.system(2, &state), 0); // stop
    EXPECT_EQ(state, cponline::StateStopped);
    auto length = static_cast<std::uint32_t>(image.size());
    EXPECT_EQ(sorvi.modul(2, 0, image.data(), &length, &state), 0); // download
    EXPECT_EQ(sorvi.system(3, &state), 0);                          // start
    EXPECT_EQ(state, cponline::StateRunning);
    sorvi.connect(3, address, 20);
    // The image's connection is there (table slot (0, 3)), the database's at (0, 1) is gone.
    PlcWrite(10, 4, 77);
    EXPECT_EQ(advise.Wait(25000), 0) << ReadFile(out);
}

TEST_F(BriskoProcess, AsAServiceItTellsTheServiceManagerReadyAndStopping) {
    EXPECT_EQ(
        Process({(program.path() / "brisko").string(), "-DebugLevel3", "-Service"}, work.path(), Out(), env)
            .Wait(10000),
        0);
    EXPECT_EQ(
        Process({(program.path() / "brisko").string(), "-Service"}, work.path(), Out(), env).Wait(10000), 0);
    fs::path unit = units.path() / "Brisko_IOServer.service";
    ASSERT_TRUE(fs::exists(unit));
    EXPECT_NE(ReadFile(unit).find("Type=notify"), std::string::npos);
    // Registration started no server: no log, no image.
    EXPECT_FALSE(fs::exists(work.path() / "Brisko.tpx"));

    platform::service::NotifyListener manager;
    ASSERT_TRUE(manager.open(run.path() / "notify"));
    StartBrisko({}, {"NOTIFY_SOCKET=" + (run.path() / "notify").string()});
    EXPECT_EQ(manager.receive(20000), "READY=1");
    brisko->Signal(SIGTERM);
    EXPECT_EQ(manager.receive(5000), "STOPPING=1");
    EXPECT_EQ(brisko->Wait(5000), 0);
    EXPECT_EQ(brisko->Output().find("Dienst gestartet"), std::string::npos); // to syslog, not printed

    EXPECT_EQ(
        Process({(program.path() / "brisko").string(), "-UnregServer"}, work.path(), Out(), env).Wait(10000),
        0);
    EXPECT_FALSE(fs::exists(unit));
}

TEST_F(BriskoProcess, SystemdAcceptsTheUnit) {
    ASSERT_EQ(
        Process({(program.path() / "brisko").string(), "-Service"}, work.path(), Out(), env).Wait(10000), 0);
    fs::path analyze = "/usr/bin/systemd-analyze";
    if (!fs::exists(analyze)) GTEST_SKIP() << "systemd-analyze is not installed";
    auto out = Out();
    Process verify({analyze.string(), "verify", (units.path() / "Brisko_IOServer.service").string()},
                   work.path(), out, env);
    EXPECT_EQ(verify.Wait(30000), 0) << ReadFile(out);
}

} // namespace
