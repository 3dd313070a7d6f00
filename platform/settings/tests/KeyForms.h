// Names mistyped as a hand types them: each letter dropped, doubled, or swapped with its neighbour, and
// files made from a real one with a key or section so mistyped (in its place, and behind the real one).
// Each form is another name than every name that the readers know; the strict readers must name it.
#pragma once

#include "platform/fs/fs.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace key_forms {

// Every mistyping of an ASCII `name`, without `name` itself and names equal to one of `known` in either
// case.
inline std::vector<std::string> Mistyped(std::string_view name, const std::vector<std::string>& known = {}) {
    std::set<std::string> seen;
    std::vector<std::string> out;
    const auto add = [&](std::string s) {
        if (platform::fs::iequals(s, name)) return;
        for (const std::string& k : known)
            if (platform::fs::iequals(s, k)) return;
        if (seen.insert(s).second) out.push_back(std::move(s));
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::string dropped(name), doubled(name), swapped(name);
        dropped.erase(i, 1);
        if (!dropped.empty()) add(dropped);
        doubled.insert(i, 1, name[i]);
        add(doubled);
        if (i + 1 < name.size()) {
            std::swap(swapped[i], swapped[i + 1]);
            add(swapped);
        }
    }
    return out;
}

struct Entry {
    std::string key, value;
};
struct Section {
    std::string name;
    std::vector<Entry> entries;
};
struct Form {
    std::string name, text;
};

inline std::string TextOf(const std::vector<Section>& sections) {
    std::string text;
    for (const Section& s : sections) {
        text += "[" + s.name + "]\n";
        for (const Entry& e : s.entries)
            text += e.key + "=" + e.value + "\n";
    }
    return text;
}

// Files made from `real` with one key of a section replaced by each of `spell(key)` (alone), or with that
// key added behind the real one; and with a section's name replaced by each of `spell(name)`, alone and
// behind the real file. `spell` gives the other names of a name (Mistyped, a look-alike generator).
template <class Spell>
std::vector<Form> FilesWith(const std::vector<Section>& real, Spell spell, bool sections = true) {
    std::vector<Form> out;
    for (std::size_t i = 0; i < real.size(); ++i) {
        for (std::size_t k = 0; k < real[i].entries.size(); ++k) {
            const Entry& e = real[i].entries[k];
            for (const std::string& key : spell(e.key)) {
                auto alone = real, behind = real;
                alone[i].entries[k].key = key;
                out.push_back({key + " alone in [" + real[i].name + "]", TextOf(alone)});
                behind[i].entries.insert(behind[i].entries.begin() + k + 1, {key, e.value});
                out.push_back({key + " behind in [" + real[i].name + "]", TextOf(behind)});
            }
        }
        if (!sections) continue;
        for (const std::string& name : spell(real[i].name)) {
            auto alone = real;
            alone[i].name = name;
            out.push_back({"[" + name + "] alone", TextOf(alone)});
            auto behind = real[i];
            behind.name = name;
            out.push_back({"[" + name + "] behind", TextOf(real) + TextOf({behind})});
        }
    }
    return out;
}

} // namespace key_forms
