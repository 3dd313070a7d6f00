// A Topaxa that ends through exit() while its Profibus transfer window holds a DP master: started on a
// program folder that the test prepared (languages, Dalvo.so and Lutrix.so, the bus-parameter image of
// 1.5 Mbit/s), a new Profibus project opened, the window connected to the simulated DP master of the
// runtime folder, then exit(3) from within, with the windows of the offscreen renderer still up. What a
// program leaves undone there (the application object destroys its forms as exit() runs) must still find
// the libraries in place. Exits 2 when it cannot get that far.
//
//   profi_transfer_exit PROGRAM_FOLDER PROJECT_FILE
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/profibus/ProfiDPTrans.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtRenderer.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ui = platform::ui;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: profi_transfer_exit PROGRAM_FOLDER PROJECT_FILE\n");
        return 2;
    }
    int qtArgc = 1;
    ui::qt::Renderer renderer(qtArgc, argv);
    ui::ScopedScriptedBoxes boxes;
    auto& app = ui::application();
    auto dialogs = std::make_unique<ui::ScriptedFileDialogs>();
    auto* files = dialogs.get();
    app.setFileDialogs(std::move(dialogs));
    auto modalService = std::make_unique<ui::ScriptedModal>();
    auto* modal = modalService.get();
    app.setModal(std::move(modalService));

    RunMainBlock(
        argv[1], [&] { renderer.flush(); }, WireTopaxa);
    modal->script([](ui::Form&) {
        OpenForForm->BusTyp.SetItemIndex(2); // Profibus
        OpenForForm->OK.Click();
    });
    files->answer(std::string(argv[2]));
    MForm->BBOpen.Click();
    MForm->MMenu_Transfer_Cp.Click();
    if (!ProfiDPTransForm) {
        std::fprintf(stderr, "no Profibus transfer window\n");
        return 2;
    }
    auto& w = *ProfiDPTransForm;
    w.ProfiDPLokaleAdr.SetText("120");
    w.ProfiDPRemoteAdr.SetText("2");
    w.Baudrate.SetText("1500");
    w.BConnect.Click();
    renderer.flush();
    if (!w.Connected) {
        std::fprintf(stderr, "not connected: %s\n", w.Info.Text().c_str());
        return 2;
    }
    std::exit(3);
}
