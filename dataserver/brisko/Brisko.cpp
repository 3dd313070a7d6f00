// brisko: the data server. Run by hand it serves until SIGTERM or SIGINT; registered with -Service and
// started by systemd it runs as a notify service and writes its event texts to syslog. The switches
// -RegServer, -Service and -UnregServer register and unregister it; -DebugLevel0 to -DebugLevel3 set the
// ring log's trace mask (the log "dravolog.log" lies in the working folder, beside "Brisko.tpx"). Each
// switch is a whole argument; any other argument is refused with the usage, before anything is written.
#include "dataserver/ConnScan.h"
#include "dataserver/RingLog.h"
#include "dataserver/brisko/BriskoDb.h"
#include "dataserver/brisko/BriskoServer.h"
#include "dataserver/brisko/BriskoSetup.h"
#include "dataserver/cpserver/CpServer.h"
#include "dataserver/cpserver/DataServerCpHost.h"
#include "dataserver/framework/Framework.h"
#include "dataserver/framework/UDDDE.h"
#include "dataserver/framework/UDIOT.h"
#include "platform/dde/socket.h"
#include "platform/fs/fs.h"
#include "platform/fs/mapped.h"
#include "platform/ini/ini.h"
#include "platform/msgloop/msgloop.h"
#include "platform/net/wsaerror.h"
#include "platform/process/process.h"
#include "platform/service/notify.h"
#include "platform/service/service.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

using namespace dataserver;
using namespace dataserver::brisko;
namespace msgloop = platform::msgloop;
namespace service = platform::service;

namespace {

bool serviceMode = false;

// The event texts: syslog in service mode, standard output as a program.
void Event(const std::string& text) {
    if (serviceMode) {
        service::report(service::Severity::Information, kServiceName, text);
    } else {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
}

// A part of the server that could not start: syslog in service mode, standard error as a program (the
// ring log may be the part that is missing).
void Failure(const std::string& text, service::Severity severity = service::Severity::Error) {
    if (serviceMode) {
        service::report(severity, kServiceName, text);
    } else {
        std::fprintf(stderr, "brisko: %s\n", text.c_str());
        std::fflush(stderr);
    }
}

std::string ReasonOf(int error) {
    return std::strerror(error);
}

std::string SocketReasonOf(int wsaError) {
    switch (wsaError) {
    case platform::net::WSAEADDRINUSE:
        return "the port is in use (" + std::to_string(wsaError) + ")";
    case platform::net::WSAEACCES:
        return "access denied (" + std::to_string(wsaError) + ")";
    default:
        return "socket error " + std::to_string(wsaError);
    }
}

// The global server object: ring log, mapped image, connections and the CP request server.
struct ServerObject {
    RingLog log;
    platform::fs::MappedFile image;
    ConnContext ctx;
    std::unique_ptr<DataServerCpHost> host;
    std::unique_ptr<cponline::CpServer> cpServer;

    ~ServerObject() {
        // The CP server goes first, then the workers (a test selection released), so that no worker
        // waits on a freed server.
        if (cpServer) cpServer->Stop();
        StopConnectionThreads(ctx);
        if (host) host->SetServer(nullptr);
        cpServer.reset();
        host.reset();
        image.close();
        log.RingLogClose();
    }
};

// Ends the run routine's loop on SIGTERM or SIGINT (blocked in every thread, taken here).
class StopSignals {
public:
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGUSR2); // ours: the loop has ended, the waiter goes
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    }
    void Start(msgloop::Hwnd mainWindow) {
        thread_ = std::thread([this, mainWindow] {
            int sig = 0;
            sigwait(&set_, &sig);
            if (sig != SIGUSR2) msgloop::postMessage(mainWindow, WM_BRISKO_STOP, 0, 0);
        });
    }
    ~StopSignals() {
        if (thread_.joinable()) {
            pthread_kill(thread_.native_handle(), SIGUSR2);
            thread_.join();
        }
    }

private:
    sigset_t set_;
    std::thread thread_;
};

// Why the server has no connection after the scans: the image and the database it looked at.
std::string NoConnectionText(bool imageOk, const std::filesystem::path& image,
                             const std::optional<std::filesystem::path>& database) {
    std::string text = "no connection is configured: the image " + image.string() +
                       (imageOk ? " holds none" : " cannot be opened") + ", and ";
    std::error_code ec;
    if (!database) return text + "the setting Database cannot be read";
    // Quoted whole: a name with a blank at an end shows where it ends.
    const std::string name = platform::ini::QuotedText(database->string(), std::string::npos);
    if (!std::filesystem::exists(*database, ec)) return text + "there is no database " + name;
    return text + "the database " + name + " holds none that can be read";
}

} // namespace

