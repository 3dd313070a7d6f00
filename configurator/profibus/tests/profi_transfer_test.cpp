// The Profibus transfer window tick by tick against a scripted class-2 master library (FakeDalvo.h) loaded
// by the window from its program folder as "Dalvo.so": connects and refused connects, the bus-parameter
// image it rewrites, the requests each button stores and each tick sends, the statuses each service
// evaluates, downloads and uploads from the main window and from the tree.
#include "configurator/profibus/tests/FakeDalvo.h"
#include "configurator/profibus/tests/ProfiTransferFixture.h"

#include "configurator/profibus/ProfiDPImage.h"

#include "platform/fs/unreplaceable.h"

namespace {

constexpr long Yellow = 0x00FFFF, Lime = 0x00FF00, Red = 0x0000FF, White = 0xFFFFFF;

class Trans : public ProfiTransfer {
protected:
    platform::dynlib::Library fake;
    FakeDalvoScript* script = nullptr;

    void SetUp() override {
        ProfiTransfer::SetUp();
        ASSERT_TRUE(platform::fs::copyFile(library(), program.path() / "Dalvo.so"));
        // The same file as the window loads, so the same library: its script outlives the window's unload.
        fake = platform::dynlib::Library::loadPath(program.path() / "Dalvo.so");
        ASSERT_TRUE(fake.loaded()) << fake.error();
        auto get = fake.bind<fake_dalvo_script_type>("fake_dalvo_script");
        ASSERT_NE(get, nullptr);
        script = get();
        script->reset();
    }
    virtual stdfs::path library() const { return FAKE_DALVO; }

