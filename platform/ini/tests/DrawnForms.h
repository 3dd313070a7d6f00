// Forms of the names the servers know that draw as those names, found by drawing: every assigned code point
// is drawn once alone (and, to see what it adds, between two letters and over each letter of the names) with
// the suite's fonts (Liberation Sans, and what the font system falls back to for a character it lacks), and
// compared with the drawings of the letters. Nothing of the check's own tables is used.
#pragma once

#include "platform/ini/lookalike.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace drawn_forms {

// The sections and keys the servers' readers know: registry.ini's CP section, DZSL.ini's application
// section and [Dazolink], harvo.ini's [Linkage] and [Parameters].
inline std::vector<platform::ini::KnownSection> Known() {
    return {
        {"HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko",
         {"CpServerPort", "CpServerAddress", "CpServerAllow", "Database"},
         {"CpServerPort", "CpServerAddress", "CpServerAllow"}},
        {"Brisko", {"Port", "Address", "Allow", "MaxLinks"}, {}},
        {"Dazolink",
         {"SendHeartBeat", "CheckHeartBeat", "HighWater", "LowWater", "LinkRequestWait"},
         {"SendHeartBeat", "CheckHeartBeat", "HighWater", "LowWater", "LinkRequestWait"}},
        {"Linkage", {"Bind", "Export"}, {"Bind", "Export"}},
        {"Parameters", {"TP4MaxVBs", "TP4PacketFilter"}, {"TP4MaxVBs", "TP4PacketFilter"}},
    };
}

inline std::string Utf8(UChar32 c) {
    char out[4];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(out, n, c);
    return std::string(out, static_cast<std::size_t>(n));
}

inline std::string CodePoint(UChar32 c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// A file holding one form: a section name or a key name.
struct Form {
    std::string known, section; // the name it draws as, and the section that holds it (for a key)
    std::string name;           // the form
    std::string text;           // the file
    std::string what;           // how it was made, for a failure
    UChar32 undrawn;            // the character put in
};

// The forms to read from a file: each character that draws as nothing at one place of each name (the place
// turns from name to name), each drawn as a letter in its place, each mark that adds nothing over the letter
// it stands on. `nothing` are the characters drawn as nothing, to be put at every place of every name.
struct Forms {
    std::vector<Form> forms;
    std::vector<UChar32> nothing;
    std::vector<std::string> names;
    std::size_t drawnAlone = 0;
};

// Drawings of texts: the pixels that hold ink and the advance, as one comparable string.
class Drawer {
public:
    Drawer() : font_("Liberation Sans"), metrics_(font_) {
        font_.setPixelSize(24);
        metrics_ = QFontMetricsF(font_);
    }
    std::string Draw(const QString& text) {
        image_.fill(0);
        QPainter p(&image_);
        p.setFont(font_);
        p.setPen(Qt::white);
        p.drawText(QPointF(16, 40), text);
        p.end();
        std::string out = std::to_string(qRound(metrics_.horizontalAdvance(text) * 64)) + ":";
        for (int y = 0; y < image_.height(); ++y) {
            const uchar* row = image_.constScanLine(y);
            for (int x = 0; x < image_.width(); ++x)
                out.push_back(row[x] > 96 ? '1' : '0');
        }
        return out;
    }

private:
    QFont font_;
    QFontMetricsF metrics_;
    QImage image_{96, 56, QImage::Format_Grayscale8};
};

inline QString Q(UChar32 c) {
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
}

// The forms of every known name that draw as it.
inline Forms Generate() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "drawn";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    // Fonts without the tables of a script are said once per font and script: not of this test.
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Drawer d;
    // The letters of the names, drawn alone and with a character over them.
    std::set<UChar32> letters;
    struct Name {
        std::string name, section; // section: of a key, empty for a section
    };
    std::vector<Name> names;
    for (const auto& s : Known()) {
        names.push_back({s.name, ""});
        for (const auto& k : s.keys)
            names.push_back({k, s.name});
    }
    for (const auto& [n, section] : names)
        for (unsigned char c : n)
            letters.insert(c);
    std::map<std::string, std::vector<UChar32>> byDrawing; // letters by their drawing alone
    std::map<UChar32, std::string> letterDrawing;
    for (UChar32 l : letters) {
        letterDrawing[l] = d.Draw(Q(l));
        byDrawing[letterDrawing[l]].push_back(l);
    }
    const std::string between = d.Draw("oo");
    Forms out;
    std::map<UChar32, std::vector<UChar32>> alike; // letter -> characters drawn as it
    std::vector<UChar32>& nothing = out.nothing;   // drawn as nothing between two letters
    std::map<UChar32, std::vector<UChar32>> over;  // letter -> marks that add nothing over it
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (!u_isdefined(c) || U_IS_SURROGATE(c) || c == '\n' || c == '\r' || c == 0) continue;
        if (c < 0x80 && letters.count(c)) continue;
        ++out.drawnAlone;
        const std::string alone = d.Draw(Q(c));
        const auto it = byDrawing.find(alone);
        if (it != byDrawing.end())
            for (UChar32 l : it->second)
                alike[l].push_back(c);
        // What draws ink alone draws it between two letters too.
        if (alone.find('1') == std::string::npos && d.Draw(QString("o") + Q(c) + "o") == between)
            nothing.push_back(c);
        // A mark drawn as nothing between two letters is put everywhere already.
        if ((U_GET_GC_MASK(c) & U_GC_M_MASK) && (nothing.empty() || nothing.back() != c))
            for (UChar32 l : letters)
                if (d.Draw(Q(l) + Q(c)) == letterDrawing[l]) over[l].push_back(c);
    }
    qInstallMessageHandler(before);
    for (const auto& [n, section] : names) {
        const auto add = [&](const std::string& f, UChar32 c, const std::string& what) {
            out.forms.push_back({n, section, f,
                                 section.empty() ? "[" + f + "]\n" : "[" + section + "]\n" + f + "=1\n",
                                 CodePoint(c) + " " + what, c});
        };
        out.names.push_back(n);
        for (std::size_t k = 0; k < nothing.size(); ++k) {
            const std::size_t i = (k + out.names.size()) % (n.size() + 1);
            add(n.substr(0, i) + Utf8(nothing[k]) + n.substr(i), nothing[k],
                "inserted at " + std::to_string(i));
        }
        for (std::size_t i = 0; i < n.size(); ++i) {
            const auto l = static_cast<UChar32>(static_cast<unsigned char>(n[i]));
            for (UChar32 c : alike[l]) {
                // The other case of an ASCII letter is the same name.
                if (c < 0x80 && std::tolower(static_cast<int>(c)) == std::tolower(static_cast<int>(l)))
                    continue;
                add(n.substr(0, i) + Utf8(c) + n.substr(i + 1), c, "for \"" + std::string(1, n[i]) + "\"");
            }
            for (UChar32 c : over[l])
                add(n.substr(0, i + 1) + Utf8(c) + n.substr(i + 1), c,
                    "over \"" + std::string(1, n[i]) + "\"");
        }
    }
    return out;
}

} // namespace drawn_forms
