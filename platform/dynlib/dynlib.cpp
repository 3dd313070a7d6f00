/*
 * Loads shared objects under system-style names and looks up entry points in them. Library::load
 * maps the name to a file name, finds it in the folder and passes the path to loadPath, which
 * checks the file and its headers before dlopen may map it. A failed load gives back an empty
 * Library with the reason in error_. A Library owns at most one handle, so a pointer got from
 * symbol must not outlive the library's mapping.
 */
#include "platform/dynlib/dynlib.h"

#include "platform/bytes/bytes.h"
#include "platform/fs/fs.h"

#include <dlfcn.h>

namespace platform::dynlib {

namespace {
// The name must be longer than the extension, so a bare ".dll" is kept whole rather than cut to
// nothing.
std::string stripExtension(std::string_view name, std::string_view ext) {
    if (name.size() > ext.size() && fs::iequals(name.substr(name.size() - ext.size()), ext))
        return std::string(name.substr(0, name.size() - ext.size()));
    return std::string(name);
}
// The loader maps a shared object by what its headers claim; a file cut short would then fault on first
// touch instead of failing to load. So the headers are checked against the file's real size first.
bool wholeSharedObject(const std::filesystem::path& file, std::string& why) {
    auto content = fs::readFile(file);
    if (!content) {
        why = "cannot read";
        return false;
    }
    bytes::ByteSpan b(reinterpret_cast<const std::uint8_t*>(content->data()), content->size());
    const std::uint64_t size = b.size();
    // 64 bytes is the whole ELF64 header, so the fixed fields read below, up to offset 61, are all
    // there to dereference. Bytes 4 and 5 select 64-bit and little-endian.
    if (size < 64 || b[0] != 0x7F || b[1] != 'E' || b[2] != 'L' || b[3] != 'F' || b[4] != 2 || b[5] != 1) {
        why = "not a 64-bit shared object";
        return false;
    }
    auto le64 = [&](std::size_t off) {
        auto lo = bytes::le32At(b, off), hi = bytes::le32At(b, off + 4);
        return lo && hi ? (std::uint64_t(*hi) << 32 | *lo) : UINT64_MAX;
    };
    std::uint64_t phoff = le64(32), shoff = le64(40);
    std::uint64_t phentsize = *bytes::le16At(b, 54), phnum = *bytes::le16At(b, 56);
    std::uint64_t shentsize = *bytes::le16At(b, 58), shnum = *bytes::le16At(b, 60);
    // Written without off + len, which could wrap for a wild header value. With size 100, off 90
    // and len 20, the test is 20 <= 10 and fails.
    auto within = [&](std::uint64_t off, std::uint64_t len) { return off <= size && len <= size - off; };
    // 56 bytes is one ELF64 program header; with smaller entries the reads in the loop could run
    // past the table checked here.
    if (phentsize < 56 || !within(phoff, phentsize * phnum) || (shnum && !within(shoff, shentsize * shnum))) {
        why = "truncated shared object";
        return false;
    }
    for (std::uint64_t i = 0; i < phnum; ++i) {
        std::size_t ph = static_cast<std::size_t>(phoff + i * phentsize);
        std::uint32_t type = *bytes::le32At(b, ph);
        std::uint64_t offset = le64(ph + 8), filesz = le64(ph + 32);
        // Checks the size in the file, not the size in memory, which may rightly be larger where a
        // segment ends in zero-filled data.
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
    // Emptied so that the other object's destructor does not close the handle now owned here.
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
    // When nothing matches, resolve still gives a path, so loadPath can name the missing file in
    // its error.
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
    // RTLD_NOW makes an unresolved function fail here instead of at its first call.
    lib.handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle_) {
        const char* e = ::dlerror();
        lib.error_ = e ? e : "cannot load";
    }
    return lib;
}

void* Library::symbol(const char* name) const {
    // A null handle must not reach dlsym: glibc takes it as RTLD_DEFAULT and would search the
    // whole process.
    if (!handle_ || !name) return nullptr;
    return ::dlsym(handle_, name);
}

void Library::unload() {
    if (handle_) ::dlclose(handle_);
    // Cleared so that a second unload, or the destructor after one, does nothing.
    handle_ = nullptr;
}

void* processSymbol(const char* name) {
    return name ? ::dlsym(RTLD_DEFAULT, name) : nullptr;
}

std::filesystem::path folderOf(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) && info.dli_fname) return std::filesystem::path(info.dli_fname).parent_path();
    return {};
}

} // namespace platform::dynlib
