// An export from a German configuration tool printed by Corla in English, and one from an English tool
// printed in German: the module types of either language give their operands, in the letters of the
// window's language, on the labels of the printed PDF (read back with pdftotext).
#include "CorlaFixture.h"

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

} // namespace
