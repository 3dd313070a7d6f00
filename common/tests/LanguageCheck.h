// Whether the windows speak the language the user chose: every text a form shows (its window title,
// captions, hints, list items, menu items and the titles of its file dialogs) is checked against the
// catalogues. After the switch
// to English no text holds a word that only the German catalogue uses (so a German design text that the
// catalogue could have replaced shows), and in either language no two menus of one bar, and no two items
// of one menu, take the same Alt key. Each program's language test runs both over the forms it made.
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menu.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace langcheck {

using Catalogue = std::map<unsigned, std::string>;
// What a form shows: where ("form.control (hint)", ".form (title)" for a window's title) and the text.
using Texts = std::vector<std::pair<std::string, std::string>>;

// The texts of catalogue files by number, a later file's over an earlier one's (a program's overlay over
// the shared catalogue).
inline Catalogue ReadCatalogue(std::initializer_list<std::filesystem::path> files) {
    Catalogue texts;
    for (const auto& file : files) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            const auto tab = line.find('\t');
            if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
            texts[static_cast<unsigned>(std::stoul(line.substr(0, tab)))] = line.substr(tab + 1);
        }
    }
    return texts;
}

// The shared catalogue of the source tree in one language ("de.tsv" or "en.tsv"), with the overlay of
// the program named (the folder below language/) over it.
inline Catalogue SourceCatalogue(const char* file, const char* program = nullptr) {
    const std::filesystem::path sources = std::filesystem::path(SUITE_SOURCE_DIR) / "language";
    if (!program) return ReadCatalogue({sources / file});
    return ReadCatalogue({sources / file, sources / program / file});
}

// Every text the component and the components it owns show, with where they are.
inline void CollectTexts(const platform::ui::Component& c, const std::string& where, Texts& out) {
    namespace ui = platform::ui;
    const std::string here = where + "." + c.Name();
    if (auto* form = dynamic_cast<const ui::Form*>(&c)) {
        out.emplace_back(here + " (title)", form->Caption());
        out.emplace_back(here + " (hint)", form->Hint());
    } else if (auto* control = dynamic_cast<const ui::Control*>(&c)) {
        out.emplace_back(here, control->Caption());
        out.emplace_back(here + " (hint)", control->Hint());
    }
    if (auto* item = dynamic_cast<const ui::MenuItem*>(&c)) {
        out.emplace_back(here, item->Caption());
        out.emplace_back(here + " (hint)", item->Hint());
    }
    if (auto* list = dynamic_cast<const ui::ItemsControl*>(&c))
        for (const auto& i : list->Items())
            out.emplace_back(here + " (item)", i);
    if (auto* dialog = dynamic_cast<const ui::OpenDialog*>(&c))
        out.emplace_back(here + " (title)", dialog->Title);
    for (const auto& child : c.Components())
        CollectTexts(*child, here, out);
}

inline Texts FormTexts() {
    Texts texts;
    for (const auto& form : platform::ui::application().Forms())
        CollectTexts(*form, "", texts);
    return texts;
}

// The words of a text, lower-cased: runs of letters (each byte of a character beyond ASCII counts as a
// letter) and digits, where a slash between two letters joins them ("E/A" is one word).
inline std::vector<std::string> Words(const std::string& text) {
    auto letter = [](unsigned char ch) { return std::isalnum(ch) || ch >= 0x80; };
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const unsigned char ch = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        if (ch == '&') continue; // the Alt key's mark inside a word
        if (letter(ch)) {
            word += static_cast<char>(std::tolower(ch));
        } else if (ch == '/' && !word.empty() && i + 1 < text.size() &&
                   letter(static_cast<unsigned char>(text[i + 1]))) {
            word += '/';
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// The words of two letters or more that German texts of the catalogue use and no English text does.
inline std::set<std::string> GermanOnlyWords(const Catalogue& german, const Catalogue& english) {
    std::set<std::string> englishWords, germanOnly;
    for (const auto& [n, t] : english)
        for (auto& w : Words(t))
            englishWords.insert(w);
    for (const auto& [n, t] : german)
        for (auto& w : Words(t))
            if (w.size() >= 2 && !englishWords.count(w)) germanOnly.insert(w);
    return germanOnly;
}

// "where: text" of every text that holds a German-only word, but for the places named in `kept` (texts
// that stay as designed in both languages; a window's title only as ".form (title)").
inline std::vector<std::string> GermanLeft(const Texts& texts, const std::set<std::string>& germanOnly,
                                           const std::set<std::string>& kept = {}) {
    std::vector<std::string> left;
    for (const auto& [where, text] : texts) {
        if (kept.count(where)) continue;
        for (const auto& w : Words(text))
            if (germanOnly.count(w)) {
                left.push_back(where + ": " + text);
                break;
            }
    }
    return left;
}

// The Alt key of a menu caption: the character after the first '&' that does not stand for itself
// ("&&"), lower-cased where it is ASCII; empty when the caption has none.
inline std::string AccessKey(const std::string& caption) {
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        std::size_t len = 1;
        const auto lead = static_cast<unsigned char>(caption[i + 1]);
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        std::string key = caption.substr(i + 1, len);
        if (len == 1) key[0] = static_cast<char>(std::tolower(lead));
        return key;
    }
    return {};
}

// "where: Alt+k for A and B" for every Alt key that two visible items of one menu take, through the
// menu and every menu below it.
inline void SharedAccessKeys(const platform::ui::MenuItem& menu, const std::string& where,
                             std::vector<std::string>& out) {
    std::map<std::string, std::string> taken;
    for (const auto* item : menu.Items()) {
        if (!item->Visible() || item->IsSeparator()) continue;
        const auto key = AccessKey(item->Caption());
        if (!key.empty()) {
            auto [at, fresh] = taken.emplace(key, item->Caption());
            if (!fresh)
                out.push_back(where + "." + menu.Name() + ": Alt+" + key + " for " + at->second + " and " +
                              item->Caption());
        }
        SharedAccessKeys(*item, where + "." + menu.Name(), out);
    }
}

// The shared Alt keys of every menu bar and pop-up menu of the forms the application made.
inline std::vector<std::string> SharedAccessKeys() {
    std::vector<std::string> out;
    struct Walk {
        std::vector<std::string>& out;
        void operator()(const platform::ui::Component& c, const std::string& where) const {
            if (auto* menu = dynamic_cast<const platform::ui::MenuItem*>(&c)) {
                if (!menu->ParentItem()) SharedAccessKeys(*menu, where, out);
                return;
            }
            for (const auto& child : c.Components())
                (*this)(*child, where + "." + c.Name());
        }
    };
    for (const auto& form : platform::ui::application().Forms())
        Walk{out}(*form, "");
    return out;
}

} // namespace langcheck
