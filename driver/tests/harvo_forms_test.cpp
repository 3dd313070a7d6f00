// harvo started as a user starts it, on settings files as editors save them (a UTF-8 mark, UTF-16) and on
// a --config that is no settings file: the interface and device are taken from a marked file, and what
// cannot be read is named as such.
#include "HarvoRun.h"
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using harvo_test::Outcome;
using harvo_test::RunHarvo;
using platform::ini::TextForm;

} // namespace

TEST(HarvoForms, AMarkedFileNamesTheInterfaceAndTheDevice) {
    platform::fs::TempDir dir{"harvo_forms"};
    const fs::path socket = dir.path() / "h.sock", config = dir.path() / "harvo.ini";
    const std::string text = "[Linkage]\r\nBind=lo\r\nExport=" + socket.string() +
                             "\r\n[Parameters]\r\nTP4MaxVBs=16\r\nTP4PacketFilter=10\r\n";
    const TextForm forms[] = {{TextForm::Bytes, true, "\r\n"}, {TextForm::Utf16LE, true, "\r\n"}};
    for (const TextForm& form : forms) {
        SCOPED_TRACE(form.encoding == TextForm::Bytes ? "UTF-8 mark" : "UTF-16 mark");
        ASSERT_TRUE(platform::fs::atomicReplace(config, platform::ini::EncodeText(text, form)));
        const Outcome r = RunHarvo(config, dir.path() / "out.txt");
        EXPECT_FALSE(r.exited) << r.text;
        EXPECT_NE(r.text.find("harvo: serving " + socket.string() + " on lo\n"), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find("TP4PacketFilter"), std::string::npos) << r.text;
    }
}

// What is wrong is said as it is: a missing file, one that is no file, one that cannot be read as text,
// and a file that leaves the device receiving nothing (it serves, as the settings say, and says so).
TEST(HarvoForms, EachConfigIsNamedForWhatIsWrongWithIt) {
    platform::fs::TempDir dir{"harvo_forms"};
    const fs::path odd = dir.path() / "odd.ini", shortFile = dir.path() / "short.ini";
    ASSERT_TRUE(platform::fs::atomicReplace(odd, std::string("\xFF\xFE[\0L\0", 6) + "\r"));
    ASSERT_TRUE(platform::fs::atomicReplace(
        shortFile, "[Linkage]\nBind=lo\nExport=" + (dir.path() / "s.sock").string() + "\n"));
    struct Case {
        fs::path config;
        bool serves;
        std::string says;
    } cases[] = {
        {dir.path() / "missing.ini", false,
         "--config " + (dir.path() / "missing.ini").string() + ": no such file"},
        {"/dev/zero", false, "harvo: /dev/zero cannot be read: it is no file\n"},
        {dir.path(), false, "harvo: " + dir.path().string() + " cannot be read: it is no file\n"},
        {odd, false, "harvo: " + odd.string() + " cannot be read: UTF-16 text of an odd number of bytes\n"},
        {shortFile, true,
         "harvo: TP4PacketFilter in [Parameters] of " + shortFile.string() +
             " is 0 or missing: no frames are "
             "received"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config.string());
        const Outcome r = RunHarvo(c.config, dir.path() / "out.txt");
        EXPECT_NE(r.text.find(c.says), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find("names no interface"), std::string::npos) << r.text;
        if (c.serves)
            EXPECT_FALSE(r.exited) << r.text;
        else
            EXPECT_TRUE(r.exited && r.status != 0) << r.status << " " << r.text;
    }
}

// A harvo.ini saved as UTF-16 without its mark whose first line is outside Latin-1 is read whole (it was
// read as 8-bit text, every line dropped for its NULs, and harvo said it names no interface); a NUL in
// 8-bit text makes the file unreadable, named as such.
TEST(HarvoForms, UnmarkedUtf16IsReadWholeAndANulIsNamed) {
    platform::fs::TempDir dir{"harvo_forms"};
    const fs::path socket = dir.path() / "h.sock", config = dir.path() / "harvo.ini";
    const std::string text = ";€ Einstellungen\r\n[Linkage]\r\nBind=lo\r\nExport=" + socket.string() +
                             "\r\n[Parameters]\r\nTP4MaxVBs=16\r\nTP4PacketFilter=10\r\n";
    ASSERT_TRUE(platform::fs::atomicReplace(
        config, platform::ini::EncodeText(text, {TextForm::Utf16LE, false, "\r\n"})));
    Outcome r = RunHarvo(config, dir.path() / "out.txt");
    EXPECT_FALSE(r.exited) << r.text;
    EXPECT_NE(r.text.find("harvo: serving " + socket.string() + " on lo\n"), std::string::npos) << r.text;

    const std::string nul = "[Linkage]\r\nBind=lo" + std::string(1, '\0') + "\r\n";
    ASSERT_TRUE(platform::fs::atomicReplace(config, nul));
    r = RunHarvo(config, dir.path() / "out.txt");
    EXPECT_TRUE(r.exited && r.status != 0) << r.text;
    EXPECT_NE(r.text.find("harvo: " + config.string() + " cannot be read: NUL bytes in its text\n"),
              std::string::npos)
        << r.text;
    EXPECT_EQ(r.text.find("names no interface"), std::string::npos) << r.text;
}
