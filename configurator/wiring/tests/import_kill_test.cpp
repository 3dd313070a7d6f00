// The tree's import killed at many points: the test tools import an image into a copy of the demo project
// as a user does through the import button, and strace kills them just before their n-th change of a file
// (a write, rename, unlink or truncate). Whoever opens the project next finds it as it was before the import
// or holding the whole import, never half of it.
#include "configurator/wiring/tests/ImportTools.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace import_tools;
namespace stdfs = std::filesystem;
namespace pfs = platform::fs;

namespace {

struct ImportCase {
    const char* what;
    const char* tool;       // in build/tests
    const char* project;    // in the demo folder
    const char* dataDir;    // its data folder
    const char* exportArgs; // the image the import reads, exported from the demo itself
    const char* image;
};

class ImportKill : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportKill, AKilledImportLeavesTheOldProjectOrTheWholeImport) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed or cannot trace here (scripts/deps.sh)";
    const ImportCase& c = GetParam();
    pfs::TempDir work("import-kill");
    ASSERT_EQ(std::system((kBin + "/tools/make_demo_project " + work.path().string()).c_str()), 0);
    const stdfs::path demo = work.path() / "Demo";
    const std::string tool = kBin + "/tests/" + c.tool;
    const std::string project = (demo / c.project).string();
    const std::string image = (work.path() / c.image).string();
    ASSERT_EQ(RunTool(tool + " export " + project + " " + c.exportArgs + " " + image), 0);
    const stdfs::path pristine = work.path() / "pristine";
    stdfs::copy(demo, pristine, stdfs::copy_options::recursive);
    auto reset = [&] {
        stdfs::remove_all(demo);
        stdfs::copy(pristine, demo, stdfs::copy_options::recursive);
    };
    const Dump before = DumpTables(pristine / c.dataDir);

    // The whole import, its file changes counted.
    const stdfs::path trace = work.path() / "trace";
    // The tool ends with 1 where the import warned (bus addresses of the demo's master taken again).
    const int status = RunTool(kStrace + " -f -qq -o " + trace.string() + " -e trace=" + kChanges + " " +
                               tool + " import " + project + " " + image);
    ASSERT_TRUE(status == 0 || status == 1) << status;
    int changes = 0;
    {
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);)
            if (line.find("resumed>") == std::string::npos) ++changes;
    }
    ASSERT_GT(changes, 10);
    const Dump whole = DumpTables(demo / c.dataDir);
    ASSERT_NE(whole, before);

    // Killed before change n, for n spread over the run and the last few of it.
    std::set<int> points;
    for (int i = 1; i <= 12; ++i)
        points.insert(1 + (changes - 1) * i / 13);
    for (int n = std::max(1, changes - 3); n <= changes; ++n)
        points.insert(n);
    int old = 0, imported = 0;
    for (int n : points) {
        SCOPED_TRACE("killed before change " + std::to_string(n) + " of " + std::to_string(changes));
        reset();
        RunTool(kStrace + " -f -qq -o /dev/null -e trace=" + kChanges + " -e inject=" + kChanges +
                ":signal=KILL:when=" + std::to_string(n) + " " + tool + " import " + project + " " + image);
        const Dump now = DumpTables(demo / c.dataDir);
        if (now == before)
            ++old;
        else if (now == whole)
            ++imported;
        else
            ADD_FAILURE() << "the project holds part of the import";
        EXPECT_FALSE(pfs::exists(demo / c.dataDir / ".tables.txn"));
    }
    EXPECT_GT(old, 0);
    EXPECT_GT(imported, 0);
}

INSTANTIATE_TEST_SUITE_P(TreeImports, ImportKill,
                         ::testing::Values(ImportCase{"cpu", "cpuimage", "Demo.kpj", "Demo", "0", "cpu1.cfg"},
                                           ImportCase{"dpmaster", "dpimage", "Profibus.kpj", "Profibus", "0",
                                                      "profi.2bf"}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