    // A new Profibus project and the window opened from the main window.
    void profibusWindow() {
        newProject(2);
        ok();
        openFromMainWindow();
        ASSERT_TRUE(window().Visible());
        dialogs->asked.clear();
    }
    void connect(const std::string& local = "17", const std::string& remote = "7",
                 const std::string& rate = "1500") {
        window().ProfiDPLokaleAdr.SetText(local);
        window().ProfiDPRemoteAdr.SetText(remote);
        window().Baudrate.SetText(rate);
        window().BConnect.Click();
    }
    void expectField(ui::Edit& field, const std::string& shown, long colour, const char* what = "") {
        EXPECT_EQ(field.Text(), shown) << what;
        EXPECT_EQ(field.Color(), colour) << what;
    }
    void expectDisconnected(const char* what = "") {
        EXPECT_EQ(window().Connected, 0) << what;
        EXPECT_FALSE(window().ProfiDPTimer.Enabled()) << what;
        EXPECT_EQ(window().BConnect.Caption(), text(608)) << what;
    }
    // A disconnect also tells the main window that no transfer window is open.
    void expectDroppedConnection(const char* what = "") {
        expectDisconnected(what);
        EXPECT_EQ(MForm->ProfiTransOpen, 0) << what;
    }
};

class TransWithoutExecute : public Trans {
protected:
    stdfs::path library() const override { return FAKE_DALVO_WITHOUT_EXECUTE; }
};

TEST_F(Trans, ServicesWhileDisconnectedSay5337AndStoreNothing) {
    profibusWindow();
    auto& w = window();
    for (ui::Button* b : {&w.BState, &w.BStop, &w.BClear, &w.BRun, &w.BUpload, &w.BDownload}) {
        w.State.SetText("");
        w.State.SetColor(White);
        b->Click();
        expectField(w.State, text(5337), Red, b->Name().c_str());
        EXPECT_EQ(w.Pending, 0) << b->Name();
    }
    EXPECT_TRUE(dialogs->asked.empty());
    tick(5);
    EXPECT_TRUE(script->calls.empty());
}

TEST_F(Trans, ConnectRewritesTheBusParameterImageOfTheRateWithTheLocalAddress) {
    profibusWindow();
    struct Case {
        const char* rate;
        int code;
        const char* shown; // the box afterwards
    } cases[] = {{"12000", 9, "12000"}, {"9.6", 0, "9.6"}, {"1500", 6, "1500"}, {"750", 6, "1500"}};
    for (const auto& c : cases) {
        const auto before = bytesOf(transImage(c.code));
        connect("17", "7", c.rate);
        expectField(window().Info, text(1724), Lime, c.rate);
        EXPECT_EQ(window().Baudrate.Text(), c.shown);
        EXPECT_EQ(window().BConnect.Caption(), text(609));
        EXPECT_TRUE(window().ProfiDPTimer.Enabled());
        EXPECT_EQ(window().ProfiDPTimer.Interval(), 1u);
        ASSERT_EQ(script->opened.size(), 1u) << c.rate;
        EXPECT_EQ(stdfs::path(script->opened[0]), transImage(c.code));
        // The image as the library read it: the master address 17 in both record headers and the bus
        // parameter set, every other byte and the length as they were.
        auto expected = before;
        for (std::size_t at : {37, 4279, 4312})
            expected[at] = 17;
        EXPECT_EQ(script->openedImage, expected) << c.rate;
        EXPECT_EQ(bytesOf(transImage(c.code)), expected);
        EXPECT_FALSE(MForm->BBCpTrans.Enabled());
        EXPECT_FALSE(TVForm1->BBCpTrans.Enabled());
        window().BConnect.Click();
        expectDroppedConnection(c.rate);
        EXPECT_EQ(script->closes, 1);
        EXPECT_TRUE(MForm->BBCpTrans.Enabled());
        script->reset();
    }
}

TEST_F(Trans, RefusedConnectsSay1725AndLeaveImageAndBoxesAsTheyWere) {
    profibusWindow();
    struct Case {
        const char* what;
        const char* local;
        const char* remote;
        std::vector<unsigned> box; // the message boxes shown
        std::function<void()> arrange = [] {};
    };
    const Case cases[] = {
        {"local 0", "0", "7", {7008}},
        {"local 126", "126", "7", {7008}},
        {"local empty", "", "7", {7008}},
        {"local no number", "1x", "7", {7008}},
        {"remote 256", "17", "256", {}},
        {"remote empty", "17", "", {}},
        {"no bus-parameter image", "17", "7", {5605}, [&] { stdfs::remove(transImage(6)); }},
        {"image too short", "17", "7", {5851}, [&] { writeFile(transImage(6), TransImage(6, 4313)); }},
        {"open refused (the image was prepared)", "17", "7", {}, [&] { script->openResult = 4; }},
    };
    for (const auto& c : cases) {
        writeFile(transImage(6), TransImage(6));
        script->reset();
        c.arrange();
        const auto image = bytesOf(transImage(6));
        boxes->shown.clear();
        connect(c.local, c.remote, "1500");
        expectField(window().Info, text(1725), Red, c.what);
        expectDisconnected(c.what);
        EXPECT_EQ(shownMessages({5605, 5851, 7008, 5603}), c.box) << c.what;
        const bool prepared = script->openResult != 0;
        if (!prepared) {
            EXPECT_EQ(bytesOf(transImage(6)), image) << c.what;
        }
        EXPECT_TRUE(window().ProfiDPRemoteAdr.Enabled()) << c.what;
        EXPECT_TRUE(window().Baudrate.Enabled()) << c.what;
        EXPECT_EQ(script->opened.size(), prepared ? 1u : 0u) << c.what;
        tick(3);
        EXPECT_TRUE(script->calls.empty()) << c.what;
    }
    // The address refused first, then accepted: the connect goes through.
    script->reset();
    connect("17", "7", "1500");
    expectField(window().Info, text(1724), Lime);
}

TEST_F(Trans, ABusParameterImageThatCannotBeRewrittenRefusesTheConnectWith5603) {
    profibusWindow();
    const auto image = bytesOf(transImage(6));
    platform::fs::Unreplaceable locked(transImage(6));
    if (!locked.set) GTEST_SKIP() << "the file system refuses the immutable attribute";
    connect("17", "7", "1500");
    EXPECT_EQ(shownMessages({5603}), std::vector<unsigned>{5603});
    expectField(window().Info, text(1725), Red);
    EXPECT_TRUE(script->opened.empty());
    EXPECT_EQ(bytesOf(transImage(6)), image);
}

TEST_F(TransWithoutExecute, ALibraryWithoutItsServiceEntryRefusesTheConnect) {
    profibusWindow();
    connect();
    expectField(window().Info, text(1725), Red);
    expectDisconnected();
    EXPECT_TRUE(script->opened.empty());
}

TEST_F(Trans, StatePollingShowsTheMasterStateAtEveryTick) {
    profibusWindow();
    connect("17", "7");
    tick();
    ASSERT_EQ(script->calls.size(), 1u);
    EXPECT_EQ(script->calls[0].service, 0) << "an idle tick";
    expectField(window().Info, text(1724), Lime, "status 1 changes nothing");
    script->stateByte = 0x40;
    window().BState.Click();
    EXPECT_EQ(window().Pending, 1);
    tick();
    ASSERT_EQ(script->services().size(), 1u);
    const FakeDalvoCall c = script->services()[0];
    EXPECT_EQ(c.service, 3);
    EXPECT_EQ(c.remote, 7);
    EXPECT_TRUE(c.buffer && c.length && c.state);
    EXPECT_EQ(c.lengthValue, 256u);
    expectField(window().State, "STOP Mode", White);
    struct Case {
        std::uint8_t state;
        const char* shown;
    } states[] = {{0x80, "CLEAR Mode"}, {0xC0, "OPERATING Mode"}, {0x11, "OPERATING Mode"}};
    for (const auto& s : states) {
        window().StateByte = s.state; // as the last state request left it
        tick();
        expectField(window().State, s.shown, White);
        EXPECT_EQ(script->calls.back().service, 0);
    }
    // A failed state request shows its text in red and keeps the connection.
    window().BState.Click();
    script->statuses = {4};
    tick();
    expectField(window().State, text(1720), Red);
    EXPECT_EQ(window().Connected, 1);
}

TEST_F(Trans, StopClearAndOperateEndAtTheirFirstTickWhateverTheStatus) {
    profibusWindow();
    connect("17", "9");
    auto& w = window();
    struct Case {
        ui::Button* button;
        std::uint8_t service, status;
    } cases[] = {{&w.BStop, 5, 0}, {&w.BClear, 6, 4}, {&w.BRun, 7, 5}};
    for (const auto& c : cases) {
        c.button->Click();
        expectField(w.State, text(1726), Yellow, c.button->Name().c_str());
        script->statuses = {c.status};
        tick();
        const FakeDalvoCall call = script->calls.back();
        EXPECT_EQ(call.service, c.service);
        EXPECT_EQ(call.remote, 9);
        EXPECT_EQ(call.parameter, 0u);
        EXPECT_FALSE(call.buffer || call.length || call.state);
        expectField(w.State, text(1731), White, c.button->Name().c_str());
        EXPECT_EQ(w.CurrentService, 0);
        EXPECT_EQ(w.Connected, 1) << "a status above 4 of STOP, CLEAR or OPERATE keeps the connection";
        tick();
        EXPECT_EQ(script->calls.back().service, 0);
    }
}

// The library answers idle to a service it does not take yet (the master has not confirmed its start):
// the request goes again at the next tick, and is not reported done meanwhile.
TEST_F(Trans, ARequestTheLibraryDidNotTakeGoesAgain) {
    profibusWindow();
    connect("17", "9");
    window().BStop.Click();
    script->statuses = {1, 1};
    tick(2);
    expectField(window().State, text(1726), Yellow);
    tick();
    expectField(window().State, text(1731), White);
    std::vector<std::uint8_t> services;
    for (const auto& c : script->calls)
        services.push_back(c.service);
    EXPECT_EQ(services, (std::vector<std::uint8_t>{5, 5, 5}));
    tick();
    EXPECT_EQ(script->calls.back().service, 0);
}

TEST_F(Trans, ARemoteAddressThatIsNoByteStoresNoRequest) {
    profibusWindow();
    connect("17", "7");
    window().ProfiDPRemoteAdr.SetText("300");
    window().BStop.Click();
    expectField(window().State, text(7008), Red);
    EXPECT_EQ(window().Pending, 0);
    // An empty box addresses station 0.
    window().ProfiDPRemoteAdr.SetText("");
    window().BRun.Click();
    tick();
    EXPECT_EQ(script->calls.back().service, 7);
    EXPECT_EQ(script->calls.back().remote, 0);
}

TEST_F(Trans, AnEventFromTheMasterDropsTheConnection) {
    profibusWindow();
    connect();
    for (std::uint8_t s : {5, 6, 7}) {
        script->statuses = {s};
        tick();
        expectField(window().Info, TProfiDPTransForm::ResultText(s), Red);
        expectDroppedConnection();
        EXPECT_EQ(script->closes, 1);
        tick(3);
        EXPECT_EQ(script->calls.size(), 1u) << "the library is not called after the disconnect";
        script->reset();
        connect();
    }
    EXPECT_EQ(TProfiDPTransForm::ResultText(4), text(1720));
    EXPECT_EQ(TProfiDPTransForm::ResultText(3), "");
}

TEST_F(Trans, DownloadFromAFileSendsItWithTheMarkerAndTakesItsBaudRate) {
    profibusWindow();
    auto image = TransImage(9, 7000);
    image[100] = 0xAB;
    writeFile(work.path() / "anlage.2bf", image);
    connect("17", "7", "1500");
    dialogs->answer((work.path() / "anlage.2bf").string());
    window().BDownload.Click();
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].defaultExt, "2bf");
    EXPECT_EQ(dialogs->asked[0].filter, "Datenbasis Dateien (*.2bf)|*.2bf");
    expectField(window().Data, text(1726), Yellow);
    script->statuses = {3, 3, 0};
    tick(2);
    expectField(window().Data, text(1726), Yellow);
    EXPECT_EQ(window().Connected, 1);
    const FakeDalvoCall c = script->services().at(0);
    EXPECT_EQ(c.service, 8);
    EXPECT_EQ(c.remote, 7);
    EXPECT_EQ(c.parameter, DALVO_DOWNLOAD_MARKER);
    EXPECT_EQ(c.lengthValue, 7000u);
    EXPECT_EQ(script->downloaded, image);
    tick();
    expectDroppedConnection();
    expectField(window().Data, text(613) + " 7000 Bytes", White);
    expectField(window().State, text(1731), White);
    EXPECT_EQ(window().Baudrate.Text(), "12000");
    EXPECT_EQ(read(program.path() / "topaxa.ini", "ProfiTrans", "Baudrate"), "12000");
    EXPECT_TRUE(window().DownloadBuffer.empty());
}

