// The net file as editors save it: with a UTF-8 mark, as UTF-16 with its mark, with CR LF, LF or CR line
// ends. Its first section is found, its umlaut key read, and a rewrite keeps the file's form; a file that
// cannot be read as text is never written over.
#include "libs/s5net/NetFile.h"

#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"

#include <gtest/gtest.h>

#include <array>

using platform::ini::TextForm;
namespace fs = platform::fs;

namespace {

// The text (UTF-8, LF) in a form; a file without a mark keeps its umlauts in the OEM code page.
std::string Stored(const std::string& text, const TextForm& form) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            out += form.lineEnd;
        } else if (!form.mark && form.encoding == TextForm::Bytes && text.compare(i, 2, "\xC3\xA4") == 0) {
            out += '\x84';
            ++i;
        } else {
            out += text[i];
        }
    }
    return platform::ini::EncodeText(out, form);
}

struct Form {
    const char* name;
    TextForm form;
};
const Form kForms[] = {
    {"CR LF", {TextForm::Bytes, false, "\r\n"}},
    {"LF", {TextForm::Bytes, false, "\n"}},
    {"CR", {TextForm::Bytes, false, "\r"}},
    {"UTF-8 mark, CR LF", {TextForm::Bytes, true, "\r\n"}},
    {"UTF-16 LE mark, CR LF", {TextForm::Utf16LE, true, "\r\n"}},
    {"UTF-16 BE mark, LF", {TextForm::Utf16BE, true, "\n"}},
};

// The connection first, where a mark would hide its header.
const std::string kNet = "[conn 1]\n"
                         "EthernetPriorität = Prio1\n"
                         "Auftragsnummer = 3\n"
                         "[Seriell]\n"
                         "SeriellLeitung = COM1\n"
                         "[Zwei]\n"
                         "Leitungstyp = Ethernet\n";

} // namespace

TEST(NetFileForms, EveryFormIsReadAndRewrittenInItsOwnForm) {
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.name);
        fs::TempDir t;
        const auto file = t.path() / "NET.NET";
        ASSERT_TRUE(fs::atomicReplace(file, Stored(kNet, f.form)));

        std::vector<std::string> lines;
        ASSERT_EQ(s5net::readSection(file, "CONN 1", lines), s5net::kDone);
        EXPECT_EQ(lines, (std::vector<std::string>{"EthernetPriorit\x84t = Prio1", "Auftragsnummer = 3"}));
        std::array<std::uint8_t, 64> list{};
        ASSERT_EQ(s5net::listConnections(file, list), s5net::kDone);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.data()), 16),
                  std::string("conn 1\0\x01Zwei\0\x05\0\0\0\0", 16));

        ASSERT_EQ(s5net::writeKeys(file, "conn 1", {{"EthernetPriorit\x84t", "Prio2"}}), s5net::kDone);
        ASSERT_EQ(s5net::writeKeys(file, "Neu", {{"Auftragsnummer", "7"}}), s5net::kDone);
        ASSERT_EQ(s5net::removeSection(file, "Zwei"), s5net::kDone);
        EXPECT_EQ(*fs::readFile(file), Stored("[conn 1]\n"
                                              "EthernetPriorität=Prio2\n"
                                              "Auftragsnummer = 3\n"
                                              "[Seriell]\n"
                                              "SeriellLeitung = COM1\n"
                                              "[Neu]\n"
                                              "Auftragsnummer=7\n",
                                              f.form));
    }
}

TEST(NetFileForms, AFileThatCannotBeReadAsTextIsNeverWrittenOver) {
    fs::TempDir t;
    const auto file = t.path() / "NET.NET";
    const std::string odd("\xFF\xFE[\0c\0]\0\r", 9); // UTF-16 of an odd number of bytes
    ASSERT_TRUE(fs::atomicReplace(file, odd));
    std::vector<std::string> lines;
    EXPECT_EQ(s5net::readSection(file, "c", lines), s5net::kCannotOpen);
    EXPECT_EQ(s5net::writeKeys(file, "c", {{"Auftragsnummer", "1"}}), s5net::kCannotOpen);
    EXPECT_EQ(s5net::removeSection(file, "c"), s5net::kCannotOpen);
    std::array<std::uint8_t, 64> list{};
    EXPECT_EQ(s5net::listConnections(file, list), s5net::kCannotOpen);
    EXPECT_EQ(*fs::readFile(file), odd);
}

// OEM characters other than the six umlauts (ß 0xE1, é 0x82, ² 0xFD, a box line 0xC4) are written into a
// marked UTF-8 or UTF-16 net file as the characters they are: the file stays valid UTF-8 (an umlaut
// section is still found after the write), the values come back byte for byte, and lines the write does
// not change keep their bytes, a character outside the OEM code page too.
TEST(NetFileForms, OemCharactersOutsideTheUmlautsAreWrittenAsThemselves) {
    const Form forms[] = {
        {"UTF-8 mark, CR LF", {TextForm::Bytes, true, "\r\n"}},
        {"UTF-16 LE mark, CR LF", {TextForm::Utf16LE, true, "\r\n"}},
        {"UTF-16 BE mark, LF", {TextForm::Utf16BE, true, "\n"}},
        {"UTF-16 LE without a mark, CR LF", {TextForm::Utf16LE, false, "\r\n"}},
        {"OEM, CR LF", {TextForm::Bytes, false, "\r\n"}},
    };
    const std::string value = "Stra\xE1"
                              "e \x82t\x82 \xFD \xC4\x84";
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        fs::TempDir t;
        const auto file = t.path() / "NET.NET";
        const std::string comment =
            f.form.mark || f.form.encoding != TextForm::Bytes ? "; Kosten in €\n" : "";
        ASSERT_TRUE(fs::atomicReplace(file, Stored(comment + kNet, f.form)));

        ASSERT_EQ(s5net::writeKeys(file, "Zwei", {{"Ort", value}}), s5net::kDone);
        ASSERT_EQ(s5net::writeKeys(file, "Dr\x84ngler", {{"Ort", value}}), s5net::kDone);
        const platform::ini::TextFile written = platform::ini::LoadTextFile(file);
        ASSERT_EQ(written.state, platform::ini::TextFile::Read);
        EXPECT_EQ(written.form.encoding, f.form.encoding);
        EXPECT_EQ(written.form.mark, f.form.mark);
        if (f.form.mark || f.form.encoding != TextForm::Bytes) {
            EXPECT_TRUE(platform::bytes::isValidUtf8(written.text));
            EXPECT_TRUE(written.text.starts_with(Stored(comment, {TextForm::Bytes, false, f.form.lineEnd}) +
                                                 "[conn 1]"))
                << written.text;
            EXPECT_NE(written.text.find("Ort=Straße été ² ─ä"), std::string::npos) << written.text;
        }

        std::vector<std::string> lines;
        ASSERT_EQ(s5net::readSection(file, "CONN 1", lines), s5net::kDone);
        EXPECT_EQ(lines, (std::vector<std::string>{"EthernetPriorit\x84t = Prio1", "Auftragsnummer = 3"}));
        ASSERT_EQ(s5net::readSection(file, "zwei", lines), s5net::kDone);
        EXPECT_EQ(lines, (std::vector<std::string>{"Leitungstyp = Ethernet", "Ort=" + value}));
        ASSERT_EQ(s5net::readSection(file, "DR\x8ENGLER", lines), s5net::kDone);
        EXPECT_EQ(lines, std::vector<std::string>{"Ort=" + value});
    }
}
