// Every text number that the code uses has a text in both language libraries, and both libraries hold
// the same numbers.
#include "language/include/LanguageLibrary.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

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
                used.emplace(n, stdfs::relative(it->path(), root).string() + ":" + std::to_string(lineNo));
            }
        }
    }
    return used;
}

std::set<unsigned> catalogueNumbers(const char* file) {
    std::ifstream in(stdfs::path(SUITE_SOURCE_DIR) / "language" / file);
    std::set<unsigned> numbers;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        numbers.insert(static_cast<unsigned>(std::stoul(line.substr(0, line.find('\t')))));
    }
    return numbers;
}
} // namespace

TEST(Catalogue, EveryNumberTheCodeUsesHasATextInBothLanguages) {
    auto used = numbersUsedByTheCode();
    ASSERT_FALSE(used.empty());
    for (const char* lib : {"Deutsch.Dll", "Englisch.Dll"}) {
        auto l = platform::dynlib::Library::load(stdfs::path(SUITE_DIR) / "Language", lib);
        ASSERT_TRUE(l.loaded()) << l.error();
        auto text = l.bind<LanguageTextFn>("LanguageText");
        ASSERT_NE(text, nullptr);
        char buf[256];
        for (auto& [n, where] : used)
            EXPECT_GT(text(n, buf, sizeof buf), 0)
                << lib << " has no text " << n << " (used at " << where << ")";
    }
}

TEST(Catalogue, BothLanguagesHoldTheSameNumbers) {
    auto de = catalogueNumbers("de.tsv"), en = catalogueNumbers("en.tsv");
    for (auto n : de)
        EXPECT_TRUE(en.count(n)) << n << " is German only";
    for (auto n : en)
        EXPECT_TRUE(de.count(n)) << n << " is English only";
}

TEST(Catalogue, LookupCopiesWithinTheBuffer) {
    auto l = platform::dynlib::Library::load(stdfs::path(SUITE_DIR) / "Language", "Deutsch.Dll");
    ASSERT_TRUE(l.loaded());
    auto text = l.bind<LanguageTextFn>("LanguageText");
    char buf[3] = {'x', 'x', 'x'};
    int n = text(1, buf, sizeof buf);
    EXPECT_LE(n, 2);
    EXPECT_EQ(buf[n], '\0');
    EXPECT_EQ(text(1, buf, 0), 0);
    EXPECT_EQ(text(1, nullptr, 10), 0);
    EXPECT_EQ(text(65535, buf, sizeof buf), 0);
}
