// Names that an editor shows as a known name and that are other names: each character of the name replaced
// by each character that looks like it. Which characters look alike is taken from ICU's confusable data:
// the Basic Multilingual Plane is put once into buckets by the skeleton of each character, and a
// character's look-alikes are the others of its bucket. Tests that include this link PkgConfig::ICU.
#pragma once

#include "platform/fs/fs.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lookalike_forms {

inline icu::UnicodeString SkeletonOf(const icu::UnicodeString& s) {
    static USpoofChecker* checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        return uspoof_open(&status);
    }();
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    uspoof_getSkeletonUnicodeString(checker, 0, s, out, &status);
    return out;
}

// The characters (UTF-8) whose skeleton is `c`'s, `c` left out; control, format, unassigned and surrogate
// code points are not taken (the readers name those as characters that do not show as themselves).
inline const std::vector<std::string>& ConfusablesOf(UChar32 c) {
    static const std::map<icu::UnicodeString, std::vector<UChar32>> buckets = [] {
        std::map<icu::UnicodeString, std::vector<UChar32>> b;
        for (UChar32 x = 0x20; x <= 0xFFFF; ++x) {
            const auto type = u_charType(x);
            if (type == U_UNASSIGNED || type == U_CONTROL_CHAR || type == U_FORMAT_CHAR ||
                type == U_SURROGATE || type == U_PRIVATE_USE_CHAR)
                continue;
            b[SkeletonOf(icu::UnicodeString(x))].push_back(x);
        }
        return b;
    }();
    static std::map<UChar32, std::vector<std::string>> cache;
    auto [at, added] = cache.try_emplace(c);
    if (added) {
        const auto bucket = buckets.find(SkeletonOf(icu::UnicodeString(c)));
        if (bucket != buckets.end())
            for (UChar32 x : bucket->second)
                if (x != c) {
                    std::string s;
                    icu::UnicodeString(x).toUTF8String(s);
                    at->second.push_back(s);
                }
    }
    return at->second;
}

// Every name made from `name` by replacing one of its characters with one that looks like it, without
// the name it is in ASCII letters of either case.
inline std::vector<std::string> LookAlikes(std::string_view name) {
    std::vector<std::string> out;
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        std::string before, after;
        u.tempSubString(0, i).toUTF8String(before);
        u.tempSubString(u.moveIndex32(i, 1)).toUTF8String(after);
        for (const std::string& x : ConfusablesOf(u.char32At(i)))
            if (!platform::fs::iequals(before + x + after, name)) out.push_back(before + x + after);
    }
    return out;
}

// A settings file as sections of entries, each entry with the value the file holds and another value that a
// look-alike of it holds (a narrower allow list, another filter).
struct Entry {
    std::string key, value, other;
};
struct Section {
    std::string name;
    std::vector<Entry> entries;
};
struct Form {
    std::string name, text;
};

// Writes a form's file (without the sync of an atomic replace: many forms are read one after another).
inline bool WriteForm(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

inline std::string TextOf(const std::vector<Section>& sections) {
    std::string text;
    for (const Section& s : sections) {
        text += "[" + s.name + "]\n";
        for (const Entry& e : s.entries)
            text += e.key + "=" + e.value + "\n";
    }
    return text;
}

// Files made from `real` with one section or key name replaced by each of its look-alikes holding the
// other values: in its place ("alone") and as one more section behind the real file or one more key behind
// the real key ("behind").
inline std::vector<Form> LookAlikeFiles(const std::vector<Section>& real) {
    std::vector<Form> out;
    for (std::size_t i = 0; i < real.size(); ++i) {
        Section other = real[i];
        for (Entry& e : other.entries)
            e.value = e.other;
        for (const std::string& name : LookAlikes(real[i].name)) {
            auto alone = real;
            alone[i] = other;
            alone[i].name = name;
            out.push_back({"[" + name + "] alone", TextOf(alone)});
            auto behind = other;
            behind.name = name;
            out.push_back({"[" + name + "] behind", TextOf(real) + TextOf({behind})});
        }
        for (std::size_t k = 0; k < real[i].entries.size(); ++k) {
            const Entry& e = real[i].entries[k];
            for (const std::string& key : LookAlikes(e.key)) {
                auto alone = real, behind = real;
                alone[i].entries[k] = {key, e.other, e.other};
                out.push_back({key + " alone in [" + real[i].name + "]", TextOf(alone)});
                behind[i].entries.insert(behind[i].entries.begin() + k + 1, {key, e.other, e.other});
                out.push_back({key + " behind in [" + real[i].name + "]", TextOf(behind)});
            }
        }
    }
    return out;
}

} // namespace lookalike_forms