int main(int argc, char** argv) {
    StopSignals signals; // before any thread, so that every thread inherits the blocked signals
    const std::filesystem::path programFolder = platform::fs::executableDir();
    const std::filesystem::path workingFolder = platform::process::CurrentDirectory();
    const std::filesystem::path program = programFolder / "brisko";

    CommandLine cl =
        EvaluateCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    switch (cl.action) {
    case Action::End:
        return cl.exitCode;
    case Action::UnregServer:
        return UnregisterServer(programFolder);
    case Action::RegServer:
        return RegisterServer(programFolder, program, workingFolder, false);
    case Action::Service:
        return RegisterServer(programFolder, program, workingFolder, true);
    case Action::Run:
        break;
    }

    // Every setting of registry.ini comes from one reading, checked once: a file replaced while the
    // server starts gives no setting of another version of it.
    platform::registry::Registry registry(programFolder);
    registry.Hold();
    // Registered as a service and started by the service manager: a service; else a program.
    serviceMode = RegisteredAsService(registry) && service::startedByServiceManager();
    if (serviceMode) service::setSink(std::make_unique<service::SyslogSink>(kServiceName));
    Settings settings = ReadSettings(registry, workingFolder);

    ServerObject server;
    if (!server.log.RingLogOpen(workingFolder / kRingLogFileName))
        Failure("ring log " + (workingFolder / kRingLogFileName).string() +
                " cannot be opened: " + ReasonOf(server.log.error()));
    server.log.RingLogWrite(kBanner, true);
    server.ctx.log = &server.log;
    // Settings that cannot be read are named, in the ring log too; none falls back without a word.
    for (const auto& problem : settings.problems) {
        server.log.RingLogWrite(problem, true);
        Failure(problem);
    }
    bool imageOk = server.image.open(workingFolder / kImageFileName, kImageFileSize,
                                     platform::fs::MappedFile::Mode::ReadWrite);
    if (!imageOk) {
        server.log.trace(TraceCalls, "CreateFile failed");
        Failure("image file " + (workingFolder / kImageFileName).string() + " cannot be opened: " +
                ReasonOf(server.image.error()) + "; no CP server, no connections of an image");
    }
    // The IPC and H1 libraries (their failures only logged, under a mask that is still 0 here).
    if (imageOk) OpenChannelLibraries(programFolder, &server.log);
    server.log.setTraceMask(cl.traceMask);

    // The run routine.
    msgloop::MessageLoop loop;
    BriskoServer prot(server.ctx, server.log, programFolder, kDriverName);
    platform::dde::SocketTransport transport;
    framework::Framework fw(prot, platform::clock::systemClock(), programFolder, &transport);
    fw.UseRegistry(&registry);
    framework::DdeServer dde(fw, transport);
    framework::UDIOT dazolink(fw);
    prot.SetFramework(&fw);
    fw.SetDdeSide(&dde);
    fw.SetDazolinkSide(&dazolink);
    server.ctx.framework = &prot;

    ScanWorkers workers = DefaultScanWorkers();
    DatabaseScans database =
        settings.database
            ? BriskoDatabaseScans(*settings.database, workers,
                                  [](const std::string& line) { Failure(line, service::Severity::Warning); })
            : DatabaseScans{};
    std::span<std::uint8_t> imageBytes = imageOk ? server.image.bytes() : std::span<std::uint8_t>();
    if (imageOk && settings.cpServerPort) {
        server.host = std::make_unique<DataServerCpHost>(
            server.ctx, imageBytes, workers, database, [&fw](const std::function<void()>& job) {
                // Connections are rebuilt on the run thread, where the callbacks use them.
                msgloop::sendMessage(fw.MainWindow(), WM_BRISKO_JOB, 0,
                                     reinterpret_cast<msgloop::LParam>(&job));
            });
        server.host->SetBeforeRebuild([&prot] { prot.UnbindTopics(); });
        server.host->SetAfterRebuild([&prot] { prot.RebindTopics(); });
        cponline::CpServerOptions options;
        options.port = *settings.cpServerPort;
        // Who connects to the CP port, and who is turned away, is always written to the ring log.
        options.log = [&log = server.log](const std::string& line) { log.RingLogWrite(line, true); };
        std::string error;
        if (!cponline::ApplyCpServerSettings(options, settings.cpServerAddress, settings.cpServerAllow,
                                             error)) {
            server.log.RingLogWrite("CpServerStart failed: " + error, true);
            Failure("CP server settings refused: " + error);
        } else {
            server.cpServer = std::make_unique<cponline::CpServer>(*server.host, options);
            server.host->SetServer(server.cpServer.get());
            if (int e = server.cpServer->Start(); e != 0) {
                server.log.trace(TraceErrors, "CpServerStart failed " + std::to_string(e));
                Failure("CP server cannot listen on port " + std::to_string(*settings.cpServerPort) + ": " +
                        SocketReasonOf(e));
            }
        }
    }

    Event("Dienst gestartet");
    int exitCode = 0;
    if (fw.StartFramework("") == 0) {
        Event("StartFramework failed");
        exitCode = 1;
    } else {
        if (!transport.Serve(fw.DriverName(), fw.MainWindow())) {
            server.log.trace(TraceErrors, transport.Error());
            Failure("DDE socket not served: " + transport.Error());
        }
        // Switched off in the settings is no failure; a library that could not open its server is, and
        // so is a switch that cannot be read.
        if (!dazolink.Running() &&
            (dazolink.Settings().enableDazolink == 1 || !dazolink.StartProblem().empty())) {
            std::string why = dazolink.StartProblem();
            if (int e = dazolink.ListenError(); e != 0) why += ": " + SocketReasonOf(e);
            Failure("Dazolink server not started: " + why);
        }
        CpImageReader reader(imageBytes);
        if (imageOk) reader.ImageCheck();
        ScanConnections(server.ctx, reader, workers, database);
        if (server.ctx.connections.empty()) {
            const std::string why =
                NoConnectionText(imageOk, workingFolder / kImageFileName, settings.database);
            server.log.RingLogWrite(why, true);
            Failure(why, service::Severity::Warning);
        }
        signals.Start(fw.MainWindow());
        if (serviceMode) service::notifyServiceManager("READY=1");
        loop.run();
        if (serviceMode) service::notifyServiceManager("STOPPING=1");
    }
    fw.StopFramework();
    transport.Stop();
    if (serviceMode) Event("Dienst angehalten");
    // The CP server and the connections stop before the framework that they report to goes.
    if (server.cpServer) server.cpServer->Stop();
    StopConnectionThreads(server.ctx);
    if (imageOk) CloseChannelLibraries();
    return exitCode;
}
