// What a row shows is what reaches the PLC, checked at the simulated PLC as a process (s5plc on port 7778,
// every write it serves read from its output) through the real Nimbo.so, wenlo.so and window: every format
// on every kind of operand written while the PLC is away and served by a PLC that came back holding other
// bytes, strings written while connected after another client changed the bytes beside them, formats
// typed over while a write waits, characters shown as the bytes they write, and values typed back as the
// row shows them.
#include "vartable/tests/PlcProcess.h"

#include "platform/bytes/codepage.h"
#include "platform/clock/clock.h"
#include "platform/net/tcp.h"
#include "protocol/s5/S5FetchWriteHeader.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace {
using namespace velmo_testing;
using namespace std::chrono_literals;

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (const auto b : bytes)
        text += std::string{digits[b >> 4], digits[b & 15]};
    return text;
}

// The flags (256 bytes) and DB10 (512 bytes) as s5plc's --set takes them, byte i of each the function's.
std::vector<std::string> memory(const std::function<std::uint8_t(int)>& byte) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 512; ++i)
        bytes.push_back(byte(i));
    const auto half = [&](int from) { return hex({bytes.begin() + from, bytes.begin() + from + 256}); };
    return {"2:0:0:" + half(0), "1:10:0:" + half(0), "1:10:256:" + half(256)};
}

class VarTableSent : public VelmoWithPlcProcess {
protected:
    void SetUp() override {
        Velmo::SetUp();
        if (!stdfs::exists(stdfs::path(SUITE_BINARY_DIR) / "sim/s5plc")) GTEST_SKIP() << "s5plc is not built";
        start();
        view_ = shownGrid(table());
        ASSERT_NE(view_, nullptr);
    }
    void TearDown() override {
        Velmo::TearDown();
        plc_.reset();
    }
    // s5plc started with the memory given (another run may hold the port for a moment).
    bool plcUp(const std::vector<std::string>& sets) {
        plc_.reset();
        for (int attempt = 0; attempt < 20 && !plc_; ++attempt) {
            plc_ =
                std::make_unique<PlcProcess>(dir.path() / ("plc" + std::to_string(++runs_) + ".txt"), sets);
            if (!plc_->Listening()) {
                plc_.reset();
                std::this_thread::sleep_for(250ms);
            }
        }
        return plc_ != nullptr;
    }
    // s5plc ended, and the table's address box red once its connection watch sees it gone.
    bool plcAway() {
        plc_.reset();
        return until([&] { return table().IpAdresse.Color() == 0x0000FF; });
    }
    TSSVForm& table() { return *DynamicForms.Table(1); }
    // The writes the running s5plc served, "AREA:DB:OFFSET HEXBYTES" each, in their order.
    std::vector<std::string> writes() const {
        std::vector<std::string> w;
        if (!plc_) return w;
        const std::string text = plc_->Output(), head = "s5plc: write ";
        for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
            const auto end = text.find('\n', at);
            if (end == std::string::npos) break; // a line still being written
            w.push_back(text.substr(at + head.size(), end - at - head.size()));
        }
        return w;
    }
    void connectAndStart() {
        table().IpAdresse.SetText("127.0.0.1");
        click("SSVForm1", "Connect");
        ASSERT_TRUE(until([&] { return table().StatVar.Enabled(); }));
        click("SSVForm1", "StatVar");
        ASSERT_TRUE(table().StatVar.Down());
    }
    // The text pasted into cell (row, col) through the clipboard, stored with Return.
    void paste(int row, int col, const std::string& text) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        view_->setFocus();
        view_->setCurrentIndex(view_->model()->index(row, col));
        QTest::keyClick(view_, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_TRUE(editor && editor != view_) << "no editor opened in row " << row;
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        renderer().flush();
    }
    void mark(int row) {
        if (!table().ControlMark[row]) doubleClickCell(table(), row, 4);
        ASSERT_TRUE(table().ControlMark[row]);
    }
    std::vector<std::string> messages() {
        return DynamicForms.MessageForm ? DynamicForms.MessageForm->MessBox.Items()
                                        : std::vector<std::string>{};
    }

    // A second client of the running PLC writes `bytes` into DB10 from data word `word` on: true once the
    // PLC has acknowledged it without an error.
    static bool otherClientWrites(std::uint16_t word, const std::vector<std::uint8_t>& bytes) {
        namespace net = platform::net;
        const net::Deadline end(platform::clock::systemClock(), 10000);
        net::TcpSocket socket;
        if (socket.connect({0x7F000001, 7778}, end) != 0) return false;
        const auto header = dataserver::BuildS5Request(
            {dataserver::OpWrite, 1, 10, word, static_cast<std::uint16_t>(bytes.size() / 2), 0});
        std::vector<std::uint8_t> telegram(header.begin(), header.end());
        telegram.insert(telegram.end(), bytes.begin(), bytes.end());
        std::size_t sent = 0, got = 0;
        std::array<std::uint8_t, dataserver::kS5HeaderSize> ack{};
        if (socket.sendAll(telegram, sent, end) != 0 || socket.recvExact(ack, got, end) != 0) return false;
        const auto answer = dataserver::ParseS5Ack(ack);
        return answer && answer->opcode == dataserver::OpWriteAck && answer->error == 0;
    }

    std::unique_ptr<PlcProcess> plc_;
    int runs_ = 0;
    QTableView* view_ = nullptr;
    // The PLC's port is this case's while its PLC runs and while it is away.
    platform::fs::FileLock portLock_ = plcPortLock();
};

