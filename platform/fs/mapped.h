// A file mapped into memory and shared with every process that maps it: what is written into the mapping
// is in the file as soon as it is written, also when the writer is killed a moment later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace platform::fs {

class MappedFile {
public:
    enum class Mode {
        Create,    // a new file of `size` zero bytes (an existing one is emptied first), read-write
        ReadOnly,  // an existing file as it is; `size` 0 maps the whole file, more than it has fails
        ReadWrite, // an existing file as it is, created when absent; a shorter one grows to `size` with zeros
    };

    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps `size` bytes of `file` (mode 0644 less the umask when created); false and nothing mapped on
    // any failure (error() says why), a full disk too: a writable mapping gets every block first.
    [[nodiscard]] bool open(const std::filesystem::path& file, std::size_t size, Mode mode);
    void close();

    bool isOpen() const { return data_ != nullptr; }
    std::size_t size() const { return size_; }
    // The mapped bytes; empty while closed. Writing through a read-only mapping is not allowed.
    std::span<std::uint8_t> bytes() { return {data_, data_ ? size_ : 0}; }
    std::span<const std::uint8_t> bytes() const { return {data_, data_ ? size_ : 0}; }
    // Writes the mapping to the disk now (the system does it later anyway); false on failure.
    bool flush();
    int error() const { return error_; }

private:
    int fd_ = -1;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    int error_ = 0;
};

} // namespace platform::fs