TEST_F(Trans, DownloadFailures) {
    profibusWindow();
    writeFile(work.path() / "anlage.2bf", TransImage(6));
    connect();
    // A file that cannot be read sends nothing.
    dialogs->answer((work.path() / "missing.2bf").string());
    window().BDownload.Click();
    expectField(window().Data, text(5851) + " " + (work.path() / "missing.2bf").string(), Red);
    EXPECT_EQ(window().Pending, 0);
    // Cancelled dialog: nothing.
    window().BDownload.Click();
    EXPECT_EQ(window().Pending, 0);
    // Status 4 shows 1720 and keeps the connection.
    dialogs->answer((work.path() / "anlage.2bf").string());
    window().BDownload.Click();
    script->statuses = {3, 4};
    tick(2);
    expectField(window().Data, text(1720), Red);
    EXPECT_EQ(window().Connected, 1);
    EXPECT_EQ(window().CurrentService, 0);
    EXPECT_TRUE(window().DownloadBuffer.empty());
    // Status 5 drops it: Info and Data both say so.
    dialogs->answer((work.path() / "anlage.2bf").string());
    window().BDownload.Click();
    script->statuses = {3, 5};
    tick(2);
    expectField(window().Info, text(1721), Red);
    expectField(window().Data, text(1721), Red);
    expectDroppedConnection();
}

