/*
 * Rebuilds the label table on disk for one run and fills it with the modules a configuration
 * reader delivers. Both public builders differ only in how they open the reader; they share one
 * sequence of delete, create, open and fill, and each step relies on the one before. Table
 * failures in the create and open steps are turned into LabelRunError, while errors during filling
 * roll the batch back and pass on unchanged. The reader is closed after filling on success and on
 * error alike.
 */
#include "tools/corla/LabelTable.h"

#include "platform/fs/fs.h"

#include <cstdio>

namespace tbl = platform::table;

std::vector<tbl::FieldDef> LabelTableFields() {
    std::vector<tbl::FieldDef> f = {{"Slot", tbl::FieldType::Alpha, 10},
                                    {"DPAdr", tbl::FieldType::Alpha, 20},
                                    {"Logo", tbl::FieldType::Alpha, 10}};
    // Nine of each kind: indexes 0 to 7 belong to the eight channels of a label, and EtikettLine8
    // takes the footer. ReadLabelSource builds the same names, so both must change together.
    for (int i = 0; i <= 8; ++i)
        f.push_back({"Oper" + std::to_string(i), tbl::FieldType::Alpha, 10});
    f.push_back({"EtikettTitle", tbl::FieldType::Alpha, 40});
    for (int i = 0; i <= 8; ++i)
        f.push_back({"EtikettLine" + std::to_string(i), tbl::FieldType::Alpha, 40});
    return f;
}

void DeleteLabelTable(tbl::Table& table, const std::filesystem::path& path) {
    // The table lets go of its file before the file is removed.
    table.close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    // A file that was not there is no error: remove then leaves ec clear.
    if (ec || std::filesystem::exists(path))
        throw LabelRunError(LabelTableNotReplaced, "cannot delete " + path.string());
}

void CreateLabelTable(tbl::Table& table, const std::filesystem::path& dir, const std::string& name) {
    table.close();
    table.setDatabaseName(dir);
    table.setTableName(name);
    table.fieldDefs() = LabelTableFields();
    try {
        table.createTable();
    } catch (const tbl::TableError& e) {
        throw LabelRunError(LabelTableNotReplaced, e.what());
    }
}

// Expects a closed table, as CreateLabelTable leaves it in the build sequence.
void OpenLabelTable(tbl::Table& table, const std::filesystem::path& dir, const std::string& name) {
    table.setDatabaseName(dir);
    table.setTableName(name);
    try {
        table.open();
    } catch (const tbl::TableError& e) {
        throw LabelRunError(LabelTableNotReplaced, e.what());
    }
}

namespace {
// A field's text cut to the field's size in characters, as the table component does (never inside a
// UTF-8 sequence).
void put(tbl::Table& t, const std::string& name, const std::string& text) {
    auto& f = t.fieldByName(name);
    std::size_t end = 0;
    // Each pass takes one lead byte and then its continuation bytes, so one pass is one character.
    // Twelve "ä" in a field of size 10 are cut after 20 bytes, not after 10.
    for (int chars = 0; end < text.size() && chars < f.size(); ++chars) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    f.setAsString(text.substr(0, end));
}
} // namespace

bool ReadLabelSource(tbl::Table& table, const std::function<int(TSCnf&)>& open, const LabelOptions& options,
                     TSCnf& cnf) {
    // Set before the reader is opened, so that it is in place when reading starts.
    cnf.GsdFile = options.GsdFile;
    if (open(cnf) != 0) return true; // the report runs on the empty table
    // All records are written once at the end; an error leaves the table empty.
    table.beginBatch();
    try {
        while (cnf.ReadModule() != CnfEndOfFile) {
            const auto& m = cnf.Module;
            char footer[64];
            std::snprintf(footer, sizeof footer, "%s / %s", m.Slot.c_str(), m.DpAddress.c_str());
            // One record per eight channels, two at most: 0 to 8 channels give one, 9 or more give
            // a second starting at channel 8, and first = 16 fails both tests.
            for (int first = 0; first == 0 || (first == 8 && m.ChannelCount > 8); first += 8) {
                table.append();
                put(table, "Logo", m.Type);
                put(table, "EtikettTitle", m.Order);
                for (int k = 0; k < 8; ++k) {
                    const auto& ch = m.Channels[first + k];
                    // A channel without an operand leaves its two fields blank but keeps its
                    // place; the following channels do not move up.
                    if (ch.Operand.empty()) continue;
                    put(table, "Oper" + std::to_string(k), ch.Operand);
                    put(table, "EtikettLine" + std::to_string(k),
                        options.Beschriftung == 1 ? ch.Symbol : ch.Comment);
                }
                put(table, "EtikettLine8", footer);
                table.post();
            }
        }
        // Inside the try block, so a failure while writing the batch is rolled back too.
        table.endBatch();
    } catch (...) {
        // An error between append and post leaves a record half entered; it is dropped first, then
        // the whole batch.
        if (table.state() != tbl::State::Browse) table.cancel();
        table.cancelBatch();
        cnf.Close();
        throw;
    }
    cnf.Close();
    return true;
}

namespace {
// Has no failure value: it returns 1 or throws. An unreadable configuration also gives 1, with an
// empty table.
int buildLabelTable(tbl::Table& table, const std::filesystem::path& dir,
                    const std::function<int(TSCnf&)>& open, const LabelOptions& options, TSCnf& cnf) {
    const auto path = dir / (std::string(LabelTableName) + ".db");
    if (platform::fs::exists(path)) DeleteLabelTable(table, path);
    CreateLabelTable(table, dir, LabelTableName);
    OpenLabelTable(table, dir, LabelTableName);
    ReadLabelSource(table, open, options, cnf);
    return 1;
}
} // namespace

int BuildLabelTable(tbl::Table& table, const std::filesystem::path& dir, const std::string& cfgFile,
                    const LabelOptions& options, TSCnf& cnf) {
    return buildLabelTable(
        table, dir, [&cfgFile](TSCnf& c) { return c.Open(cfgFile); }, options, cnf);
}

// OpenText reports no result, so the lambda returns 0 for it and the table is always filled from
// the text.
int BuildLabelTableFromText(tbl::Table& table, const std::filesystem::path& dir, const std::string& cfgText,
                            const LabelOptions& options, TSCnf& cnf) {
    return buildLabelTable(
        table, dir,
        [&cfgText](TSCnf& c) {
            c.OpenText(cfgText);
            return 0;
        },
        options, cnf);
}
