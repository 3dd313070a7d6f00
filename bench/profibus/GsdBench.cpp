// gsd_bench [repetitions]: RefreshSlaveLists (families, station types of the chosen family, the chosen
// station type's file loaded) over 300 generated GSD files of 2 to 200 KB, and `grep -m1 -i Slave_Family`
// over the same files; prints both times and their ratio.
#include "common/MPath.h"
#include "configurator/profibus/ProfiDP.h"
#include "platform/fs/fs.h"
#include "platform/ui/Form.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>

namespace {

// A GSD file of about `size` bytes: the device keys first, as makers write them, then module blocks.
std::string MakeGsd(int n, std::size_t size, std::mt19937& rng) {
    std::string s = "#Profibus_DP\r\nGSD_Revision = 2\r\nVendor_Name = \"Bench\"\r\n";
    s += "Model_Name = \"Device " + std::to_string(n) + "\"\r\n";
    // The decimal digits of 1000 + n are written behind 0x, so they are read as hexadecimal: n =
    // 145 gives 0x1145. The numbers stay distinct, one per file.
    s += "Ident_Number = 0x" + std::to_string(1000 + n) + "\r\n";
    for (const char* k :
         {"Protocol_Ident = 0", "Station_Type = 0", "FMS_supp = 0", "Hardware_Release = \"A1\"",
          "Software_Release = \"V1\"", "9.6_supp = 1", "19.2_supp = 1", "1.5M_supp = 1", "12M_supp = 1",
          "MaxTsdr_9.6 = 60", "MaxTsdr_1.5M = 150", "MaxTsdr_12M = 800", "Redundancy = 0",
          "Repeater_Ctrl_Sig = 2", "Freeze_Mode_supp = 1", "Sync_Mode_supp = 1", "Auto_Baud_supp = 1",
          "Min_Slave_Intervall = 6", "Modular_Station = 1"})
        s += std::string(k) + "\r\n";
    // The families 1 to 11 come round in turn, so each gets 27 or 28 of the 300 files; n = 145
    // gets 1 + 145 % 11 = 3.
    s += "Slave_Family = " + std::to_string(1 + n % 11) + "\r\n";
    s += "Max_Module = 32\r\nMax_Diag_Data_Len = 16\r\nUser_Prm_Data_Len = 3\r\nUser_Prm_Data = 0,0,1\r\n";
    // The parameter block that every module's row names (a file naming a block it lacks is refused).
    s += "ExtUserPrmData = 1 \"Inputs filtered\"\r\nUnsigned8 0 0-1\r\nEndExtUserPrmData\r\n";
    // The size is tested before each module, so a file ends with a whole block and runs past
    // `size` by less than one block.
    for (int m = 0; s.size() < size; ++m) {
        // The identifier is two decimal digits from 10 to 89, which also form a valid hexadecimal
        // byte, 0x10 to 0x89.
        s += "Module = \"Module " + std::to_string(m) + " 8DI DC24V\" 0x" + std::to_string(10 + rng() % 80) +
             "\r\n; digital inputs, channel group " + std::to_string(m) + "\r\n";
        s += "Ext_Module_Prm_Data_Len = 1\r\nExt_User_Prm_Data_Ref(0) = 1\r\nEndModule\r\n";
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    platform::fs::TempDir program("gsd-bench");
    SetProgramDir(program.path().string());
    MGlobalRecord.GsdDir = "\\GSD\\Deutsch";
    const auto dir = program.path() / "GSD" / "Deutsch";
    std::filesystem::create_directories(dir);
    // The fixed seed gives the same sizes and identifiers in every run, so the times of separate
    // runs compare the same files.
    std::mt19937 rng(3);
    std::size_t total = 0;
    for (int n = 0; n < 300; ++n) {
        // The range is 2,048 to 204,799 bytes.
        const std::size_t size = 2048 + static_cast<std::size_t>(rng() % (200 * 1024 - 2048));
        const std::string text = MakeGsd(n, size, rng);
        total += text.size();
        // The temporary stream is closed at the end of the statement, so each file is written out
        // before the timing starts. Binary mode keeps the \r\n as generated.
        std::ofstream(dir / ("dev" + std::to_string(n) + ".gsd"), std::ios::binary) << text;
    }

    platform::ui::Form form("DBForm");
    auto& families = form.add<platform::ui::ComboBox>("SlaveFamilie");
    auto& types = form.add<platform::ui::ComboBox>("Stationstyp");
    families.SetText("I/O");
    using Clock = std::chrono::steady_clock;
    // The fastest run counts, which leaves out delays from other processes and the first run's
    // cold caches. As reps is at least 1, the starting value 1e99 is always replaced.
    auto best = [&](auto&& run) {
        double fastest = 1e99;
        for (int r = 0; r < reps; ++r) {
            const auto t0 = Clock::now();
            run();
            fastest = std::min(fastest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        return fastest;
    };
    const double ours = best([&] { GSDSlave.RefreshSlaveLists(form, "Device 145"); });
    // The path stays unquoted for the shell to expand *.gsd, so the time measured includes
    // starting the shell and grep.
    const std::string grep = "grep -m1 -i Slave_Family " + (dir / "*.gsd").string() + " > /dev/null";
    const double theirs = best([&] {
        if (std::system(grep.c_str()) != 0) std::cerr << "grep failed\n";
    });
    std::printf("files 300, %zu KB; families %zu, station types %zu, loaded %s\n", total / 1024,
                families.Items().size(), types.Items().size(), GSDSlave.GsdFileName.c_str());
    // Empty lists end the run with an error, since a refresh that found nothing would give a
    // meaningless ratio.
    if (families.Items().empty() || types.Items().empty()) {
        std::fprintf(stderr, "the catalogue found no slave in the generated files\n");
        return 1;
    }
    std::printf("RefreshSlaveLists %.2f ms, grep -m1 -i Slave_Family %.2f ms, ratio %.2f (best of %d)\n",
                ours, theirs, ours / theirs, reps);
    return 0;
}
