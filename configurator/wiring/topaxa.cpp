// Topaxa's main block: the command line read, the single-instance check before anything else, then the
// start-up in its fixed order and the message loop until the main window closes.
#include "configurator/core/MFormUnit.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "platform/fs/fs.h"
#include "platform/report/qt/QtReport.h"
#include "platform/ui/qt/QtRenderer.h"
#include "platform/ui/qt/WindowedStart.h"

int main(int argc, char** argv) {
    std::vector<std::string> words;
    platform::cmdline::Parser args(
        "topaxa", "[ARG1 ARG2 MAKEFILE]",
        "Topaxa, the network configurator. With a third argument it opens the project that the make file\n"
        "MAKEFILE names (the first two arguments are not used; scripts/run.sh passes \"- -\"). Started "
        "while\n"
        "Topaxa runs, it hands its make file to the running Topaxa and ends.\n");
    args.Words(words, 0, 3);
    platform::ui::qt::AcceptToolkitSwitches(args);
    if (auto end = args.Parse(argc, argv)) return *end;
    CommandLine = words; // the toolkit's switches are not among them
    // A second start hands its make file over without a window; the first needs a display, and a start
    // without one leaves no mutex behind.
    const bool display = !platform::ui::qt::MissingDisplay(argc, argv);
    switch (CheckSingleInstance(CommandLine, platform::fs::executableDir(), display)) {
    case InstanceStart::First:
        break;
    case InstanceStart::Second:
        return 0;
    case InstanceStart::NotHandedOver:
        return 1; // a launcher learns that the running Topaxa got nothing
    case InstanceStart::NoHandOver:
        if (display) {
            platform::ui::qt::Renderer renderer(argc, argv);
            ShowNoHandOver(platform::fs::executableDir(), CommandLine[2]);
        }
        return 1;
    case InstanceStart::NotStarted:
        return platform::ui::qt::CheckDisplay("topaxa", argc, argv).value_or(1);
    }
    platform::ui::qt::Renderer renderer(argc, argv);
    platform::report::qt::InstallQtOutput();
    RunMainBlock(
        platform::fs::executableDir().string(), [&] { renderer.flush(); }, WireTopaxa);
    int code = renderer.exec();
    DestroyForms();
    ReleaseSingleInstance();
    return code;
}
