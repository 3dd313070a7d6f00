#include "platform/table/savepoint.h"

#include "platform/fs/fs.h"
#include "platform/table/table.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace platform::table {

namespace fs = std::filesystem;

struct Savepoint::Kept {
    Table* table;
    Table::Snapshot snapshot;
};

namespace {

// The table objects of the process and the active savepoints. Tables are made and dropped on any thread,
// so both lists are guarded by one mutex; a savepoint and the tables of its folder are used by one thread.
std::mutex& Mutex() {
    static std::mutex m;
    return m;
}
std::set<Table*>& Tables() {
    static std::set<Table*> tables;
    return tables;
}
std::vector<Savepoint*>& Active() {
    static std::vector<Savepoint*> active;
    return active;
}

// One spelling of a path for comparing: symbolic links and "." and ".." resolved as far as the path exists.
fs::path Canonical(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? p.lexically_normal() : c;
}

} // namespace

namespace detail {

void tableMade(Table* table) {
    std::lock_guard lock(Mutex());
    Tables().insert(table);
}

void tableGone(Table* table) {
    std::lock_guard lock(Mutex());
    Tables().erase(table);
    for (Savepoint* s : Active())
        s->forget(table);
}

} // namespace detail

Savepoint::Savepoint(const fs::path& dir) : dir_(Canonical(dir)) {
    std::lock_guard lock(Mutex());
    for (Table* t : Tables())
        if (t->active() && Canonical(t->databaseName()) == dir_)
            kept_.push_back(std::make_unique<Kept>(Kept{t, t->snapshot()}));
    Active().push_back(this);
    active_ = true;
}

Savepoint::~Savepoint() {
    end();
}

void Savepoint::end() {
    std::lock_guard lock(Mutex());
    std::erase(Active(), this);
    active_ = false;
}

void Savepoint::forget(const Table* table) {
    std::erase_if(kept_, [table](const std::unique_ptr<Kept>& k) { return k->table == table; });
}

void Savepoint::note(const fs::path& file) {
    const fs::path path = Canonical(file);
    if (path.parent_path() != dir_ || before_.count(path)) return;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        before_[path] = Before{};
        return;
    }
    auto bytes = platform::fs::readFile(path);
    const bool readable = bytes.has_value();
    before_[path] = Before{std::move(bytes), readable};
}

std::vector<fs::path> Savepoint::changedFiles() const {
    std::vector<fs::path> out;
    for (const auto& [path, before] : before_)
        out.push_back(path);
    return out;
}

void Savepoint::rollBack() {
    if (!active_) return;
    end(); // putting the files back is no change to keep
    std::string failed;
    std::set<fs::path> putBack;
    for (const auto& [path, before] : before_) {
        if (!before.readable) {
            failed = path.string();
            continue;
        }
        // A file that holds what it held (a write that failed, a change undone) is left as it is: nothing
        // is written into a folder that may refuse writes.
        std::error_code ec;
        const bool exists = fs::exists(path, ec);
        if (before.bytes ? exists && platform::fs::readFile(path) == before.bytes : !exists) continue;
        const bool ok =
            before.bytes ? platform::fs::atomicReplace(path, *before.bytes) : platform::fs::deleteFile(path);
        if (!ok) failed = path.string();
        putBack.insert(path);
    }
    std::vector<Table*> tables;
    {
        std::lock_guard lock(Mutex());
        tables.assign(Tables().begin(), Tables().end());
    }
    std::set<Table*> restored;
    for (const auto& k : kept_) {
        k->table->restore(k->snapshot);
        if (putBack.count(Canonical(k->table->dbPath()))) k->table->refreshDiskId();
        restored.insert(k->table);
    }
    // Tables opened since, on files put back: what the files hold now.
    for (Table* t : tables) {
        if (restored.count(t) || !t->active() || Canonical(t->databaseName()) != dir_) continue;
        if (!before_.count(Canonical(t->dbPath())) && !before_.count(Canonical(t->mbPath()))) continue;
        t->rereadAfterRollBack();
    }
    if (!failed.empty()) throw TableError(ErrorKind::Io, "Cannot put back " + failed);
}

void noteFileChange(const fs::path& file) {
    std::vector<Savepoint*> active;
    {
        std::lock_guard lock(Mutex());
        active = Active();
    }
    for (Savepoint* s : active)
        s->note(file);
}

} // namespace platform::table
