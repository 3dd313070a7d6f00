// The table scheme of a project: the root table "LANS.DB" and the child tables named "%s%d.db" from a kind
// letter and a number, the node types that live in them, and the codes derived from a table's name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/table/schemas/schemas.h"

// Node types 0-10.
enum TNodeKind : int {
    NodeLan = 0,
    NodeStation = 1,
    NodeTransport = 2,
    NodeDatagram = 3,
    NodeTcp = 4,
    NodeIcp = 5,
    NodeUdp = 6,
    NodeDPHost = 7,
    NodeDPSlave = 8,
    NodeModul = 9,
    NodeCpu = 10,
};

inline constexpr const char* LanTableName = "LANS.DB";
inline constexpr int MaxTableNumber = 1000; // numbers 0 to 1000: 1001 names per letter

// By the first letter, upper or lower case: S 1, V 2, H 3, K 4, M 5, C 6; anything else (the LAN table)
// and an empty name 0.
int TableKindOf(std::string_view name);
// By the first letter: S 11, V 0, H 12, K 13, M 14, C 17; anything else and an empty name 10.
int NodeCodeOf(std::string_view name);
// The node type whose family a table of that TableKind holds: 0, 1, 2, 7, 8, 9, 10.
int NodeKindOfTableKind(int tableKind);

// The family table a node type's records live in; node types 2 to 6 share the connection family.
platform::table::schemas::Family FamilyOfKind(int kind);
// The kind letter of the child tables of a node type's family ("S", "V", "H", "K", "M", "C"), empty for
// the LAN family.
std::string TableLetterOfKind(int kind);

// The lowest "<letter><n>.db" (n from 0 to 1000) whose ".db" file does not exist in `dir` (looked up
// without regard to case; other companions do not count); empty when all 1001 exist.
std::string LowestFreeTableName(const std::filesystem::path& dir, std::string_view letter);

// Deletes the table's ".db" file in `dir` and, where present, the companions of the same base name with
// the extensions "val" and "mb"; nothing else. False when the ".db" file is missing (nothing is deleted)
// or a file could not be deleted (`failed` names it). Throws the table layer's refusal, deleting nothing,
// where one of them is a link or no plain file (Linked, NotAFile) or the change is refused otherwise.
bool DeleteTableFilesIn(const std::filesystem::path& dir, std::string_view name,
                        std::string* failed = nullptr);

// Throws the table layer's refusal (TableError Linked) where the `.db` or the `.mb` of the table `name` in
// `dir` is a link: a change that is to write that table is refused before it writes anything.
void RefuseLinkedTable(const std::filesystem::path& dir, std::string_view name);

// The file of the child table that a row's link field names in `dir` (looked up without regard to case);
// nothing for an empty link: a parent without children has no table yet, its first child makes one and
// names it in the link in the same transaction. A link that names no file is a table of the project that
// is missing: throws TableError NotFound naming it, so that nothing is shown or exported as if its rows
// had never been there.
std::optional<std::filesystem::path> LinkedTableFile(const std::filesystem::path& dir, std::string_view link);
// The first child table ("S0.db" to "C1000.db", any case) that `dir` holds, empty for none: a data folder
// with one but without "LANS.DB" lost its root table, and is no new project.
std::string FirstChildTableFile(const std::filesystem::path& dir);