TEST_F(Trans, UploadReplacesItsFileOnlyWithAllTheBytes) {
    profibusWindow();
    const stdfs::path file = work.path() / "oben.2bf";
    writeFile(file, {1, 2, 3});
    connect("17", "7");
    script->uploadBytes = TransImage(4, 6000);
    dialogs->answer(file.string());
    boxes->answer(ui::IdYes); // replace oben.2bf
    window().BUpload.Click();
    EXPECT_TRUE(dialogs->asked.at(0).save);
    expectField(window().Data, text(1726), Yellow);
    script->statuses = {3, 3, 0};
    tick(2);
    const FakeDalvoCall c = script->services().at(0);
    EXPECT_EQ(c.service, 9);
    EXPECT_EQ(c.remote, 7);
    EXPECT_EQ(c.lengthValue, 0x1FFFFu);
    EXPECT_EQ(bytesOf(file), (std::vector<std::uint8_t>{1, 2, 3})) << "the old file until the end";
    tick();
    EXPECT_EQ(bytesOf(file), script->uploadBytes);
    expectField(window().Data, text(612) + " 6000 Bytes", White);
    expectDroppedConnection();

    // A failed upload leaves the file as it was.
    connect("17", "7");
    dialogs->answer(file.string());
    boxes->answer(ui::IdYes); // replace oben.2bf
    window().BUpload.Click();
    script->uploadBytes = {9, 9};
    script->statuses = {3, 4};
    tick(2);
    expectField(window().Data, text(1720), Red);
    EXPECT_EQ(window().Connected, 1);
    EXPECT_EQ(bytesOf(file), TransImage(4, 6000));
    EXPECT_TRUE(window().UploadBuffer.empty());
}