// Every format on every kind of operand (byte, word, double word, the left and the right byte of a data
// word, a bit, a string of an odd length), typed into a started table as the row shows the value, written
// while the PLC is away and served by a PLC that came back holding other bytes: each row the PLC receives
// holds the value as the row shows it, with the bytes beside it that the PLC holds at writing (not those
// the table read before); a format the operand does not take is refused by its row naming the formats it
// takes, and nothing of it is written; a format typed over while a write waits drops that write. Each
// write goes out once, and the row then reads back what it shows.
TEST_F(VarTableSent, EveryFormatOnEveryOperandKindReachesThePlcAsTheRowShowsIt) {
    const auto before = [](int i) { return static_cast<std::uint8_t>(i); };
    const auto after = [](int i) { return static_cast<std::uint8_t>(255 - i % 256); };
    ASSERT_TRUE(plcUp(memory(before)));
    enum Kind { Byte, Word, Double, Left, Right, Bit, String, Kinds };
    const char* kindNames[] = {"MB", "MW", "MD", "DL", "DR", "M", "S"};
    const std::uint8_t takes[] = {15, 127, 143, 15, 127, 8, 127}; // KH 1 ... KG 128
    struct Format {
        const char* name;
        std::uint8_t bit;
        // The value as the format shows it and its bytes, for one byte, a word, a double word and a string
        // of three characters; null where the format has none of that size.
        const char *one, *oneBytes, *word, *wordBytes, *dword, *dwordBytes, *string, *stringBytes;
    };
    const std::vector<Format> formats = {
        {"KH", 1, "AB", "AB", "1234", "1234", "1234 5678", "12345678", nullptr, nullptr},
        {"KF", 2, "-2", "FE", "-300", "FED4", "100000", "000186A0", nullptr, nullptr},
        {"KC", 4, "~", "7E", "~ä", "7EE4", "A€þ~", "4180FE7E", "A~ä", "417EE4"},
        {"KS", 4, "ä", "E4", "þA", "FE41", "~~ab", "7E7E6162", "€b~", "80627E"},
        {"KM", 8, "10100101", "A5", "11110000 00001111", "F00F", "10000000 01000000 00100000 00010000",
         "80402010", nullptr, nullptr},
        {"KY", 16, "200", "C8", "012,034", "0C22", nullptr, nullptr, nullptr, nullptr},
        {"KZ", 32, "099", "63", "123", "007B", nullptr, nullptr, nullptr, nullptr},
        {"KT", 64, "099.0", "99", "100.2", "2100", nullptr, nullptr, nullptr, nullptr},
        {"KG", 128, nullptr, nullptr, nullptr, nullptr, "+5000000+01", "03500000", nullptr, nullptr},
    };
    const auto names = [&](std::uint8_t set) {
        std::string text;
        for (const Format& f : formats) {
            if (set & f.bit) text += (text.empty() ? "" : ", ") + std::string(f.name);
        }
        return text;
    };
    // Row 1 names DB10; format f's rows follow from row 2 + 7 f, one of each kind, each at its own bytes.
    struct Row {
        int row;
        std::string operand, format, shown; // shown: the format the row reads in
        std::string control;
        std::string write;   // what the PLC receives ("AREA:DB:OFFSET HEX"), empty when nothing
        std::string refusal; // the box's text, when refused
    };
    std::vector<Row> rows;
    for (std::size_t f = 0; f < formats.size(); ++f) {
        const Format& format = formats[f];
        const int flags = 20 * static_cast<int>(f), word = 2 + 6 * static_cast<int>(f);
        for (int kind = 0; kind < Kinds; ++kind) {
            Row r;
            r.row = 2 + 7 * static_cast<int>(f) + kind;
            r.format = format.name;
            const int flag = flags + (kind == Word ? 2 : kind == Double ? 4 : kind == Bit ? 8 : 0);
            const int data = 2 * (word + (kind == Right ? 1 : kind == String ? 2 : 0));
            r.operand = kind == Left || kind == Right ? kindNames[kind] + std::to_string(data / 2)
                        : kind == String              ? "S" + std::to_string(data / 2) + ".3"
                        : kind == Bit                 ? "M" + std::to_string(flag) + ".3"
                                                      : kindNames[kind] + std::to_string(flag);
            const char *value = nullptr, *bytes = nullptr;
            switch (kind) {
            case Byte:
            case Left:
            case Right:
                value = format.one, bytes = format.oneBytes;
                break;
            case Word:
                value = format.word, bytes = format.wordBytes;
                break;
            case Double:
                value = format.dword, bytes = format.dwordBytes;
                break;
            case Bit:
                value = format.bit == 8 ? "1" : nullptr;
                break;
            case String:
                value = format.string, bytes = format.stringBytes;
                break;
            }
            const bool taken = (takes[kind] & format.bit) != 0;
            r.shown = taken ? r.format : kind == Bit ? "KM" : kind == String ? "KC" : "KH";
            r.control = value ? value : "12";
            std::string prefix = "Zeile " + std::to_string(r.row) + " (" + r.operand + ", Format " +
                                 r.format + "): Der Steuerwert \"" + r.control + "\" ";
            if (!taken) {
                r.refusal = prefix + "wurde nicht geschrieben: " + r.operand + " nimmt das Format \"" +
                            r.format + "\" nicht, nur " + names(takes[kind]) +
                            "; die Zeile liest jetzt im Format " + r.shown + ".";
            } else if (!value) {
                r.refusal = prefix + "ist ungültig"; // a string in a format of numbers: its own reason
            } else {
                std::vector<std::uint8_t> b;
                const std::string h = bytes ? bytes : "";
                for (std::size_t i = 0; i + 1 < h.size(); i += 2)
                    b.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
                int offset = kind == Left || kind == Right || kind == String ? data : flag;
                // The bytes beside the value as the PLC holds them when the write goes out.
                if (kind == Left) b.push_back(after(data + 1));
                if (kind == Right) b.insert(b.begin(), after(data));
                if (kind == String) b.push_back(after(data + 3));
                if (kind == Bit) b = {static_cast<std::uint8_t>(after(flag) | 8)};
                const bool db = kind == Left || kind == Right || kind == String;
                r.write = std::string(db ? "1:10:" : "2:0:") + std::to_string(offset) + " " + hex(b);
            }
            rows.push_back(r);
        }
    }
    ASSERT_EQ(rows.size(), 63u);

    connectAndStart();
    typeInto(view_, 1, 1, "DB10", Qt::Key_Return);
    for (const Row& r : rows) {
        typeInto(view_, r.row, 1, r.operand.c_str(), Qt::Key_Return);
        typeInto(view_, r.row, 2, r.format.c_str(), Qt::Key_Return);
        ASSERT_NO_FATAL_FAILURE(paste(r.row, 4, r.control));
        ASSERT_NO_FATAL_FAILURE(mark(r.row));
    }
    TSSVForm& t = table();
    // The table read what the PLC held first.
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 2) == "00"; })) << t.StatusVar.Cell(3, 2);
    for (const Row& r : rows)
        EXPECT_EQ(t.StatusVar.Cell(2, r.row), r.shown) << r.operand << " " << r.format;
    ASSERT_TRUE(plcAway());
    EXPECT_TRUE(t.StatVar.Down()); // the table keeps reading: Start shows it
    EXPECT_TRUE(t.ReadItem.Enabled());
    boxes().shown.clear();
    click("SSVForm1", "SteuVar");

    // Refused by row, with the reason.
    std::vector<std::string> expectedBoxes;
    for (const Row& r : rows)
        if (!r.refusal.empty()) expectedBoxes.push_back(r.refusal);
    const auto shownBoxes = boxTexts();
    ASSERT_EQ(shownBoxes.size(), expectedBoxes.size());
    for (std::size_t i = 0; i < shownBoxes.size(); ++i)
        EXPECT_EQ(shownBoxes[i].substr(0, expectedBoxes[i].size()), expectedBoxes[i]);

    // Formats typed over while their writes wait: a word, a string held for the PLC's byte, a right byte.
    const std::map<int, std::string> retyped = {
        {2 + Word, "KF"}, {2 + 7 * 2 + String, "KS"}, {2 + 7 * 5 + Right, "KZ"}};
    std::set<int> changed;
    // The table's window active again (the message list took the keys when it showed).
    view_->window()->activateWindow();
    QApplication::setActiveWindow(view_->window());
    for (const auto& [row, format] : retyped) {
        typeInto(view_, row, 2, format.c_str(), Qt::Key_Return);
        EXPECT_EQ(t.StatusVar.Cell(2, row), format);
        changed.insert(row);
    }

    ASSERT_TRUE(plcUp(memory(after)));
    std::multiset<std::string> expected;
    for (const Row& r : rows)
        if (!r.write.empty() && !changed.count(r.row)) expected.insert(r.write);
    // Every row written shows the value read back from the PLC (a bit TRUE).
    const auto readBack = [](const Row& r) {
        return r.operand[0] == 'M' && r.operand.find('.') != std::string::npos ? std::string("TRUE")
                                                                               : r.control;
    };
    const auto allShown = [&] {
        for (const Row& r : rows)
            if (!r.write.empty() && !changed.count(r.row) && t.StatusVar.Cell(3, r.row) != readBack(r))
                return false;
        return writes().size() >= expected.size();
    };
    ASSERT_TRUE(until(allShown)) << writes().size() << " of " << expected.size() << " writes";
    // Once more round the watch and the reads: a write that went twice would show now.
    for (int i = 0; i < 20; ++i) {
        clock.advance(100);
        ui::application().ProcessTimers();
        renderer().flush();
        std::this_thread::sleep_for(10ms);
    }
    const auto got = writes();
    EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()), expected);
    for (const Row& r : rows) {
        if (!r.write.empty() && !changed.count(r.row)) {
            EXPECT_EQ(t.StatusVar.Cell(3, r.row), readBack(r)) << r.operand << " " << r.format;
        }
    }
    // The writes dropped are named with the reason; the others said when they went.
    const auto lines = messages();
    for (const int row : changed) {
        const Row& r = rows[static_cast<std::size_t>(row - 2)];
        char head[16];
        std::snprintf(head, sizeof head, "VAR %03d ", row);
        const std::string line = head + r.operand + ": Steuerwert " + r.control +
                                 " nicht gesendet (die Zeile zeigt jetzt ein anderes Format).";
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    EXPECT_EQ(boxTexts().size(), expectedBoxes.size());
}

