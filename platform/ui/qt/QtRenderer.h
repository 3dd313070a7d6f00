// The Qt 6 Widgets renderer of the form layer: it shows the application's forms as real windows, keeps
// each widget in step with its model object (a model change updates the widget), turns the user's input
// into the model's events, and installs the Qt forms of the services (message boxes, file dialogs, modal
// runs, help, print dialog). Every form created while it exists is rendered.
#pragma once

#include <filesystem>
#include <memory>

namespace platform::ui {
class Form;
class FileDialogService;
class MessageBoxService;
} // namespace platform::ui

namespace platform::ui::qt {

// The Qt file dialogs and message boxes that the renderer installs; a test that scripts its dialogs puts
// them back with these to meet the real ones.
std::unique_ptr<FileDialogService> MakeFileDialogs();
std::unique_ptr<MessageBoxService> MakeMessageBoxes();

class Renderer {
public:
    // Creates the QApplication (argc and argv must outlive the renderer) and installs the services.
    Renderer(int& argc, char** argv);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Runs the event loop until the main form closes; returns the exit code.
    int exec();
    // Brings every pending model change onto the widgets and lets Qt paint.
    void flush();
    // Renders the form's window (created when needed) into a PNG file.
    bool grabToPng(Form& form, const std::filesystem::path& file);
    // One turn of the loop's timer pump: fires the timers that are due and returns the milliseconds
    // until the pump looks again (the time until the next timer is due, at most 10 ms).
    int pumpTimers();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::ui::qt
