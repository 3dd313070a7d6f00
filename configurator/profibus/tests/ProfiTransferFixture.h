// The Profibus transfer window in a Topaxa on a temporary program folder: bus-parameter images of our own
// ("Trans<code>.2bf") in the folder, a Profibus project (a new one, or a copy of the shipped Profibus demo
// with its DP master, slaves and modules), and the 1 ms timer driven tick by tick on the fake clock.
#pragma once

#include "configurator/profibus/ProfiDPTrans.h"
#include "configurator/profibus/tests/TreeFixture.h"

#include <fstream>
#include <iterator>

class ProfiTransfer : public Tree {
protected:
    void SetUp() override {
        Tree::SetUp();
        testRecords = false;
        for (int code : {0, 1, 2, 3, 4, 6, 7, 8, 9})
            writeFile(transImage(code), TransImage(code));
    }
    void TearDown() override {
        if (ProfiDPTransForm && ProfiDPTransForm->Visible()) ProfiDPTransForm->Close();
        Tree::TearDown();
    }

    // Records 0 and 1 of a DP master image as far as the window and the class-2 master read them: the
    // two record marks and kinds, record 0's length 4242, master address 2 at 37, 4279 and 4312, the
    // baud-rate code at 4313, a counting pattern elsewhere (so that a byte written at the wrong place
    // shows), station bytes at 5222-5228.
    static std::vector<std::uint8_t> TransImage(int code, std::size_t size = 5534) {
        std::vector<std::uint8_t> f(size);
        for (std::size_t i = 0; i < size; ++i)
            f[i] = static_cast<std::uint8_t>(i * 13 + 5);
        auto set = [&f](std::size_t at, int value) {
            if (at < f.size()) f[at] = static_cast<std::uint8_t>(value);
        };
        set(0, 0x70), set(1, 0x70), set(6, 0);
        set(10, 4242 & 0xFF), set(11, 4242 >> 8);
        set(4242, 0x70), set(4243, 0x70), set(4248, 1);
        for (std::size_t at : {37, 4279, 4312})
            set(at, 2);
        set(4313, code);
        set(5222, 2);
        return f;
    }
    stdfs::path transImage(int code) const {
        return program.path() / ("Trans" + std::to_string(code) + ".2bf");
    }
    static void writeFile(const stdfs::path& p, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(p, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<std::uint8_t> bytesOf(const stdfs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The shipped Profibus demo (a master at address 2 with two slaves and their modules), copied into the
    // work folder and opened; the tree fully expanded. False when the build made no demo.
    bool openDemo() {
        const stdfs::path demo = stdfs::path(SUITE_DIR) / "Demo";
        if (!stdfs::exists(demo / "Profibus.kpj")) return false;
        stdfs::create_directories(work.path() / "Demo");
        stdfs::copy_file(demo / "Profibus.kpj", work.path() / "Demo" / "Profibus.kpj");
        stdfs::copy(demo / "Profibus", work.path() / "Demo" / "Profibus", stdfs::copy_options::recursive);
        start();
        SetProjectPath((work.path() / "Demo").string(), "Profibus.kpj");
        OpenProject(false);
        data = work.path() / "Demo" / "Profibus";
        TVForm1->ExpandFully(root());
        return true;
    }
    ui::TreeNode* master() { return root()->Item(0); }

    TProfiDPTransForm& window() { return *ProfiDPTransForm; }
    // Opened as the main window's Online -> Transfer opens it (a Profibus project must be open).
    void openFromMainWindow() { MForm->MMenu_Transfer_Cp.Click(); }
    // Opened by the tree's transfer button with the node selected.
    void openFromTree(ui::TreeNode* node) {
        select(node);
        TVForm1->BBCpTrans.Click();
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            clock.advance(1);
            platform::ui::application().ProcessTimers();
        }
    }
    std::string text(unsigned n) { return LoadMessage(n); }
};
