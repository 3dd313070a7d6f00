// DZSL.ini with every form of the application's section, [Dazolink] and their key names that draws as the
// name with the suite's fonts: the library opens no server and makes no link, naming the file, or reads the
// form as the name itself. The library is a private copy loaded by name.
#include "DzslTestLib.h"
#include "platform/ini/ini.h"
#include "platform/ini/tests/DrawnForms.h"

#include "sim/ListeningPorts.h"

#include <unistd.h>

using namespace dzsl::testing;

namespace {

TEST(DzslDrawn, EveryFormThatDrawsAsASettingsNameKeepsTheServerClosedOrIsReadAsIt) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dzsl_drawn_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::uint16_t port = ReservedPort();
    const std::string server = "Address=0.0.0.0\nPort=" + std::to_string(port) + "\nAllow=10.0.0.7\n";
    const std::string timings = "LinkRequestWait=10000\n";
    DzslLib dz;
    ASSERT_NO_FATAL_FAILURE(dz.Load(dir, "[Brisko]\n" + server + "[Dazolink]\n" + timings));
    ASSERT_EQ(dz.slInit(0, 14), SL_OK);
    const std::u16string app = u"Brisko";
    const auto before = sim::ListeningPorts();
    const std::string file = (dir / "DZSL.ini").string();
    std::size_t named = 0, asItself = 0;
    for (const drawn_forms::Form& f : drawn_forms::Generate().forms) {
        const bool section = f.known == "Brisko" || f.known == "Dazolink";
        if (!section && f.section != "Brisko" && f.section != "Dazolink") continue;
        SCOPED_TRACE(f.what + ": " + platform::ini::QuotedText(f.name, 200));
        std::string text;
        if (section)
            text = "[" + f.name + "]\n" + (f.known == "Brisko" ? server : timings);
        else if (f.section == "Brisko")
            text = "[Brisko]\n" + f.name + "=10.0.0.9\n";
        else
            text = "[Brisko]\n" + server + "[Dazolink]\n" + f.name + "=10000\n";
        std::ofstream(dir / "DZSL.ini", std::ios::binary | std::ios::trunc) << text;
        const platform::ini::IniFile ini(dir / "DZSL.ini", platform::ini::IniFile::OtherLines::Refuse);
        if (ini.ReadProblem().empty() &&
            (f.section.empty() ? ini.SectionExists(f.known) : ini.ValueExists(f.section, f.known))) {
            ++asItself;
            continue;
        }
        ++named;
        SL_HSERVER s = 0;
        EXPECT_EQ(dz.slOpenServer(P(app), Recorder::Callback, 0, &s), SL_FAILED(SL_ERR_CONFIG));
        if (s) dz.slCloseServer(s, 0);
        std::int32_t code = 0;
        std::uint16_t said[600] = {};
        dz.slGetSlsError(&code, said, 600);
        EXPECT_NE(Narrow(said, 600).find(file), std::string::npos) << Narrow(said, 600);
        EXPECT_EQ(sim::ListeningPorts(), before);
    }
    EXPECT_GT(named, 1000u);
    std::printf("DZSL.ini: %zu drawn forms named, %zu read as the name\n", named, asItself);
    dz.slTerm();
    std::filesystem::remove_all(dir);
}

} // namespace
