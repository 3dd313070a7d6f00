#include "platform/dynlib/dynlib.h"

#include "platform/bytes/bytes.h"
#include "platform/fs/fs.h"

#include <dlfcn.h>
#include <fstream>
#include <vector>

namespace platform::dynlib {

namespace {
std::string stripExtension(std::string_view name, std::string_view ext) {
    if (name.size() > ext.size() && fs::iequals(name.substr(name.size() - ext.size()), ext))
        return std::string(name.substr(0, name.size() - ext.size()));
    return std::string(name);
}
// The loader maps a shared object by what its headers claim; a file cut short would then fault on first
// touch instead of failing to load. So the headers are checked against the file's real size first.
bool wholeSharedObject(const std::filesystem::path& file, std::string& why) {
    // Only the ELF header and the program header table are read: a program that loads a library for each
    // call does not read the whole file every time.
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    if (ec || !in) {
        why = "cannot read";
        return false;
    }
    auto readAt = [&](std::uint64_t off, std::uint64_t len, std::vector<std::uint8_t>& out) {
        out.resize(static_cast<std::size_t>(len));
        in.seekg(static_cast<std::streamoff>(off));
        in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(len));
        return static_cast<bool>(in);
    };
    std::vector<std::uint8_t> header;
    if (size < 64 || !readAt(0, 64, header) || header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' ||
        header[3] != 'F' || header[4] != 2 || header[5] != 1) {
        why = "not a 64-bit shared object";
        return false;
    }
    bytes::ByteSpan h(header.data(), header.size());
    auto le64 = [](bytes::ByteSpan b, std::size_t off) {
        auto lo = bytes::le32At(b, off), hi = bytes::le32At(b, off + 4);
        return lo && hi ? (std::uint64_t(*hi) << 32 | *lo) : UINT64_MAX;
    };
    std::uint64_t phoff = le64(h, 32), shoff = le64(h, 40);
    std::uint64_t phentsize = *bytes::le16At(h, 54), phnum = *bytes::le16At(h, 56);
    std::uint64_t shentsize = *bytes::le16At(h, 58), shnum = *bytes::le16At(h, 60);
    auto within = [&](std::uint64_t off, std::uint64_t len) { return off <= size && len <= size - off; };
    std::vector<std::uint8_t> table;
    if (phentsize < 56 || !within(phoff, phentsize * phnum) || (shnum && !within(shoff, shentsize * shnum)) ||
        !readAt(phoff, phentsize * phnum, table)) {
        why = "truncated shared object";
        return false;
    }
    bytes::ByteSpan b(table.data(), table.size());
    for (std::uint64_t i = 0; i < phnum; ++i) {
        std::size_t ph = static_cast<std::size_t>(i * phentsize);
        std::uint32_t type = *bytes::le32At(b, ph);
        std::uint64_t offset = le64(b, ph + 8), filesz = le64(b, ph + 32);
        if ((type == 1 /* load */ || type == 2 /* dynamic */) && !within(offset, filesz)) {
            why = "truncated shared object";
            return false;
        }
    }
    return true;
}
} // namespace

std::string libraryFileName(std::string_view systemName) {
    std::string base = stripExtension(systemName, ".dll");
    if (base.size() > 3 && fs::iequals(std::string_view(base).substr(base.size() - 3), ".so")) return base;
    return base + ".so";
}

std::string programFileName(std::string_view systemName) {
    return fs::toLowerAscii(stripExtension(systemName, ".exe"));
}

Library::~Library() {
    unload();
}

Library::Library(Library&& other) noexcept : handle_(other.handle_), error_(std::move(other.error_)) {
    other.handle_ = nullptr;
}

Library& Library::operator=(Library&& other) noexcept {
    if (this != &other) {
        unload();
        handle_ = other.handle_;
        error_ = std::move(other.error_);
        other.handle_ = nullptr;
    }
    return *this;
}

Library Library::load(const std::filesystem::path& folder, std::string_view systemName) {
    return loadPath(fs::resolve(folder, libraryFileName(systemName)));
}

Library Library::loadPath(const std::filesystem::path& file) {
    Library lib;
    if (!fs::exists(file)) {
        lib.error_ = file.string() + ": no such file";
        return lib;
    }
    if (!wholeSharedObject(file, lib.error_)) {
        lib.error_ = file.string() + ": " + lib.error_;
        return lib;
    }
    lib.handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle_) {
        const char* e = ::dlerror();
        lib.error_ = e ? e : "cannot load";
    }
    return lib;
}

void* Library::symbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    return ::dlsym(handle_, name);
}

void Library::unload() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
}

void* processSymbol(const char* name) {
    return name ? ::dlsym(RTLD_DEFAULT, name) : nullptr;
}

std::filesystem::path folderOf(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) && info.dli_fname)
        return std::filesystem::path(info.dli_fname).parent_path();
    return {};
}

} // namespace platform::dynlib