TEST_F(Trans, UploadFileFailures) {
    profibusWindow();
    connect();
    // No folder for the file: 5600 at once, nothing requested.
    const std::string nowhere = (work.path() / "none" / "oben.2bf").string();
    dialogs->answer(nowhere);
    window().BUpload.Click();
    expectField(window().Data, text(5600) + " " + nowhere, Red);
    EXPECT_EQ(window().Pending, 0);
    // A file that cannot be replaced when the bytes are in: 5603, the old file kept.
    const stdfs::path file = work.path() / "oben.2bf";
    writeFile(file, {1, 2, 3});
    platform::fs::Unreplaceable locked(file);
    if (!locked.set) GTEST_SKIP() << "the file system refuses the immutable attribute";
    dialogs->answer(file.string());
    boxes->answer(ui::IdYes); // replace oben.2bf
    window().BUpload.Click();
    script->uploadBytes = {7, 7, 7, 7};
    script->statuses = {0};
    tick();
    EXPECT_EQ(window().Data.Text().rfind(text(5603) + " " + file.string() + " Code= ", 0), 0u)
        << window().Data.Text();
    EXPECT_EQ(bytesOf(file), (std::vector<std::uint8_t>{1, 2, 3}));
}

// A click that replaces a transfer Dalvo still runs keeps the buffer it holds alive until the library is
// closed: the old transfer goes on writing into memory that is still the window's.
TEST_F(Trans, ATransferClickedOverKeepsTheBufferTheLibraryHolds) {
    profibusWindow();
    writeFile(work.path() / "anlage.2bf", TransImage(6));
    connect();
    dialogs->answer((work.path() / "oben.2bf").string());
    window().BUpload.Click();
    script->statuses = {3};
    tick();
    std::uint8_t* held = script->uploadBuffer;
    ASSERT_NE(held, nullptr);
    dialogs->answer((work.path() / "oben.2bf").string());
    window().BUpload.Click();
    EXPECT_NE(window().UploadBuffer.data(), held);
    EXPECT_EQ(script->uploadBuffer, held) << "the library goes on with the upload it runs";
    // The library's old upload ends into its own buffer (a freed one fails here under the sanitizers).
    script->uploadBytes = std::vector<std::uint8_t>(4000, 5);
    script->statuses = {3, 0};
    tick();
    EXPECT_EQ(script->uploadBuffer, held);
    tick();
    EXPECT_EQ(script->uploadBuffer, nullptr);
    expectDroppedConnection();
}

// The hourglass shows from the click of a transfer until the window sees the transfer end or the connection
// end; a click that sends nothing puts the saved cursor back as it returns.
TEST_F(Trans, TheHourglassShowsFromATransfersClickToItsEnd) {
    profibusWindow();
    const std::string image = (work.path() / "anlage.2bf").string();
    writeFile(image, TransImage(6));
    auto cursor = [] { return ui::screen().Cursor(); };
    connect();
    // Clicks that send nothing: cancelled dialogs, a file that cannot be read, a remote address that is no
    // byte.
    window().BDownload.Click();
    window().BUpload.Click();
    EXPECT_EQ(cursor(), ui::crDefault);
    dialogs->answer((work.path() / "missing.2bf").string());
    window().BDownload.Click();
    EXPECT_EQ(cursor(), ui::crDefault);
    window().ProfiDPRemoteAdr.SetText("300");
    dialogs->answer(image);
    window().BDownload.Click();
    EXPECT_EQ(window().Data.Text(), text(7008));
    EXPECT_EQ(cursor(), ui::crDefault);
    window().ProfiDPRemoteAdr.SetText("7");

    // A download: the hourglass until its last status.
    dialogs->answer(image);
    window().BDownload.Click();
    EXPECT_EQ(cursor(), ui::crHourGlass);
    script->statuses = {3, 3, 0};
    tick(2);
    EXPECT_EQ(cursor(), ui::crHourGlass);
    tick();
    expectDroppedConnection();
    EXPECT_EQ(cursor(), ui::crDefault);

    // A failed upload ends it too, the connection kept.
    connect();
    dialogs->answer((work.path() / "oben.2bf").string());
    window().BUpload.Click();
    EXPECT_EQ(cursor(), ui::crHourGlass);
    script->statuses = {3, 4};
    tick(2);
    EXPECT_EQ(window().Connected, 1);
    EXPECT_EQ(cursor(), ui::crDefault);

    // Closing the window during a transfer.
    dialogs->answer(image);
    window().BDownload.Click();
    script->statuses = {3};
    tick();
    EXPECT_EQ(cursor(), ui::crHourGlass);
    window().BSchliessen.Click();
    EXPECT_EQ(cursor(), ui::crDefault);
}

