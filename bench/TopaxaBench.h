// Topaxa started from its program folder on a new project, as a user makes one: scripted dialogs and modal
// windows installed, the open-for window answered with the bus type (0 CPU bus, 1 Ethernet, 2 Profibus)
// and the file dialog with the project file. The scripted services stay installed for the benchmark's own
// answers; the caller keeps its ScopedScriptedBoxes (and sets a clock) before calling.
#pragma once

#include "configurator/core/MFormUnit.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "platform/ui/Application.h"

#include <memory>
#include <string>

struct TopaxaBenchDialogs {
    platform::ui::ScriptedFileDialogs* files;
    platform::ui::ScriptedModal* modal;
};

inline TopaxaBenchDialogs StartTopaxaOnNewProject(const std::string& programFolder, const std::string& kpj,
                                                  int busTyp) {
    auto& app = platform::ui::application();
    auto dialogs = std::make_unique<platform::ui::ScriptedFileDialogs>();
    auto* files = dialogs.get();
    app.setFileDialogs(std::move(dialogs));
    auto modalService = std::make_unique<platform::ui::ScriptedModal>();
    auto* modal = modalService.get();
    app.setModal(std::move(modalService));
    RunMainBlock(programFolder, {}, WireTopaxa);
    modal->script([busTyp](platform::ui::Form&) {
        OpenForForm->BusTyp.SetItemIndex(busTyp);
        OpenForForm->OK.Click();
    });
    files->answer(kpj);
    MForm->BBOpen.Click();
    return {files, modal};
}
