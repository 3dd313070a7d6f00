// Velmo's program block: the main bar with its start-up, then the message loop until the program ends.
#include "platform/fs/fs.h"
#include "platform/report/qt/QtReport.h"
#include "platform/ui/qt/QtRenderer.h"
#include "vartable/MForms.h"

#include <filesystem>

int main(int argc, char** argv) {
    platform::ui::qt::Renderer renderer(argc, argv);
    platform::report::qt::InstallQtOutput(); // the recording viewer prints through it
    const std::string exe = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "velmo";
    RunVelmo(platform::fs::executableDir().string(), exe);
    int code = renderer.exec();
    DestroyVelmo();
    return code;
}
