// Message boxes as a service, so that the program's logic asks through one interface: the Qt renderer
// shows real boxes, tests script the answers and read back what was asked.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

enum class BoxKind { Error, Warning, Information, Question };
enum class BoxButtons { Ok, YesNo, OkCancel, YesNoCancel };

// Button results, numbered as the Windows platform numbers them.
enum BoxResult : int { IdNone = 0, IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7 };

struct BoxRequest {
    BoxKind kind = BoxKind::Information;
    BoxButtons buttons = BoxButtons::Ok;
    std::string text;
    std::string caption;
    int helpContext = 0;
};

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int show(const BoxRequest& request) = 0;
};

// The service in use. Until a program installs its own, boxes go to standard error and are answered
// with OK, No for a question or Cancel for a question with Cancel, so nothing is ever done on an answer
// nobody gave.
MessageBoxService& messageBoxes();
// Installs a service and returns the previous one (so a test can put it back).
std::unique_ptr<MessageBoxService> setMessageBoxService(std::unique_ptr<MessageBoxService> service);

// The language of the platform's own dialog texts (the buttons of message boxes, the file dialog): "de" or
// "en", set with the program's language; a renderer hears of every change and loads its translations.
void setDialogLanguage(std::string code);
const std::string& dialogLanguage();
void setDialogLanguageHook(std::function<void(const std::string&)> hook);

// For tests: answers from a queue (OK, No for a question, Cancel for a question with Cancel, when the
// queue is empty) and records
// every request.
class ScriptedMessageBoxes : public MessageBoxService {
public:
    int show(const BoxRequest& request) override;
    void answer(int result) { answers_.push_back(result); }
    std::vector<BoxRequest> shown;

private:
    std::deque<int> answers_;
};

// Installs a ScriptedMessageBoxes for the lifetime of the object and puts the old service back after.
class ScopedScriptedBoxes {
public:
    ScopedScriptedBoxes();
    ~ScopedScriptedBoxes();
    ScriptedMessageBoxes& operator*() { return *boxes_; }
    ScriptedMessageBoxes* operator->() { return boxes_; }

private:
    ScriptedMessageBoxes* boxes_;
    std::unique_ptr<MessageBoxService> previous_;
};

} // namespace platform::ui
