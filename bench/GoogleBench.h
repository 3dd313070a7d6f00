// The main block of a benchmark on Google Benchmark: its own switch --small (each case once at a small
// size, as the tests run every benchmark) taken out of the arguments, its cases registered, then run.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string_view>
#include <vector>

inline int RunGoogleBenchmarks(int argc, char** argv, bool& small,
                               const std::function<void()>& registerCases) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--small")
            small = true;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    registerCases();
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
