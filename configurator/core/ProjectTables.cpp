/*
 * Translates between table names, node codes, node kinds and table families, and finds, checks and
 * deletes the table files of a data directory. The translation rests on the first letter of a
 * table name alone. The file functions keep no state and look at the folder afresh on each call,
 * without regard to case, so V3.DB and v3.db are one table. Files to be deleted are first noted
 * with the table layer, which lets a transaction bring them back.
 */
#include "configurator/core/ProjectTables.h"

#include "platform/fs/fs.h"
#include "platform/table/paradox.h"
#include "platform/table/transaction.h"

#include <cctype>
#include <set>

namespace pfs = platform::fs;
using platform::table::schemas::Family;

namespace {

char FirstLetter(std::string_view name) {
    // The cast to unsigned char is needed because toupper is undefined for a negative char, such
    // as an umlaut in an 8-bit name.
    return name.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
}

} // namespace

int TableKindOf(std::string_view name) {
    switch (FirstLetter(name)) {
    case 'S':
        return 1;
    case 'V':
        return 2;
    case 'H':
        return 3;
    case 'K':
        return 4;
    case 'M':
        return 5;
    case 'C':
        return 6;
    default:
        return 0;
    }
}

// A connection table gives 0, the code for NodeTransport, even if its rows hold other connection
// kinds: the name does not tell them apart.
int NodeCodeOf(std::string_view name) {
    switch (FirstLetter(name)) {
    case 'S':
        return 11;
    case 'V':
        return 0;
    case 'H':
        return 12;
    case 'K':
        return 13;
    case 'M':
        return 14;
    case 'C':
        return 17;
    default:
        return 10;
    }
}

int NodeKindOfTableKind(int tableKind) {
    static const int kinds[] = {NodeLan,     NodeStation, NodeTransport, NodeDPHost,
                                NodeDPSlave, NodeModul,   NodeCpu};
    return tableKind >= 0 && tableKind <= 6 ? kinds[tableKind] : NodeLan;
}

Family FamilyOfKind(int kind) {
    switch (kind) {
    case NodeStation:
        return Family::Station;
    case NodeTransport:
    case NodeDatagram:
    case NodeTcp:
    case NodeIcp:
    case NodeUdp:
        return Family::Connection;
    case NodeDPHost:
        return Family::DPHost;
    case NodeDPSlave:
        return Family::DPSlave;
    case NodeModul:
        return Family::DPModul;
    case NodeCpu:
        return Family::Cpu;
    default:
        return Family::Lan;
    }
}

std::string TableLetterOfKind(int kind) {
    switch (FamilyOfKind(kind)) {
    case Family::Station:
        return "S";
    case Family::Connection:
        return "V";
    case Family::DPHost:
        return "H";
    case Family::DPSlave:
        return "K";
    case Family::DPModul:
        return "M";
    case Family::Cpu:
        return "C";
    default:
        return "";
    }
}

std::string LowestFreeTableName(const std::filesystem::path& dir, std::string_view letter) {
    // One look at the folder, names compared without regard to case.
    std::set<std::string> present;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        present.insert(pfs::toLowerAscii(e.path().filename().string()));
    // Gaps are filled first: with S0.db, S1.DB and S3.db present, the letter S gives S2.db.
    for (int n = 0; n <= MaxTableNumber; ++n) {
        const std::string name = std::string(letter) + std::to_string(n) + ".db";
        if (!present.count(pfs::toLowerAscii(name))) return name;
    }
    return {};
}

// A table without a ".db" file passes without a look at its ".mb", whose name is derived from the
// ".db" file found.
void RefuseLinkedTable(const std::filesystem::path& dir, std::string_view name) {
    const auto db = pfs::findCaseInsensitive(dir, name);
    if (!db) return;
    platform::table::refuseLinked(*db);
    if (const auto mb = pfs::findCaseInsensitive(dir, db->stem().string() + ".mb"))
        platform::table::refuseLinked(*mb);
}

bool DeleteTableFilesIn(const std::filesystem::path& dir, std::string_view name, std::string* failed) {
    const auto db = pfs::findCaseInsensitive(dir, name);
    if (!db) return false;
    const std::string base = db->stem().string();
    std::vector<std::filesystem::path> files;
    for (const std::string& file : {db->filename().string(), base + ".val", base + ".mb"})
        if (const auto found = pfs::findCaseInsensitive(dir, file)) files.push_back(*found);
    // Every file is kept for a rollback before the first goes: a link among them is named before anything
    // is deleted (deleting it would take the table from another project's view too).
    for (const auto& file : files) {
        try {
            platform::table::noteFileChange(file);
        } catch (const platform::table::TableError& e) {
            // A refusal names its cause (a link, what is no file, a lost hold ...); a file that cannot be
            // read aside is the deletion's failure.
            if (e.kind() != platform::table::ErrorKind::Io) throw;
            if (failed) *failed = file.string();
            return false;
        }
    }
    // A false from here can come after earlier files are already gone, the ".db" file first; what
    // noteFileChange kept is then needed to restore them.
    for (const auto& file : files) {
        if (!pfs::deleteFile(file)) {
            if (failed) *failed = file.string();
            return false;
        }
    }
    return true;
}

std::optional<std::filesystem::path> LinkedTableFile(const std::filesystem::path& dir,
                                                     std::string_view link) {
    if (link.empty()) return std::nullopt;
    if (auto file = pfs::findCaseInsensitive(dir, link)) return file;
    const std::string missing = (dir / std::string(link)).string();
    throw platform::table::TableError(platform::table::ErrorKind::NotFound,
                                      "Table does not exist: " + missing, missing);
}

std::string FirstChildTableFile(const std::filesystem::path& dir) {
    std::string first;
    std::error_code ec;
    // The increment with an error code does not throw when reading the folder fails; the loop ends
    // with the best name so far.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string lower = pfs::toLowerAscii(name);
        if (TableKindOf(name) == 0 || lower.size() < 5 || !lower.ends_with(".db")) continue;
        // Drops the letter and the ".db": "s12.db" has six characters, so two are taken from
        // position 1, giving "12".
        const std::string number = lower.substr(1, lower.size() - 4);
        // The limit of four digits comes before stoi, so the conversion cannot overflow. S1000.db
        // counts, S1001.db does not.
        if (number.empty() || number.size() > 4 ||
            number.find_first_not_of("0123456789") != std::string::npos || std::stoi(number) > MaxTableNumber)
            continue;
        // Names are compared as text and not by number, so C10.db comes before C2.db.
        if (first.empty() || name < first) first = name;
    }
    return first;
}
