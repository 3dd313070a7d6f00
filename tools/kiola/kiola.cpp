// Kiola's main block: the command line read, the installation window and the message loop until the
// window closes or the Install button has started the setup program.
#include "platform/fs/fs.h"
#include "platform/ui/Application.h"
#include "platform/ui/qt/QtRenderer.h"
#include "platform/ui/qt/WindowedStart.h"
#include "tools/kiola/Installation.h"

int main(int argc, char** argv) {
    platform::cmdline::Parser args(
        "kiola", "",
        "Kiola, the installation launcher: its Install button starts \"Setup.exe\" "
        "of the current\nfolder and ends Kiola. It takes no arguments.\n");
    if (auto end = platform::ui::qt::ReadWindowedCommandLine(args, argc, argv)) return *end;
    platform::ui::qt::Renderer renderer(argc, argv);
    CreateKiola(platform::fs::executableDir().string());
    int code = renderer.exec();
    platform::ui::application().DestroyForms();
    return code;
}
