// Start and stop of the framework.
#include "dataserver/framework/Framework.h"

#include "platform/registry/registry.h"
#include "platform/service/service.h"

#include <cstdio>

namespace dataserver::framework {

namespace msgloop = platform::msgloop;

namespace {
// The message of the framework's heaps; the one message that never runs the deferred pass.
constexpr const char* kHeapMessageName = "UdHeapNotification";
// The system's error for a window that cannot be made (the thread has no message loop).
constexpr unsigned long kErrorCannotCreateWindow = 1400;
} // namespace

// log_ is built from the member folder_, because the parameter of nearly the same name has been
// moved from by then; folder_ therefore has to stay declared before log_.
Framework::Framework(ProtCallbacks& prot, const platform::clock::Clock& clock, std::filesystem::path folder,
                     platform::dde::Transport* transport)
    : prot_(prot), clock_(clock), folder_(std::move(folder)), transport_(transport), log_(folder_),
      stats_(*this), mainThread_(std::this_thread::get_id()) {}

Framework::~Framework() {
    StopFramework();
}

// `size` counts a terminator, as for a character buffer, so at most size - 1 characters come back:
// Name(17) gives 16 at most.
std::string Framework::Name(std::size_t size) {
    auto name = prot_.ProtDriverName(size);
    if (name.size() > size - 1) name.resize(size - 1);
    return name;
}

// A daemon has no screen: its start-up errors go to the service sink (standard error or syslog).
void Framework::ShowError(const std::string& text) {
    platform::service::reportError(driverName_, text);
}

void Framework::ReadSettings() {
    platform::registry::WinIni winIni(folder_);
    auto section = Name(50);
    auto get = [&](const char* key, long def) { return winIni.GetProfileInt(section, key, def); };
    settings_.useDefaultTimeMark = get("UseDefaultTimeMark", 1);
    settings_.statCountersInterval = static_cast<std::uint32_t>(get("StatCountersInterval", 10000));
    settings_.statTimer = static_cast<std::uint32_t>(get("StatTimer", 495));
    settings_.forceDdeUpdate = get("ForceDdeUpdate", 0) != 0;
    settings_.passPokesThru = get("PassPokesThru", 1) != 0;
    settings_.sendDataBackFromPoke = get("SendDataBackFromPoke", 1) != 0;
    settings_.checkSendFreq = static_cast<std::uint32_t>(get("CheckSendFreq", 5000));
    settings_.checkQPostFreq = static_cast<std::uint32_t>(get("CheckQPostFreq", 1000));

    const platform::registry::Registry registry = RegistryReading();
    auto key = "Software\\Dazovuride\\" + Name(20) + driverNameExtension_.substr(0, 80);
    // The fixed prefix takes 20 characters and the name at most 19, so with a full-length name 40
    // characters of the extension survive the cut to 79.
    if (key.size() > 79) key.resize(79);
    registryKey_ = key;
    auto root = platform::registry::Root::LocalMachine;
    // Dazolink is on by default on the Windows NT family, which this system counts as.
    settings_.enableDazolink = registry.ReadDword(root, key, "EnableDazolink", 1);
    settings_.runWithoutDazolinkDll = registry.ReadDword(root, key, "RunWithoutDazolinkDLL", 1);
}

// Returns 1 once started, 0 on failure or when already started. A failed start leaves stopped_
// false, so StopFramework has to run before another attempt; it undoes just the steps whose flags
// or handles were set.
int Framework::StartFramework(std::string_view commandLine) {
    if (!stopped_) return 0;
    stopped_ = false;
    shuttingDown_ = false;
    closing_ = false;

    driverName_ = Name(17);
    commandLine_ = std::string(commandLine);
    platformFlags_ = kPlatformFlags;
    mainThread_ = std::this_thread::get_id();

    platform::registry::WinIni winIni(folder_);
    auto decimal = winIni.GetProfileString("intl", "sDecimal", ".");
    // The length is in bytes, so an empty entry and a multi-byte character both fall back to ".",
    // while "," is kept.
    if (decimal.size() != 1) {
        ShowError("sDecimal in [intl] in WIN.INI must be 1 char - defaulting to .");
        decimal = ".";
    }
    decimal_ = decimal[0];
    ReadSettings();

    mainClass_ = driverName_;
    // The window procedures capture `this`, so both classes have to be unregistered before the
    // object goes; the destructor sees to it through StopFramework.
    if (!msgloop::registerClass(mainClass_, [this](Hwnd h, std::uint32_t m, WParam w, LParam l) {
            return MainWindowProc(h, m, w, l);
        })) {
        ShowError("Cannot register main window class");
        return 0;
    }
    mainClassRegistered_ = true;
    conversationClass_ = driverName_ + "WddeWnd";
    if (!msgloop::registerClass(conversationClass_, [this](Hwnd h, std::uint32_t m, WParam w, LParam l) {
            return ConversationWindowProc(h, m, w, l);
        })) {
        ShowError("Cannot register window class");
        return 0;
    }
    conversationClassRegistered_ = true;
    heapMessage_ = msgloop::registerWindowMessage(kHeapMessageName);

    mainWindow_ = msgloop::createWindow(mainClass_, driverName_);
    if (!mainWindow_) {
        ShowError("Cannot create main window -- Error " + std::to_string(kErrorCannotCreateWindow));
        return 0;
    }

    // Both bits of 0x402 must be set for the second argument to be true. The result 0 means
    // loaded; 1, 2 and anything else select the error text below.
    int loaded =
        dazolinkLibrary_.Load(folder_, (platformFlags_ & 0x402) == 0x402, settings_.enableDazolink == 1);
    if (loaded != 0) {
        const char* format = loaded == 1   ? "Cannot load %s"
                             : loaded == 2 ? "Cannot set %s function pointers"
                                           : "Cannot properly access %s";
        char text[160];
        std::snprintf(text, sizeof text, format, dazolinkLibrary_.FileName().c_str());
        log_.Line(text);
        // The library is required only when RunWithoutDazolinkDLL is 0. With the default of 1 the
        // failure is logged and the start goes on.
        if (settings_.runWithoutDazolinkDll == 0) {
            ShowError(text);
            return 0;
        }
    }

    stats_.Start(settings_.statCountersInterval, settings_.statTimer);

    // Set before the call, so that StopFramework runs ProtClose even after a ProtInit that
    // returned false.
    protInitCalled_ = true;
    if (!prot_.ProtInit()) return 0;

    dataTimeout_ = prot_.ProtDataTimeout();
    if (settings_.forceDdeUpdate) log_.Line("ForceDdeUpdate=1 ... this should *NOT* be set!");
    if (dde_ && !dde_->StartDde(dataTimeout_)) return 0;

    log_.Printf("%s I/O server framework %s", driverName_.c_str(), kFrameworkVersion);

    // A Dazolink side that is absent or does not start is only logged; the framework still counts
    // as started.
    if (!(dazolink_ && dazolink_->StartDazolinkServer())) log_.Line("Dazolink interface is disabled");
    return 1;
}

// stopped_ is set first, so a second or nested call returns at once. The order below matters:
// timers need the main window, and the Dazolink side needs its library.
void Framework::StopFramework() {
    if (stopped_) return;
    stopped_ = true;
    DropDeferred();
    shuttingDown_ = true;
    {
        std::lock_guard lock(timerMutex_);
        for (std::uintptr_t t = kProtocolTimer; t <= kStatTimer; ++t) {
            if (timers_[t].running && msgloop::killTimer(mainWindow_, t)) timers_[t].running = false;
            timers_[t].running = false;
        }
    }
    // Closing the server calls through the library's entries, so it has to come before Unload.
    if (dazolink_) dazolink_->StopDazolinkServer();
    stats_.Stop();
    if (protInitCalled_) prot_.ProtClose();
    protInitCalled_ = false;
    dazolinkLibrary_.Unload();
    Name(17);
    // The window goes before its class is unregistered, since a class with a living window is
    // still in use.
    if (mainWindow_) msgloop::destroyWindow(mainWindow_);
    mainWindow_ = 0;
    conversations_.clear();
    conversationRecords_.clear();
    if (mainClassRegistered_) msgloop::unregisterClass(mainClass_);
    mainClassRegistered_ = false;
    if (conversationClassRegistered_) msgloop::unregisterClass(conversationClass_);
    conversationClassRegistered_ = false;
}

} // namespace dataserver::framework