// KC and KS show each byte that is a Windows-1252 character as that character (the tilde and every
// character above it too) and a byte that is no character as a placeholder: every character read is
// written back as the byte it was read from, and the placeholder typed back is refused. Values of KH and
// KM typed as their rows show them, with a blank between the groups, are written; a blank anywhere else
// is refused naming it.
TEST_F(VarTableSent, CharactersAndGroupedValuesAreWrittenAsTheRowsShowThem) {
    ASSERT_TRUE(plcUp(memory([](int i) { return static_cast<std::uint8_t>(i); })));
    // The bytes that are no character: the controls, DEL, those Windows-1252 leaves undefined, the soft
    // hyphen.
    const auto character = [](int b) {
        return b >= 0x20 && b != 0x7F && b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D &&
               b != 0xAD;
    };
    const std::string placeholder = "\xEF\xBF\xBD";
    std::string shown[2], typed;
    std::vector<std::uint8_t> typedBytes;
    for (int b = 0; b < 256; ++b) {
        const std::string c =
            character(b) ? platform::bytes::cp1252ToUtf8(std::string(1, static_cast<char>(b))) : placeholder;
        shown[b / 128] += c;
        if (character(b)) typed += c, typedBytes.push_back(static_cast<std::uint8_t>(b));
    }
    ASSERT_EQ(typedBytes.size(), 217u); // an odd length: the last word's other byte is the PLC's
    typedBytes.push_back(static_cast<std::uint8_t>((200 + 217) % 256));

    struct Row {
        const char* operand;
        const char* format;
        std::string control; // empty: read only
        std::string write;   // what the PLC receives, or empty when the value is refused
        const char* box;     // the refusal's reason
    };
    const char* blank = "ist ungültig: Das Zeichen \" \" (U+0020) gehört zu keiner Zahl.";
    const std::vector<Row> rows = {
        {"DB10", "", "", "", nullptr},
        {"S0.128", "KC", "", "", nullptr},
        {"S64.128", "KC", "", "", nullptr},
        {"S64.128", "KS", "", "", nullptr},
        {"S100.217", "KC", typed, "1:10:200 " + hex(typedBytes), nullptr},
        {"S0.128", "KC", shown[0], "",
         "ist ungültig: Das Zeichen \"\xEF\xBF\xBD\" (U+FFFD) gibt es im Zeichensatz"},
        {"MD0", "KH", "1234 5678", "2:0:0 12345678", nullptr},
        {"MD4", "KH", " abcd ef01 ", "2:0:4 ABCDEF01", nullptr},
        {"MW8", "KM", "11111111 00000001", "2:0:8 FF01", nullptr},
        {"MD10", "KM", "10000000 01000000 00100000 00010000", "2:0:10 80402010", nullptr},
        {"MD14", "KH", "1234  5678", "", blank},
        {"MD18", "KH", "12 345678", "", blank},
        {"MD22", "KH", "123 4567", "", blank},
        {"MW26", "KH", "12 34", "", blank},
        {"MW28", "KM", "1111111 100000000", "", blank},
        {"MD30", "KM", "11111111 0000000011111111 00000000", "", blank},
        {"MB34", "KM", "1111 1111", "", blank},
        {"MD36", "KF", "1234 5678", "", blank},
    };
    connectAndStart();
    int r = 1;
    for (const Row& row : rows) {
        typeInto(view_, r, 1, row.operand, Qt::Key_Return);
        if (*row.format) typeInto(view_, r, 2, row.format, Qt::Key_Return);
        ++r;
    }
    TSSVForm& t = table();
    ASSERT_TRUE(until([&] { return !t.StatusVar.Cell(3, 4).empty(); }));
    EXPECT_EQ(t.StatusVar.Cell(3, 2), shown[0]);
    EXPECT_EQ(t.StatusVar.Cell(3, 3), shown[1]);
    EXPECT_EQ(t.StatusVar.Cell(3, 4), shown[1]);
    r = 1;
    std::vector<std::string> expected;
    for (const Row& row : rows) {
        if (!row.control.empty()) {
            ASSERT_NO_FATAL_FAILURE(paste(r, 4, row.control));
            ASSERT_NO_FATAL_FAILURE(mark(r));
            if (!row.write.empty()) expected.push_back(row.write);
        }
        ++r;
    }
    boxes().shown.clear();
    click("SSVForm1", "SteuVar");
    ASSERT_TRUE(until([&] { return writes().size() >= expected.size(); }));
    // Written as shown, read back as written.
    r = 1;
    for (const Row& row : rows) {
        const int at = r++;
        if (row.write.empty()) continue;
        SCOPED_TRACE(row.operand);
        ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, at) == t.StatusVar.Cell(4, at); }))
            << t.StatusVar.Cell(3, at) << " | " << t.StatusVar.Cell(4, at);
    }
    const auto got = writes();
    EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()),
              std::multiset<std::string>(expected.begin(), expected.end()));
    // Refused by row, naming the character.
    std::vector<std::string> boxesExpected;
    r = 1;
    for (const Row& row : rows) {
        if (row.box)
            boxesExpected.push_back("Zeile " + std::to_string(r) + " (" + row.operand + ", Format " +
                                    row.format + "): Der Steuerwert \"" + row.control + "\" " + row.box);
        ++r;
    }
    const auto texts = boxTexts();
    ASSERT_EQ(texts.size(), boxesExpected.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i].substr(0, boxesExpected[i].size()), boxesExpected[i]);
}

