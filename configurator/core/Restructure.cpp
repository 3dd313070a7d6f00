#include "configurator/core/Restructure.h"

#include "common/MMessage.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/RowRules.h"
#include "platform/fs/fs.h"
#include "platform/fs/writeblock.h"
#include "platform/table/rebuild.h"
#include "platform/table/schemas/schemas.h"
#include "platform/table/transaction.h"
#include "platform/ui/MessageBoxService.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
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

// Why a step of the rebuild failed, as the user reads it after the folder or file it names.
std::string Reason(const platform::table::RebuildFolders::Failure& f) {
    switch (f.error) {
    case ELOOP:
    case ENOTDIR:
        return LoadMessage(MsgNo(5742));
    case EROFS:
    case EACCES:
    case EPERM:
        return LoadMessage(MsgNo(5608));
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return LoadMessage(MsgNo(5609));
    default:
        break;
    }
    if (f.gone || f.error == 0) return LoadMessage(MsgNo(5741));
    const char* name = ::strerrorname_np(f.error);
    return FormatMessageText(LoadMessage(MsgNo(5743)), name ? std::string(name) : std::to_string(f.error));
}

std::string Where(const platform::table::RebuildFolders::Failure& f) {
    return f.where.string() + ": " + Reason(f);
}

// The failure of a step the table layer took that threw: its file, and why as far as the system tells it
// (the folder's state, else the error of the call that failed, where it is one a user can act on).
platform::table::RebuildFolders::Failure FailureOf(const stdfs::path& where, const stdfs::path& dir,
                                                   int error, bool gone) {
    platform::table::RebuildFolders::Failure f{where, EIO, gone};
    if (gone) {
        f.error = ENOENT;
        return f;
    }
    switch (pfs::writeBlockOf(dir)) {
    case pfs::WriteBlock::ReadOnly:
        f.error = EROFS;
        return f;
    case pfs::WriteBlock::NoSpace:
        f.error = ENOSPC;
        return f;
    default:
        break;
    }
    for (const int known : {ENOSPC, EDQUOT, EFBIG, EROFS, EACCES, EPERM})
        if (error == known) f.error = error;
    return f;
}

} // namespace

