// Writes the template program file "img@@@st" of the CPU data-block export: 3200 bytes, our own header at
// the start and zeros after it. The export writes the program name, the DB1 block's lengths and its text
// into a copy; every other byte is the template's.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_cpu_template PROGRAM_FOLDER\n");
        return 2;
    }
    std::vector<char> file(3200, 0);
    const std::string header = "TPXS5D01"; // our program file template, layout 1
    std::copy(header.begin(), header.end(), file.begin());
    const auto target = std::filesystem::path(argv[1]) / "img@@@st";
    const auto temporary = std::filesystem::path(argv[1]) / "img@@@st.tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        if (!out) {
            std::fprintf(stderr, "make_cpu_template: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::fprintf(stderr, "make_cpu_template: cannot write %s\n", target.c_str());
        return 1;
    }
    return 0;
}
