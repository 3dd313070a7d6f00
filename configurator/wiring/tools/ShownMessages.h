// The messages a test tool's Topaxa showed, by number: the tools that open a project as Topaxa does
// (dpimage, cpuimage, treechange) print message=N for each box, so that a caller reads which message it
// was in either language, with whatever the box named (a file, a program, a reason) filled in.
#pragma once

#include "common/MMessage.h"
#include "platform/ui/Application.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>

namespace tool_messages {

// The number of literal characters of `catalogue` (its text without the "%s" holes) when `text` is that
// text with something in place of each "%s", or a text without holes with a file's name after it and one
// blank (as ShowMessageByIdWithName shows it); -1 when it is neither.
inline long MatchOf(const std::string& text, const std::string& catalogue) {
    if (catalogue.empty() || catalogue == MessageNotFound) return -1;
    std::size_t at = 0, from = 0;
    long literal = 0;
    std::size_t hole = catalogue.find("%s");
    if (hole == std::string::npos)
        return text == catalogue || text.compare(0, catalogue.size() + 1, catalogue + " ") == 0
                   ? static_cast<long>(catalogue.size())
                   : -1;
    // The part before the first hole starts the text; each part between holes follows the one before
    // (its first place after it will do, since a hole takes any text); the part after the last hole
    // ends the text, behind all the others.
    for (; hole != std::string::npos; from = hole + 2, hole = catalogue.find("%s", from)) {
        const std::string part = catalogue.substr(from, hole - from);
        const std::size_t found = from == 0
                                      ? (text.compare(0, part.size(), part) == 0 ? 0 : std::string::npos)
                                      : text.find(part, at);
        if (found == std::string::npos) return -1;
        at = found + part.size();
        literal += static_cast<long>(part.size());
    }
    const std::string last = catalogue.substr(from);
    if (text.size() < at + last.size() || text.compare(text.size() - last.size(), last.size(), last) != 0)
        return -1;
    return literal + static_cast<long>(last.size());
}

// The number of the message box's text (5000 to 7999), its arguments filled in; 0 when it is none of
// them. Where the text fits several catalogue texts (one with few words around its holes fits many),
// the one that matches most of the text's own words wins.
inline unsigned NumberOf(const std::string& text) {
    unsigned best = 0;
    long most = 0; // a text of holes alone says nothing
    for (unsigned n = 5000; n < 8000; ++n) {
        const long literal = MatchOf(text, LoadMessage(n));
        if (literal > most) {
            most = literal;
            best = n;
        }
    }
    return best;
}

// message=N on standard output for the text of a box shown.
inline void PrintNumberOf(const std::string& text) {
    std::printf("message=%u\n", NumberOf(text));
}

// message: TEXT, then message=N, for the text of a box shown.
inline void PrintTextAndNumberOf(const std::string& text) {
    std::printf("message: %s\n", text.c_str());
    PrintNumberOf(text);
}

// What a user's click sets off, run as Topaxa's event loop runs it: an error that ends the handler goes to
// the application's handler, which shows its message (a file that cannot be written: 5311, 5302 ...),
// where it would end the tool. False when the handler ended so.
inline bool AsUser(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (...) {
        platform::ui::application().HandleException(std::current_exception());
        return false;
    }
}

// True where anything lies at `path`, a link that leads nowhere or round in a circle too: the tools say "no
// project" only where nothing is there and leave whatever else lies there to the open, which names it.
inline bool SomethingAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A button or menu item clicked as a user does.
template <class Clickable> bool Click(Clickable& control) {
    return AsUser([&] { control.Click(); });
}

} // namespace tool_messages
