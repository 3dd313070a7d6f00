#include "configurator/core/Restructure.h"

#include "common/MMessage.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "platform/fs/fs.h"
#include "platform/table/schemas/schemas.h"
#include "platform/ui/MessageBoxService.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

namespace pfs = platform::fs;
namespace stdfs = std::filesystem;
using platform::table::Table;
using platform::table::TableError;

namespace {

// The files of a table in a folder: its ".db" and the companions "val" and "mb", as they exist.
std::vector<stdfs::path> TableFiles(const stdfs::path& dir, const std::string& table) {
    std::vector<stdfs::path> files;
    const auto db = pfs::findCaseInsensitive(dir, table);
    if (!db) return files;
    files.push_back(*db);
    for (const char* ext : {".val", ".mb"})
        if (auto f = pfs::findCaseInsensitive(dir, db->stem().string() + ext)) files.push_back(*f);
    return files;
}

// Tables being rebuilt right now: opening the rebuilt table must not start another rebuild of it.
std::set<std::string>& InProgress() {
    static std::set<std::string> tables;
    return tables;
}

// What the table's own open finds: nothing to do (it reads and has the family's structure), a sound table
// of another structure, or a damaged (or missing) one. A table whose fields are the family's in type and size
// but not in name is damaged: no version had such a structure, but a wrong byte in the names of its header
// gives it. Throws an error of its open that is no damage.
enum class Found { Sound, OtherStructure, Damaged };
Found Probe(const stdfs::path& dir, const std::string& table, int kind) {
    Table probe;
    probe.setDatabaseName(dir);
    probe.setTableName(table);
    try {
        probe.open();
    } catch (const TableError& e) {
        if (!MayRebuild(e)) throw;
        return Found::Damaged;
    }
    const auto family = FamilyOfKind(kind);
    if (platform::table::schemas::matchesFamily(family, probe.fieldDefs())) return Found::Sound;
    const auto& known = platform::table::schemas::fieldsOf(family);
    const auto& read = probe.fieldDefs();
    const bool namesOnly =
        read.size() == known.size() &&
        std::equal(read.begin(), read.end(), known.begin(), [](const auto& a, const auto& b) {
            return a.type == b.type && descriptorSize(a) == descriptorSize(b);
        });
    return namesOnly ? Found::Damaged : Found::OtherStructure;
}

// A folder of this rebuild's own below the temp folder, where the new table is built: nothing of the user's
// in the temp folder is touched. Empty when it cannot be made.
stdfs::path OwnFolder(const stdfs::path& temp, const std::string& table) {
    std::string pattern = (temp / ("." + table + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

// A name in the backup folder that no file of an earlier backup has, for every file of the table:
// "LANS.DB", then "LANS-1.DB", "LANS-2.DB" ... (one number for all of a table's files).
std::vector<stdfs::path> FreeBackupNames(const stdfs::path& backup, const std::vector<stdfs::path>& files) {
    for (int n = 0;; ++n) {
        std::vector<stdfs::path> names;
        bool free = true;
        for (const auto& f : files) {
            const std::string name =
                n == 0 ? f.filename().string()
                       : f.stem().string() + "-" + std::to_string(n) + f.extension().string();
            free = free && !pfs::findCaseInsensitive(backup, name);
            names.push_back(backup / name);
        }
        if (free) return names;
    }
}

// The folder `p`, made where nothing is there (`made` then); a folder of the user's there (a link to one too)
// is used as it is. False where something else takes the name: a file, a FIFO, a link that leads nowhere.
bool MakeFolder(const stdfs::path& p, bool& made) {
    std::error_code ec;
    made = stdfs::create_directory(p, ec);
    return stdfs::is_directory(p, ec);
}

} // namespace

bool MayRebuild(const TableError& e) {
    using platform::table::ErrorKind;
    return e.kind() == ErrorKind::Damaged || e.kind() == ErrorKind::BlobDamaged ||
           e.kind() == ErrorKind::NotFound;
}

bool CreateTempDir(const stdfs::path& dir, stdfs::path& temp, bool& made) {
    temp = dir / "temp";
    return MakeFolder(temp, made);
}

int CopyBackTable(int kind) {
    TDataModule1& dm = DataModule1();
    if (!dm.CopyTable.active()) return 0;
    return dm.FamilyTable(kind).batchMove(dm.CopyTable);
}

void RestructureTable(const std::string& directory, const std::string& table, int kind) {
    const stdfs::path dir(directory);
    const std::string key = pfs::toLowerAscii((dir / table).string());
    if (InProgress().count(key)) return; // the rebuilt table failed again: it stays closed
    InProgress().insert(key);
    struct Done {
        std::string key;
        ~Done() { InProgress().erase(key); }
    } done{key};

    TDataModule1& dm = DataModule1();
    dm.FamilyTable(kind).close();
    // 1. The old table, whatever its structure; rows whose blobs are lost keep the rest of their values,
    // the rows of a file cut short or broken off are read as far as they hold, and where its header cannot
    // be read the rows are read with the family's structure from the blocks that verify. An error that is
    // no damage of the table is named, and nothing is changed.
    Table& old = dm.CopyTable;
    bool readable = true;
    Found found = Found::Damaged;
    try {
        found = Probe(dir, table, kind);
        if (found == Found::Sound) {
            DataTable.OpenTable(directory, table, kind);
            return;
        }
        old.close();
        old.setDatabaseName(dir);
        old.setTableName(table);
        old.fieldDefs().clear();
        try {
            old.open(true, platform::table::schemas::fieldsOf(FamilyOfKind(kind)));
        } catch (const TableError& e) {
            if (!MayRebuild(e)) throw;
            readable = false;
        }
    } catch (const TableError& e) {
        old.close();
        if (!ShowTableRefusal(e)) ShowMessageById(MsgNo(5302));
        return;
    }
    // The rebuild moves the table's files to the backup folder: one that is no plain file (a folder, a
    // FIFO, a device or a dead link at the name of its ".val") is the user's, named, and nothing is moved.
    for (const auto& f : TableFiles(dir, table)) {
        std::error_code ec;
        if (!stdfs::is_regular_file(f, ec)) {
            old.close();
            ShowMessageByIdFmt(MsgNo(5714), f.string());
            return;
        }
    }
    const int oldRows = old.recordCount();
    // A damaged file stays in the backup even when every row came along: what its damage hid is only
    // there. A sound table of another structure whose rows all moved leaves none (one whose header turned
    // out damaged, its rows read with the family's structure, does).
    const bool complete = found == Found::OtherStructure && readable && !old.rescued() &&
                          old.lostBlobs() == 0 && old.lostBlocks() == 0;

    // 2. The temp folder, and in it a folder of this rebuild's own.
    stdfs::path temp, own;
    bool madeTemp = false;
    if (!CreateTempDir(dir, temp, madeTemp) || (own = OwnFolder(temp, table)).empty()) {
        old.close();
        ShowMessageByIdFmt(MsgNo(6110), {temp.string(), (dir / table).string()});
        return;
    }
    std::error_code ec;
    struct Leave {
        stdfs::path own, temp;
        bool madeTemp;
        ~Leave() {
            std::error_code ec;
            stdfs::remove_all(own, ec); // only the rebuild's own files are in it
            // A temp folder this rebuild made, and only when empty: nothing else in it is ours to delete.
            if (madeTemp) stdfs::remove(temp, ec);
        }
    } leave{own, temp, madeTemp};

    // 3.-4. The current structure in that folder, and the rows moved into it by column position.
    int moved = 0;
    try {
        DataTable.CreateTable(own.string(), table, kind);
        moved = CopyBackTable(kind);
    } catch (const TableError& e) {
        dm.FamilyTable(kind).close();
        old.close();
        ShowMessageByIdFmt(MsgNo(5713), {(dir / table).string(), e.file().empty() ? own.string() : e.file()});
        return; // the old table is untouched
    }
    dm.FamilyTable(kind).close();
    // Rows the old table had that the new one lacks: those its open could not read and those the move
    // skipped; not known where the old table could not be read at all.
    const int lost = !readable || old.lostRows() < 0 ? -1 : old.lostRows() + (oldRows - moved);
    old.close();

    // 5. The old files go to the backup folder, not away, until the new table is in place.
    // Where the backup folder cannot be made (something else takes its name), nothing is moved.
    const stdfs::path backup = dir / "backup";
    bool madeBackup = false;
    if (!MakeFolder(backup, madeBackup)) {
        ShowMessageByIdFmt(MsgNo(5713), {(dir / table).string(), backup.string()});
        return;
    }
    std::vector<std::pair<stdfs::path, stdfs::path>> kept; // (where it was, where it is now)
    const std::vector<stdfs::path> files = TableFiles(dir, table);
    const std::vector<stdfs::path> backups = FreeBackupNames(backup, files);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const stdfs::path& f = files[i];
        const stdfs::path& to = backups[i];
        stdfs::rename(f, to, ec);
        if (ec) {
            ShowMessageByIdFmt(MsgNo(5713), {(dir / table).string(), f.string()});
            for (const auto& [from, now] : kept)
                stdfs::rename(now, from, ec);
            return;
        }
        kept.emplace_back(f, to);
    }

    // 6. The new files into the table's folder; a file that cannot be copied is reported and the copying
    // goes on. Without all its new files the old table comes back.
    bool placed = true;
    for (const auto& f : TableFiles(own, table)) {
        if (!pfs::copyFile(f, dir / f.filename())) {
            ShowMessageByIdFmt(MsgNo(5713), {(dir / table).string(), (dir / f.filename()).string()});
            placed = false;
        }
    }
    const bool whole = complete && moved == oldRows;
    if (!placed) {
        for (const auto& f : TableFiles(dir, table))
            pfs::deleteFile(f);
        for (const auto& [from, now] : kept)
            stdfs::rename(now, from, ec);
    } else if (whole) {
        for (const auto& [from, now] : kept)
            pfs::deleteFile(now); // every row lives on in the new table
    }
    if (madeBackup) stdfs::remove(backup, ec); // only when empty: it stays while it holds a backup
    // The damaged file stays in the backup; the user learns where, and how many rows came along, instead of
    // finding the table emptied without a word.
    if (placed && !whole && !kept.empty()) {
        const std::string where = kept.front().second.string();
        if (lost == 0)
            ShowMessageByIdFmt(MsgNo(5382), where);
        else if (lost > 0)
            ShowMessageByIdFmt(MsgNo(5710), {std::to_string(moved), std::to_string(moved + lost),
                                             std::to_string(lost), where});
        else
            ShowMessageByIdFmt(MsgNo(5711), {std::to_string(moved), where});
    }

    // 7. Open the rebuilt table.
    DataTable.OpenTable(directory, table, kind);
}
