// Opening a file or folder a user named: only where what lies at the name can serve. A FIFO is never
// waited on, a device never opened, a socket or a folder never taken for a file; the caller learns why in
// a kind it turns into its own message.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform::fs {

// What a user's file is opened as.
enum class Want {
    File,   // a plain file, opened to read
    Folder, // a folder, opened to read its entries or to open files relative to it
};

// Whether a symbolic link at the name itself is followed (links in the folders above it always are).
enum class Links { Follow, Refuse };

// Why a name could not be opened as wanted. The kinds after `None` up to `Other` say what lies there.
enum class Refusal {
    None,         // opened
    Missing,      // nothing at the name, or a folder on its way is missing
    DanglingLink, // a link to nothing
    LinkLoop,     // links that lead round in a circle (or too many of them)
    Link,         // a link, where the caller refuses links
    Folder,       // a folder, where a file was wanted
    File,         // a plain file, where a folder was wanted
    Fifo,         // a named pipe
    Device,       // a character or block device
    Socket,       // a local socket
    Other,        // some other kind
    Denied,       // this user may not read it (or search a folder on its way)
    Failed,       // the system refused for another reason: `error` says which
};

// An open descriptor of a user's file, closed with the object; empty where the open was refused.
class UserFile {
public:
    UserFile() = default;
    ~UserFile();
    UserFile(UserFile&& other) noexcept;
    UserFile& operator=(UserFile&& other) noexcept;
    UserFile(const UserFile&) = delete;
    UserFile& operator=(const UserFile&) = delete;

    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // How many names (hard links) the opened file has; 0 without a file.
    unsigned long names() const { return names_; }
    Refusal refusal() const { return refusal_; }
    // The errno behind `refusal` (0 where the kind found refused it).
    int error() const { return error_; }
    // Hands the descriptor over to the caller, who then closes it.
    int release();

    // The whole content of an opened file, read from its start; nullopt on a read error or without a file.
    std::optional<std::string> readAll() const;
    // Up to `size` bytes from the start into `into`: how many were read (fewer at the file's end or at a
    // read error).
    std::size_t readStart(void* into, std::size_t size) const;

private:
    friend UserFile openUserFile(int, const std::filesystem::path&, Want, Links);
    int fd_ = -1;
    unsigned long names_ = 0;
    Refusal refusal_ = Refusal::Missing;
    int error_ = 0;
};

// Opens `path` (relative to the folder open at `at`, or to the working folder with AT_FDCWD) read-only as
// `want` asks. The kind at the name is judged before the open, so that nothing but a plain file or a folder
// is ever opened, and again on the opened descriptor, so that a name changed in between is judged by what
// was opened. The descriptor is close-on-exec and reads blocking as usual.
UserFile openUserFile(int at, const std::filesystem::path& path, Want want, Links links = Links::Follow);
UserFile openUserFile(const std::filesystem::path& path, Want want, Links links = Links::Follow);

// The refusal's name for logs and tests ("fifo", "link" ...); programs show their own catalogue texts.
const char* refusalName(Refusal refusal);

} // namespace platform::fs
