// Topaxa's main block: the single-instance check before anything else, then the start-up in its fixed
// order and the message loop until the main window closes.
#include "configurator/core/MFormUnit.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "platform/fs/fs.h"
#include "platform/report/qt/QtReport.h"
#include "platform/ui/qt/QtRenderer.h"

int main(int argc, char** argv) {
    CommandLine.assign(argv + 1, argv + argc);
    if (!CheckSingleInstance(CommandLine)) return 0;
    platform::ui::qt::Renderer renderer(argc, argv);
    platform::report::qt::InstallQtOutput();
    RunMainBlock(
        platform::fs::executableDir().string(), [&] { renderer.flush(); }, WireTopaxa);
    int code = renderer.exec();
    DestroyForms();
    ReleaseSingleInstance();
    return code;
}
