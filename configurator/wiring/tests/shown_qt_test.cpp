// What a box of Topaxa's parameter window shows is what is stored and exported, or the OK refuses it by
// name: the TSAP hex boxes, a module's slot number, the CPU number and the CPU image. Real keys and mouse
// clicks into the Qt widgets (offscreen).
#include "configurator/wiring/tests/TypedFixture.h"

namespace {

class Shown : public TypedWindow {};

// A TSAP is whole bytes: a hex box with an odd number of digits is refused by OK naming the box, and the
// row keeps its TSAP; an even number is taken, the ASCII box showing the same bytes as the table.
TEST_F(Shown, ATsapHexBoxTakesWholeBytesOnly) {
    ASSERT_NO_FATAL_FAILURE(ethernetProject({"BBTrans", "BBData"}));
    (*qtBoxes)->shown.clear();
    const Path transport = {0, 0, 0}, datagram = {0, 0, 1};
    struct Case {
        Path node;
        const char *box, *twin;
        QString keys;
        const char *field, *twinField;
        const char* ascii; // the twin's text when taken; nullptr: refused
    };
    const Case cases[] = {
        {transport, "TransLokalTsapHex", "TransLokalTsapAsc", "414", "LokalerTsapHex", "LokalerTsapAsc",
         nullptr},
        {transport, "TransFremderTsapHex", "TransFremderTsapAsc", "4", "FremderTsapHex", "FremderTsapAsc",
         nullptr},
        {datagram, "DataLokalTsapHex", "DataLokalTsapAsc", "3132333", "LokalerTsapHex", "LokalerTsapAsc",
         nullptr},
        {datagram, "DataFremdTsapHex", "DataFremdTsapAsc", "313233343536373", "FremderTsapHex",
         "FremderTsapAsc", nullptr},
        {transport, "TransLokalTsapHex", "TransLokalTsapAsc", "4142", "LokalerTsapHex", "LokalerTsapAsc",
         "AB"},
        {datagram, "DataFremdTsapHex", "DataFremdTsapAsc", "313233", "FremderTsapHex", "FremderTsapAsc",
         "123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.keys.toStdString());
        auto row = [&] {
            auto t = open(data, childTable(nodeAt({0, 0})));
            t->first();
            t->moveBy(c.node.back());
            return std::pair{t->fieldByName(c.field).asString(), t->fieldByName(c.twinField).asString()};
        };
        const auto before = row();
        reselect(c.node);
        showSheetOf(c.box);
        typeKeys(c.box, c.keys);
        const auto answers = pressOk();
        if (!c.ascii) {
            EXPECT_EQ(answers, std::vector<std::string>{text(5486, {caption(c.box)})});
            EXPECT_TRUE(TVForm1->Editing());
            clickButton("AbbrechenBitBtn");
            EXPECT_FALSE(TVForm1->Editing());
            EXPECT_EQ(row(), before);
            reselect(c.node);
            EXPECT_EQ(lineEditOf(c.box)->text().toStdString(), before.first);
            EXPECT_EQ(lineEditOf(c.twin)->text().toStdString(), before.second);
        } else {
            EXPECT_TRUE(answers.empty()) << answers.front();
            EXPECT_EQ(row(), std::pair(c.keys.toStdString(), std::string(c.ascii)));
            reselect(c.node);
            EXPECT_EQ(lineEditOf(c.box)->text().toStdString(), c.keys.toStdString());
            EXPECT_EQ(lineEditOf(c.twin)->text().toStdString(), c.ascii);
        }
    }
    // The two boxes of a side name themselves apart.
    EXPECT_NE(caption("TransLokalTsapHex"), caption("TransFremderTsapHex"));
}

// A module's slot number is the program's, worked out from the module's place among its slave's modules
// (from 1 while the slave counts its slots from 1): its box shows that number and takes no typing, and the
// table and the DP master image hold the number shown.
TEST_F(Shown, TheSlotNumberBoxShowsTheNumberStoredAndExported) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    const Path di = {0, 0, 0, 0}, dout = {0, 0, 0, 1};
    struct Case {
        Path node;
        int row;            // in M0.db
        std::size_t offset; // of the slot number in the module's bytes
        int number;         // the slot number
    };
    const Case cases[] = {{di, 0, 0, 1}, {dout, 1, 0, 2}};
    auto slotBox = [&] {
        showSheet(DBForm->DPModulPageControl, Need<ui::TabSheet>(*DBForm, "DPModulparameterTabSheet"));
        const std::string editor = editorOf("[SlotNumber]");
        return editor.empty() ? nullptr : formWidget<QComboBox>(editor.c_str());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        reselect(c.node);
        QComboBox* box = slotBox();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isEnabled());
        // Keys go nowhere: the box is not open to typing.
        box->lineEdit()->setFocus();
        QTest::keyClicks(box->lineEdit(), "63");
        QTest::keyClick(box->lineEdit(), Qt::Key_Tab);
        renderer->flush();
        EXPECT_NE(box->currentText().toStdString(), "63");
        const auto answers = pressOk();
        EXPECT_TRUE(answers.empty()) << answers.front();
        EXPECT_EQ(stored("M0.db", c.row, "Parameter", 255).at(c.offset), c.number);
        reselect(c.node);
        box = slotBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->currentText().toStdString(), std::to_string(c.number));
        EXPECT_FALSE(box->isEnabled());
    }
    // The image: the slave's own 3 bytes, then 8DI's slot number and input delay, then 8DO's slot number.
    const auto image = exportMaster(Master, "slots.2bf");
    ASSERT_TRUE(image);
    const auto bytes = imageParameters(*image, 0, 6);
    ASSERT_EQ(bytes.size(), 6u);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(bytes[5], 2);
}

