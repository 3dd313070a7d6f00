/*
 * Holds two process-wide settings, the message box service and the dialog language, in
 * function-local statics that are built on first use. Callers reach the service through
 * messageBoxes(), and setMessageBoxService swaps it and hands the old one to the caller.
 * ScopedScriptedBoxes uses that swap to install scripted answers and to restore what it found.
 */
#include "platform/ui/MessageBoxService.h"

#include <cstdio>

namespace platform::ui {

namespace {
int defaultAnswer(BoxButtons b) {
    // Nobody answered: nothing is done (a question with Cancel is cancelled).
    if (b == BoxButtons::YesNoCancel) return IdCancel;
    return b == BoxButtons::YesNo ? IdNo : IdOk;
}

class ConsoleBoxes : public MessageBoxService {
public:
    int show(const BoxRequest& r) override {
        std::fprintf(stderr, "%s: %s\n", r.caption.c_str(), r.text.c_str());
        return defaultAnswer(r.buttons);
    }
};

std::unique_ptr<MessageBoxService>& current() {
    static std::unique_ptr<MessageBoxService> service = std::make_unique<ConsoleBoxes>();
    return service;
}
} // namespace

MessageBoxService& messageBoxes() {
    return *current();
}

std::unique_ptr<MessageBoxService> setMessageBoxService(std::unique_ptr<MessageBoxService> service) {
    auto old = std::move(current());
    // Null brings back the console service, so messageBoxes() can dereference the pointer without
    // a check.
    current() = service ? std::move(service) : std::make_unique<ConsoleBoxes>();
    return old;
}

namespace {
std::string& languageCode() {
    static std::string code = "en";
    return code;
}
std::function<void(const std::string&)>& languageHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
} // namespace

void setDialogLanguage(std::string code) {
    languageCode() = std::move(code);
    // The hook runs on each call, even when the code is the same as before.
    if (languageHook()) languageHook()(languageCode());
}

const std::string& dialogLanguage() {
    return languageCode();
}

// Installing a hook does not call it; a renderer that needs the current language reads
// dialogLanguage().
void setDialogLanguageHook(std::function<void(const std::string&)> hook) {
    languageHook() = std::move(hook);
}

int ScriptedMessageBoxes::show(const BoxRequest& request) {
    shown.push_back(request);
    // After a single answer(IdYes), the first YesNo box returns IdYes and the next one IdNo.
    if (answers_.empty()) return defaultAnswer(request.buttons);
    int a = answers_.front();
    answers_.pop_front();
    return a;
}

ScopedScriptedBoxes::ScopedScriptedBoxes() {
    auto boxes = std::make_unique<ScriptedMessageBoxes>();
    // Taken before the move empties the local pointer; it stays valid while this service is
    // installed.
    boxes_ = boxes.get();
    previous_ = setMessageBoxService(std::move(boxes));
}

// Nested scopes must end in reverse order, or an outer service would be put back too early.
ScopedScriptedBoxes::~ScopedScriptedBoxes() {
    setMessageBoxService(std::move(previous_));
}

} // namespace platform::ui