TEST_F(Trans, ClosingWritesTheBoxesAndEndsTheConnection) {
    profibusWindow();
    connect("33", "44", "187.5");
    window().BSchliessen.Click();
    EXPECT_FALSE(window().Visible());
    expectDroppedConnection();
    EXPECT_EQ(script->closes, 1);
    const auto ini = program.path() / "topaxa.ini";
    EXPECT_EQ(read(ini, "ProfiTrans", "LokaleAdr"), "33");
    EXPECT_EQ(read(ini, "ProfiTrans", "FremdeAdr"), "44");
    EXPECT_EQ(read(ini, "ProfiTrans", "Baudrate"), "187.5");
    // Opened again, the boxes show the keys.
    openFromMainWindow();
    EXPECT_EQ(window().ProfiDPLokaleAdr.Text(), "33");
    EXPECT_EQ(window().ProfiDPRemoteAdr.Text(), "44");
    EXPECT_EQ(window().Baudrate.Text(), "187.5");
    // The local box offers the free bus addresses, its own among them.
    window().ProfiDPLokaleAdr.OnEnter(window().ProfiDPLokaleAdr);
    const auto& items = window().ProfiDPLokaleAdr.Items();
    EXPECT_NE(std::find(items.begin(), items.end(), "33"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), "1"), items.end());
    window().BHelp.Click();
    ASSERT_FALSE(help->requests.empty());
    EXPECT_EQ(help->requests.back().second, 112);
}

// --- from the tree --------------------------------------------------------------------------------------

class TreeTrans : public Trans {
protected:
    std::vector<std::string> exported; // the caption of the current node at each export
    int exportResult = 0;
    void SetUp() override {
        Trans::SetUp();
        if (!openDemo()) GTEST_SKIP() << "the build made no Profibus demo";
        window().ExportMaster = [this](const std::string&, const std::string& path) {
            exported.push_back(TVForm1->CurrentNode ? TVForm1->CurrentNode->Text() : "");
            writeFile(path, TransImage(3, 6100));
            return exportResult;
        };
    }
};

TEST_F(TreeTrans, DownloadExportsTheMasterOfTheSelection) {
    openFromTree(master());
    ASSERT_TRUE(window().Visible());
    EXPECT_EQ(TVForm1->FromTree, 1);
    EXPECT_EQ(MForm->ProfiTransOpen, 1);
    connect("17", "7");
    // A stale exchange file is never sent: each download exports anew.
    writeFile(program.path() / "EXP$$$", {1, 2, 3});
    struct Case {
        const char* what;
        ui::TreeNode* selected;
    } cases[] = {{"master", master()}, {"slave", master()->Item(1)}, {"module", master()->Item(0)->Item(1)}};
    for (const auto& c : cases) {
        exported.clear();
        select(c.selected);
        window().BDownload.Click();
        ASSERT_EQ(exported, std::vector<std::string>{master()->Text()}) << c.what;
        EXPECT_EQ(TVForm1->TreeView1.Selected(), master()) << c.what;
        EXPECT_EQ(window().Pending, 1) << c.what;
        EXPECT_EQ(window().DownloadBuffer, TransImage(3, 6100)) << c.what;
    }
    EXPECT_TRUE(dialogs->asked.empty());
    // The LAN selected: 743, nothing exported.
    exported.clear();
    window().Pending = 0;
    select(root());
    window().BDownload.Click();
    EXPECT_EQ(window().Data.Text(), text(743));
    EXPECT_TRUE(exported.empty());
    EXPECT_EQ(window().Pending, 0);
    // A failed export: 1732, nothing sent.
    select(master());
    exportResult = 5642;
    window().BDownload.Click();
    expectField(window().Data, text(1732), Red);
    EXPECT_EQ(window().Pending, 0);
    // An export that fails but answers 0 (it showed its own message) leaves no file: the same, and the
    // stale file is gone.
    writeFile(program.path() / "EXP$$$", {1, 2, 3});
    window().ExportMaster = [](const std::string&, const std::string&) { return 0; };
    window().BDownload.Click();
    expectField(window().Data, text(1732), Red);
    EXPECT_EQ(window().Pending, 0);
    EXPECT_FALSE(stdfs::exists(program.path() / "EXP$$$"));
}

