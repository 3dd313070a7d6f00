// An export from a German configuration tool printed by Corla in English, and one from an English tool
// printed in German: the module types of either language give their operands, in the letters of the
// window's language, on the labels of the printed PDF (read back with pdftotext).
#include "CorlaFixture.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// German types DE16 at IN 4, AE4 at IN 256, DE8 at IN 10; English types DI8 at IN 12, DO8 at OUT 1, AO2 at
// OUT 272.
const char* const BothLanguagesCfg = "DPSUBSYSTEM 1, DPADDRESS 3, \"TELKAR07.GSD\", \"Telkar\"\n"
                                     "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 4, \"A\", \"DE16\"\n"
                                     "BEGIN\n  LOCAL_IN_ADDRESSES\n    ADDRESS  4, 0, 2, 0, 0, 0\nEND\n"
                                     "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 5, \"B\", \"AE4\"\n"
                                     "BEGIN\n  LOCAL_IN_ADDRESSES\n    ADDRESS  256, 0, 8, 0, 0, 0\nEND\n"
                                     "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 6, \"C\", \"DE8\"\n"
                                     "BEGIN\n  LOCAL_IN_ADDRESSES\n    ADDRESS  10, 0, 1, 0, 0, 0\nEND\n"
                                     "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 7, \"D\", \"DI8\"\n"
                                     "BEGIN\n  LOCAL_IN_ADDRESSES\n    ADDRESS  12, 0, 1, 0, 0, 0\nEND\n"
                                     "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 8, \"E\", \"DO8\"\n"
                                     "BEGIN\n  LOCAL_OUT_ADDRESSES\n    ADDRESS  1, 0, 1, 0, 0, 0\nEND\n"
                                     "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 9, \"F\", \"AO2\"\n"
                                     "BEGIN\n  LOCAL_OUT_ADDRESSES\n    ADDRESS  272, 0, 4, 0, 0, 0\nEND\n";

TEST_F(Corla, ModuleTypesOfEitherLanguageGiveOperandsInTheWindowsLanguage) {
    const fs::path cfg = work_.path() / "beide.cfg";
    std::ofstream(cfg) << BothLanguagesCfg;
    start();
    load(cfg);
    struct Case {
        const char* menu;
        std::vector<std::string> firstOperands; // Oper0 of each label
        std::vector<std::string> printed;       // some operands looked for in the PDF
    } cases[] = {
        {"Englisch",
         {"I4.0", "I5.0", "IW256", "I10.0", "I12.0", "Q1.0", "QW272"},
         {"I4.7", "I5.7", "IW262", "I10.7", "I12.3", "Q1.5", "QW274"}},
        {"Deutsch",
         {"E4.0", "E5.0", "EW256", "E10.0", "E12.0", "A1.0", "AW272"},
         {"E4.7", "E5.7", "EW262", "E10.7", "E12.3", "A1.5", "AW274"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        menu(c.menu);
        EXPECT_EQ(column(preview(), "Oper0"), c.firstOperands);
        const fs::path pdf = work_.path() / (std::string(c.menu) + ".pdf");
        print_->answer(ui::PrintRequest{1, "", pdf.string()});
        clickButton("BDrucken");
        ASSERT_TRUE(fs::exists(pdf));
        if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        const std::string text = run("pdftotext -layout '" + pdf.string() + "' -");
        for (const auto& op : c.printed)
            EXPECT_NE(text.find(op), std::string::npos) << op << " not printed:\n" << text;
    }
}

// Laden with a name at which no plain file lies: a FIFO (which held the window up until something wrote
// into it), a folder, a socket, a device and links to them, and a link in a circle are named with why, in
// the window's language, and the memo keeps what it showed; a file that is gone is passed over silently.
TEST_F(Corla, LadenNamesWhatIsNoFileAndNeverWaitsOnIt) {
    const fs::path dir = work_.path();
    const fs::path shown = dir / "shown.cfg";
    std::ofstream(shown) << LanguageCfg;
    ASSERT_EQ(::mkfifo((dir / "fifo.cfg").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.cfg");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (dir / "socket.cfg").c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);
    fs::create_symlink(dir / "fifo.cfg", dir / "to-fifo.cfg");
    fs::create_symlink("/dev/zero", dir / "device.cfg");
    fs::create_symlink("loop.cfg", dir / "loop.cfg");
    const struct {
        const char* name;
        unsigned reason; // 0: nothing said
    } cases[] = {
        {"fifo.cfg", 5809},   {"to-fifo.cfg", 5809}, {"folder.cfg", 5808}, {"socket.cfg", 5809},
        {"device.cfg", 5809}, {"loop.cfg", 5810},    {"gone.cfg", 0},
    };
    start();
    load(shown);
    const auto memo = MainForm->Memo.Lines();
    ASSERT_FALSE(memo.empty());
    for (const char* language : {"Englisch", "Deutsch"}) {
        menu(language);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.name);
            ui::ScopedScriptedBoxes boxes;
            load(dir / c.name);
            if (c.reason == 0) {
                EXPECT_TRUE(boxes->shown.empty());
            } else {
                ASSERT_EQ(boxes->shown.size(), 1u);
                EXPECT_EQ(
                    boxes->shown[0].text,
                    FormatMessageText(LoadMessage(5806), {(dir / c.name).string(), LoadMessage(c.reason)}));
                EXPECT_EQ(boxes->shown[0].kind, ui::BoxKind::Error);
            }
            EXPECT_EQ(MainForm->Memo.Lines(), memo);
        }
    }
}

} // namespace
