// The application object: it owns the forms, knows the main form, the screen, the help file and the
// clock that drives timers, and holds the services through which logic asks the user (file dialogs,
// modal runs, help, printing; message boxes live in MessageBoxService.h). A renderer installs real
// services; tests install scripted ones and read back what was asked.
#pragma once

#include "platform/clock/clock.h"
#include "platform/ui/Form.h"

#include <deque>
#include <exception>
#include <mutex>
#include <optional>

namespace platform::ui {

struct FileDialogRequest {
    bool save = false;
    std::string title;
    std::string filter; // "text|*.ext|text|*.ext"
    std::string defaultExt;
    std::string initialDir;
    std::string fileName;
};

// Every file dialog of every program goes through `run`, so that none can miss the question before a
// file is replaced: a save dialog whose chosen file exists asks whether to replace it (a warning box with
// Yes and No, in the dialog language, under the dialog's title); No opens the dialog again on that name,
// to choose another one or cancel.
class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The chosen path, or nullopt when the user cancels.
    std::optional<std::string> run(const FileDialogRequest& request);

protected:
    // One showing of the dialog: the chosen path, or nullopt on cancel.
    virtual std::optional<std::string> choose(const FileDialogRequest& request) = 0;
};

// The question before a save replaces `file`, in the dialog language (see MessageBoxService.h).
std::string ReplaceFileQuestion(const std::string& file);
// The title a file dialog shows: the request's own, or "Speichern unter" / "Öffnen" ("Save As" / "Open")
// in the dialog language when the program gives none. The question before a replace has the same title.
std::string FileDialogTitle(const FileDialogRequest& request);

class ModalService {
public:
    virtual ~ModalService() = default;
    // Runs the form until it has a modal result or is hidden.
    virtual void run(Form& form) = 0;
};

class HelpService {
public:
    virtual ~HelpService() = default;
    virtual void showContext(const std::string& helpFile, int context) = 0;
};

// What the printer dialog asks and the user confirms: copies, and where the print goes: the printer of
// that name (empty: the default printer), or a PDF file when the user prints to a file.
struct PrintRequest {
    PrintRequest() = default;
    PrintRequest(int copyCount, std::string printerName = {}, std::string file = {})
        : copies(copyCount), printer(std::move(printerName)), outputFile(std::move(file)) {}
    int copies = 1;
    std::string printer;
    std::string outputFile;
};
class PrintDialogService {
public:
    virtual ~PrintDialogService() = default;
    // The settings the user confirmed, or nullopt on cancel.
    virtual std::optional<PrintRequest> run(const PrintRequest& request) = 0;
};

// What the font dialog shows and the user confirms: the font's name, its size in points and its style
// (FontStyle flags).
struct FontRequest {
    std::string name;
    int size = 0;
    unsigned style = 0;
};
class FontDialogService {
public:
    virtual ~FontDialogService() = default;
    // The font the user confirmed, or nullopt on cancel.
    virtual std::optional<FontRequest> run(const FontRequest& request) = 0;
};

// Scripted services for tests: answers from queues, every request recorded.
class ScriptedFileDialogs : public FileDialogService {
public:
    void answer(std::optional<std::string> path) { answers_.push_back(std::move(path)); }
    std::vector<FileDialogRequest> asked;

protected:
    std::optional<std::string> choose(const FileDialogRequest& request) override;

private:
    std::deque<std::optional<std::string>> answers_; // empty queue: cancel
};

class ScriptedModal : public ModalService {
public:
    // Each modal run takes the next script, which plays the user's part on the form; without a script
    // the form is cancelled.
    void run(Form& form) override;
    void script(std::function<void(Form&)> step) { steps_.push_back(std::move(step)); }
    std::vector<std::string> shown; // names of the forms run modally

private:
    std::deque<std::function<void(Form&)>> steps_;
};

class RecordingHelp : public HelpService {
public:
    void showContext(const std::string& helpFile, int context) override {
        requests.push_back({helpFile, context});
    }
    std::vector<std::pair<std::string, int>> requests;
};

