// The state a shared library keeps between the calls of its entry points (its one connection, the
// libraries it loaded itself), held so that it lasts as long as the library is loaded.
//
// A function-local static will not do: exit() destroys statics in the reverse order of their making,
// and a library's state is made at its first call, after the program that loaded it made its own
// objects. So exit() would destroy the library's state (and unload what it had loaded) first, and a
// window that ends its connection as the program's objects go (the application object destroys its
// forms) would call into state that is gone and code that is no longer mapped.
//
// A LibraryState is made on first use and destroyed only when the library itself is unloaded: the
// library's unload function calls Release, and the system runs it at the last dlclose, or at the end of
// the process after every object of the program is gone. Declare it at namespace scope (it is constant-
// initialised and has no destructor of its own, so exit() leaves it alone) and release it in one unload
// function of the library:
//
//     platform::dynlib::LibraryState<Connection> connection;
//     [[gnu::destructor]] void releaseState() { connection.Release(); }
#pragma once

#include <mutex>

namespace platform::dynlib {

template <class T> class LibraryState {
public:
    constexpr LibraryState() noexcept = default;
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

    // The state, made at the first call (thread-safe).
    T& operator*() {
        std::call_once(made_, [this] { object_ = new T(); });
        return *object_;
    }
    T* operator->() { return &**this; }

    // Destroys the state; only the library's unload function calls it.
    void Release() noexcept {
        delete object_;
        object_ = nullptr;
    }

private:
    std::once_flag made_;
    T* object_ = nullptr;
};

} // namespace platform::dynlib
