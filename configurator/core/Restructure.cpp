#include "configurator/core/Restructure.h"

#include "common/MMessage.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "platform/fs/fs.h"
#include "platform/fs/lock.h"
#include "platform/table/schemas/schemas.h"
#include "platform/table/transaction.h"
#include "platform/ui/MessageBoxService.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <unistd.h>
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

// The folder of a rebuild below the temp folder: "." + the table's name + "." + six characters.
bool IsRebuildFolder(const std::string& name) {
    if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
    return pfs::toLowerAscii(stdfs::path(name.substr(1, name.size() - 8)).extension().string()) == ".db";
}

// Removes what killed rebuilds left in the temp folder: their own folders only (no link, nothing of the
// user's), and none that a rebuild at work holds.
void RemoveDeadRebuilds(const stdfs::path& temp) {
    std::error_code ec;
    std::vector<stdfs::path> dead;
    for (stdfs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec))
        if (IsRebuildFolder(it->path().filename().string()) && it->is_directory(ec) && !it->is_symlink(ec))
            dead.push_back(it->path());
    for (const auto& p : dead) {
        const int fd = pfs::lockFolder(p);
        if (fd < 0) continue;
        stdfs::remove_all(p, ec);
        pfs::unlockFolder(fd);
    }
}

// A folder of this rebuild's own below the temp folder, where the new table is built, locked while the
// rebuild works in it: nothing of the user's in the temp folder is touched. Empty when it cannot be made.
stdfs::path OwnFolder(const stdfs::path& temp, const std::string& table, int& lock) {
    std::string pattern = (temp / ("." + table + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return {};
    // A rebuild's folder is locked by the rebuild as long as it works in it: a folder of that form that
    // nobody holds was left by a rebuild that was killed, and is removed by the next one.
    lock = pfs::lockFolder(pattern);
    if (lock < 0) {
        std::error_code ec;
        stdfs::remove(pattern, ec);
        return {};
    }
    return pattern;
}

// Names in the backup folder for the table's files (their bytes in `bytes`), one number for all of them:
// "LANS.DB", then "LANS-1.DB", "LANS-2.DB" ... A name that an earlier backup took is never written again;
// a number whose files are all missing or hold these very bytes (a rebuild killed after it kept them) is
// used, its missing files to be written (`write`).
std::vector<stdfs::path> BackupNames(const stdfs::path& backup, const std::vector<stdfs::path>& files,
                                     const std::vector<std::string>& bytes, std::vector<bool>& write) {
    for (int n = 0;; ++n) {
        std::vector<stdfs::path> names;
        write.assign(files.size(), true);
        bool usable = true;
        for (std::size_t i = 0; i < files.size() && usable; ++i) {
            const stdfs::path& f = files[i];
            const std::string name =
                n == 0 ? f.filename().string()
                       : f.stem().string() + "-" + std::to_string(n) + f.extension().string();
            names.push_back(backup / name);
            const auto there = pfs::findCaseInsensitive(backup, name);
            if (!there) continue;
            std::error_code ec;
            const bool same = *there == names.back() &&
                              stdfs::is_regular_file(stdfs::symlink_status(*there, ec)) &&
                              pfs::readFile(*there) == bytes[i];
            usable = same;
            write[i] = false;
        }
        if (usable) return names;
    }
}

// What takes the name of the temp or the backup folder: nothing (it is made), a folder of the user's, which
// is used, or something else: a file, a FIFO, a device, or a link (to a folder too, which may lead into
// another project), where the rebuild writes nothing.
bool UsableFolder(const stdfs::path& p) {
    std::error_code ec;
    const auto st = stdfs::symlink_status(p, ec);
    return !stdfs::exists(st) || stdfs::is_directory(st);
}

// The folder `p`, made where nothing is there (`made` then); false where it cannot be made or something
// else than a folder (a link too) takes its name.
bool MakeFolder(const stdfs::path& p, bool& made) {
    std::error_code ec;
    made = stdfs::create_directory(p, ec);
    return stdfs::is_directory(stdfs::symlink_status(p, ec));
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
    // A link at a table file's name (to another project's table, perhaps) is read, but not moved: the
    // rebuild would take the table from there too.
    for (const auto& f : TableFiles(dir, table)) {
        std::error_code ec;
        if (!stdfs::is_regular_file(f, ec)) {
            old.close();
            ShowMessageByIdFmt(MsgNo(5714), f.string());
            return;
        }
        try {
            platform::table::refuseLinked(f);
        } catch (const TableError& e) {
            old.close();
            ShowTableRefusal(e);
            return;
        }
    }
    const int oldRows = old.recordCount();
    // A damaged file stays in the backup even when every row came along: what its damage hid is only
    // there. A sound table of another structure whose rows all moved leaves none (one whose header turned
    // out damaged, its rows read with the family's structure, does).
    const bool complete = found == Found::OtherStructure && readable && !old.rescued() &&
                          old.lostBlobs() == 0 && old.lostBlocks() == 0;

    // 2. The temp folder, and in it a folder of this rebuild's own; what killed rebuilds left there goes.
    // Where something else than a folder takes the name of the temp or the backup folder (a link to one
    // too, which may lead into another project), nothing is written there and the table stays as it is.
    const stdfs::path backup = dir / "backup";
    stdfs::path temp = dir / "temp", own;
    bool madeTemp = false;
    int ownLock = -1;
    if (CreateTempDir(dir, temp, madeTemp)) {
        RemoveDeadRebuilds(temp);
        own = OwnFolder(temp, table, ownLock);
    }
    if (own.empty()) {
        old.close();
        ShowMessageByIdFmt(MsgNo(6110), {temp.string(), (dir / table).string()});
        std::error_code ec;
        if (madeTemp) stdfs::remove(temp, ec);
        return;
    }
    struct Leave {
        stdfs::path own, temp;
        bool madeTemp;
        int lock;
        // Only the rebuild's own files are in its folder; the temp folder goes when this rebuild made it,
        // and only when empty: nothing else in it is ours to delete.
        void now() {
            std::error_code ec;
            if (!own.empty()) stdfs::remove_all(own, ec);
            pfs::unlockFolder(lock);
            if (madeTemp) stdfs::remove(temp, ec);
            own.clear();
            lock = -1;
            madeTemp = false;
        }
        ~Leave() { now(); }
    } leave{own, temp, madeTemp, ownLock};
    if (!UsableFolder(backup)) {
        old.close();
        ShowMessageByIdFmt(MsgNo(5713), {(dir / table).string(), backup.string()});
        return;
    }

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
    // What the old table's header counts, where it agrees with the blocks read, and whether the blocks' links
    // vouch for the order the rows came in: every row came along only where both hold.
    const int counted = readable ? old.countedRows() : -1;
    const bool ordered = !readable || old.orderProven();
    old.close();
    const bool whole = complete && moved == oldRows;

    // 5. The old files are kept in the backup folder (unless every row lives on in the new table), made
    // durable before the table changes: copied into the rebuild's folder, then linked into the backup
    // folder under names no earlier backup has.
    const std::vector<stdfs::path> files = TableFiles(dir, table);
    std::vector<stdfs::path> backups;
    if (!whole && !files.empty()) {
        std::vector<std::string> bytes;
        for (const auto& f : files) {
            auto b = pfs::readFile(f);
            if (!b) {
                ShowMessageByIdFmt(MsgNo(5713), {(dir / table).string(), f.string()});
                return;
            }
            bytes.push_back(std::move(*b));
        }
        bool madeBackup = false;
        std::vector<bool> write;
        // The backup folder is opened once, never through a link put at its name meanwhile.
        int folder = MakeFolder(backup, madeBackup)
                         ? ::open(backup.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                         : -1;
        bool kept = folder >= 0;
        if (kept) backups = BackupNames(backup, files, bytes, write);
        const stdfs::path staged = own / "backup";
        kept = kept && stdfs::create_directory(staged);
        for (std::size_t i = 0; kept && i < files.size(); ++i) {
            if (!write[i]) continue;
            const std::string name = backups[i].filename().string();
            kept = pfs::atomicReplace(staged / name, bytes[i]) &&
                   ::linkat(AT_FDCWD, (staged / name).c_str(), folder, name.c_str(), 0) == 0;
        }
        kept = kept && (::fsync(folder) == 0 || errno == EINVAL);
        if (folder >= 0) ::close(folder);
        if (!kept) {
            ShowMessageByIdFmt(MsgNo(5713), {(dir / table).string(), backup.string()});
            std::error_code ec;
            if (madeBackup) stdfs::remove(backup, ec); // only when empty
            return;                                    // the old table is untouched
        }
    }

    // 6. The table's files replaced by the new ones as one change of the folder: its log keeps what they
    // overwrite, so that a rebuild cut short at any point leaves the old table, whose next open rebuilds it
    // again, or the new one. The rebuild's folder goes before the change stands.
    try {
        platform::table::FolderTransaction change(dir);
        const std::vector<stdfs::path> olds = TableFiles(dir, table);
        std::vector<std::pair<stdfs::path, stdfs::path>> placed; // (new file, its place)
        for (const auto& f : TableFiles(own, table))
            placed.emplace_back(f, dir / f.filename());
        std::vector<stdfs::path> gone;
        for (const auto& f : olds)
            if (std::none_of(placed.begin(), placed.end(), [&](const auto& p) { return p.second == f; }))
                gone.push_back(f);
        for (const auto& [from, to] : placed)
            platform::table::noteFileChange(to);
        for (const auto& f : gone)
            platform::table::noteFileChange(f);
        for (const auto& [from, to] : placed) {
            const auto b = pfs::readFile(from);
            if (!b || !pfs::atomicReplace(to, *b))
                throw TableError(platform::table::ErrorKind::Io, "Cannot write " + to.string(), to.string());
        }
        for (const auto& f : gone)
            if (!pfs::deleteFile(f))
                throw TableError(platform::table::ErrorKind::Io, "Cannot delete " + f.string(), f.string());
        leave.now();
        change.commit();
    } catch (const TableError& e) {
        if (!ShowTableRefusal(e))
            ShowMessageByIdFmt(MsgNo(5713),
                               {(dir / table).string(), e.file().empty() ? dir.string() : e.file()});
        return;
    }
    // The damaged file stays in the backup; the user learns where, and how many rows came along, instead of
    // finding the table emptied without a word.
    if (!backups.empty()) {
        const std::string where = backups.front().string();
        const bool counts = counted < 0 || counted == oldRows;
        if (lost == 0 && counts && ordered)
            ShowMessageByIdFmt(MsgNo(5382), where);
        else if (lost > 0)
            ShowMessageByIdFmt(MsgNo(5710), {std::to_string(moved), std::to_string(moved + lost),
                                             std::to_string(lost), where});
        else if (lost < 0)
            ShowMessageByIdFmt(MsgNo(5711), {std::to_string(moved), where});
        else if (!counts)
            ShowMessageByIdFmt(MsgNo(5716), {std::to_string(moved), std::to_string(counted), where});
        if (!ordered) ShowMessageByIdFmt(MsgNo(5717), {std::to_string(moved), where});
    }

    // 7. Open the rebuilt table.
    DataTable.OpenTable(directory, table, kind);
}
