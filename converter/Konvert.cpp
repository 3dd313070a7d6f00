// tpx32's entry point: opens the station table, dispatches to the conversion and turns every failure of
// the tables or the image into a result; nothing is thrown across the C boundary.
#include "converter/EthKonvert.h"
#include "converter/KonvertTables.h"
#include "converter/SsmKonvert.h"
#include "converter/include/tpx32.h"
#include "platform/fs/fs.h"
#include "platform/table/schemas/schemas.h"
#include "platform/table/transaction.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace tpx {
namespace {

using cpimage::CpImage;
using platform::table::Table;
namespace schemas = platform::table::schemas;

std::string textArg(const char* s) {
    return s ? std::string(s) : std::string();
}

int exportImage(Table& station, int index, std::optional<Table>& connections, const std::string& file,
                bool serial) {
    if (!moveToRow(station, index)) return kKonvertFailed;
    const MemoryRow stationRow = copyRow(station);
    std::vector<MemoryRow> rows;
    if (connections) {
        connections->open();
        rows = copyRows(*connections);
    }
    CpImage image;
    const std::vector<MemoryRow>* rowsArg = connections ? &rows : nullptr;
    const int built = serial ? BuildSerialImage(stationRow, rowsArg, image)
                             : BuildEthernetImage(stationRow, rowsArg, image);
    if (built != kKonvertOk) return built;
    const int written = image.WriteImageFile(file);
    return written == cpimage::kStatusOk ? kKonvertOk : cpimage::MapImageStatus(written);
}

// Opens the connection table for the import: an existing table of the import's layout keeps its file
// (its rows are replaced in one batch below); any other, or none, is created anew.
void openConnections(Table& target, const std::vector<platform::table::FieldDef>& fields) {
    if (target.exists()) {
        try {
            target.open();
            if (target.fieldDefs() == fields) return;
        } catch (const platform::table::TableError&) {
            // unreadable: created anew, as every import does
        }
        target.close();
    }
    target.fieldDefs() = fields;
    target.createTable();
    target.open();
}

// Replaces the rows of the open connection table by the imported ones, each followed by its callback,
// and writes them once. Every value is first tried in the edit buffer and dropped again, so a value that
// the table refuses ends the import before any row is written. Rows that a stopping callback leaves
// behind are kept, as when they are written one by one.
int writeConnections(Table& target, const ImageImport& in,
                     const std::function<int(int, const std::string&)>& report) {
    for (const ImportedRow& row : in.connections) {
        target.append();
        applyValues(target, row.values);
        target.cancel();
    }
    int result = kKonvertOk;
    target.beginBatch();
    for (target.first(); !target.isEmpty();)
        target.deleteRecord();
    for (const ImportedRow& row : in.connections) {
        target.append();
        applyValues(target, row.values);
        target.post();
        result = report(row.kind, row.name);
        if (result != 0) break;
    }
    target.endBatch();
    return result;
}

// Writes what an import read: the station row, then (when the image has connections and a table name
// was given) the connection table with one row per connection, each followed by its callback. All or
// nothing: when a table refuses a value or cannot be written, the station row gets its old values back
// and a connection table that the import made is removed.
int writeImport(Table& station, int index, std::optional<Table>& connections, const ImageImport& in,
                bool serial, KonvertCallback callback) {
    auto report = [callback](int kind, const std::string& name) {
        return callback ? callback(kind, name.c_str()) : 0;
    };
    if (!moveToRow(station, index)) return kKonvertFailed;
    const RowValues before = rowValues(station);
    try {
        station.edit();
        applyValues(station, in.station);
        station.post();
    } catch (...) {
        station.cancel(); // no half-made row stays behind
        throw;
    }
    int result = report(serial ? kKindSerialStation : kKindStation, in.stationName);
    if (result != 0 || in.connections.empty() || !connections) return result;

    const bool existed = connections->exists();
    try {
        openConnections(*connections, serial ? schemas::fieldsOf(schemas::Family::SerialConnection)
                                             : schemas::converterConnectionFields());
        result = writeConnections(*connections, in, report);
        connections->close();
        return result;
    } catch (...) {
        try {
            station.edit();
            applyValues(station, before);
            station.post();
        } catch (...) {
            station.cancel();
        }
        if (!existed) {
            try {
                connections->close();
            } catch (...) {
            }
            platform::fs::deleteFile(connections->dbPath());
            platform::fs::deleteFile(connections->mbPath());
        }
        throw;
    }
}

int importImage(Table& station, int index, std::optional<Table>& connections, const std::string& file,
                bool serial, KonvertCallback callback) {
    CpImage image;
    int status = image.ReadImageFile(file, cpimage::kEthernetImageSize);
    if (status == cpimage::kStatusOk) status = image.ValidateImage();
    if (status != cpimage::kStatusOk) return status;
    ImageImport in;
    // The whole image is read before any table is touched, so a damaged image changes nothing.
    const int parsed = serial ? ParseSerialImage(image, in) : ParseEthernetImage(image, in);
    if (parsed != kKonvertOk) return parsed;
    // The rows stand together: a process killed while they are written leaves the tables as they were
    // (inside the configurator's own import this joins its transaction, which then decides).
    platform::table::FolderTransaction transaction(station.databaseName());
    const int result = writeImport(station, index, connections, in, serial, callback);
    if (connections && connections->active()) connections->close();
    transaction.commit();
    return result;
}

} // namespace
} // namespace tpx

extern "C" int32_t Konvert(const char* file, const char* databaseDir, const char* stationTable,
                           int32_t recordIndex, const char* connectionTable, int32_t type,
                           KonvertCallback callback) {
    using namespace tpx;
    if (type < KONVERT_IMPORT_ETHERNET || type > KONVERT_EXPORT_SERIAL) return kKonvertOk;
    try {
        platform::table::Table station;
        station.setDatabaseName(textArg(databaseDir));
        station.setTableName(textArg(stationTable));
        station.open();
        std::optional<platform::table::Table> connections;
        if (!textArg(connectionTable).empty()) {
            connections.emplace();
            connections->setDatabaseName(textArg(databaseDir));
            connections->setTableName(textArg(connectionTable));
        }
        const bool serial = type == KONVERT_IMPORT_SERIAL || type == KONVERT_EXPORT_SERIAL;
        if (type == KONVERT_EXPORT_ETHERNET || type == KONVERT_EXPORT_SERIAL)
            return exportImage(station, recordIndex, connections, textArg(file), serial);
        return importImage(station, recordIndex, connections, textArg(file), serial, callback);
    } catch (const std::bad_alloc&) {
        return cpimage::kStatusNoMemory;
    } catch (...) {
        // A table that cannot be opened, read or written, or a field it does not have.
        return kKonvertFailed;
    }
}