// A string of odd length marked before the start goes out with the byte the PLC holds behind it, though
// the start writes before its row has read anything. A table loaded over a write that waits for the PLC,
// its row in another format, drops that write. A format typed anew as the one the row reads in is the
// row's own: its write goes.
TEST_F(VarTableSent, AStartWritesAStringWithThePlcsByteAndALoadedTableDropsAWriteInAnotherFormat) {
    ASSERT_TRUE(plcUp(memory([](int i) { return static_cast<std::uint8_t>(i); })));
    typeInto(view_, 1, 1, "DB10", Qt::Key_Return);
    typeInto(view_, 2, 1, "S20.3", Qt::Key_Return);
    typeInto(view_, 2, 2, "KC", Qt::Key_Return);
    typeInto(view_, 3, 1, "MW40", Qt::Key_Return);
    typeInto(view_, 3, 2, "KH", Qt::Key_Return);
    typeInto(view_, 4, 1, "MB50", Qt::Key_Return);
    typeInto(view_, 4, 2, "KY", Qt::Key_Return);
    for (const auto& [row, value] :
         std::vector<std::pair<int, const char*>>{{2, "ab"}, {3, "1111"}, {4, "12"}}) {
        ASSERT_NO_FATAL_FAILURE(paste(row, 4, value));
        ASSERT_NO_FATAL_FAILURE(mark(row));
    }
    TSSVForm& t = table();
    connectAndStart();
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_EQ(boxTexts()[0],
              "Zeile 4 (MB50, Format KY): Der Steuerwert \"12\" wurde nicht geschrieben: MB50 nimmt "
              "das Format \"KY\" nicht, nur KH, KF, KC, KS, KM; die Zeile liest jetzt im Format KH.");
    const std::multiset<std::string> started = {"1:10:40 6162002B", "2:0:40 1111"};
    ASSERT_TRUE(until([&] { return writes().size() >= 2 && t.StatusVar.Cell(3, 2) == "ab\xEF\xBF\xBD"; }));
    auto got = writes();
    EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()), started);
    // KH typed anew over the row that showed it: the row's value is meant for KH and goes (alone: the
    // marks of rows 2 and 3 taken off).
    view_->window()->activateWindow();
    QApplication::setActiveWindow(view_->window());
    typeInto(view_, 4, 2, "KH", Qt::Key_Return);
    for (int row : {2, 3, 4})
        doubleClickCell(t, row, 4);
    ASSERT_FALSE(t.ControlMark[2] || t.ControlMark[3]);
    ASSERT_TRUE(t.ControlMark[4]);
    click("SSVForm1", "SteuVar");
    ASSERT_TRUE(until([&] { return writes().size() >= 3; }));
    got = writes();
    EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end()), std::vector<std::string>{"2:0:50 12"});
    doubleClickCell(t, 4, 4);

    ASSERT_TRUE(plcAway());
    view_->window()->activateWindow();
    QApplication::setActiveWindow(view_->window());
    ASSERT_NO_FATAL_FAILURE(paste(3, 4, "2222"));
    mark(3);
    ASSERT_FALSE(t.ControlMark[2] || t.ControlMark[4]);
    click("SSVForm1", "SteuVar");
    const stdfs::path file = dir.path() / "kf.var";
    std::ofstream(file) << "[Varlist]\r\nOperand1=DB10\r\nOperand2=S20.3\r\nFormat2=KC\r\nOperand3=MW40\r\n"
                           "Format3=KF\r\n";
    files().answer(file.string());
    click("SSVForm1", "Load");
    EXPECT_EQ(t.StatusVar.Cell(2, 3), "KF");
    const auto lines = messages();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "VAR 003 MW40: Steuerwert 2222 nicht gesendet (die Zeile zeigt jetzt ein anderes Format)."),
        lines.end());
    ASSERT_TRUE(plcUp(memory([](int i) { return static_cast<std::uint8_t>(i); })));
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 3) == "10281"; })) << t.StatusVar.Cell(3, 3); // 2829
    EXPECT_TRUE(writes().empty());
}

