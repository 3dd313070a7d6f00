// Kiola's main block: the installation window and the message loop until the window closes or the
// Install button has started the setup program.
#include "platform/fs/fs.h"
#include "platform/ui/Application.h"
#include "platform/ui/qt/QtRenderer.h"
#include "tools/kiola/Installation.h"

int main(int argc, char** argv) {
    platform::ui::qt::Renderer renderer(argc, argv);
    CreateKiola(platform::fs::executableDir().string());
    int code = renderer.exec();
    platform::ui::application().DestroyForms();
    return code;
}
