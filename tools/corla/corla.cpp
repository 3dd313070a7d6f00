// Corla's main block: the main window, the report, the info window and the options dialog, then the
// message loop until the main window closes.
#include "platform/fs/fs.h"
#include "platform/report/qt/QtReport.h"
#include "platform/ui/qt/QtRenderer.h"
#include "tools/corla/MForm.h"

int main(int argc, char** argv) {
    platform::ui::qt::Renderer renderer(argc, argv);
    platform::report::qt::InstallQtOutput();
    RunCorla(platform::fs::executableDir().string());
    int code = renderer.exec();
    DestroyCorla();
    return code;
}