// A string written while the PLC is reachable goes with the byte the PLC holds beside it when the write
// goes out, not the one the row read before: another client changed those bytes since. A string of even
// length is written alone, the bytes after it stay as the PLC holds them.
TEST_F(VarTableSent, AStringWrittenWhileConnectedTakesTheByteThePlcHoldsBesideIt) {
    ASSERT_TRUE(plcUp(memory([](int i) { return static_cast<std::uint8_t>(i); })));
    struct Row {
        const char* operand;
        const char* format;
        const char* control; // null: the row shows the byte beside a string
        std::uint16_t word;  // of the other client's write (two bytes of DB10 from this word on)
        std::vector<std::uint8_t> changed;
        std::string write; // what the PLC receives from the table
    };
    const std::vector<Row> rows = {
        {"DB10", "", nullptr, 0, {}, ""},
        {"S20.3", "KC", "abc", 21, {0x2A, 0xCD}, "1:10:40 616263CD"},
        {"S30.1", "KC", "Q", 30, {0x3C, 0xCE}, "1:10:60 51CE"},
        {"S40.4", "KC", "wxyz", 42, {0xCF, 0xCF}, "1:10:80 7778797A"},
        {"S50.5", "KS", "hello", 52, {0x68, 0xD1}, "1:10:100 68656C6C6FD1"},
        {"DR21", "KH", nullptr, 0, {}, ""},
        {"DR30", "KH", nullptr, 0, {}, ""},
        {"DL42", "KH", nullptr, 0, {}, ""},
        {"DR52", "KH", nullptr, 0, {}, ""},
    };
    for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
        const Row& row = rows[static_cast<std::size_t>(r - 1)];
        typeInto(view_, r, 1, row.operand, Qt::Key_Return);
        if (*row.format) typeInto(view_, r, 2, row.format, Qt::Key_Return);
    }
    connectAndStart();
    TSSVForm& t = table();
    ASSERT_TRUE(until([&] { return t.StatusVar.Cell(3, 9) == "69"; })) << t.StatusVar.Cell(3, 9);
    // The strings' rows hold the PLC's first bytes; then another client changes the bytes beside them.
    for (const Row& row : rows) {
        if (!row.changed.empty()) {
            ASSERT_TRUE(otherClientWrites(row.word, row.changed)) << row.operand;
        }
    }
    const std::size_t before = writes().size();
    // The table's items see the change (the rows beside read it after the strings' own blocks).
    ASSERT_TRUE(until([&] {
        return t.StatusVar.Cell(3, 6) == "CD" && t.StatusVar.Cell(3, 7) == "CE" &&
               t.StatusVar.Cell(3, 8) == "CF" && t.StatusVar.Cell(3, 9) == "D1";
    }));
    std::vector<std::string> expected;
    for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
        const Row& row = rows[static_cast<std::size_t>(r - 1)];
        if (!row.control) continue;
        ASSERT_NO_FATAL_FAILURE(paste(r, 4, row.control));
        ASSERT_NO_FATAL_FAILURE(mark(r));
        expected.push_back(row.write);
    }
    click("SSVForm1", "SteuVar");
    for (const auto& text : boxTexts())
        ADD_FAILURE() << text;
    ASSERT_TRUE(until([&] { return writes().size() >= before + expected.size(); }));
    const auto got = writes();
    EXPECT_EQ(std::multiset<std::string>(got.begin() + static_cast<std::ptrdiff_t>(before), got.end()),
              std::multiset<std::string>(expected.begin(), expected.end()));
    // The rows beside still show the PLC's bytes.
    EXPECT_TRUE(until([&] { return t.StatusVar.Cell(3, 2) == "abc" && t.StatusVar.Cell(3, 8) == "CF"; }));
}

} // namespace
