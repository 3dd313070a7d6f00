// Kiola's one window TForm1: a white installation window with a picture, the version label and a flat
// tool bar holding the Install button. The button starts the setup program "Setup.exe" of the current
// folder and ends Kiola, whether or not the program could be started; Kiola shows no messages.
#pragma once

#include "common/FormLayout.h"
#include "platform/ui/Form.h"

#include <span>
#include <string>

namespace ui = platform::ui;

class TForm1 : public ui::Form {
public:
    // `iconDir`: the folder of the window's pictures ("install.xpm", "setup.xpm").
    explicit TForm1(const std::string& iconDir);
    static std::span<const ControlRow> Layout();

    ui::Image& Image1;
    ui::Label& Label1;
    ui::Button& ToolButton1;

    void FormCreate(ui::Component& sender);
    void ToolButton1Click(ui::Component& sender);

    // The outcome of the last start: 0, or the errno why "Setup.exe" did not start; -1 before any.
    int LastStartResult = -1;
};

// Starts "Setup.exe" from the current folder (the file is found whatever the case of its name; no search
// path, no shell, no command line), detached so that Kiola need not wait for it; 0 or the errno.
int StartSetupProgram();

// Kiola's program block: the application title "Install" and TForm1 as the main form, shown.
TForm1& CreateKiola(const std::string& programDir);
