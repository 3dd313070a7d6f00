/*
 * Loads message texts by number from the language library, fills in their placeholders and shows
 * them in boxes. The number's thousands choose the kind of box, and for 6000 to 6999 the calling
 * function decides between OK and Yes/No. A text that cannot be loaded shows no box and gives 0,
 * so callers that ask a question must expect 0 besides the button results. The reason functions
 * only return text, which the callers put into a larger message.
 */
#include "common/MMessage.h"

#include "common/MLanguage.h"
#include "common/MPath.h"
#include "platform/fs/userfile.h"
#include "platform/ui/MessageBoxService.h"

#include <cerrno>
#include <cstring>

namespace ui = platform::ui;

namespace {
bool isGerman() {
    // Any library name but the English one counts as German, an empty one too.
    return MGlobalRecord.LanguageLibrary != "Englisch.Dll";
}

std::string boxCaption(ui::BoxKind kind) {
    switch (kind) {
    case ui::BoxKind::Error:
        return isGerman() ? "Fehler" : "Error";
    case ui::BoxKind::Warning:
        return isGerman() ? "Warnung" : "Warning";
    default:
        return "Information";
    }
}

int showBox(unsigned number, std::string text, bool okOnly) {
    ui::BoxRequest r;
    if (number >= 5000 && number <= 5999) {
        r.kind = ui::BoxKind::Error;
    } else if (number >= 6000 && number <= 6999) {
        r.kind = ui::BoxKind::Warning;
        r.buttons = okOnly ? ui::BoxButtons::Ok : ui::BoxButtons::YesNo;
    } else if (number >= 7000 && number <= 7999) {
        r.kind = ui::BoxKind::Information;
    } else {
        r.kind = ui::BoxKind::Error;
        // A number outside 5000 to 7999 loses its own text and appears as the internal program
        // error.
        text = LoadMessage(5318);
    }
    r.text = std::move(text);
    r.caption = boxCaption(r.kind);
    r.helpContext = 0;
    return ui::messageBoxes().show(r);
}
} // namespace

std::string LoadMessage(unsigned number) {
    auto fn = LanguageTextFunction();
    if (!fn) return MessageNotFound;
    // The library copies what fits and never splits a character, so a copy that leaves fewer than four
    // bytes of the buffer unused may be cut: it is asked again with a buffer twice as large, until the
    // text arrives whole, however long the catalogue's text is.
    std::string buffer(512, '\0');
    for (;;) {
        const int n = fn(number, buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0 || buffer[0] == '\0') return MessageNotFound;
        // With 512 bytes, a result of 507 is accepted (511 < 512), while 508 might be cut and
        // leads to a second try with 1024.
        if (static_cast<std::size_t>(n) + 4 < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        // Doubling from 512 reaches this limit exactly, so a buffer of 1048576 bytes is still
        // tried before the loop gives up.
        if (buffer.size() >= (1u << 20)) return MessageNotFound; // no catalogue text is that long
        buffer.resize(buffer.size() * 2);
    }
}

int ShowMessageById(unsigned number) {
    auto text = LoadMessage(number);
    if (text == MessageNotFound) return 0;
    return showBox(number, std::move(text), false);
}

// Builds its own request because showBox offers no Cancel; the number's range plays no part here,
// and the box is a warning for each number.
int ShowQuestionWithCancel(unsigned number) {
    auto text = LoadMessage(number);
    if (text == MessageNotFound) return 0;
    ui::BoxRequest r;
    r.kind = ui::BoxKind::Warning;
    r.buttons = ui::BoxButtons::YesNoCancel;
    r.text = std::move(text);
    r.caption = boxCaption(r.kind);
    return ui::messageBoxes().show(r);
}

// Replaces only the first %s; a text without one comes back unchanged and the argument is dropped.
std::string FormatMessageText(const std::string& text, const std::string& argument) {
    auto at = text.find("%s");
    if (at == std::string::npos) return text;
    return text.substr(0, at) + argument + text.substr(at + 2);
}

int ShowMessageByIdFmt(unsigned number, const std::string& argument) {
    auto text = LoadMessage(number);
    if (text == MessageNotFound) return 0;
    return showBox(number, FormatMessageText(text, argument), true);
}

std::string FormatMessageText(const std::string& text, std::initializer_list<std::string> arguments) {
    std::string out;
    std::size_t from = 0;
    // `from` moves through the template, not the result, so a %s inside an argument is not filled
    // again: "%s: %s" with "a%s" and "b" gives "a%s: b". Surplus arguments are dropped, and
    // surplus placeholders stay in the text.
    for (const std::string& argument : arguments) {
        const auto at = text.find("%s", from);
        if (at == std::string::npos) break;
        out += text.substr(from, at - from) + argument;
        from = at + 2;
    }
    return out + text.substr(from);
}

int ShowMessageByIdFmt(unsigned number, std::initializer_list<std::string> arguments) {
    auto text = LoadMessage(number);
    if (text == MessageNotFound) return 0;
    return showBox(number, FormatMessageText(text, arguments), true);
}

int ShowMessageByIdWithName(unsigned number, const std::string& name) {
    auto text = LoadMessage(number);
    if (text == MessageNotFound) return 0;
    // For texts without a placeholder: the name goes to the end after a space.
    return showBox(number, text + " " + name, true);
}

std::string FileErrorReason(int error) {
    switch (error) {
    case EROFS:
    case EACCES:
    case EPERM:
        return LoadMessage(MsgNo(5608));
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return LoadMessage(MsgNo(5609));
    case ENOENT:
    case ENOTDIR:
        return LoadMessage(MsgNo(5612));
    case EISDIR:
        return LoadMessage(MsgNo(5614));
    default: {
        // The lookup gives null for a number it does not know, which then shows as "?"; EIO fills
        // the text with "EIO" and its number.
        const char* name = ::strerrorname_np(error);
        return FormatMessageText(LoadMessage(MsgNo(5613)), {name ? name : "?", std::to_string(error)});
    }
    }
}

std::string FileRefusalReason(platform::fs::Refusal why) {
    using platform::fs::Refusal;
    switch (why) {
    case Refusal::Missing:
        return LoadMessage(MsgNo(5807));
    case Refusal::Folder:
        return LoadMessage(MsgNo(5808));
    case Refusal::Fifo:
    case Refusal::Device:
    case Refusal::Socket:
    case Refusal::Other:
        return LoadMessage(MsgNo(5809));
    case Refusal::DanglingLink:
    case Refusal::LinkLoop:
    case Refusal::Link:
        return LoadMessage(MsgNo(5810));
    case Refusal::Denied:
        return LoadMessage(MsgNo(5811));
    default:
        return LoadMessage(MsgNo(5812));
    }
}

void ShowFileNotOpened(const std::string& file, platform::fs::Refusal why) {
    // The file fills the first placeholder of 5806 and the reason the second, so a translated text
    // must keep that order.
    ShowMessageByIdFmt(MsgNo(5806), {file, FileRefusalReason(why)});
}
