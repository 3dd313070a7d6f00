// The README's commands that keep brisko's servers to this computer, run as the README writes them on the
// files brisko itself wrote: `printf '[...Brisko]\nCpServerAddress=127.0.0.1\n' >> registry.ini` after
// -Service adds the program's section a second time, which is read with the first (it was ignored, and the
// CP request server listened on 0.0.0.0), in each form an editor may have saved the file in; -UnregServer
// and -RegServer write such a file and the server stays where it says. The Dazolink command moves its
// server the same way. brisko runs in a network of its own, so its default port is free.
#include "BriskoProcessFixture.h"
#include "platform/ini/ini.h"
#include "platform/net/netns.h"
#include "sim/ListeningPorts.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

using namespace brisko_test;
using platform::ini::TextForm;

// Entered before main, while the process has one thread; brisko inherits it.
const bool OwnNetwork = ::geteuid() == 0 && platform::net::enterOwnNetworkNamespace() == 0;

// The README's command (the first match of `pattern`, lines joined) for a file in `folder`, where it names
// build/suite/.
std::string ReadmeCommand(const std::string& pattern, const fs::path& folder) {
    std::string readme = ReadFile(fs::path(SUITE_SOURCE_DIR) / "README.md");
    std::smatch m;
    if (!std::regex_search(readme, m, std::regex(pattern))) return {};
    std::string command = std::regex_replace(m[1].str(), std::regex("\\s*\n\\s*"), " ");
    return std::regex_replace(command, std::regex("build/suite/"), folder.string() + "/");
}

class BriskoReadme : public BriskoProcess {
protected:
    void SetUp() override {
        if (!OwnNetwork) GTEST_SKIP() << "needs root for a network namespace of its own";
        BriskoProcess::SetUp();
    }
    int Run(const std::vector<std::string>& args, int expected = 0) {
        const auto out = Out();
        const int status = Process(args, work.path(), out, env).Wait(20000);
        EXPECT_EQ(status, expected) << ReadFile(out);
        return status;
    }
    int Shell(const std::string& command) { return Run({"/bin/sh", "-c", command}); }
    // brisko serves its DDE socket (StartBrisko waits for it) only once its CP request and Dazolink
    // servers listen or have been refused: one look tells where it listens, and a server found wider
    // fails at once.
    void ListensOn(const std::set<std::string>& expected) {
        StartBrisko();
        EXPECT_EQ(sim::ListeningAddresses(brisko->Pid()), expected) << brisko->Output();
        brisko->Signal(SIGTERM);
        EXPECT_EQ(brisko->Wait(10000), 0) << brisko->Output();
    }
};

TEST_F(BriskoReadme, TheCpServerAddressCommandKeepsTheServerToThisComputer) {
    const fs::path registry = program.path() / "registry.ini";
    const std::string brisko_ = (program.path() / "brisko").string();
    const std::string command = ReadmeCommand(
        "\n\\s*(printf '\\[HKEY_LOCAL_MACHINE[^\n]*CpServerAddress=127\\.0\\.0\\.1[^\n]*registry\\.ini)\n",
        program.path());
    ASSERT_NE(command.find(">> " + registry.string()), std::string::npos) << command;
    const std::string dazolink = "127.0.0.1:" + std::to_string(dazolinkPort);
    struct Form {
        const char* name;
        TextForm form;
    } forms[] = {
        {"as -Service wrote it", {TextForm::Bytes, false, "\n"}},
        {"CR LF", {TextForm::Bytes, false, "\r\n"}},
        {"UTF-8 mark, CR LF", {TextForm::Bytes, true, "\r\n"}},
        {"UTF-16 LE mark, CR LF", {TextForm::Utf16LE, true, "\r\n"}},
        {"UTF-16 LE without a mark, CR LF", {TextForm::Utf16LE, false, "\r\n"}},
        {"UTF-16 BE mark, LF", {TextForm::Utf16BE, true, "\n"}},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        // A fresh folder: -Service writes registry.ini, an editor saves it in its form, the README's
        // command adds to it.
        fs::remove(registry);
        ASSERT_EQ(Run({brisko_, "-Service"}), 0);
        const platform::ini::TextFile written = platform::ini::LoadTextFile(registry);
        ASSERT_EQ(written.state, platform::ini::TextFile::Read) << written.problem;
        ASSERT_NE(written.text.find("[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko]"), std::string::npos);
        std::string text;
        for (char c : written.text)
            if (c != '\r') text += c == '\n' ? f.form.lineEnd : std::string(1, c);
        ASSERT_TRUE(platform::fs::atomicReplace(registry, platform::ini::EncodeText(text, f.form)));
        ASSERT_EQ(Shell(command), 0);
        ListensOn({"127.0.0.1:7777", dazolink});

        ASSERT_EQ(Run({brisko_, "-UnregServer"}), 0);
        ListensOn({"127.0.0.1:7777", dazolink});
        // -UnregServer removed the service key too, so -RegServer says it is missing (status 2).
        ASSERT_EQ(Run({brisko_, "-RegServer"}, 2), 2);
        ListensOn({"127.0.0.1:7777", dazolink});
        const platform::ini::TextFile kept = platform::ini::LoadTextFile(registry);
        EXPECT_EQ(kept.form.encoding, f.form.encoding);
        EXPECT_EQ(kept.form.mark, f.form.mark);
        ASSERT_EQ(Run({brisko_, "-UnregServer"}), 0);
    }
}

TEST_F(BriskoReadme, TheDazolinkPortCommandMovesTheServer) {
    const std::string command =
        ReadmeCommand("`(printf '\\[Brisko\\]\\\\nPort=3561[^`]*DZSL\\.ini)`", program.path());
    ASSERT_NE(command.find(">> " + (program.path() / "DZSL.ini").string()), std::string::npos) << command;
    ASSERT_EQ(Shell(command), 0); // DZSL.ini has its [Brisko] section already
    // The CP request server stays where registry.ini puts it: on every address, as nothing restricts it.
    ListensOn({"0.0.0.0:" + std::to_string(cpPort), "127.0.0.1:3561"});
}

} // namespace