// A CPU number beyond its range, stored by another program, is shown as stored and refused by OK naming
// the box and its range; the CPU image refuses it naming the box, the value and the largest value its
// word takes.
TEST_F(Shown, ACpuNumberBeyondItsRangeIsRefusedByOkAndByTheImage) {
    struct Case {
        Path node;
        int row; // in C0.db
        const char* stored;
    };
    const Case cases[] = {{{0, 0}, 0, "65536"}, {{0, 1}, 1, "99999999"}};
    const bool opened = openDemo("Demo.kpj", [&](const stdfs::path& tables) {
        auto cpus = open(tables, "C0.db");
        for (const Case& c : cases) {
            cpus->first();
            cpus->moveBy(c.row);
            cpus->edit();
            cpus->fieldByName("CpuTyp").setAsInteger(101);
            cpus->fieldByName("CpuNr").setAsInteger(std::stoi(c.stored));
            cpus->post();
        }
    });
    if (!opened) GTEST_SKIP() << "the build made no demo project";
    const std::string box = caption("CpuNr");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto files = projectFiles();
        reselect(c.node);
        showSheetOf("CpuNr");
        EXPECT_EQ(lineEditOf("CpuNr")->text().toStdString(), c.stored);
        EXPECT_EQ(pressOk(), std::vector<std::string>{text(7210, {box, "0", "65535"})});
        clickButton("AbbrechenBitBtn");
        EXPECT_FALSE(TVForm1->Editing());
        EXPECT_EQ(projectFiles(), files);

        select(nodeAt(c.node));
        const std::size_t from = (*qtBoxes)->shown.size();
        const stdfs::path file = work.path() / (std::string(c.stored) + ".cfg");
        dialogs->answer(file.string());
        click("TVForm1", "BBExport");
        EXPECT_EQ(shownSince(from), std::vector<std::string>{text(5647, {c.stored, box, "0", "65535"})});
        EXPECT_FALSE(stdfs::exists(file));
    }
    EXPECT_EQ(box, "CPU-Nummer");
}

} // namespace
