// The Profibus demo's DP master through the test tool as a user takes it through the tree: exported,
// imported under a new master and exported again, the image and its label file come back byte for byte;
// a file that is no image is refused naming the file, and the project's files stay as they were.
#include "configurator/wiring/tests/ImportTools.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

using namespace import_tools;
namespace stdfs = std::filesystem;

namespace {

class DemoImage : public ::testing::Test {
protected:
    pfs::TempDir work{"dpimage-demo"};
    stdfs::path demo;
    std::string tool = kBin + "/tests/dpimage";

    void SetUp() override {
        ASSERT_EQ(std::system((kBin + "/tools/make_demo_project " + work.path().string()).c_str()), 0);
        demo = work.path() / "Demo";
    }
    std::string project() const { return (demo / "Profibus.kpj").string(); }
    std::string file(const std::string& name) const { return (work.path() / name).string(); }
};

TEST_F(DemoImage, ExportImportExportGivesTheSameBytes) {
    std::string out;
    ASSERT_EQ(RunTool(tool + " export " + project() + " 0 " + file("a.2bf"), out), 0) << out;
    // The import takes the demo's bus addresses again (the tool ends with 1 for those warnings).
    RunTool(tool + " import " + project() + " " + file("a.2bf"), out);
    ASSERT_NE(out.find("master=1"), std::string::npos) << out;
    ASSERT_EQ(RunTool(tool + " export " + project() + " 1 " + file("b.2bf"), out), 0) << out;
    const auto a = pfs::readFile(file("a.2bf")), b = pfs::readFile(file("b.2bf"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), b->size());
    std::size_t differ = 0, first = std::string::npos;
    for (std::size_t i = 0; i < std::min(a->size(), b->size()); ++i)
        if ((*a)[i] != (*b)[i]) {
            ++differ;
            if (first == std::string::npos) first = i;
        }
    EXPECT_EQ(differ, 0u) << "first at " << first;
    EXPECT_EQ(pfs::readFile(file("a.seq")), pfs::readFile(file("b.seq")));
}

TEST_F(DemoImage, AFileThatIsNoImageIsRefusedNamingItAndTheProjectStaysAsItWas) {
    std::string out;
    ASSERT_EQ(RunTool(tool + " export " + project() + " 0 " + file("demo.2bf"), out), 0) << out;
    const auto image = *pfs::readFile(file("demo.2bf"));
    std::mt19937 rng(7);
    auto random = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(rng());
        s[0] = 'x'; // never the record mark
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"a few random bytes", random(300)},
        {"random bytes of an image's size", random(image.size())},
        {"an image whose master record lost its mark", image.substr(0, 4242) + "xx" + image.substr(4244)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = file("refused.2bf");
        ASSERT_TRUE(pfs::atomicReplace(path, c.bytes));
        const auto before = FolderBytes(demo);
        EXPECT_EQ(RunTool(tool + " import " + project() + " " + path, out), 1) << out;
        // One message, which ends with the file's path ("... cannot be opened or read: PATH").
        const auto at = out.find("message: ");
        ASSERT_NE(at, std::string::npos) << out;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        EXPECT_TRUE(line.ends_with(": " + path)) << line;
        EXPECT_EQ(out.find("message: ", at + 1), std::string::npos) << out;
        EXPECT_EQ(out.find("master="), std::string::npos) << out;
        // The files that changed, were added or went.
        const auto after = FolderBytes(demo);
        std::vector<std::string> changed;
        for (const auto& [name, bytes] : after)
            if (!before.contains(name) || before.at(name) != bytes) changed.push_back(name);
        for (const auto& [name, bytes] : before)
            if (!after.contains(name)) changed.push_back(name);
        EXPECT_EQ(changed, std::vector<std::string>{});
    }
}

} // namespace
