#include "platform/ini/lookalike.h"

#include "platform/fs/fs.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <mutex>

namespace platform::ini {

namespace {

// ICU keeps caches of the data it opened (the confusables, the transliteration rules) in its own globals,
// which only go at the process's end. A shared library that links this check and is unloaded would unload
// ICU with it, and those caches would be left with nothing pointing at them: ICU's libraries stay loaded
// for the process's life instead, so the caches stay theirs. (The library's own objects below are closed
// when it is unloaded.)
void KeepIcuLoaded() {
    static std::once_flag kept;
    std::call_once(kept, [] {
        for (const void* symbol :
             {reinterpret_cast<const void*>(&u_charType), reinterpret_cast<const void*>(&uspoof_open)}) {
            Dl_info info{};
            if (::dladdr(symbol, &info) && info.dli_fname)
                ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
    });
}

// One checker for the process; skeletons of a checker that nobody changes may be asked from any thread. It
// is closed when the program ends or the library holding it is unloaded.
const USpoofChecker* Checker() {
    struct Close {
        void operator()(USpoofChecker* c) const { uspoof_close(c); }
    };
    static const std::unique_ptr<USpoofChecker, Close> checker = [] {
        KeepIcuLoaded();
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* c = uspoof_open(&status);
        if (U_SUCCESS(status)) return std::unique_ptr<USpoofChecker, Close>(c);
        uspoof_close(c);
        return std::unique_ptr<USpoofChecker, Close>();
    }();
    return checker.get();
}

// Letters of other scripts written in Latin ones ("к" as "k", "β" as "b"), then in ASCII ("ʙ" as "B").
// A transliterator is not safe to share between threads: each use holds the lock.
struct Latin {
    std::mutex lock;
    std::unique_ptr<icu::Transliterator> to;
    Latin() {
        KeepIcuLoaded();
        UErrorCode status = U_ZERO_ERROR;
        to.reset(icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) to.reset();
    }
};
Latin& ToLatin() {
    static Latin latin;
    return latin;
}

// Compatibility forms and case folded ("Ｂ" and "ℬ" as "b", "ſ" as "s"), combining marks taken off.
const icu::Normalizer2* Folding() {
    static const icu::Normalizer2* folding = [] {
        KeepIcuLoaded();
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFKCCasefoldInstance(status);
        return U_SUCCESS(status) ? n : nullptr;
    }();
    return folding;
}

// Whether the check has everything it compares with.
bool Ready() {
    return Checker() && ToLatin().to && Folding();
}

icu::UnicodeString Unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
}

icu::UnicodeString Skeleton(const icu::UnicodeString& s) {
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    uspoof_getSkeletonUnicodeString(Checker(), 0, s, out, &status);
    return U_SUCCESS(status) ? out : s;
}

// A name as a reader sees the letters it shows: normalised and folded, without combining marks, written in
// Latin letters of ASCII, its skeleton folded again ("০" is a zero, whose skeleton is "O"), so that a near
// letter of another script ("к", "κ", "ʙ") is the letter it stands for.
icu::UnicodeString Shown(const icu::UnicodeString& s) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString folded = Folding()->normalize(s, status);
    if (U_FAILURE(status)) return s;
    icu::UnicodeString bare;
    for (std::int32_t i = 0; i < folded.length(); i = folded.moveIndex32(i, 1)) {
        const UChar32 c = folded.char32At(i);
        if (!(U_GET_GC_MASK(c) & U_GC_M_MASK)) bare.append(c);
    }
    {
        Latin& latin = ToLatin();
        std::lock_guard hold(latin.lock);
        latin.to->transliterate(bare);
    }
    return Skeleton(bare.foldCase()).foldCase();
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The skeletons of a name from the file: as written and case-folded; and the letters it shows.
struct NameForms {
    icu::UnicodeString plain, folded, shown;
    explicit NameForms(std::string_view name) {
        const icu::UnicodeString u = Unicode(name);
        plain = Skeleton(u);
        folded = Skeleton(icu::UnicodeString(u).foldCase());
        shown = Shown(u);
    }
};

// The skeletons of a known name in each case the files take it in, and the letters it shows.
struct KnownForms {
    std::string name;
    icu::UnicodeString written, lower, upper, folded, shown;
    explicit KnownForms(std::string_view known)
        : name(known), written(Skeleton(Unicode(known))), lower(Skeleton(Unicode(fs::toLowerAscii(known)))),
          upper(Skeleton(Unicode(Upper(known)))), folded(Skeleton(Unicode(known).foldCase())),
          shown(Shown(Unicode(known))) {}
    bool Matches(std::string_view text, const NameForms& n) const {
        if (fs::iequals(text, name)) return false;
        return n.plain == written || n.plain == lower || n.plain == upper || n.folded == folded ||
               n.shown == shown;
    }
};

const KnownForms* Match(std::string_view text, const std::vector<KnownForms>& known) {
    const NameForms n(text);
    for (const KnownForms& k : known)
        if (k.Matches(text, n)) return &k;
    return nullptr;
}

std::string CodePoint(UChar32 c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

std::string Utf8(UChar32 c) {
    std::string out;
    icu::UnicodeString(c).toUTF8String(out);
    return out;
}

// Which characters of `name` stand where `known` has others: '"о" (U+043E) for "o"'; for names of another
// length, the characters outside ASCII.
std::string Differences(std::string_view name, std::string_view known) {
    const icu::UnicodeString a = Unicode(name), b = Unicode(known);
    std::string out;
    const auto add = [&](const std::string& s) { out += (out.empty() ? "" : ", ") + s; };
    if (a.countChar32() == b.countChar32()) {
        for (std::int32_t i = 0, j = 0; i < a.length() && j < b.length();
             i = a.moveIndex32(i, 1), j = b.moveIndex32(j, 1)) {
            const UChar32 x = a.char32At(i), y = b.char32At(j);
            if (x == y || (x < 0x80 && y < 0x80 && fs::iequals(Utf8(x), Utf8(y)))) continue;
            add("\"" + Utf8(x) + "\" (" + CodePoint(x) + ") for \"" + Utf8(y) + "\"");
        }
    } else {
        for (std::int32_t i = 0; i < a.length(); i = a.moveIndex32(i, 1))
            if (a.char32At(i) >= 0x80)
                add("\"" + Utf8(a.char32At(i)) + "\" (" + CodePoint(a.char32At(i)) + ")");
    }
    return out.empty() ? "" : " (" + out + ")";
}

} // namespace

bool LooksLike(std::string_view name, std::string_view known) {
    return Ready() && KnownForms(known).Matches(name, NameForms(name));
}

std::string LookAlikeProblem(const IniFile& ini, const std::vector<KnownSection>& known) {
    const std::string file = ini.fileName().string();
    // Without the checker no name can be told from one that only looks like it.
    if (!Ready()) return "the names in " + file + " cannot be checked for look-alike letters (ICU)";
    std::vector<KnownForms> sections;
    for (const KnownSection& s : known)
        sections.emplace_back(s.name);
    for (const std::string& section : ini.ReadSections()) {
        const auto at = std::find_if(known.begin(), known.end(),
                                     [&](const KnownSection& s) { return fs::iequals(s.name, section); });
        if (at != known.end()) {
            std::vector<KnownForms> keys(at->keys.begin(), at->keys.end());
            for (const std::string& key : ini.ReadSection(section))
                if (const KnownForms* k = Match(key, keys))
                    return QuotedText(key) + " " + ini.Where(section, key) + " shows as " + k->name +
                           " but is another name" + Differences(key, k->name);
            continue;
        }
        const std::string header = "the section [" + ShownName(section) + "] at line " +
                                   std::to_string(ini.LineOf(section)) + " of " + file;
        if (const KnownForms* k = Match(section, sections))
            return header + " shows as [" + k->name + "] but is another name" + Differences(section, k->name);
        for (const KnownSection& s : known) {
            if (s.own.empty()) continue;
            std::vector<KnownForms> own(s.own.begin(), s.own.end());
            for (const std::string& key : ini.ReadSection(section)) {
                const bool same = std::any_of(s.own.begin(), s.own.end(),
                                              [&](const std::string& o) { return fs::iequals(o, key); });
                const KnownForms* k = same ? nullptr : Match(key, own);
                if (!same && !k) continue;
                return header + " holds " + QuotedText(key) + " at line " +
                       std::to_string(ini.LineOf(section, key)) +
                       (k ? ", which shows as " + k->name + "," : ",") + " a setting of [" + s.name +
                       "], but is not that section";
            }
        }
    }
    return {};
}

} // namespace platform::ini