TEST_F(TreeTrans, UploadImportsUnderANewMasterAfterHalfASecond) {
    std::vector<std::string> imported;
    int importResult = 0;
    window().ImportMaster = [&](ui::TreeNode* node, const std::string&, const std::string& path) {
        imported.push_back(path);
        EXPECT_EQ(TTVForm1::NodeType(node), NodeDPHost);
        EXPECT_EQ(bytesOf(path), script->uploadBytes);
        return importResult;
    };
    openFromTree(master());
    for (int result : {0, 5604}) {
        importResult = result;
        imported.clear();
        const int masters = root()->Count();
        select(master());
        connect("17", "7");
        script->uploadBytes = TransImage(6, 5600 + result % 7);
        window().BUpload.Click();
        EXPECT_TRUE(dialogs->asked.empty());
        script->statuses = {3, 0};
        tick(2);
        expectDroppedConnection();
        EXPECT_EQ(bytesOf(program.path() / "IMP$$$"), script->uploadBytes);
        tick(498);
        EXPECT_TRUE(imported.empty()) << "not before 500 ms";
        tick(2);
        ASSERT_EQ(imported, std::vector<std::string>{(program.path() / "IMP$$$").string()});
        EXPECT_EQ(root()->Count(), masters + 1);
        EXPECT_EQ(TVForm1->NewNodePending, 0);
        if (result == 0)
            expectField(window().Data, text(1729), White);
        else
            expectField(window().Data, text(1728), Red);
        tick(600);
        EXPECT_EQ(imported.size(), 1u) << "once";
        script->reset();
    }
}

// The upload imported by the real import under a new master of the demo's LAN: a failed import shows its
// own message once and the window 1728 on red, in the language chosen after it too; an image that imports
// shows no message and 1729 on white.
TEST_F(TreeTrans, TheUploadsImportShowsItsOwnFailureOnceAnd1728) {
    const auto tmpl = bytesOf(stdfs::path(SUITE_DIR) / "img.2bf");
    ASSERT_FALSE(tmpl.empty()) << "the build made no img.2bf";
    // Images of masters at free bus addresses of the demo's LAN.
    auto image = [&](int address, bool withSlave) {
        dpimage::ImageMaster m;
        m.baudRate = "1500";
        m.ttr = 4000, m.dct = 100, m.wdf1 = 10, m.wdf2 = 10;
        m.busAddress = address;
        m.hasSlaveTable = withSlave;
        // A slave whose GSD file is found neither by name nor by its ident number.
        dpimage::ImageSlave s;
        s.address = address + 1;
        s.gsdName = "GONE.GSD";
        s.ident = 0x4711;
        if (withSlave) m.slaves = {s};
        const auto built = dpimage::BuildMasterImage(dpimage::ByteSpan(tmpl.data(), tmpl.size()), m);
        EXPECT_EQ(built.result, 0);
        return built.image;
    };
    // A slave record whose length leads past the end of the image.
    auto damaged = image(52, true);
    damaged[dpimage::FirstSlave + dpimage::HeaderLength] = 0xFF;
    damaged[dpimage::FirstSlave + dpimage::HeaderLength + 1] = 0x7F;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        unsigned message; // shown once by the import; 0 none
        bool refused;     // no image: refused, naming the file, before a master is made for it
    } cases[] = {
        {"records 0 and 1", image(50, false), 0, false},
        {"a record past the end", damaged, 5604, true},
        {"a slave without GSD file", image(54, true), 5851, false},
        {"nothing (a master that holds no image)", {}, 5604, true},
        {"a few bytes", {0x70, 0x70, 0, 0, 1}, 5604, true},
    };
    openFromTree(master());
    for (const Case& c : cases) {
        const int masters = root()->Count();
        select(master());
        connect("17", "7");
        script->uploadBytes = c.image;
        window().BUpload.Click();
        script->statuses = {3, 0};
        tick(2);
        boxes->shown.clear();
        tick(500);
        EXPECT_EQ(root()->Count(), c.refused ? masters : masters + 1) << c.what;
        EXPECT_FALSE(TVForm1->Editing()) << c.what;
        if (c.message) {
            ASSERT_EQ(boxes->shown.size(), 1u) << c.what;
            const std::string named = text(c.message) + " " + (program.path() / "IMP$$$").string();
            EXPECT_EQ(boxes->shown[0].text, c.refused ? named : text(c.message)) << c.what;
            expectField(window().Data, text(1728), Red, c.what);
            // The status follows a language switch, however the import failed.
            MForm->MMenu_Englisch.Click();
            expectField(window().Data, text(1728), Red, c.what);
            MForm->MMenu_Deutsch.Click();
        } else {
            EXPECT_TRUE(boxes->shown.empty()) << c.what << ": " << boxes->shown.front().text;
            expectField(window().Data, text(1729), White, c.what);
        }
        if (TVForm1->Editing()) DBForm->AbbrechenBitBtn.Click();
        script->reset();
    }
}

} // namespace

