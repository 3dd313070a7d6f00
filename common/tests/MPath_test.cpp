/*
 * Checks the data folder derived from a project's directory and file name, and the exchange file
 * names kept per kind; what is set stays in force until it is set again.
 */
#include "common/MPath.h"

#include <gtest/gtest.h>

// Four characters go whatever they are: "name.k" leaves "na", and "abc", shorter than four, leaves
// an empty name behind the separator.
TEST(MPath, ProjectDataDirDropsTheLastFourCharacters) {
    struct Case {
        const char* dir;
        const char* file;
        const char* data;
    } cases[] = {{"/home/p", "anlage.kpj", "/home/p/anlage"},
                 {"/home/p/", "cp.kpj", "/home/p/cp"},
                 {"/p", "name.k", "/p/na"},
                 {"/p", "abc", "/p/"}};
    for (auto& c : cases) {
        SetProjectPath(c.dir, c.file);
        EXPECT_EQ(ProjectDataDir(), c.data) << c.file;
    }
    std::string dir, file;
    GetProjectPath(dir, file);
    EXPECT_EQ(dir, "/p");
}

TEST(MPath, ExchangeFilesByKind) {
    SetExchangeFile("/x", "cp.tpx", ExchangeEthernet);
    SetExchangeFile("/x", "profi.2bf", ExchangeProfibus);
    SetExchangeFile("/y/", "DPQ20.cfg", ExchangeCpu);
    SetExchangeFile("/z", "ignored", 3); // another kind changes only the folder
    std::string dir, file = "kept";
    // Kind 3 has no file name of its own, so the caller's string stays untouched.
    GetExchangeFile(dir, file, 3);
    EXPECT_EQ(dir, "/z");
    EXPECT_EQ(file, "kept");
    GetExchangeFile(dir, file, ExchangeProfibus);
    EXPECT_EQ(file, "profi.2bf");
    GetExchangeFile(dir, file, ExchangeCpu);
    EXPECT_EQ(file, "DPQ20.cfg");
    EXPECT_EQ(MGlobalRecord.EthernetExchangeFile, "cp.tpx");
}
