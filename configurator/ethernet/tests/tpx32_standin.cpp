// A stand-in for the CP image converter, for the tests of the import and export: its Konvert calls the
// callback with the kinds that the environment variable TPX32_STANDIN_KINDS lists ("11,0,7"; each with the
// name "N<kind>"), stops at the first non-zero answer and returns it, else the status in
// TPX32_STANDIN_STATUS (default 0). Each call is appended to the file TPX32_STANDIN_LOG names, when set.
#include "converter/include/tpx32.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

extern "C" SUITE_EXPORT int32_t Konvert(const char* file, const char* databaseDir, const char* stationTable,
                                        int32_t recordIndex, const char* connectionTable, int32_t type,
                                        KonvertCallback callback) {
    if (const char* log = std::getenv("TPX32_STANDIN_LOG")) {
        std::ofstream out(log, std::ios::app);
        out << file << '|' << databaseDir << '|' << stationTable << '|' << recordIndex << '|'
            << connectionTable << '|' << type << '\n';
    }
    if (const char* kinds = std::getenv("TPX32_STANDIN_KINDS")) {
        std::stringstream list(kinds);
        std::string kind;
        while (std::getline(list, kind, ',')) {
            const std::string name = "N" + kind;
            if (const int32_t r = callback(std::atoi(kind.c_str()), name.c_str())) return r;
        }
    }
    const char* status = std::getenv("TPX32_STANDIN_STATUS");
    return status ? std::atoi(status) : 0;
}