class ScriptedPrintDialog : public PrintDialogService {
public:
    std::optional<PrintRequest> run(const PrintRequest& request) override;
    void answer(std::optional<PrintRequest> r) { answers_.push_back(r); }

private:
    std::deque<std::optional<PrintRequest>> answers_; // empty queue: cancel
};

class ScriptedFontDialog : public FontDialogService {
public:
    std::optional<FontRequest> run(const FontRequest& request) override;
    void answer(std::optional<FontRequest> r) { answers_.push_back(std::move(r)); }
    std::vector<FontRequest> asked;

private:
    std::deque<std::optional<FontRequest>> answers_; // empty queue: cancel
};

// The one application object lives as long as the process: exit() does not destroy it, nor its forms, whose
// destruction would call into the toolkit and into libraries that exit() may have taken down before (their
// objects were made later, so they go first). At exit it asks each form that is left to release its
// libraries (Form::ReleaseLibraries). A program that ends normally destroys its forms itself (DestroyForms)
// while everything is in place.
class Application {
public:
    Application();

    std::string Title;
    int HintHidePause = 2500;
    std::string HelpFile;

    // Creates a form of type T owned by the application; the first form created is the main form.
    template <class T, class... Args> T& CreateForm(Args&&... args) {
        auto f = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *f;
        forms_.push_back(std::move(f));
        if (!mainForm_) mainForm_ = &ref;
        if (FormCreatedHook) FormCreatedHook(ref);
        ref.Created();
        return ref;
    }
    Form* MainForm() const { return mainForm_; }
    Form* FindForm(std::string_view name) const;
    const std::vector<std::unique_ptr<Form>>& Forms() const { return forms_; }
    // Destroys every form (tests start each case afresh with it).
    void DestroyForms();
    // Each form's ReleaseLibraries, last form first (run at exit for the forms left).
    void ReleaseLibraries();
    // A renderer hears of every form as it is created and before forms are destroyed.
    std::function<void(Form&)> FormCreatedHook;
    // ... and of every component added to another one (a control made while its form is up).
    std::function<void(Component&)> ComponentAddedHook;
    std::function<void()> FormsDestroyingHook;

    // The main form was closed: the message loop ends.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

    int ScreenWidth = 1024;
    int ScreenHeight = 768;

    // Timers run on this clock; the loop (or a test) calls ProcessTimers.
    platform::clock::Clock& clock() const { return *clock_; }
    void setClock(platform::clock::Clock& c);
    platform::clock::Timers& timers() { return *timers_; }
    int ProcessTimers() { return timers_->runDue(); }

    // Opens the help file at a context number.
    void HelpContext(int context);

    // The system's warning sound. Counted, so that tests can see it; the renderer sounds it.
    void Beep() {
        ++Beeps;
        if (BeepHook) BeepHook();
    }
    int Beeps = 0;
    std::function<void()> BeepHook;

    // Shows what the running handler has changed so far at once, while it still runs: one control (a
    // progress window's label), or every window (a window that then blocks on a request shows
    // "Connecting..." first). Counted for tests; the renderer paints, given the control or null for all.
    void Repaint(Component& c) {
        ++Repaints;
        if (RepaintHook) RepaintHook(&c);
    }
    void Repaint() {
        ++Repaints;
        if (RepaintHook) RepaintHook(nullptr);
    }
    int Repaints = 0;
    std::function<void(Component*)> RepaintHook;
    // A box, dialog, file dialog, modal form or preview runs a loop of its own (NestedLoop): the
    // renderer hears it start (true) and end (false), shows every pending change first, so the box shows
    // what its handler set, and deletes no widget while such a loop runs.
    std::function<void(bool starting)> NestedLoopHook;
    // Stores what the user typed into every cell editor still open, as confirming it with Return stores
    // it, and closes the editors: a command (a button, a menu item, a key a handler takes) calls it first,
    // so that it reads what the cells show. False when a handler refused a typed text (it has said why;
    // the cell keeps its text and the command should not run). The renderer sets the hook; without one
    // there is no editor and the answer is true.
    std::function<bool()> CommitEditsHook;
    bool CommitEdits() { return !CommitEditsHook || CommitEditsHook(); }

