// The label table "E@@@" of a print or preview: made anew in the current folder for every run and
// filled from the configuration file, one record per label (eight channels), in one batch.
#pragma once

#include "platform/table/table.h"
#include "tools/corla/S7Cnf.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

inline constexpr const char* LabelTableName = "E@@@";
// The label table in the current folder cannot be deleted or created: the run ends with this message.
inline constexpr int LabelTableNotReplaced = 5971;

// The label options in force for a run (taken from the options dialog when a run starts).
struct LabelOptions {
    std::string GsdFile = "TELKAR07.GSD";
    int Beschriftung = 0; // 0 comment, 1 symbol
};

// A label run ends with the message `number`.
class LabelRunError : public std::runtime_error {
public:
    LabelRunError(int number, const std::string& what) : std::runtime_error(what), number(number) {}
    int number;
};

// The 22 text fields of the table, in their order.
std::vector<platform::table::FieldDef> LabelTableFields();

// Replaces the label table in `dir` and fills it from `cfgFile` with the reader `cnf` (its language is
// the caller's); 1 when the report may run. Throws LabelRunError (LabelTableNotReplaced) when the table
// cannot be replaced and CnfError when the file holds a number the reader cannot read (the table then
// stays empty).
int BuildLabelTable(platform::table::Table& table, const std::filesystem::path& dir,
                    const std::string& cfgFile, const LabelOptions& options, TSCnf& cnf);
// The same from a configuration text held in memory (the text the main window shows, edits included).
int BuildLabelTableFromText(platform::table::Table& table, const std::filesystem::path& dir,
                            const std::string& cfgText, const LabelOptions& options, TSCnf& cnf);
void DeleteLabelTable(platform::table::Table& table, const std::filesystem::path& path);
void CreateLabelTable(platform::table::Table& table, const std::filesystem::path& dir,
                      const std::string& name);
void OpenLabelTable(platform::table::Table& table, const std::filesystem::path& dir, const std::string& name);
// Appends the label records of every module the reader finds in the configuration that `open` hands it
// (0, or CnfNotReadable: a file that cannot be read gives none).
bool ReadLabelSource(platform::table::Table& table, const std::function<int(TSCnf&)>& open,
                     const LabelOptions& options, TSCnf& cnf);
