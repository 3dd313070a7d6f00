#include "platform/ui/qt/WindowedStart.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace platform::ui::qt {

namespace {

// The toolkit's switches that take a value, and those that take none; each also with two dashes.
const char* const kValueSwitches[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",     "geometry",           "title",         "name"};
const char* const kFlagSwitches[] = {"reverse", "widgetcount", "nograb", "dograb"};

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The value of the last "-NAME VALUE" or "--NAME VALUE" among the arguments.
std::string switchValue(int argc, char** argv, std::string_view name) {
    std::string value;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view a = argv[i];
        if (a.rfind("--", 0) == 0) a.remove_prefix(1);
        if (a.size() == name.size() + 1 && a[0] == '-' && a.substr(1) == name) value = argv[++i];
    }
    return value;
}

} // namespace

void AcceptToolkitSwitches(cmdline::Parser& parser) {
    const auto ignore = [](const std::vector<std::string>&) { return std::string(); };
    for (const char* name : kValueSwitches) {
        parser.Values(std::string("-") + name, 1, ignore);
        parser.Values(std::string("--") + name, 1, ignore);
    }
    for (const char* name : kFlagSwitches) {
        parser.Values(std::string("-") + name, 0, ignore);
        parser.Values(std::string("--") + name, 0, ignore);
    }
}

std::optional<std::string> MissingDisplay(int argc, char** argv) {
    std::string platforms = switchValue(argc, argv, "platform");
    if (platforms.empty()) platforms = environment("QT_QPA_PLATFORM");
    const bool x11 = !environment("DISPLAY").empty() || !switchValue(argc, argv, "display").empty();
    const bool wayland = !environment("WAYLAND_DISPLAY").empty();
    // Without a platform named the toolkit takes the desktop's: X11, or Wayland in a Wayland session.
    if (platforms.empty()) {
        if (x11 || wayland) return std::nullopt;
        return std::string("DISPLAY is not set");
    }
    // A list "wayland;xcb" is tried in order: one usable platform is enough.
    std::string_view rest = platforms;
    std::string why;
    while (!rest.empty()) {
        const auto semicolon = rest.find(';');
        std::string_view entry = rest.substr(0, semicolon);
        rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        const std::string_view name = entry.substr(0, entry.find(':')); // "offscreen:options"
        if (name == "xcb") {
            if (x11) return std::nullopt;
            why = "DISPLAY is not set";
        } else if (name.rfind("wayland", 0) == 0) {
            if (wayland) return std::nullopt;
            why = "WAYLAND_DISPLAY is not set";
        } else if (!name.empty()) {
            return std::nullopt; // offscreen, minimal, vnc, a framebuffer: no display needed
        }
    }
    return why.empty() ? std::nullopt : std::optional<std::string>(why);
}

std::optional<int> CheckDisplay(const std::string& program, int argc, char** argv) {
    auto why = MissingDisplay(argc, argv);
    if (!why) return std::nullopt;
    std::fprintf(stderr,
                 "%s: needs a display for its windows (%s): start it in a desktop session, or without "
                 "windows with QT_QPA_PLATFORM=offscreen\n",
                 program.c_str(), why->c_str());
    std::fflush(stderr);
    return 1;
}

std::optional<int> ReadWindowedCommandLine(cmdline::Parser& parser, int argc, char** argv) {
    AcceptToolkitSwitches(parser);
    if (auto end = parser.Parse(argc, argv)) return end;
    return CheckDisplay(parser.Program(), argc, argv);
}

} // namespace platform::ui::qt
