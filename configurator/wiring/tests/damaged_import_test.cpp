// Damaged images as users meet them (a block of the file zeroed), imported through the tree's import button
// of the test tools: the tool ends normally, and an image that is refused leaves the project as it was.
#include "configurator/wiring/tests/ImportTools.h"

#include <gtest/gtest.h>

using namespace import_tools;
namespace stdfs = std::filesystem;

namespace {

struct Damage {
    const char* what;
    const char* tool;
    const char* project;
    const char* dataDir;
    const char* image;
    const char* printed;  // what the tool prints for the new node
    std::size_t from, to; // the bytes set to 0
};

TEST(DamagedImport, ABlockOfZerosIsImportedOrRefusedAndARefusalLeavesTheProjectAsItWas) {
    platform::fs::TempDir work("damaged-import");
    ASSERT_EQ(std::system((kBin + "/tools/make_demo_project " + work.path().string()).c_str()), 0);
    const stdfs::path demo = work.path() / "Demo";
    const Damage cases[] = {
        // The CPU's reserved ranges from the third input's start on: half ranges, and ranges of address 0
        // that the modules at 0 collide with (imported with the collision warnings, as any collision).
        {"cpu reserved ranges", "cpuimage", "Demo.kpj", "Demo", "cpu1.cfg", "cpu=", 5566, 5593},
        {"cpu module types and parameters", "cpuimage", "Demo.kpj", "Demo", "cpu1.cfg", "cpu=", 2116, 4300},
        {"cpu whole tail", "cpuimage", "Demo.kpj", "Demo", "cpu1.cfg", "cpu=", 4740, 6523},
        {"dp master's bus and master records", "dpimage", "Profibus.kpj", "Profibus", "profi.2bf",
         "master=", 4300, 5300},
        {"dp slave record header", "dpimage", "Profibus.kpj", "Profibus", "profi.2bf", "master=", 5534, 5640},
    };
    // The images of the demo as it is made, and the demo kept to start each case from.
    std::string out;
    ASSERT_EQ(RunTool(kBin + "/tests/cpuimage export " + (demo / "Demo.kpj").string() + " 0 " +
                          (work.path() / "cpu1.cfg").string(),
                      out),
              0)
        << out;
    ASSERT_EQ(RunTool(kBin + "/tests/dpimage export " + (demo / "Profibus.kpj").string() + " 0 " +
                          (work.path() / "profi.2bf").string(),
                      out),
              0)
        << out;
    const stdfs::path pristine = work.path() / "pristine";
    stdfs::copy(demo, pristine, stdfs::copy_options::recursive);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stdfs::remove_all(demo);
        stdfs::copy(pristine, demo, stdfs::copy_options::recursive);
        const std::string tool = kBin + "/tests/" + c.tool;
        const std::string project = (demo / c.project).string();
        const stdfs::path image = work.path() / (std::string("damaged-") + c.image);
        auto bytes = platform::fs::readFile(work.path() / c.image);
        ASSERT_TRUE(bytes);
        ASSERT_GT(bytes->size(), c.to);
        for (std::size_t i = c.from; i <= c.to; ++i)
            (*bytes)[i] = '\0';
        ASSERT_TRUE(platform::fs::atomicReplace(image, *bytes));
        const Dump before = DumpTables(demo / c.dataDir);
        const int status = RunTool(tool + " import " + project + " " + image.string(), out);
        EXPECT_TRUE(status == 0 || status == 1) << "the tool broke off: " << status << "\n" << out;
        if (c.from == 5566) {
            EXPECT_NE(out.find("cpu=2"), std::string::npos) << out;
        }
        if (out.find(c.printed) == std::string::npos) {
            EXPECT_NE(out.find("message"), std::string::npos) << out;
            EXPECT_EQ(DumpTables(demo / c.dataDir), before);
        }
    }
}

} // namespace
