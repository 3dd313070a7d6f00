// Time of one export of a station with many connections into a CP image, against one import of that
// image into the station and a connection table (the import writes its rows in one batch). Each figure
// is the median of several rounds, flushes included.
#include "BenchSupport.h"
#include "KonvertFixture.h"
#include "converter/KonvertTables.h"
#include "converter/include/tpx32.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"
#include "platform/table/schemas/schemas.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using platform::table::Table;
namespace schemas = platform::table::schemas;
using Clock = BenchClock;

namespace {
// The import's callback gets no pointer to data of its caller, so the count has to live outside
// the function.
int rowsSeen = 0;
int32_t countRows(int32_t, const char*) {
    ++rowsSeen;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const int connections = argc > 1 ? std::atoi(argv[1]) : 127;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    auto lib = platform::dynlib::Library::load(SUITE_DIR, "tpx32.dll");
    // A library that won't load and a missing Konvert both end in a null pointer and the one
    // message below. The library object must live as long as konvert is called, since the function
    // lies in that library.
    auto konvert = lib.loaded() ? lib.bind<KonvertFct>("Konvert") : nullptr;
    if (!konvert) {
        std::fprintf(stderr, "tpx32 cannot be loaded: %s\n", lib.error().c_str());
        return 1;
    }
    platform::fs::TempDir dir("tpx32-bench");
    {
        // Both tables go out of scope with this block, before Konvert gets the same files by name.
        Table s, v;
        CreateTable(s, dir.path(), "S1.db", schemas::fieldsOf(schemas::Family::Station));
        s.append();
        tpx::applyValues(s, fixture::stationRow());
        s.post();
        CreateTable(v, dir.path(), "V1.db", schemas::fieldsOf(schemas::Family::Connection));
        const auto kinds = fixture::connectionRows();
        v.beginBatch();
        for (int i = 0; i < connections; ++i) {
            // This is a copy, as the name is replaced while the fixture's rows are used again in
            // turn.
            tpx::RowValues row = kinds[static_cast<std::size_t>(i) % kinds.size()];
            row.setText("Verbindungsname", "Verbindung " + std::to_string(i));
            v.append();
            tpx::applyValues(v, row);
            v.post();
        }
        v.endBatch();
    }
    const auto image = dir.path() / "station.tpx";
    std::vector<double> exports, imports;
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        if (konvert(image.c_str(), dir.path().c_str(), "S1.db", 0, "V1.db", KONVERT_EXPORT_ETHERNET, nullptr))
            return 1;
        exports.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // The count starts afresh for each import, or the check below would fail from the second
        // round on.
        rowsSeen = 0;
        start = Clock::now();
        // The connections go into V2.db, so V1.db stays as it was for the next round's export.
        if (konvert(image.c_str(), dir.path().c_str(), "S1.db", 0, "V2.db", KONVERT_IMPORT_ETHERNET,
                    countRows))
            return 1;
        imports.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // A full import calls back once more than there are connections: 128 times for 127.
        if (rowsSeen != connections + 1) {
            std::fprintf(stderr, "the import reported %d rows, not %d\n", rowsSeen, connections + 1);
            return 1;
        }
    }
    const double e = Median(exports), i = Median(imports);
    // A ratio above 1 means the import is the slower one: 2 ms out and 5 ms in give 2.50x.
    std::printf("%d connections, median of %d: export %.2f ms, import %.2f ms (%.2f ms a row); import/export "
                "%.2fx\n",
                connections, rounds, e, i, i / connections, i / e);
    return 0;
}
