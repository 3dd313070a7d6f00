// gsddump_bench [runs [reading]]: the test tool gsddump on a maker's GSD file of 192 KB with 253 modules
// (generated), against a plain Python reader that prints the same module list from one pass over the file;
// prints how often gsddump's readers read the file from the disk, the median times of the reading alone
// (GsdDump in this process, the script timing itself) and of whole runs (program start included), and their
// ratios.
#include "BenchSupport.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/tests/MakerGsd.h"
#include "configurator/profibus/tools/GsdDump.h"
#include "platform/fs/fs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// One pass: comments cut, continued lines joined, the first value of each key, every module's name and
// identifiers with their input and output bytes.
const char* const PlainReader = R"(import sys, time
def read(path):
    text = open(path, 'rb').read().decode('cp1252')
    joined, cur = [], ''
    for raw in text.splitlines():
        line = raw.split(';', 1)[0].rstrip()
        if line.endswith('\\'):
            cur += line[:-1]
            continue
        joined.append(cur + line)
        cur = ''
    keys, modules = {}, []
    for line in joined:
        s = line.strip()
        low = s.lower()
        if low.startswith('module') and not low.startswith('modul_') and '"' in s:
            first = s.index('"')
            end = s.find('"', first + 1)
            name = s[first + 1:end].rstrip()
            rest = s[end + 1:]
            at = rest.find('0x')
            modules.append((name, rest[at:] if at >= 0 else ''))
        elif '=' in s:
            k, v = s.split('=', 1)
            keys.setdefault(k.strip().lower(), v.strip())
    out = ['Ident_Number=%d' % int(keys['ident_number'], 0),
           'Model_Name=%s' % keys['model_name'].strip('"'),
           'Family=%s' % keys.get('slave_family', '')]
    for name, ids in modules:
        inputs = outputs = 0
        for item in ids.split(','):
            item = item.strip()
            if not item:
                continue
            b = int(item, 16)
            n = ((b & 15) + 1) * (2 if b & 0x40 else 1)
            d = (b >> 4) & 3
            inputs += n if d in (1, 3) else 0
            outputs += n if d in (2, 3) else 0
        out.append('Module=%s|%s|%d|%d' % (name, ids, inputs, outputs))
    return '\n'.join(out) + '\n'
if len(sys.argv) > 2:
    # the reading alone, without the interpreter's start: the median of N readings in ms
    times = []
    for _ in range(int(sys.argv[2])):
        start = time.perf_counter()
        read(sys.argv[1])
        times.append((time.perf_counter() - start) * 1000)
    print('%.3f' % sorted(times)[len(times) // 2])
else:
    sys.stdout.write(read(sys.argv[1]))
)";

double MedianRun(const std::string& command, int runs) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = BenchClock::now();
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
        times.push_back(MsSince(start));
    }
    return Median(times);
}

// What a command prints, as a number.
double Printed(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return 0;
    char buf[64] = {};
    const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
    pclose(p);
    return got ? std::atof(buf) : 0;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    platform::fs::TempDir work("gsddump-bench");
    const auto gsd = work.path() / "MAKER.GSD";
    std::ofstream(gsd, std::ios::binary) << MakerGsd(253, 192 * 1024);
    const auto script = work.path() / "plain_reader.py";
    std::ofstream(script) << PlainReader;

    std::ostringstream out, err;
    const std::size_t before = TGsdFile::FileReads();
    if (GsdDump(gsd, "", out, err) != 0) {
        std::fprintf(stderr, "gsddump failed: %s\n", err.str().c_str());
        return 1;
    }
    const std::size_t reads = TGsdFile::FileReads() - before;

    // The reading alone: GsdDump in this process against the script's own clock.
    std::vector<double> readings;
    for (int r = 0; r < runs; ++r) {
        std::ostringstream o, e;
        const auto start = BenchClock::now();
        GsdDump(gsd, "", o, e);
        readings.push_back(MsSince(start));
    }
    const double ourReading = Median(readings);
    if (argc > 2 && std::string(argv[2]) == "reading") { // the reading alone, for a profiler
        std::printf("reading: GsdDump %.2f ms (median of %d)\n", ourReading, runs);
        return 0;
    }
    const double plainReading =
        Printed("python3 " + script.string() + " " + gsd.string() + " " + std::to_string(runs));
    // Whole runs, program start included.
    const std::string tool = std::string(SUITE_BINARY_DIR) + "/tests/gsddump " + gsd.string() + " >/dev/null";
    const std::string python = "python3 " + script.string() + " " + gsd.string() + " >/dev/null";
    const double ours = MedianRun(tool, runs);
    const double plain = MedianRun(python, runs);
    std::printf("file %ju bytes, 253 modules; gsddump reads it %zu time(s)\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size(gsd)), reads);
    std::printf("reading: GsdDump %.1f ms, plain Python reader %.1f ms, ratio %.2f\n", ourReading,
                plainReading, ourReading / plainReading);
    std::printf("whole runs: gsddump %.1f ms, python3 with the reader %.1f ms, ratio %.2f\n", ours, plain,
                ours / plain);
    std::printf("(medians of %d)\n", runs);
    return 0;
}
