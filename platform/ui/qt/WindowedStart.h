// How a windowed program starts, before it makes its renderer: its command line read (the toolkit's own
// switches taken beside the program's), then whether there is a display for its windows. A program
// without one says so in one line and ends, instead of the toolkit aborting it.
#pragma once

#include "platform/process/cmdline.h"

#include <optional>
#include <string>

namespace platform::ui::qt {

// The toolkit's own switches (-platform NAME, -style NAME, -display NAME, -reverse, ...), which the
// renderer's application object reads itself; the program only lets them pass.
void AcceptToolkitSwitches(cmdline::Parser& parser);

// Why the windows of a program started with these arguments in this environment could not be shown
// (the platform the toolkit would take needs a display, and none is named); nullopt when there is one,
// or when the platform needs none (QT_QPA_PLATFORM=offscreen).
std::optional<std::string> MissingDisplay(int argc, char** argv);

// Reads the command line (with the toolkit's switches) and looks for a display. nullopt: the program
// goes on; otherwise the status it ends with, its line written (2 for a refused command line, 1 without
// a display).
std::optional<int> ReadWindowedCommandLine(cmdline::Parser& parser, int argc, char** argv);

// Only the display check, for a program that has read its command line already.
std::optional<int> CheckDisplay(const std::string& program, int argc, char** argv);

} // namespace platform::ui::qt
