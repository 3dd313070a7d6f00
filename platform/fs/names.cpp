#include "platform/fs/names.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace platform::fs {

namespace stdfs = std::filesystem;

namespace {

// A folder as it was read: its state then and its names.
struct Listing {
    struct stat st {};
    std::shared_ptr<const std::vector<std::string>> names;
};

// The folders read, by path (a program works in few folders: bounded), how often folders were read, and
// the clock of settling. Made on first use: a library's static objects look up files while they are made
// (and so are destroyed before it).
struct Store {
    std::mutex m; // guards the members below
    std::map<std::string, Listing> listings;
    std::uint64_t reads = 0;
    std::function<std::int64_t()> clock;
};
Store& store() {
    static Store s;
    return s;
}
constexpr std::size_t kMaxListings = 64;

bool sameState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The folder's last change lies far enough back that a change from now on shows a later time: more than a
// tick of a clock in nanoseconds, more than the two seconds of the coarsest clock where the times hold no
// nanoseconds. Called under the store's mutex.
bool settled(const struct stat& st) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t at = store().clock ? store().clock() : nanoseconds(now);
    const bool coarse = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
    const std::int64_t margin = coarse ? 2000000000 : 50000000;
    return at - std::max(nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)) >= margin;
}

} // namespace

bool keepsFolderNames(const stdfs::path& dir) {
    // File systems whose folder times the kernel keeps itself, on this machine's clock. A network or user
    // space file system may take its times from another clock, or keep them as it likes.
    struct statfs fs {};
    if (::statfs(dir.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0x794C7630: // overlayfs
    case 0xF2F52010: // f2fs
    case 0x2FC12FC1: // zfs
        return true;
    default:
        return false;
    }
}

std::shared_ptr<const std::vector<std::string>> folderNames(const stdfs::path& dir) {
    struct stat before {};
    if (::stat(dir.c_str(), &before) != 0 || !S_ISDIR(before.st_mode))
        return std::make_shared<const std::vector<std::string>>();
    const std::string key = dir.string();
    Store& s = store();
    {
        std::lock_guard lock(s.m);
        const auto it = s.listings.find(key);
        if (it != s.listings.end() && sameState(it->second.st, before)) return it->second.names;
        ++s.reads;
    }
    auto names = std::make_shared<std::vector<std::string>>();
    std::error_code ec;
    for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names->push_back(it->path().filename().string());
    std::sort(names->begin(), names->end());
    // Kept only where nothing changed while it was read and a later change will show.
    struct stat after {};
    const bool read = !ec && ::stat(dir.c_str(), &after) == 0 && sameState(before, after);
    const bool local = read && keepsFolderNames(dir);
    std::lock_guard lock(s.m);
    if (local && settled(after)) {
        if (s.listings.size() >= kMaxListings && !s.listings.count(key)) s.listings.erase(s.listings.begin());
        s.listings[key] = Listing{after, names};
    } else {
        s.listings.erase(key);
    }
    return names;
}

std::uint64_t folderReads() {
    std::lock_guard lock(store().m);
    return store().reads;
}

void setFolderClock(std::function<std::int64_t()> now) {
    std::lock_guard lock(store().m);
    store().clock = std::move(now);
    store().listings.clear();
}

} // namespace platform::fs
