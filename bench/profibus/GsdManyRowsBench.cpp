// gsd_rows_bench [--small]: a maker's GSD file whose block of 54 parameter rows (each with its text table)
// is repeated 200 and 500 times (29,000 lines), read as gsddump reads it (every reader in one read scope,
// the parameter rows with their default texts) and as Topaxa's parameter page reads the rows alone. The
// time should grow with the rows, not with their square. With --small each case runs once on 2 repeats.
#include "GoogleBench.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDpGSD2.h"
#include "configurator/profibus/tests/ManyRowsGsd.h"
#include "configurator/profibus/tools/GsdDump.h"
#include "platform/fs/fs.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string_view>
#include <vector>

namespace {

bool Small = false; // --small: 2 repeats, one iteration each

std::filesystem::path WriteGsd(const platform::fs::TempDir& dir, int repeats) {
    const auto path = dir.path() / "DRIVE7.GSD";
    platform::fs::atomicReplace(path, ManyRowsGsd(repeats));
    return path;
}

void GsdDumpOfTheSlave(benchmark::State& state) {
    const platform::fs::TempDir dir("gsd-rows-bench");
    const auto path = WriteGsd(dir, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::ostringstream out, err;
        if (GsdDump(path, "", out, err) != 0) state.SkipWithError(err.str().c_str());
    }
    state.counters["rows"] = static_cast<double>(state.range(0) * ManyRowsBlocks);
}

void ParameterRows(benchmark::State& state) {
    const platform::fs::TempDir dir("gsd-rows-bench");
    const auto path = WriteGsd(dir, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ui::StringGrid grid(nullptr, "ParaGrid");
        grid.SetColCount(14);
        int rows = 0;
        if (GSD.ReadExtUserPrmData(path, "", rows, grid) != 0) state.SkipWithError("the rows were refused");
        benchmark::DoNotOptimize(rows);
    }
}

void Register() {
    const std::vector<std::int64_t> repeats =
        Small ? std::vector<std::int64_t>{2} : std::vector<std::int64_t>{200, 500};
    for (auto* b : {benchmark::RegisterBenchmark("GsdDumpOfTheSlave", GsdDumpOfTheSlave),
                    benchmark::RegisterBenchmark("ParameterRows", ParameterRows)}) {
        for (auto n : repeats)
            b->Arg(n);
        b->Unit(benchmark::kMillisecond);
        if (Small) b->Iterations(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    return RunGoogleBenchmarks(argc, argv, Small, Register);
}
