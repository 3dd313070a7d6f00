/*
 * Keeps a registry that each slot joins in its constructor and leaves in its destructor, so the
 * wiring can be listed at run time.
 */
#include "configurator/core/HandOver.h"

#include "common/MMessage.h"

#include <algorithm>

namespace {
// The living slots; only the main thread makes and destroys forms and their slots.
std::vector<const HandOverSlot*>& registry() {
    // Local to the function so that it exists before the first slot registers, even one made
    // during static initialisation.
    static std::vector<const HandOverSlot*> slots;
    return slots;
}
} // namespace

HandOverSlot::HandOverSlot(const char* group, const char* name, SlotKind kind)
    : group_(group), name_(name), kind_(kind) {
    registry().push_back(this);
}

HandOverSlot::~HandOverSlot() {
    std::erase(registry(), this);
}

std::vector<const HandOverSlot*> HandOverSlot::All() {
    return registry();
}

std::vector<std::string> HandOverSlot::Unset() {
    std::vector<std::string> names;
    for (const auto* s : registry())
        if (!s->IsSet()) names.push_back(s->FullName());
    std::sort(names.begin(), names.end());
    // Two living owners may have slots of the same full name; unique drops only neighbours, hence
    // the sort first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void HandOverSlot::NotAvailable() const {
    ShowMessageById(MsgNo(5380));
}
