// Changes to the tables of one folder that stand whole or not at all: a confirmation that posts rows in
// several tables, an import that adds rows to some tables and creates others. Before a file of the folder
// changes for the first time in the transaction, what the change overwrites (the blocks of a post, a
// whole file that is replaced or deleted, nothing of a file that is made) is written aside into the
// folder's log ".tables.txn" and made durable; so the cost of a transaction follows what it changes, not
// the size of the project. Committing marks the log done and removes it.
//
// A rollback (asked for, or a transaction left without a commit) puts every file back from the log and
// every table object of the folder back as it was when the transaction began: its rows, its current row,
// an edit in progress with its values (a table's rows are kept when they first change, not before);
// tables opened since read what their files hold again, and an edit a refused post left in one is
// dropped. A process killed before its commit, or in the middle of a rollback, leaves the log: the next
// table opened in that folder (by any program) first puts the files back from it and removes what
// cut-short writes left beside the tables.
//
// The folder is locked from the beginning to the end of a transaction, so that one program's transaction
// is never taken for a dead one by another's open, and two programs never change the folder under
// transactions at once. Inside a transaction of this thread on the same folder, a new one nests: its
// rollback takes back only what changed since it began, its commit hands its changes to the outer one,
// which decides. Table objects and transactions of a folder are used by one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace platform::table {

class FolderTransaction {
public:
    // Begins; puts back first what a dead transaction left in the folder. Throws TableError Io when the
    // folder cannot be opened, and when another program (or another thread) holds a transaction in it.
    explicit FolderTransaction(const std::filesystem::path& dir);
    // Not committed: rolled back (a destructor cannot report a failure: the log then stays and the next
    // open puts the folder back).
    ~FolderTransaction();
    FolderTransaction(const FolderTransaction&) = delete;
    FolderTransaction& operator=(const FolderTransaction&) = delete;

    // The changes stand (a nested transaction's join the outer one). Throws TableError Io when that
    // cannot be made durable, or when a write in the transaction failed and could not be undone; throws the
    // refusal itself (the same exception) when a change of the folder's tables was refused while it was
    // at work, at this level or one inside it (a link, an odd file, a journal that cannot be trusted, a
    // keyed table, a lost hold ...), so that no part of a change stands without the rest. The transaction
    // is then still pending, and its destructor or rollBack() undoes it.
    void commit();
    // Every file and every table object of the folder back as it was when the transaction began; the
    // transaction ends. Throws TableError Io when a file cannot be put back (the log then stays, and the
    // next open finishes the rollback).
    void rollBack();
    // Neither committed nor rolled back.
    bool pending() const { return level_ != nullptr; }

    struct Level;

private:
    Level* level_ = nullptr;
};

// Tells a transaction of this thread on the file's folder that the file is about to be replaced, made or
// deleted by other means than a table object (a table's files deleted, a table copied under a new name),
// so that a rollback puts it back as it is now. Throws TableError Io when that cannot be written aside
// (the file must then not be changed). Nothing happens outside a transaction.
void noteFileChange(const std::filesystem::path& file);

// Throws TableError Linked naming `file` where its name is a link to a plain file (a symbolic one, or one of
// several names of one file): a change through it would change a file that may lie in another project, beyond
// what this project's hold and log cover. Nothing at the name, or a plain file of one name, passes. Every
// change of a table's files asks it first (a table object's, a file noted for a change, a rebuild's moves).
void refuseLinked(const std::filesystem::path& file);

// Asked before the tables of a folder change: as a transaction of the folder begins, and before a table is
// written or a file noted for a change outside one. It throws TableError (HoldLost) to refuse the change,
// which then changes nothing: a program that holds a project checks there that its hold still stands. One
// for the process, set before any change; none where it is empty.
void setChangeGuard(std::function<void(const std::filesystem::path& dir)> guard);

// How many changes of tables this process began (a transaction, a write outside one), and whether a
// transaction of this thread is at work now: a refusal told once need not be told again by the same change,
// while its file is as it was.
std::uint64_t changesBegun();
bool transactionAtWork();

// Finishes the rollback of a transaction whose process ended before its commit (also in the middle of a
// rollback), then removes what writes cut short left beside the tables (the hidden scratch files of a
// table's or a journal's replacement); true when it put files back. Called by every table open; a
// transaction at work (this process's own included) is left alone. A log of a form this layer does not
// read is left with the tables, and the open throws TableError Io naming it.
bool recoverFolder(const std::filesystem::path& dir);

} // namespace platform::table
