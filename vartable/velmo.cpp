// Velmo's program block: the command line read, the main bar with its start-up, then the message loop
// until the program ends.
#include "platform/fs/fs.h"
#include "platform/report/qt/QtReport.h"
#include "platform/ui/qt/QtRenderer.h"
#include "platform/ui/qt/WindowedStart.h"
#include "vartable/MForms.h"

#include <filesystem>

int main(int argc, char** argv) {
    platform::cmdline::Parser args(
        "velmo", "",
        "Velmo, the variable table program: reads and writes PLC values through the "
        "item library\nNimbo.so, in up to eight variable tables. It takes no "
        "arguments; its settings are in\nvelmo.ini beside the program.\n");
    if (auto end = platform::ui::qt::ReadWindowedCommandLine(args, argc, argv)) return *end;
    platform::ui::qt::Renderer renderer(argc, argv);
    platform::report::qt::InstallQtOutput(); // the recording viewer prints through it
    const std::string exe = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "velmo";
    RunVelmo(platform::fs::executableDir().string(), exe);
    int code = renderer.exec();
    DestroyVelmo();
    return code;
}