bool MayRebuild(const TableError& e) {
    using platform::table::ErrorKind;
    return e.kind() == ErrorKind::Damaged || e.kind() == ErrorKind::BlobDamaged ||
           e.kind() == ErrorKind::NotFound;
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
            old.open(true, platform::table::schemas::fieldsOf(FamilyOfKind(kind)), ProjectRowRules(kind));
        } catch (const TableError& e) {
            if (!MayRebuild(e)) throw;
            readable = false;
        }
    } catch (const TableError& e) {
        old.close();
        if (!ShowTableRefusal(e))
            ShowMessageByIdFmt(
                MsgNo(5713), {(dir / table).string(), e.file().empty() ? (dir / table).string() : e.file()});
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
                          old.lostBlobs() == 0 && old.lostBlocks() == 0 && old.refusedRows() == 0 &&
                          old.vouchedRows() == oldRows;

    // 2. The temp folder, and in it a folder of this rebuild's own; what killed rebuilds left there goes.
    // Where something else than a folder takes the name of the temp or the backup folder (a link to one
    // too, which may lead into another project), nothing is written there and the table stays as it is.
    // Every step from here works in the folders as they were opened, whatever is put at their names.
    platform::table::RebuildFolders folders(dir, table);
    if (!folders.prepare()) {
        old.close();
        const auto& f = folders.failure();
        ShowMessageByIdFmt(MsgNo(6110),
                           {folders.tempPath().string(), f.where == folders.tempPath() ? Reason(f) : Where(f),
                            (dir / table).string()});
        return;
    }

    if (!folders.backupUsable()) {
        old.close();
        ShowMessageByIdFmt(MsgNo(5713), {(dir / table).string(), Where(folders.failure())});
        return;
    }

    // 3.-4. The current structure in that folder, and the rows moved into it by column position.
    const stdfs::path build = folders.buildFolder();
    const auto buildFailed = [&](const std::string& file, int error) {
        dm.FamilyTable(kind).close();
        old.close();
        ShowMessageByIdFmt(
            MsgNo(5713),
            {(dir / table).string(), Where(FailureOf(folders.shown(file.empty() ? build : stdfs::path(file)),
                                                     dir, error, folders.ownRemoved()))});
    };
    int moved = 0;
    errno = 0;
    try {
        DataTable.CreateTable(build.string(), table, kind);
        moved = CopyBackTable(kind);
    } catch (const TableError& e) {
        buildFailed(e.file(), errno);
        return; // the old table is untouched
    } catch (const std::exception&) {
        buildFailed({}, errno);
        return;
    }
    dm.FamilyTable(kind).close();
    // Rows the old table had that the new one lacks: those its open could not read and those the move
    // skipped; not known where the old table could not be read at all.
    int lost = !readable || old.lostRows() < 0 ? -1 : old.lostRows() + (oldRows - moved);
    // What the old table's header counts, where it is the table's, and whether the blocks' links
    // vouch for the order the rows came in: every row came along only where both hold.
    const int counted = readable ? old.countedRows() : -1;
    const bool ordered = !readable || old.orderProven();
    // Rows the table's own chain does not vouch for, rows kept out by the project's rules, and values of
    // long fields (the I/O maps) that could not be read.
    const int unvouched = readable ? std::max(0, oldRows - old.vouchedRows()) : 0;
    const int refused = readable ? old.refusedRows() : 0;
    const int lostValues = readable ? old.lostBlobs() : 0;
    // Rows taken that nothing vouches for, where the header counts other rows: how many of the table's
    // rows did not come along cannot be told.
    if (lost == 0 && unvouched > 0 && counted >= 0 && counted != oldRows) lost = -1;
    old.close();
    const bool whole = complete && moved == oldRows;

    // 5. The old files are kept in the backup folder (unless every row lives on in the new table), made
    // durable before the table changes, under names no earlier backup has.
    std::optional<stdfs::path> backup;
    if (!whole) {
        const auto files = folders.oldFiles();
        if (!files) {
            ShowMessageByIdFmt(MsgNo(5713), {(dir / table).string(), Where(folders.failure())});
            return;
        }
        if (!files->empty() && !(backup = folders.keepBackup(*files))) {
            ShowMessageByIdFmt(MsgNo(5713), {(dir / table).string(), Where(folders.failure())});
            return; // the old table is untouched
        }
    }

    // 6. The table's files replaced by the new ones as one change of the folder: its log keeps what they
    // overwrite, so that a rebuild cut short at any point leaves the old table, whose next open rebuilds it
    // again, or the new one. Only files this rebuild wrote are placed, read back from its own folder: where
    // they are not there (its folder went meanwhile), or the backup is not where it was kept, nothing
    // changes. The rebuild's folder goes before the change stands.
    const auto built = folders.newFiles();
    if (!built) {
        ShowMessageByIdFmt(MsgNo(5713), {(dir / table).string(), Where(folders.failure())});
        return;
    }
    errno = 0;
    try {
        platform::table::FolderTransaction change(dir);
        if (!folders.place(*built)) {
            ShowMessageByIdFmt(MsgNo(5713), {(dir / table).string(), Where(folders.failure())});
            return; // the transaction, not committed, takes back what was placed
        }
        folders.leave();
        // The change stands only while the backup of what the damage hides is where the user is told.
        if (!folders.backupKept()) {
            ShowMessageByIdFmt(MsgNo(5713), {(dir / table).string(), Where(folders.failure())});
            return;
        }
        change.commit();
    } catch (const TableError& e) {
        const int error = errno;
        if (!ShowTableRefusal(e))
            ShowMessageByIdFmt(MsgNo(5713), {(dir / table).string(),
                                             Where(FailureOf(e.file().empty() ? dir : stdfs::path(e.file()),
                                                             dir, error, false))});
        return;
    }
    // The damaged file stays in the backup; the user learns where, and how many rows came along, instead of
    // finding the table emptied without a word.
    if (backup) {
        // "Every row came along" only where nothing of the following is to be said.
        const std::string where = backup->string();
        const bool counts = counted < 0 || counted == oldRows;
        if (lost > 0)
            ShowMessageByIdFmt(MsgNo(5710), {std::to_string(moved), std::to_string(moved + lost),
                                             std::to_string(lost), where});
        else if (lost < 0)
            ShowMessageByIdFmt(MsgNo(5711), {std::to_string(moved), where});
        else if (!counts)
            ShowMessageByIdFmt(MsgNo(5716), {std::to_string(moved), std::to_string(counted), where});
        if (unvouched > 0)
            ShowMessageByIdFmt(MsgNo(5718), {std::to_string(unvouched), std::to_string(moved), where});
        if (refused > 0) ShowMessageByIdFmt(MsgNo(5719), {std::to_string(refused), where});
        if (lostValues > 0) ShowMessageByIdFmt(MsgNo(5709), {std::to_string(lostValues), where});
        if (!ordered) ShowMessageByIdFmt(MsgNo(5717), {std::to_string(moved), where});
        if (lost == 0 && counts && unvouched == 0 && refused == 0 && lostValues == 0 && ordered)
            ShowMessageByIdFmt(MsgNo(5382), where);
    }

    // 7. Open the rebuilt table.
    DataTable.OpenTable(directory, table, kind);
}
