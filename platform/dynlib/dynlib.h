// Libraries loaded by file name from the program folder and entry points bound by name, in place of
// LoadLibrary and GetProcAddress. A library the system names "X.dll" is the shared object X.so.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform::dynlib {

// "wenlo.dll" -> "wenlo.so", "Deutsch.Dll" -> "Deutsch.so", "VELMO.EXE" -> "velmo", "Tamso" -> "Tamso.so".
std::string libraryFileName(std::string_view systemName);
std::string programFileName(std::string_view systemName);

// The folder of the loaded library or program that holds `address` (e.g. one of a library's own
// functions), so a library finds the files beside itself. Empty when no loaded object holds it.
std::filesystem::path folderOf(const void* address);

// An entry point of the running program or of a library already loaded into it, by name; nullptr when
// none exports it. A library finds its host's services this way.
void* processSymbol(const char* name);

class Library {
public:
    Library() = default;
    ~Library();
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Loads `systemName` (mapped by libraryFileName) from `folder`, looked up case-insensitively.
    // An empty library (loaded() false) on failure; error() then says why.
    static Library load(const std::filesystem::path& folder, std::string_view systemName);
    static Library loadPath(const std::filesystem::path& file);

    bool loaded() const { return handle_ != nullptr; }
    void* symbol(const char* name) const; // nullptr when missing or not loaded
    template <class F> F bind(const char* name) const { return reinterpret_cast<F>(symbol(name)); }
    void unload();
    const std::string& error() const { return error_; }
    void* handle() const { return handle_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace platform::dynlib