    // Calls posted from any thread, run on the main thread one after another in the order posted (a
    // serial port's reader thread hands its events over this way). PostCall is thread-safe; the renderer's
    // loop runs the calls soon after (its posted-call hook wakes it), a test runs them with RunPostedCalls.
    void PostCall(std::function<void()> call);
    // Runs the calls posted so far (each through Dispatch); the number run. Main thread only; a call that
    // posts again runs at the next round.
    int RunPostedCalls();
    // Called by PostCall on the posting thread, outside the queue's lock; the renderer wakes its loop.
    void SetPostedCallHook(std::function<void()> hook);

    // The application-level error handler. An error that an event handler or a timer raises and does not
    // handle itself ends at the loop that called it (the renderer's input, its timers, a modal run): it
    // goes to HandleException and the loop goes on. HandleException calls OnException when the program
    // set one, else ShowException (an error box with the error's text and a line on standard error).
    std::function<void(std::exception_ptr)> OnException;
    void HandleException(std::exception_ptr error) noexcept;
    void ShowException(std::exception_ptr error) noexcept;
    // Runs `handler` as the loop runs an event: what it raises goes to HandleException.
    template <class F> void Dispatch(F&& handler) noexcept {
        try {
            handler();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }

    FileDialogService& fileDialogs() { return *fileDialogs_; }
    ModalService& modal() { return *modal_; }
    HelpService& help() { return *help_; }
    PrintDialogService& printDialog() { return *print_; }
    FontDialogService& fontDialog() { return *font_; }
    void setFileDialogs(std::unique_ptr<FileDialogService> s) { fileDialogs_ = std::move(s); }
    void setModal(std::unique_ptr<ModalService> s) { modal_ = std::move(s); }
    void setHelp(std::unique_ptr<HelpService> s) { help_ = std::move(s); }
    void setPrintDialog(std::unique_ptr<PrintDialogService> s) { print_ = std::move(s); }
    void setFontDialog(std::unique_ptr<FontDialogService> s) { font_ = std::move(s); }

private:
    std::vector<std::unique_ptr<Form>> forms_;
    Form* mainForm_ = nullptr;
    bool terminated_ = false;
    platform::clock::Clock* clock_;
    std::unique_ptr<platform::clock::Timers> timers_;
    std::unique_ptr<FileDialogService> fileDialogs_;
    std::unique_ptr<ModalService> modal_;
    std::unique_ptr<HelpService> help_;
    std::unique_ptr<PrintDialogService> print_;
    std::unique_ptr<FontDialogService> font_;
    std::mutex postedMutex_; // guards posted_ and postedHook_ (posting threads and the main thread)
    std::deque<std::function<void()>> posted_;
    std::function<void()> postedHook_;
};

// The one application object of the program.
Application& application();

// Marks the lifetime of a nested loop (a box or dialog run by a handler) for the renderer.
class NestedLoop {
public:
    NestedLoop() {
        if (application().NestedLoopHook) application().NestedLoopHook(true);
    }
    ~NestedLoop() {
        if (application().NestedLoopHook) application().NestedLoopHook(false);
    }
    NestedLoop(const NestedLoop&) = delete;
    NestedLoop& operator=(const NestedLoop&) = delete;
};

// Dialog components as the forms hold them: properties set at design time, Execute asks the service.
class OpenDialog : public Component {
public:
    using Component::Component;
    std::string Title, Filter, DefaultExt, InitialDir, FileName;
    // True when the user chose a file; FileName then holds it.
    bool Execute();

protected:
    bool save_ = false;
};

class SaveDialog : public OpenDialog {
public:
    SaveDialog(Component* owner, std::string name) : OpenDialog(owner, std::move(name)) { save_ = true; }
};

class PrintDialog : public Component {
public:
    using Component::Component;
    int Copies = 1;
    // The printer or file the user chose last (valid after Execute returned true).
    PrintRequest Request;
    bool Execute();
};

// The font dialog: Font is what it shows, and what the user chose after Execute returned true.
class FontDialog : public Component {
public:
    using Component::Component;
    FontRequest Font;
    bool Execute();
};

} // namespace platform::ui
