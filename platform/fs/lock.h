// Locks between processes: a lock on a file for one read-modify-write, and the named single-instance
// mutex of a program. Both are flock()s, so they belong to an open file and end with the process that
// holds them, however it ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform::fs {

// An exclusive lock on a file, held while the object lives.
// Locks the folder itself (opened without following a link at its name) without waiting, for as long as
// the returned descriptor is open; give it to unlockFolder. -1 where the folder cannot be opened or another
// open of it holds the lock. A folder that only a process at work in it holds is told from one that a
// killed process left.
int lockFolder(const std::filesystem::path& folder);
void unlockFolder(int fd);

class FileLock {
public:
    enum class Wait { Yes, No };
    // Who opens the file.
    enum class Open {
        Own,      // this user, to read and write; made with `createMode` less the umask
        Everyone, // every user that meets the lock in a shared folder: made with `createMode` whatever the
                  // umask (so others can read who holds it), opened read-only where it cannot be written
                  // (a lock needs no write access), and never through a link nor onto anything but a plain
                  // file of one name, which another user of the folder could have put there (EINVAL)
    };

    FileLock() = default;
    // Opens `file` (making it empty when absent and `create` is set) and locks it; with Wait::No a lock
    // held elsewhere fails at once with EWOULDBLOCK. A lock belongs to the file's inode, and the suite
    // replaces files by renaming a new one over them, so after the wait it checks that the path still
    // names the locked file and locks again when another holder replaced it meanwhile.
    FileLock(const std::filesystem::path& file, bool create, Wait wait = Wait::Yes,
             unsigned createMode = 0666, Open open = Open::Own);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    [[nodiscard]] bool held() const { return fd_ >= 0; }
    // Makes `text` the whole content of the held file; false when it cannot be written (one opened
    // read-only) or none is held.
    bool setContent(std::string_view text);
    // The errno of a failed lock (ENOENT: no file and no `create`; EWOULDBLOCK: held elsewhere).
    int error() const { return error_; }
    // The name `file` leads (not through a link) to the file this object holds: false once another file
    // was renamed over it or it was removed.
    bool namedBy(const std::filesystem::path& file) const;
    void release();

private:
    int fd_ = -1;
    int error_ = 0;
};

// A named mutex for one instance of a program per user: the flock'ed file <folder>/<name>, by default in
// the runtime folder. The first process to acquire it holds it until release or its end.
class NamedMutex {
public:
    enum class State {
        Owned,         // this object holds the mutex
        HeldElsewhere, // another process (or object) holds it
        Unavailable,   // no mutex file can be made (the caller decides whether to run without it)
    };

    explicit NamedMutex(std::string_view name);
    // Open::Own: owner-only, the folder made when absent; Open::Everyone: see FileLock, in a folder that
    // must exist.
    NamedMutex(std::string_view name, std::filesystem::path folder,
               FileLock::Open open = FileLock::Open::Own);

    // Tries once, without waiting.
    [[nodiscard]] State tryAcquire();
    bool owned() const { return lock_.held(); }
    // Makes `text` the whole content of the held mutex file, for a program that finds the mutex held to
    // read; false where none is held or it cannot be written.
    bool setContent(std::string_view text) { return lock_.setContent(text); }
    // After Unavailable: the errno of the failed open or lock (ENOENT also where the file is absent and
    // cannot be made; EINVAL for a link, a FIFO or a second name that Open::Everyone refuses).
    int error() const { return lock_.error(); }
    void release() { lock_.release(); }
    const std::filesystem::path& file() const { return file_; }

private:
    friend class NamedHold;      // writes its name into the file it holds
    std::filesystem::path file_; // empty for a name that is not a plain file name
    FileLock::Open open_ = FileLock::Open::Own;
    FileLock lock_;
};

// A lock between programs that names its holder: the flock'ed file <folder>/<name> holds the holder's
// program name and process id while it is held, so that a program that finds it held can say who holds
// it. The holder removes the file when it lets go; a file left by a process that ended holds no lock and
// is taken over. With Open::Everyone it is met by the programs of every user that can read the folder; one
// that holds it read-only cannot name itself, and is then named as "another program": the text it could not
// replace, left by an earlier holder, is taken only where the process it names runs that program and is
// the one the kernel's list of locks shows holding the file.
class NamedHold {
public:
    using State = NamedMutex::State;

    NamedHold(std::string_view name, std::filesystem::path folder, FileLock::Open open = FileLock::Open::Own);
    ~NamedHold() { release(); }
    NamedHold(const NamedHold&) = delete;
    NamedHold& operator=(const NamedHold&) = delete;

    // Tries once, without waiting.
    [[nodiscard]] State tryAcquire();
    bool owned() const { return mutex_.owned(); }
    // After HeldElsewhere: the holder as it named itself ("topaxa 4711"); empty while it has not yet, and
    // where the file names a process that has ended or runs another program (a read-only holder's).
    const std::string& holder() const { return holder_; }
    // After Unavailable: see NamedMutex::error.
    int error() const { return mutex_.error(); }
    // Owned, and its file still the one at its name: a hand that renamed another file over it, or removed
    // it, has let other programs take the hold though this one still thinks it has it.
    bool stillHeld() const { return owned() && mutex_.lock_.namedBy(file()); }
    // Lets go; the file is removed only while it is still this hold's own (not one renamed over it since).
    void release();
    const std::filesystem::path& file() const { return mutex_.file(); }

private:
    NamedMutex mutex_;
    std::string holder_;
    int owner_ = 0; // the process that took it: a child made by fork() that ends does not remove its file
};

// The processes that hold an flock on the file `dev`/`ino` (only write locks with `writeOnly`; none that only
// waits for one), from the kernel's list of locks; nullopt where the list cannot be read.
std::optional<std::vector<long>> flockHolders(dev_t dev, ino_t ino, bool writeOnly = false);

} // namespace platform::fs
