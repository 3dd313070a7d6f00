// The table layer under load: 10,000 rows posted one by one and as one batch; the CPU of one post in
// tables of 100, 1,000 and 10,000 rows (a post writes only the blocks it changed, so it should not grow
// with the table); the blob file after 1,000 memo posts to one row against one compacted copy; and
// opening every table of a project folder of 30 and of 300 tables, whose time per table should not grow
// with the project (goal: 300 within 1.2 times 30). With --small (as the tests run every benchmark
// once) each case runs once on a few rows, to show that it still runs; its figures mean nothing then.
#include "GoogleBench.h"
#include "platform/fs/fs.h"
#include "platform/fs/names.h"
#include "platform/table/schemas/schemas.h"
#include "platform/table/table.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

using namespace platform::table;
using platform::table::schemas::Family;

namespace {

bool Small = false; // --small: a few rows, one iteration each

void CreateConnections(Table& t, const std::filesystem::path& dir, const std::string& name) {
    t.setDatabaseName(dir);
    t.setTableName(name);
    t.fieldDefs() = schemas::fieldsOf(Family::Connection);
    t.createTable();
    t.open();
}

void AppendConnection(Table& t, int i) {
    t.append();
    t.fieldByName("Verbindung").setAsInteger(i % 5);
    t.fieldByName("Verbindungsname").setAsString("Verbindung " + std::to_string(i));
    t.fieldByName("Auftragsnummer0").setAsInteger(i % 199 + 1);
    t.fieldByName("LokalerPort").setAsInteger(1000 + i % 1000);
    t.post();
}

void PostOneByOne(benchmark::State& state) {
    for (auto _ : state) {
        platform::fs::TempDir dir("bench");
        Table t;
        CreateConnections(t, dir.path(), "V0.db");
        for (int i = 0; i < state.range(0); ++i)
            AppendConnection(t, i);
        benchmark::DoNotOptimize(t.recordCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PostInABatch(benchmark::State& state) {
    for (auto _ : state) {
        platform::fs::TempDir dir("bench");
        Table t;
        CreateConnections(t, dir.path(), "V0.db");
        t.beginBatch();
        for (int i = 0; i < state.range(0); ++i)
            AppendConnection(t, i);
        t.endBatch();
        benchmark::DoNotOptimize(t.recordCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One post (an edit of one row) in a table of n rows.
void PostInTableOf(benchmark::State& state) {
    platform::fs::TempDir dir("bench");
    Table t;
    CreateConnections(t, dir.path(), "V0.db");
    const int rows = static_cast<int>(state.range(0));
    t.beginBatch();
    for (int i = 0; i < rows; ++i)
        AppendConnection(t, i);
    t.endBatch();
    int i = 0;
    for (auto _ : state) {
        t.setRecNo(1 + (i * 7919) % rows);
        t.edit();
        t.fieldByName("LokalerPort").setAsInteger(2000 + i % 1000);
        t.post();
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

// 1,000 posts of a memo to one row: the blob file against that of one compacted copy of the table.
void MemoPostsOfOneRow(benchmark::State& state) {
    for (auto _ : state) {
        platform::fs::TempDir dir("bench");
        Table t;
        t.setDatabaseName(dir.path());
        t.setTableName("M0.db");
        t.fieldDefs() = {{"Name", FieldType::Alpha, 20}, {"Notiz", FieldType::Memo, 10}};
        t.createTable();
        t.open();
        t.append();
        t.post();
        for (int i = 0; i < (Small ? 10 : 1000); ++i) {
            t.edit();
            t.fieldByName("Notiz").setAsString("Notiz " + std::to_string(i) +
                                               std::string(200 + i % 300, 'x'));
            t.post();
        }
        Table copy;
        copy.setDatabaseName(dir.path());
        copy.setTableName("M1.db");
        copy.fieldDefs() = t.fieldDefs();
        copy.createTable();
        copy.open();
        copy.batchMove(t);
        copy.close();
        t.close();
        const double size = static_cast<double>(std::filesystem::file_size(t.mbPath()));
        const double compact = static_cast<double>(std::filesystem::file_size(copy.mbPath()));
        state.counters["mb_bytes"] = size;
        state.counters["compacted_bytes"] = compact;
        state.counters["ratio"] = size / compact;
    }
}

// A project folder of n tables: a fifth each of the station, connection, master, slave and module
// families, 8 rows each (the masters with both occupancy maps in the blob file), opened one after another
// as a project's open does, once the folder has settled (a project as it lies on disk). With the second
// argument 1 the files are spelt in capitals, as in a project copied from Windows, and opened by the
// names the project gives them ("S0.db" finds "S0.DB"). Reports the time per table and how often the
// folder was read per round.
void OpenProjectFolder(benchmark::State& state) {
    platform::fs::TempDir dir("bench");
    const std::pair<Family, const char*> families[] = {{Family::Station, "S"},
                                                       {Family::Connection, "V"},
                                                       {Family::DPHost, "H"},
                                                       {Family::DPSlave, "K"},
                                                       {Family::DPModul, "M"}};
    std::vector<std::string> names;
    for (const auto& [family, letter] : families)
        for (int n = 0; n < state.range(0) / 5; ++n) {
            Table t;
            t.setDatabaseName(dir.path());
            t.setTableName(std::string(letter) + std::to_string(n) + (state.range(1) ? ".DB" : ".db"));
            t.fieldDefs() = schemas::fieldsOf(family);
            t.createTable();
            t.open();
            t.beginBatch();
            for (int r = 0; r < 8; ++r) {
                t.append();
                for (int f = 0; f < t.fieldCount(); ++f)
                    if (t.field(f).type() == FieldType::Alpha) {
                        t.field(f).setAsString("x");
                        break;
                    }
                if (Field* map = t.findField("EMapping")) map->setAsBytes(platform::bytes::Bytes(256, 1));
                if (Field* map = t.findField("AMapping")) map->setAsBytes(platform::bytes::Bytes(256, 2));
                t.post();
            }
            t.endBatch();
            names.push_back(std::string(letter) + std::to_string(n) + ".db");
        }
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the folder's last change settles
    const std::uint64_t readsBefore = platform::fs::folderReads();
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int rows = 0;
        for (const auto& name : names) {
            Table t;
            t.setDatabaseName(dir.path());
            t.setTableName(name);
            t.open();
            rows += t.recordCount();
        }
        spent += std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
    state.counters["us_per_table"] = std::chrono::duration<double, std::micro>(spent).count() /
                                     static_cast<double>(state.iterations() * names.size());
    state.counters["folder_reads_per_round"] =
        static_cast<double>(platform::fs::folderReads() - readsBefore) /
        static_cast<double>(state.iterations());
}
void Register() {
    using Sizes = std::vector<std::int64_t>;
    auto sized = [](benchmark::internal::Benchmark* b, const Sizes& full, std::int64_t small) {
        for (auto n : Small ? Sizes{small} : full)
            b->Arg(n);
        return b;
    };
    const auto times = [](std::int64_t full) { return Small ? 1 : full; };
    sized(benchmark::RegisterBenchmark("PostOneByOne", PostOneByOne), {1000, 10000}, 20)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    auto* batch = sized(benchmark::RegisterBenchmark("PostInABatch", PostInABatch), {10000}, 20);
    batch->Unit(benchmark::kMillisecond);
    if (Small) batch->Iterations(1);
    sized(benchmark::RegisterBenchmark("PostInTableOf", PostInTableOf), {100, 1000, 10000}, 20)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(times(2000));
    benchmark::RegisterBenchmark("MemoPostsOfOneRow", MemoPostsOfOneRow)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    auto* open = benchmark::RegisterBenchmark("OpenProjectFolder", OpenProjectFolder);
    for (std::int64_t copied : {0, 1})
        for (std::int64_t n : Small ? Sizes{5, 30} : Sizes{30, 300})
            open->Args({n, copied});
    open->Unit(benchmark::kMillisecond);
    if (Small) open->Iterations(1);
}

} // namespace

int main(int argc, char** argv) {
    return RunGoogleBenchmarks(argc, argv, Small, Register);
}
