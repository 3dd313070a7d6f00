// Changes to several tables of one folder that stand whole or not at all (an import that adds rows to
// some tables and creates others). The transaction saves the folder's table files before the first
// change and leaves a marker beside them, locked while its process lives; committing removes the marker.
// A marker found unlocked means its process ended before the commit: the next table opened in that folder
// (by any program) first puts the saved files back and removes the tables made since.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform::table {

class FolderTransaction {
public:
    // Saves the folder's tables and sets the marker; throws TableError Io when that fails, and when
    // another running program holds or is beginning a transaction in the folder (one transaction at a
    // time: the folder itself is locked until the commit or rollback). Inside a transaction of this
    // process on the same folder, the new one joins it: its commit and rollback do nothing, the outer one
    // decides.
    explicit FolderTransaction(const std::filesystem::path& dir);
    // Not committed: rolled back (a destructor cannot report a failure; the marker then stays and the
    // next open restores the folder).
    ~FolderTransaction();
    FolderTransaction(const FolderTransaction&) = delete;
    FolderTransaction& operator=(const FolderTransaction&) = delete;

    // The changes stand. Throws TableError Io when the marker cannot be removed (the changes are then
    // undone at the next open).
    void commit();
    // The folder's tables as they were at the start; tables open in this process must be closed first
    // and read afresh after. Throws TableError Io when a file cannot be put back (the marker then stays).
    void rollBack();
    // Neither committed nor rolled back, and not joined to an outer transaction.
    bool pending() const { return lockFd_ >= 0; }

private:
    void begin();
    void finish();
    std::filesystem::path dir_;
    std::vector<std::string> saved_;
    int lockFd_ = -1;   // the marker, locked while the transaction is pending
    int folderFd_ = -1; // the folder, locked from the start to the end of the transaction
};

// Restores the folder when a transaction's process ended before its commit, and removes what a
// transaction cut short left beside the tables (its saved copies, journal scratch files); true when it
// restored. Called by every table open; a transaction at work (this process's own included) is left
// alone.
bool recoverFolder(const std::filesystem::path& dir);

} // namespace platform::table