namespace {

// The window as data: every row a control of its kind on the window, every caption row a control that takes
// its text, and the texts in the language chosen.
TEST_F(Trans, TheWindowIsBuiltFromItsRowsAndSpeaksTheChosenLanguage) {
    profibusWindow();
    auto& w = window();
    EXPECT_EQ(w.Caption(), "Profi Transfer");
    EXPECT_EQ(MissingCaptionTargets(w, TProfiDPTransForm::CaptionRows()), std::vector<std::string>{});
    for (const auto& row : TProfiDPTransForm::Layout()) {
        const ui::Component* c = w.findComponent(row.name);
        ASSERT_NE(c, nullptr) << row.name;
        EXPECT_TRUE(IsKind(*c, row.kind)) << row.name;
    }
    EXPECT_FALSE(w.BDelete.Visible());
    EXPECT_EQ(w.LDatenbasis.Color(), 0xB6B505);
    EXPECT_EQ(w.Baudrate.Items(), (std::vector<std::string>{"9.6", "19.2", "93.75", "187.5", "500", "1500",
                                                            "3000", "6000", "12000"}));
    EXPECT_EQ(w.InfoState.Caption(), text(601)); // the status label of the online windows
    EXPECT_FALSE(w.ProfiDPTimer.Enabled());
    EXPECT_EQ(w.BSchliessen.Caption(), "&Schließen");
    MForm->MMenu_Englisch.Click();
    EXPECT_EQ(w.BSchliessen.Caption(), text(81));
    EXPECT_EQ(w.LDatenbasis.Caption(), text(726));
    EXPECT_EQ(w.BConnect.Caption(), text(608));
    connect();
    EXPECT_EQ(w.BConnect.Caption(), text(609));
    MForm->MMenu_Deutsch.Click();
    EXPECT_EQ(w.BConnect.Caption(), text(609)) << "the caption setter keeps the state";
}

// A language switch shows what the window says at run time (its status fields with what follows a text's
// number) and the tree window's caption in the new language at once, not after the next project.
TEST_F(Trans, ALanguageSwitchShowsTheStatusTextsAndTheTreeCaptionAnew) {
    profibusWindow();
    auto& w = window();
    const std::string nowhere = (work.path() / "none" / "oben.2bf").string();
    dialogs->answer(nowhere);
    connect();
    w.BUpload.Click();
    const auto treeCaption = [this] { return text(1700) + " Profibus" + text(1709); };
    const std::string german = text(1724) + text(5600) + treeCaption();
    expectField(w.Info, text(1724), Lime);
    expectField(w.Data, text(5600) + " " + nowhere, Red);
    EXPECT_EQ(TVForm1->Caption(), treeCaption());

    MForm->MMenu_Englisch.Click();
    ASSERT_NE(text(1724) + text(5600) + treeCaption(), german) << "the two languages say the same";
    expectField(w.Info, text(1724), Lime, "Info");
    expectField(w.Data, text(5600) + " " + nowhere, Red, "Data");
    EXPECT_EQ(TVForm1->Caption(), treeCaption());
    // A field the window set to a plain text since keeps it.
    w.Data.SetText("");
    MForm->MMenu_Deutsch.Click();
    EXPECT_EQ(w.Data.Text(), "");
    expectField(w.Info, text(1724), Lime, "Info");
    EXPECT_EQ(TVForm1->Caption(), treeCaption());
}

} // namespace
