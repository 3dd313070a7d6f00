// The table layer under load: 10,000 rows posted one by one and as one batch; the CPU of one post in
// tables of 100, 1,000 and 10,000 rows (a post writes only the blocks it changed, so it should not grow
// with the table); the blob file after 1,000 memo posts to one row against one compacted copy; and
// opening every table of a project folder of 300 tables. With --small (as the tests run every benchmark
// once) each case runs once on a few rows, to show that it still runs; its figures mean nothing then.
#include "platform/fs/fs.h"
#include "platform/table/schemas/schemas.h"
#include "platform/table/table.h"

#include <benchmark/benchmark.h>

#include <string_view>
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

// A project folder of 300 tables: 60 of each of the station, connection, master, slave and module
// families, 8 rows each (the masters with both occupancy maps in the blob file).
void OpenProjectFolder(benchmark::State& state) {
    platform::fs::TempDir dir("bench");
    const std::pair<Family, const char*> families[] = {{Family::Station, "S"},
                                                       {Family::Connection, "V"},
                                                       {Family::DPHost, "H"},
                                                       {Family::DPSlave, "K"},
                                                       {Family::DPModul, "M"}};
    std::vector<std::string> names;
    for (const auto& [family, letter] : families)
        for (int n = 0; n < (Small ? 2 : 60); ++n) {
            Table t;
            t.setDatabaseName(dir.path());
            t.setTableName(std::string(letter) + std::to_string(n) + ".db");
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
            names.push_back(t.tableName());
        }
    for (auto _ : state) {
        int rows = 0;
        for (const auto& name : names) {
            Table t;
            t.setDatabaseName(dir.path());
            t.setTableName(name);
            t.open();
            rows += t.recordCount();
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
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
    open->Unit(benchmark::kMillisecond);
    if (Small) open->Iterations(1);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--small")
            Small = true;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    Register();
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
