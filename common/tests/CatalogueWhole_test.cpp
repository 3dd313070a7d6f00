// Every text of the catalogues, of both languages and of every program's overlay, arrives whole through
// the reader the programs use (LoadMessage over the built language library): none is cut at any length.
#include "common/MMessage.h"

#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace stdfs = std::filesystem;

namespace {

// The catalogue's texts by number, with the escapes the catalogue builder takes (\n \t \\) undone.
std::map<unsigned, std::string> catalogueTexts(const stdfs::path& file) {
    std::ifstream in(file);
    std::map<unsigned, std::string> texts;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        std::string text;
        for (std::size_t i = tab + 1; i < line.size(); ++i) {
            char c = line[i];
            if (c == '\\' && i + 1 < line.size()) {
                c = line[++i];
                c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
            }
            text.push_back(c);
        }
        texts[static_cast<unsigned>(std::stoul(line.substr(0, tab)))] = text;
    }
    return texts;
}

} // namespace

TEST(CatalogueWhole, EveryTextOfBothLanguagesArrivesWholeThroughLoadMessage) {
    const stdfs::path sources = stdfs::path(SUITE_SOURCE_DIR) / "language";
    const stdfs::path built = stdfs::path(SUITE_DIR) / "Language";
    // "" is the shared catalogue; every folder with a de.tsv is a program's overlay over it.
    std::vector<std::string> programs = {""};
    for (const auto& e : stdfs::directory_iterator(sources))
        if (e.is_directory() && stdfs::exists(e.path() / "de.tsv")) programs.push_back(e.path().filename());
    ASSERT_GT(programs.size(), 1u);
    std::size_t longest = 0, checked = 0;
    for (const std::string& program : programs)
        for (auto [library, file, so] : {std::tuple{"Deutsch.Dll", "de.tsv", "Deutsch.so"},
                                         std::tuple{"Englisch.Dll", "en.tsv", "Englisch.so"}}) {
            ProgramFolder folder;
            stdfs::create_directories(folder.path() / "Language" / program);
            folder.installLibrary(built / program / so, (stdfs::path(program) / so).string());
            SetLanguageFolder((stdfs::path("Language") / program).string());
            MGlobalRecord.LanguageLibrary = library;
            LoadLanguageDll();
            ASSERT_TRUE(LanguageLibraryHandle.loaded()) << program << " " << library;
            auto texts = catalogueTexts(sources / file);
            if (!program.empty())
                for (auto& [n, text] : catalogueTexts(sources / program / file))
                    texts[n] = text;
            for (const auto& [n, text] : texts) {
                EXPECT_EQ(LoadMessage(n), text) << program << " " << library << " " << n;
                longest = std::max(longest, text.size());
                ++checked;
            }
        }
    SetLanguageFolder("Language");
    // The catalogues hold texts longer than the 255 bytes a fixed buffer of 256 would take.
    EXPECT_GT(longest, 255u);
    EXPECT_GT(checked, 1000u);
}
