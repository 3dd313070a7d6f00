// A CP image with 127 connections downloaded to the simulated CP on 127.0.0.1:7777 and uploaded back,
// through Topaxa's transfer window ("PC => CP" from a file, Run, connect, "CP => PC" into a file) against
// the bare Sorvi calls that move the same bytes; each figure the median of several rounds. Then the CPU
// time over the wall time of a serial system request on a line where no CP answers (10 s).
// Run by hand: build/bench/cptransfer_bench [rounds].
#include "BenchSupport.h"
#include "KonvertFixture.h"
#include "TopaxaBench.h"
#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MPath.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/CPModulForm.h"
#include "configurator/online/SerialCom.h"
#include "configurator/online/comm_async.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "converter/KonvertTables.h"
#include "converter/include/tpx32.h"
#include "libs/cponline/include/Sorvi.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"
#include "platform/net/testing/TestPort.h"
#include "platform/serial/tests/PtyPair.h"
#include "platform/table/schemas/schemas.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "sim/cpstation/CpStation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

using platform::table::Table;
namespace schemas = platform::table::schemas;
namespace ui = platform::ui;
namespace stdfs = std::filesystem;
using Clock = BenchClock;

namespace {

constexpr int Connections = 127;

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
    // The online library speaks to port 7777 only: wait while a test of another build holds it.
    const auto held = platform::net::testing::HoldFixedPort(7777);
    platform::fs::TempDir program("cptransfer-bench-program"), work("cptransfer-bench-work");
    stdfs::create_directories(program.path() / "Language");
    for (auto lib : {"Deutsch.so", "Englisch.so"})
        platform::fs::copyFile(stdfs::path(SUITE_DIR) / "Language" / lib, program.path() / "Language" / lib);
    for (auto lib : {"tpx32.so", "Sorvi.so"})
        platform::fs::copyFile(stdfs::path(SUITE_DIR) / lib, program.path() / lib);
    auto tpx = platform::dynlib::Library::load(program.path(), "tpx32.dll");
    auto konvert = tpx.loaded() ? tpx.bind<KonvertFct>("Konvert") : nullptr;
    if (!konvert) return 1;

    // The image: a station with 127 connections.
    const auto image = work.path() / "cp.tpx";
    {
        const auto dir = work.path() / "source";
        stdfs::create_directories(dir);
        Table s, v;
        CreateTable(s, dir, "S0.db", schemas::fieldsOf(schemas::Family::Station));
        s.append();
        tpx::applyValues(s, fixture::stationRow());
        s.post();
        CreateTable(v, dir, "V0.db", schemas::fieldsOf(schemas::Family::Connection));
        const auto kinds = fixture::connectionRows();
        v.beginBatch();
        for (int i = 0; i < Connections; ++i) {
            tpx::RowValues row = kinds[static_cast<std::size_t>(i) % kinds.size()];
            row.setText("Verbindungsname", "Verbindung " + std::to_string(i));
            v.append();
            tpx::applyValues(v, row);
            v.post();
        }
        v.endBatch();
        s.close();
        v.close();
        if (konvert(image.c_str(), dir.c_str(), "S0.db", 0, "V0.db", KONVERT_EXPORT_ETHERNET, nullptr))
            return 1;
    }
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(image, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    sim::CpStationOptions options;
    options.jobs = 0;
    sim::CpStation cp(options);
    if (cp.Start() != 0) {
        std::fprintf(stderr, "port 7777 is taken\n");
        return 1;
    }

    // Topaxa with its transfer window on 127.0.0.1.
    ui::ScopedScriptedBoxes boxes;
    auto* d = StartTopaxaOnNewProject(program.path().string(), (work.path() / "bench.kpj").string(), 1).files;
    MForm->MMenu_Transfer_Cp.Click();
    CPInitForm->Protokoll.UserSelect(1);
    CPInitForm->IpAdr.UserType("127.0.0.1");
    CPInitForm->BOK.Click();
    auto& w = *CPModulForm;
    w.CpAdress.SetText("127.000.000.001");

    auto sorvi = platform::dynlib::Library::load(program.path(), "Sorvi.dll");
    auto connect = sorvi.bind<CpConnectFctType>("CpConnectFct");
    auto system = sorvi.bind<CpSystemFctType>("CpSystemFct");
    auto modul = sorvi.bind<CpModulFctType>("CpModulFct");
    std::vector<std::uint8_t> buffer(SORVI_MAX_REPLY_BYTES);

    std::vector<double> bare, through;
    const auto back = work.path() / "back.tpx";
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        w.BConnectH1TCP.Click();
        w.BStop.Click();
        d->answer(image.string());
        w.BDownload.Click();
        w.BRun.Click();
        w.BConnectH1TCP.Click();
        // Every round uploads into a new file, as the first does (the save dialog would ask before it
        // replaced the last round's).
        stdfs::remove(back);
        d->answer(back.string());
        w.BUpload.Click();
        const std::string said = w.CPData.Text();
        w.BConnectH1TCP.Click();
        through.push_back(MsSince(start));
        if (said.find(std::to_string(bytes.size())) == std::string::npos) {
            std::fprintf(stderr, "the window says: %s\n", said.c_str());
            return 1;
        }

        start = Clock::now();
        std::uint8_t address[20] = {127, 0, 0, 1}, state = 0;
        connect(1, address, 20);
        connect(2, address, 20);
        system(2, &state);
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        std::uint32_t len = static_cast<std::uint32_t>(bytes.size());
        modul(2, 1, buffer.data(), &len, &state);
        system(3, &state);
        connect(3, address, 20);
        connect(1, address, 20);
        connect(2, address, 20);
        len = 0;
        const auto rr = modul(1, 1, buffer.data(), &len, &state);
        connect(3, address, 20);
        bare.push_back(MsSince(start));
        if (rr != 0 || len != bytes.size()) return 1;
    }
    const double b = Median(bare), t = Median(through);
    std::printf("%d connections (%zu bytes) down and up, median of %d: bare Sorvi %.2f ms, transfer window "
                "%.2f ms; ratio %.2f\n",
                Connections, bytes.size(), rounds, b, t, t / b);
    w.Close();
    cp.Stop();

    // The serial link waiting for a CP that never answers.
    PtyPair pair;
    if (!pair.ready()) return 1;
    if (!ProgramIni->WriteString("SerialPort", "COM2", pair.a())) return 1;
    TComm comm;
    comm.SetPort(2);
    comm.SetBaudRate(cbr9600);
    if (!comm.Open()) return 1;
    CommLinkPort port(comm);
    TSerialCom link(port, platform::clock::systemClock());
    OnlineProtocol = 2;
    std::uint8_t state = 0;
    const std::clock_t cpu0 = std::clock();
    const auto wall0 = Clock::now();
    const auto result = link.SystemFunction(1, &state);
    const double cpu = 1000.0 * static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC,
                 wall = MsSince(wall0);
    std::printf("silent CP: result %u after %.0f ms, CPU %.1f ms, CPU over wall %.4f\n", result, wall, cpu,
                cpu / wall);
    comm.Close();
    DestroyForms();
    UnloadLanguageDll();
    ProgramIni.reset();
    return 0;
}
