// Every text number that the code uses has a text in both language libraries, and both libraries hold
// the same numbers.
#include "language/include/LanguageLibrary.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace stdfs = std::filesystem;

namespace {
// Numbers passed to the message routines or marked with MsgNo/TextNo, with the place of first use.
std::map<unsigned, std::string> numbersUsedByTheCode() {
    // Finds only literal numbers, with the name and the number on one line: MsgNo(12) counts,
    // MsgNo(n) does not. The second group is the number.
    static const std::regex use(
        R"(\b(ShowMessageById|ShowMessageByIdFmt|LoadMessage|MsgNo|TextNo)\s*\(\s*(\d+))");
    std::map<unsigned, std::string> used;
    const stdfs::path root = SUITE_SOURCE_DIR;
    for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator();
         ++it) {
        auto name = it->path().filename().string();
        if (it->is_directory() &&
            (name == "tests" || name == "build" || name.starts_with("build-") || name.starts_with("."))) {
            it.disable_recursion_pending(); // tests use numbers of their own test libraries
            continue;
        }
        auto ext = it->path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(it->path());
        std::string line;
        int lineNo = 0;
        while (std::getline(in, line)) {
            ++lineNo;
            if (auto c = line.find("//"); c != std::string::npos) line.erase(c); // comments name examples
            for (std::sregex_iterator m(line.begin(), line.end(), use), end; m != end; ++m) {
                unsigned n = static_cast<unsigned>(std::stoul((*m)[2].str()));
                // emplace keeps the entry already there, so a number used in several places is
                // reported with the one the directory walk met first.
                used.emplace(n, stdfs::relative(it->path(), root).string() + ":" + std::to_string(lineNo));
            }
        }
    }
    return used;
}

// Relies on well-formed lines, since stoul throws where no number stands; make_catalogue refuses
// such lines. A file that cannot be opened gives an empty map, so callers have to check for that.
std::map<unsigned, std::string> catalogueTexts(const stdfs::path& file) {
    std::ifstream in(file);
    std::map<unsigned, std::string> texts;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        texts[static_cast<unsigned>(std::stoul(line.substr(0, tab)))] = line.substr(tab + 1);
    }
    return texts;
}

std::set<unsigned> catalogueNumbers(const stdfs::path& file) {
    std::set<unsigned> numbers;
    for (const auto& [n, t] : catalogueTexts(file))
        numbers.insert(n);
    return numbers;
}

const stdfs::path Sources = stdfs::path(SUITE_SOURCE_DIR) / "language";

// The programs with an overlay catalogue of their own (language/<program>/de.tsv).
std::vector<std::string> overlayPrograms() {
    // Looks one level deep only. Folders beside the catalogues that hold no de.tsv are passed
    // over.
    std::vector<std::string> programs;
    for (const auto& e : stdfs::directory_iterator(Sources))
        if (e.is_directory() && stdfs::exists(e.path() / "de.tsv")) programs.push_back(e.path().filename());
    return programs;
}

// A library that does not load yields its error in angle brackets instead of a text, so the failed
// comparison in the test shows the reason. The result is copied into a string before the library
// handle goes out of scope. The buffer holds 255 bytes of text; a longer one would come back cut
// and not match its catalogue line.
std::string lookup(const stdfs::path& folder, const char* library, unsigned number) {
    auto l = platform::dynlib::Library::load(folder, library);
    if (!l.loaded()) return "<" + std::string(library) + " not loaded: " + l.error() + ">";
    auto text = l.bind<LanguageTextFn>("LanguageText");
    char buf[256];
    return text && text(number, buf, sizeof buf) > 0 ? buf : "";
}
} // namespace

