// The field definitions of every table family of a project, in one place, so that a table that
// Topaxa writes tpx32 opens without restructuring and the other way round.
#pragma once

#include "platform/table/paradox.h"

#include <optional>
#include <vector>

namespace platform::table::schemas {

// The families of project tables: the root table "LANS.DB" and the child tables by their kind letter.
enum class Family { Lan, Station, Connection, DPHost, DPSlave, DPModul, Cpu, SerialConnection };

// The fields of a family, in file order, as the configurator creates the table.
const std::vector<FieldDef>& fieldsOf(Family family);

// The connection table as the CP image converter creates it: the configurator's connection table with
// `LokalerPort` and `FremderPort` as 5-character texts.
const std::vector<FieldDef>& converterConnectionFields();

// True when `fields` is the structure of the family (names without regard to case, types and sizes, in
// order). A connection table may also have the converter's structure.
bool matchesFamily(Family family, const std::vector<FieldDef>& fields);

} // namespace platform::table::schemas
