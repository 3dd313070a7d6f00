// Corla's main block: the command line read, the main window, the report, the info window and the options
// dialog, then the message loop until the main window closes.
#include "platform/fs/fs.h"
#include "platform/report/qt/QtReport.h"
#include "platform/ui/qt/QtRenderer.h"
#include "platform/ui/qt/WindowedStart.h"
#include "tools/corla/MForm.h"

int main(int argc, char** argv) {
    platform::cmdline::Parser args(
        "corla", "",
        "Corla, the module label printer: loads the text export of a hardware configuration (.cfg) by\n"
        "its File menu and prints one label per eight channels. It takes no arguments; its settings are\n"
        "in corla.ini beside the program.\n");
    if (auto end = platform::ui::qt::ReadWindowedCommandLine(args, argc, argv)) return *end;
    platform::ui::qt::Renderer renderer(argc, argv);
    platform::report::qt::InstallQtOutput();
    RunCorla(platform::fs::executableDir().string());
    int code = renderer.exec();
    DestroyCorla();
    return code;
}