TEST(Catalogue, EveryNumberTheCodeUsesHasATextInBothLanguages) {
    auto used = numbersUsedByTheCode();
    // With a wrong source root nothing would be found, and the loops below would pass without
    // checking a number.
    ASSERT_FALSE(used.empty());
    for (const char* lib : {"Deutsch.Dll", "Englisch.Dll"}) {
        auto l = platform::dynlib::Library::load(stdfs::path(SUITE_DIR) / "Language", lib);
        ASSERT_TRUE(l.loaded()) << l.error();
        auto text = l.bind<LanguageTextFn>("LanguageText");
        ASSERT_NE(text, nullptr);
        char buf[256];
        // EXPECT lets the loop go on, so one run lists all missing numbers. A text of length 0
        // counts as missing too, because LanguageText returns 0 for both.
        for (auto& [n, where] : used)
            EXPECT_GT(text(n, buf, sizeof buf), 0)
                << lib << " has no text " << n << " (used at " << where << ")";
    }
}

TEST(Catalogue, BothLanguagesHoldTheSameNumbers) {
    // Each folder is compared on its own: an overlay's German file has to match its own English
    // file, not the shared catalogue.
    std::vector<stdfs::path> folders = {Sources};
    for (const auto& program : overlayPrograms())
        folders.push_back(Sources / program);
    for (const auto& folder : folders) {
        auto de = catalogueNumbers(folder / "de.tsv"), en = catalogueNumbers(folder / "en.tsv");
        EXPECT_FALSE(de.empty()) << folder;
        for (auto n : de)
            EXPECT_TRUE(en.count(n)) << folder << ": " << n << " is German only";
        for (auto n : en)
            EXPECT_TRUE(de.count(n)) << folder << ": " << n << " is English only";
    }
}

// A program's libraries hold the shared texts with its overlay's over them; the shared libraries, which
// every other program loads, keep their own texts under the overlay's numbers.
TEST(Catalogue, OverlayTextsReplaceTheSharedOnesOnlyInTheProgramsLibraries) {
    const auto programs = overlayPrograms();
    // Makes sure that at least one overlay was found, as the loop below would otherwise pass
    // without testing anything.
    ASSERT_NE(std::find(programs.begin(), programs.end(), "qevano"), programs.end());
    const stdfs::path shared = stdfs::path(SUITE_DIR) / "Language";
    for (const auto& program : programs) {
        for (auto [lib, file] : {std::pair{"Deutsch.Dll", "de.tsv"}, std::pair{"Englisch.Dll", "en.tsv"}}) {
            const auto base = catalogueTexts(Sources / file),
                       overlay = catalogueTexts(Sources / program / file);
            ASSERT_FALSE(overlay.empty());
            for (const auto& [n, text] : overlay) {
                EXPECT_EQ(lookup(shared / program, lib, n), text) << program << " " << lib << " " << n;
                // A number that only the overlay has is skipped here, as the shared catalogue
                // gives no text to compare with.
                if (auto b = base.find(n); b != base.end()) {
                    EXPECT_EQ(lookup(shared, lib, n), b->second) << "shared " << lib << " " << n;
                }
            }
            // A number the overlay leaves alone reads as in the shared library.
            for (const auto& [n, text] : base)
                if (!overlay.count(n)) {
                    // One sample per library is enough. The map is ordered, so it is the lowest
                    // shared number that the overlay does not have.
                    EXPECT_EQ(lookup(shared / program, lib, n), text) << program << " " << lib << " " << n;
                    break;
                }
        }
    }
}

TEST(Catalogue, LookupCopiesWithinTheBuffer) {
    auto l = platform::dynlib::Library::load(stdfs::path(SUITE_DIR) / "Language", "Deutsch.Dll");
    ASSERT_TRUE(l.loaded());
    auto text = l.bind<LanguageTextFn>("LanguageText");
    // Three bytes leave room for two bytes of text and the zero. The buffer is filled with x so
    // that the zero found at buf[n] must come from the call.
    char buf[3] = {'x', 'x', 'x'};
    int n = text(1, buf, sizeof buf);
    EXPECT_LE(n, 2);
    EXPECT_EQ(buf[n], '\0');
    EXPECT_EQ(text(1, buf, 0), 0);
    EXPECT_EQ(text(1, nullptr, 10), 0);
    // Needs 65535 to stay unused in the shared German catalogue, although make_catalogue would
    // accept it as a number.
    EXPECT_EQ(text(65535, buf, sizeof buf), 0);
}
