// Hand-over slots: the points where one part of Topaxa calls into a part that is wired to it later (the
// exchange-file imports and exports, the online windows, the reports, the GSD data). Every slot has a
// name and is filled by the composition root after the forms exist. A command slot that nobody filled
// shows message 5380 ("not available in this version") and answers its fallback, so an unbuilt function
// never looks as if it had worked; a query slot answers its fallback without a word (a slave without a
// GSD limit may carry any number of modules). Every slot of a living owner can be listed, so a test can
// name the slots the shipped wiring leaves open.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

enum class SlotKind { Command, Query };

class HandOverSlot {
public:
    HandOverSlot(const char* group, const char* name, SlotKind kind);
    virtual ~HandOverSlot();
    HandOverSlot(const HandOverSlot&) = delete;
    HandOverSlot& operator=(const HandOverSlot&) = delete;

    // "group.name", e.g. "TTVForm1.importCP".
    std::string FullName() const { return std::string(group_) + "." + name_; }
    SlotKind Kind() const { return kind_; }
    virtual bool IsSet() const = 0;

    // Every slot whose owner lives, in creation order.
    static std::vector<const HandOverSlot*> All();
    // The full names of the slots that are not set, sorted.
    static std::vector<std::string> Unset();

protected:
    // The message of an unset command slot.
    void NotAvailable() const;

private:
    const char* group_;
    const char* name_;
    SlotKind kind_;
};

template <class Signature> class HandOver;

template <class R, class... Args> class HandOver<R(Args...)> : public HandOverSlot {
    using Fallback = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

public:
    using Function = std::function<R(Args...)>;

    HandOver(const char* group, const char* name, SlotKind kind, Fallback fallback = Fallback{})
        : HandOverSlot(group, name, kind), fallback_(std::move(fallback)) {}

    HandOver& operator=(Function f) {
        fn_ = std::move(f);
        return *this;
    }
    HandOver& operator=(std::nullptr_t) {
        fn_ = nullptr;
        return *this;
    }
    bool IsSet() const override { return static_cast<bool>(fn_); }
    explicit operator bool() const { return IsSet(); }

    R operator()(Args... args) const {
        if (fn_) return fn_(std::forward<Args>(args)...);
        if (Kind() == SlotKind::Command) NotAvailable();
        if constexpr (!std::is_void_v<R>) return fallback_;
    }

private:
    Function fn_;
    Fallback fallback_;
};
