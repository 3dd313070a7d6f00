// What this process changes in the tables of one folder from a point on, kept so that it can be taken
// back: a confirmation that is refused after some of its steps have posted undoes them all, in every
// table they touched, and leaves every table object of the folder as it was at that point (its rows,
// its current row, an edit in progress with its values). Each table file is kept as it was just before
// its first change after the point (a file made since is removed again). Changes made through a table
// object are kept by the table layer itself; code that deletes or replaces a table file by other means
// tells the savepoints first (noteFileChange). Savepoints live on one thread at a time; several may be
// active, each keeping its own.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::table {

class Table;

namespace detail {
// Every table object of the process is known while it lives, so that a rollback finds those of its folder.
void tableMade(Table* table);
void tableGone(Table* table);
} // namespace detail

class Savepoint {
public:
    explicit Savepoint(const std::filesystem::path& dir);
    // Not rolled back: the changes stand.
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    // Every file changed since the savepoint began back as it was (byte for byte), every table object of
    // the folder back as it was then, and tables opened since read afresh (closed when their file is
    // gone). Throws TableError Io when a file cannot be put back (the others are put back all the same).
    // The savepoint ends with it.
    void rollBack();
    // The files changed since the savepoint began.
    std::vector<std::filesystem::path> changedFiles() const;

    // A table object that was open in the folder when the savepoint began, as it was then.
    struct Kept;

private:
    friend void noteFileChange(const std::filesystem::path& file);
    friend void detail::tableGone(Table* table);
    void note(const std::filesystem::path& file);
    void forget(const Table* table);
    void end();

    std::filesystem::path dir_;
    bool active_ = false;
    // The files as they were before their first change: their bytes, nothing for a file that did not exist.
    // A file that existed but could not be read is not put back.
    struct Before {
        std::optional<std::string> bytes;
        bool readable = true;
    };
    std::map<std::filesystem::path, Before> before_;
    std::vector<std::unique_ptr<Kept>> kept_;
};

// Tells the active savepoints of the file's folder that the file is about to change (be written, replaced
// or deleted), so that they keep it as it is now.
void noteFileChange(const std::filesystem::path& file);

} // namespace platform::table
