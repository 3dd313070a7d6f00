// Qevano's main block: the command line read, the single-instance check before anything else, then the
// start-up in its fixed order and the message loop until the main window closes.
#include "analyzer/forms/MQevUnit.h"
#include "platform/fs/fs.h"
#include "platform/report/qt/QtReport.h"
#include "platform/ui/qt/QtRenderer.h"
#include "platform/ui/qt/WindowedStart.h"

int main(int argc, char** argv) {
    platform::cmdline::Parser args(
        "qevano", "",
        "Qevano, the network analyzer: captures the frames of an interface (or replays a capture file,\n"
        "as qevdll.ini beside the program says), lists and decodes them. It takes no arguments; one\n"
        "instance runs per user.\n");
    if (auto end = platform::ui::qt::ReadWindowedCommandLine(args, argc, argv)) return *end;
    if (!CheckSingleInstance()) {
        platform::ui::qt::Renderer renderer(argc, argv);
        ShowAlreadyRunning(); // the second start ends once its box is answered
        return 0;
    }
    platform::ui::qt::Renderer renderer(argc, argv);
    platform::report::qt::InstallQtOutput();
    RunMainBlock(platform::fs::executableDir().string(), [&] { renderer.flush(); });
    int code = renderer.exec();
    DestroyForms();
    ReleaseSingleInstance();
    return code;
}
