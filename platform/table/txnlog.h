// What the table layer tells the folder transactions (transaction.h) of the table objects and the files
// it changes. Used by table.cpp only.
#pragma once

#include "platform/table/paradox.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::table {

class Table;

namespace detail {

// Every table object of the process is known while it lives, so that a rollback finds those of its folder.
void tableMade(Table* table);
void tableGone(Table* table);
// Before an object's rows or what it knows of its files change (a post, a delete, a batch written or
// dropped, a close, a read afresh): the transactions that found it open keep its rows now.
void tableChanging(Table* table);

// True when a transaction of this thread covers the file's folder: its changes are then written aside
// into the transaction's log before they are made, and need no journal of their own.
bool recording(const std::filesystem::path& file);

// Bytes of the file about to be overwritten or cut off, each as it is now (within `size`, the file's size
// now). Written aside as far as the transaction does not hold them yet; throws TableError Io when they
// cannot be, and the file must then not be changed.
struct Piece {
    std::uint64_t offset = 0;
    Bytes bytes;
};
void keepPieces(const std::filesystem::path& file, std::uint64_t size, const std::vector<Piece>& pieces);
// The same for several files at once (a table's `.mb` and `.db` before a post writes both), made durable
// together.
struct FilePieces {
    std::filesystem::path file;
    std::uint64_t size = 0;
    std::vector<Piece> pieces;
};
void keepPieces(const std::vector<FilePieces>& files);
// The whole file about to be replaced, made or deleted (nothing kept of a file that does not exist but
// that it does not).
void keepWhole(const std::filesystem::path& file);
// Asks the change guard (setChangeGuard) about a change of the tables in `dir` outside a transaction.
void guardChange(const std::filesystem::path& dir);
// A write in a transaction failed and what it had written could not be taken back: the transaction can
// only be rolled back.
void writeLost(const std::filesystem::path& file);
// Called in the handler of an error that refused a change of the file before it was made (a link, an odd
// file, a journal that cannot be trusted, a keyed or damaged table, a lost hold, another program's lock): a
// transaction of this thread on the file's folder then cannot stand; its commit throws this very exception
// again, at every level, so that the caller takes the whole change back and the refusal is told once.
void changeRefused(const std::filesystem::path& file);
// A change of tables begins: a transaction of a folder (not one inside another), or a write outside one
// (see changesBegun).
void changeBegun();

// Locks the open table file `fd` (exclusive for writing, shared for reading), waiting for another
// program's lock as long as lockWait() allows; then throws TableError Locked naming `file` and, as far
// as it can be found, the program that holds it. False, without the lock, where `file` came to lead to
// another file than `fd` (or to none) during the wait: the caller opens it again. A lock served after a
// wait stands on another open of the same file, which `fd` then refers to (its offset at 0).
[[nodiscard]] bool lockOrGiveUp(int fd, bool write, const std::filesystem::path& file);
// The program that holds a lock on the file or folder: "name (process N)", empty when it is not known.
std::string lockHolder(const std::filesystem::path& file);

} // namespace detail
} // namespace platform::table
