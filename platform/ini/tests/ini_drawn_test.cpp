// Names judged by how they draw, not by the tables the check uses: every assigned code point of every plane,
// drawn with the suite's fonts, put in place of each letter of each name a server knows and inserted at each
// place of it. Each form that draws as the known name (a letter drawn like the one it replaces, a character
// drawn as nothing where it stands) is named when a file holds it, as a section or as a key.
#include "DrawnForms.h"
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"
#include "platform/ini/lookalike.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using drawn_forms::Form;
using platform::ini::IniFile;

TEST(DrawnNames, EveryFormThatDrawsAsAKnownNameIsNamed) {
    const drawn_forms::Forms forms = drawn_forms::Generate();
    ASSERT_GT(forms.drawnAlone, 100000u) << "the fonts draw too few characters to judge by";
    EXPECT_GT(forms.forms.size(), 1000u);
    platform::fs::TempDir dir("drawn");
    const auto file = dir.path() / "settings.ini";
    std::size_t named = 0, byReading = 0, asKnown = 0, letters = 0, marks = 0;
    for (const Form& f : forms.forms) {
        letters += f.what.find(" for ") != std::string::npos;
        marks += f.what.find(" over ") != std::string::npos;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << f.text;
        IniFile ini(file, IniFile::OtherLines::Refuse);
        ini.Hold();
        // Read as the known name itself (a character that shows as nothing is not read).
        if (ini.ReadProblem().empty() &&
            (f.section.empty() ? ini.SectionExists(f.known) : ini.ValueExists(f.section, f.known))) {
            ++asKnown;
            continue;
        }
        std::string said = ini.ReadProblem();
        byReading += !said.empty();
        if (said.empty()) said = platform::ini::LookAlikeProblem(ini, drawn_forms::Known());
        named += !said.empty();
        EXPECT_NE(said, "") << f.what << ": " << platform::ini::QuotedText(f.name, 200);
        // The message shows the name with what does not show as itself written as its code point.
        if (!said.empty()) {
            EXPECT_NE(said.find(drawn_forms::CodePoint(f.undrawn)), std::string::npos) << said;
        }
    }
    // Each character drawn as nothing, at every place of every name: a name holding it is no name of a
    // file, unless the reader leaves it out as it shows.
    std::size_t everyPlace = 0;
    for (UChar32 c : forms.nothing) {
        const std::string ch = drawn_forms::Utf8(c);
        const std::string read = platform::ini::IniFile::Parse("[A" + ch + "B]\n").front().name;
        if (read == "AB") continue;
        for (const std::string& n : forms.names)
            for (std::size_t i = 0; i <= n.size(); ++i, ++everyPlace)
                EXPECT_NE(platform::ini::NameProblem(n.substr(0, i) + ch + n.substr(i)), "")
                    << drawn_forms::CodePoint(c) << " at " << i << " of " << n;
    }
    std::printf(
        "%zu code points drawn, %zu of them as nothing (at every place of every name: %zu names); "
        "%zu forms read from a file draw as a known name (%zu with a letter drawn alike, %zu with a mark "
        "that adds nothing): %zu read as it, %zu named (%zu as a file that cannot be read, the rest as "
        "look-alikes)\n",
        forms.drawnAlone, forms.nothing.size(), everyPlace, forms.forms.size(), letters, marks, asKnown,
        named, byReading);
}

} // namespace
