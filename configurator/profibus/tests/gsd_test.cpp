// The GSD scanner and readers, the slave catalogue, the address pool, the parameter bytes and the bus
// timing, on small GSD files written into a real GSD folder.
#include "configurator/profibus/tests/GsdFixture.h"

#include "common/FormLayout.h"
#include "configurator/profibus/ProfiCalcPara.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDpGSD2.h"
#include "configurator/profibus/tests/MakerGsd.h"
#include "configurator/profibus/tools/GsdDump.h"
#include "platform/ui/Form.h"

#include <cstdio>
#include <sstream>

namespace {

// --- the scanner ----------------------------------------------------------------------------------------

TEST(GsdScanner, KeywordsAndValueKinds) {
    // The kind picks what MatchGsdKey takes from the line. 0 is the number after "=" in decimal, 2
    // the list with its blanks removed, 3 the quoted text, 4 what stands in the parentheses. 5 is
    // the default of a data type line, 7 and 8 the lower and upper end of its range, 6 the mask of
    // a bit area, 9 the keyword itself. Kind 1 yields an empty value here.
    struct Case {
        const char* line;
        const char* key;
        int kind;
        const char* value;
    };
    // Worked values: 0x0A12 is 10 * 256 + 18 = 2578. 0x123456789 needs more than 32 bits and so
    // comes back as written. The bit area 2-5 sets bits 2 to 5, which is 4 + 8 + 16 + 32 = 60. A
    // value list such as 1,2,4 is no range, so kinds 7 and 8 come back empty for it.
    const Case cases[] = {
        // Word boundaries: '_' and 'A' are word characters, so these are not the shorter keyword.
        {"Max_Module = 4", "Module", 3, ""},
        {"Max_Module = 4", "Max_Module", 0, "4"},
        {"EndModule", "Module", 9, ""},
        {"   EndModule", "EndModule", 9, "EndModule"},
        {"EndModule ; last one", "EndModule", 9, "EndModule"},
        {"BitArea(2-5) 0 0-15", "Bit", 9, ""},
        {"Model_Name = \"Module 4\"", "Module", 3, ""}, // a keyword only starts a line
        {"MODULE = \"8DI\" 0x10", "module", 3, "8DI"},
        // Numbers: the one after "=", hex after "0x" or "0X"; a sub-family after '@' does not count; what is
        // no number comes back as written, for the reader to refuse.
        {"Ident_Number = 0x0A12", "Ident_Number", 0, "2578"},
        {"Ident_Number = 0X0A12", "Ident_Number", 0, "2578"},
        {"Ident_Number = 0x123456789", "Ident_Number", 0, "0x123456789"},
        {"Slave_Family = 3@Compact", "Slave_Family", 0, "3"},
        {"Ident_Number 5", "Ident_Number", 0, ""},
        {"Min_Slave_Intervall = ; none", "Min_Slave_Intervall", 0, ""},
        {"Anything = 5", "Anything", 1, ""},
        {"User_Prm_Data = 0x00, 0x10 ,\t3", "User_Prm_Data", 2, "0x00,0x10,3"},
        {"Text(1) = \"on\" ; \"comment\"", "Text", 3, "on"},
        {"Text(1) = \"open", "Text", 3, "open"},
        {"Ext_User_Prm_Data_Const(5) = 1", "Ext_User_Prm_Data_Const", 4, "5"},
        {"Ext_User_Prm_Data_Const(5 = 1", "Ext_User_Prm_Data_Const", 4, "5 = 1"},
        {"BitArea(2-5) 0 0-15", "BitArea", 4, "2-5"},
        {"BitArea(2-5) 0 0-15", "BitArea", 5, "0"},
        {"BitArea(2-5) 0 0-15", "BitArea", 7, "0"},
        {"BitArea(2-5) 0 0-15", "BitArea", 8, "15"},
        {"Bit(3) 1 0-1", "Bit", 5, "1"},
        {"Unsigned8 1 1,2,4", "Unsigned8", 5, "1"},
        {"Unsigned8 1 1,2,4", "Unsigned8", 7, ""},
        {"Unsigned8 1 1,2,4", "Unsigned8", 8, ""},
        {"Unsigned16 100 10-1000", "Unsigned16", 8, "1000"},
        {"-5 x", "-5", 7, ""}, // the digits before '-' reach the start of the text
        // Bit areas: a single bit is that bit alone.
        {"2-5", "2-5", 6, "60"},
        {"0-7", "0-7", 6, "255"},
        {"3-3", "3-3", 6, "8"},
        {"3", "3", 6, "8"},
        {"Sync_Mode_supp = 1", "Sync_Mode_supp", 9, "Sync_Mode_supp"},
    };
    for (const auto& c : cases) {
        // The value starts as "stale", so an expected empty string shows that a keyword that does
        // not match clears the result instead of leaving the old one. The line is copied for each
        // case because the call takes it by reference and may shorten or extend it.
        std::string line = c.line, value = "stale";
        // No file is passed, as none of these lines ends in a backslash and needs a following one.
        GSDParse.MatchGsdKey(nullptr, c.key, static_cast<std::uint8_t>(c.kind), line, value);
        EXPECT_EQ(value, c.value) << c.line << " / " << c.key << " kind " << c.kind;
    }
}

// The default has to be followed by a range or a value list. "Unsigned8 1 1,2,4" gives the default
// 1 in the table above, while the same line cut off after the 1 throws instead of returning a
// half-read parameter.
TEST(GsdScanner, ADataTypeLineEndingAfterItsDefaultFails) {
    std::string line = "Unsigned8 1", value;
    EXPECT_THROW(GSDParse.MatchGsdKey(nullptr, "Unsigned8", 5, line, value), TGsdError);
}

// The line is both input and output of the scanner: the caller goes on with the text after
// comments are cut and continuations joined. The file is written in binary mode so that its CR LF
// ends reach the reader as they are.
TEST(GsdScanner, CommentCutAndContinuationJoinChangeTheLine) {
    platform::fs::TempDir dir("gsd-scan");
    const auto path = dir.path() / "c.gsd";
    std::ofstream(path, std::ios::binary)
        << "Module = \"A\" 0x10, \\ ; first\r\n0x20 ; second\r\nEndModule\r\n";
    TGsdFile f(path);
    std::string line, value;
    ASSERT_TRUE(f.ReadLine(line));
    // With the file passed, the scanner can fetch the continuation itself. It drops "; first" and
    // the backslash, appends the next line and drops "; second". The blank before the backslash
    // and the one before the semicolon stay, hence "0x10, 0x20 " with a blank at its end.
    GSDParse.MatchGsdKey(&f, "Module", 3, line, value);
    EXPECT_EQ(value, "A");
    EXPECT_EQ(line, "Module = \"A\" 0x10, 0x20 ");
    ASSERT_TRUE(f.ReadLine(line)); // the caller's next read starts after the joined lines
    EXPECT_EQ(line, "EndModule");
}

// Splits a list by repeated calls that share one position, and turns hex items into decimal text
// on the way. The caller has to keep the position between calls and stop at the first empty item.
TEST(GsdScanner, NextListItem) {
    struct Case {
        const char* list;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"1,2,3", {"1", "2", "3"}},
        {"0x0A, 5 ,0x0F,, ", {"10", "5", "15"}}, // separators and blanks after the last item end the list
        {"0X1f", {"31"}},
        {"0x100", {"256"}},        // a hex item above a byte stays above it, for the caller to refuse
        {"0xzz,1", {"0xzz", "1"}}, // a hex item that does not convert stays as written
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        // The position counts from 1, not from 0, and each call moves it past the item it
        // returned.
        int pos = 1;
        std::string item;
        // The end of a list shows only as an empty item, so the guard of 20 rounds keeps a scanner
        // that stops advancing from hanging the test. The longest list here has three items.
        for (int guard = 0; guard < 20; ++guard) {
            GSDParse.NextListItem(",", c.list, pos, item);
            if (item.empty()) break;
            got.push_back(item);
        }
        EXPECT_EQ(got, c.items) << c.list;
    }
}

// Checks the decoding of configuration bytes into input and output lengths. The result of the call
// tells whether a special identifier was met, not whether the decoding succeeded; the lengths go
// to the two arguments and to GSDModul.
TEST(GsdModul, IOLengthsOfIdentifiers) {
    struct Case {
        const char* identifiers;
        int inputs, outputs;
        bool special;
    };
    // In a plain identifier the low four bits hold the length minus one, 0x10 marks inputs, 0x20
    // outputs and 0x40 words. So 0x13 is 3 + 1 = 4 input bytes and 0x53 is 4 words = 8 bytes. In
    // 0xC1,0x41,0x43,0x07,0x20 the outputs are 2 words = 4 bytes, the inputs 4 words = 8, 0x07 is
    // skipped and 0x20 adds one output byte: 8 and 5. Eight times 0x5F, at 32 bytes each, is 256
    // and so one above the limit.
    const Case cases[] = {
        {"0x13", 4, 0, false},
        {"0x23", 0, 4, false},
        {"0x31", 2, 2, false},
        {"0x10,0x31", 3, 2, false},
        {"0x53", 8, 0, false},
        {"0x40,0x43", 8, 0, true},
        {"0x10, 0x40,0x43", 9, 0, true},          // a special length adds to the totals
        {"0xC1,0x41,0x43,0x07,0x20", 8, 5, true}, // outputs then inputs, one maker byte skipped
        {"0x42,0x43,0xAA,0xBB,0x10", 9, 0, true}, // two maker bytes skipped, not read as identifiers
        {"0x00,0x10", 1, 0, true},                // an empty place
        {"16,32", 1, 1, false},
    };
    for (const auto& c : cases) {
        int in = -1, out = -1;
        EXPECT_EQ(GSDModul.GetIOLengths(c.identifiers, in, out), c.special) << c.identifiers;
        EXPECT_EQ(in, c.inputs) << c.identifiers;
        EXPECT_EQ(out, c.outputs) << c.identifiers;
        EXPECT_EQ(GSDModul.InputLength, c.inputs) << c.identifiers;
        EXPECT_EQ(GSDModul.OutputLength, c.outputs) << c.identifiers;
    }
    // A missing length byte ends the decoding and leaves the module's lengths as they were.
    int in = 0, out = 0;
    // Gives the module a known input length of 4 first. 0x40 announces an input length byte that
    // does not follow, and the 4 still standing afterwards shows that the cut-off list wrote
    // nothing to the module.
    GSDModul.GetIOLengths("0x13", in, out);
    EXPECT_TRUE(GSDModul.GetIOLengths("0x40", in, out));
    EXPECT_EQ(GSDModul.InputLength, 4);
    // An empty list holds no special identifier, so the answer is false, although the cut-off 0x40
    // above answered true.
    EXPECT_FALSE(GSDModul.GetIOLengths("", in, out));
    // Items above a byte and totals above 255 are errors.
    for (const char* bad : {"300", "0x100", "0x13,x", "0x5F,0x5F,0x5F,0x5F,0x5F,0x5F,0x5F,0x5F"})
        EXPECT_THROW(GSDModul.GetIOLengths(bad, in, out), TGsdError) << bad;
}

// --- the address pool -----------------------------------------------------------------------------------

class Pool : public GsdFolder {};

// The pool covers the addresses 1 to 126. Follows one pool through taking, taking twice, releasing
// and running out, so each step depends on the addresses taken before it.
TEST_F(Pool, OffersFreeAddressesAndWarnsOnATakenOne) {
    ui::ComboBox box(nullptr, "SlaveAdresse");
    ProfiAdress.FillFreeAddresses(box);
    ASSERT_EQ(box.Items().size(), 126u);
    EXPECT_EQ(box.Items().front(), "1");
    EXPECT_EQ(box.Items().back(), "126");
    ProfiAdress.UseAddress("5");
    ProfiAdress.UseAddress("7");
    // Emptied so that the count of 124 comes from the second fill alone.
    box.SetItems({});
    ProfiAdress.FillFreeAddresses(box);
    EXPECT_EQ(box.Items().size(), 124u);
    // With 5 and 7 gone the list runs 1, 2, 3, 4, 6, 8, so index 4 holds "6" and index 5 holds
    // "8".
    EXPECT_EQ(box.Items()[4], "6");
    EXPECT_EQ(box.Items()[5], "8");
    EXPECT_EQ(ProfiAdress.FirstFreeAddress(), 1);
    EXPECT_TRUE(boxes->shown.empty());

    // Taking an address that is taken already shows message 6010 with the address in it, and the
    // address stays taken. It is a warning, not a refusal the caller could test for.
    ProfiAdress.UseAddress("5");
    EXPECT_EQ(shownTexts(), std::vector<std::string>{FormatMessageText(LoadMessage(6010), "5")});
    EXPECT_FALSE(ProfiAdress.IsFree(5));

    for (const char* nothing : {"0", "127", "", "abc", "-3"})
        ProfiAdress.UseAddress(nothing);
    // Still the one message from the second 5: numbers outside 1 to 126 and texts that are no
    // number are ignored without a word. IsFree answers false for 0 and 127, so a caller cannot
    // mistake them for free addresses.
    EXPECT_EQ(boxes->shown.size(), 1u);
    EXPECT_FALSE(ProfiAdress.IsFree(0));
    EXPECT_FALSE(ProfiAdress.IsFree(127));

    ProfiAdress.ReleaseAddress("5");
    EXPECT_TRUE(ProfiAdress.IsFree(5));
    // Address 7 is still taken from the start of the test, so this loop warns once more for it.
    // With all 126 taken, FirstFreeAddress returns 0, which is no address of the pool and has to
    // be checked for.
    for (int a = 1; a <= 126; ++a)
        ProfiAdress.UseAddress(std::to_string(a));
    EXPECT_EQ(ProfiAdress.FirstFreeAddress(), 0);
}

// Byte i of the field holds the address i + 1 while that address is free and 0 once it is taken.
// Taking 3 therefore clears byte 2, and byte 125 holds 126. The field is 255 bytes long, and the
// first byte after the pool is 0.
TEST_F(Pool, StoredFieldHoldsThePoolInItsFirst126Bytes) {
    ProfiAdress.UseAddress("3");
    const std::string field = ProfiAdress.ToField();
    ASSERT_EQ(field.size(), 255u);
    EXPECT_EQ(field[0], 1);
    EXPECT_EQ(field[2], 0);
    EXPECT_EQ(static_cast<unsigned char>(field[125]), 126);
    EXPECT_EQ(field[126], 0);
    // The reset frees address 3 again, so that finding it taken afterwards can only come from the
    // stored field.
    ProfiAdress.ResetPool();
    ProfiAdress.FromField(field);
    EXPECT_FALSE(ProfiAdress.IsFree(3));
    EXPECT_TRUE(ProfiAdress.IsFree(4));
    ProfiAdress.FromField(""); // a record without a stored pool
    EXPECT_TRUE(ProfiAdress.IsFree(3));
}

// --- the bus timing -------------------------------------------------------------------------------------

TEST(BusCalc, SplitWatchdog) {
    // The watchdog time is split into two factors, each from 1 to 255. The first becomes w divided
    // by the second, rounded down.
    struct Case {
        long long w;
        int f1, f2;
    };
    // 300 does not fit one factor and becomes 150 * 2. 257 becomes 128 * 2 = 256, so the product
    // can fall short of w. 65025 is 255 * 255, the largest product there is, and anything above it
    // stays at that limit. 0 yields 1 and 1, so neither factor is ever zero.
    const Case cases[] = {{0, 1, 1},         {1, 1, 1},         {254, 254, 1},
                          {255, 255, 1},     {300, 150, 2},     {257, 128, 2},
                          {65024, 254, 255}, {65025, 255, 255}, {100000, 255, 255}};
    for (const auto& c : cases) {
        int f1 = 0, f2 = 0;
        TBUSCALC::SplitWatchdog(c.w, f1, f2);
        EXPECT_EQ(f1, c.f1) << c.w;
        EXPECT_EQ(f2, c.f2) << c.w;
    }
}

// Base input for the timing tests, which change one or two fields each. The gap of 150 between
// Tslot and TsdrMax matters below, and the comma in "1,25" is a decimal comma.
TBusTimingInput Defaults1500() {
    TBusTimingInput in;
    in.Tslot = 300;
    in.TsdrMin = 11;
    in.TsdrMax = 150;
    in.Tset = 1;
    in.Tqui = 0;
    in.RetryLimit = 1;
    in.DeltaTdr = 0;
    in.baudRate = "1500";
    in.ansprechTdr = "1,25";
    return in;
}

// Without slaves the watchdog follows from TTR alone: 7 * 10414 * 100 / 1500000 is 4.86, cut to 4,
// which splits into 4 and 1. DCT is six times that value, 24, as it is 132 for the 22 in the next
// test.
TEST(BusCalc, TimingOfALanWithoutSlaves) {
    const TBusTimingResult r = TBUSCALC::CalcBusTiming(Defaults1500());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.T_id1, 37);
    EXPECT_EQ(r.T_id2, 150);
    EXPECT_EQ(r.TTR, 10414);
    EXPECT_EQ(r.WDF1, 4);
    EXPECT_EQ(r.WDF2, 1);
    EXPECT_EQ(r.Ansprech, 50);
    EXPECT_EQ(r.DCT, 24);
    EXPECT_EQ(r.msi, 1);
    // A decimal point has to give the same result as the decimal comma; a parser that stopped at
    // either sign would read 1 instead of 1.25.
    auto dotted = Defaults1500();
    dotted.ansprechTdr = "1.25";
    EXPECT_EQ(TBUSCALC::CalcBusTiming(dotted).Ansprech, 50);
}

// The slave's 300 replaces the smaller TsdrMax of 150. Tslot moves up by the same 150, from 300 to
// 450, so the distance between the two stays as entered. The slave's interval of 2000 likewise
// replaces the msi of 1 that a LAN without slaves gets.
TEST(BusCalc, SlavesRaiseTsdrMaxKeepTheGapAndAddTheirTimes) {
    auto in = Defaults1500();
    TBusSlaveTiming s;
    s.maxTsdr = 300;
    s.maxDiagDataLen = 16;
    s.userPrmDataLen = 3;
    s.minSlaveInterval = 2000;
    s.inputs = 8;
    s.outputs = 4;
    in.slaves = {s};
    const TBusTimingResult r = TBUSCALC::CalcBusTiming(in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.TsdrMax, 300);
    EXPECT_EQ(r.Tslot, 450);
    EXPECT_EQ(r.msi, 2000);
    // X 4, T_id1 37, T_id2 300, Tsl 450, base 1072; T_0 = max(11*12+300+37+210, 11*4+450+37+105,
    // 11*16+300+37+254, 450+37+127, 11*3+300+37+122) = 767; R = 6097; TTR = 7936*155/100.
    EXPECT_EQ(r.TTR, 12300);
    // W = max(7*12300*100/1500000 = 5, (2*0 + 20)*11/10 = 22).
    EXPECT_EQ(r.W, 22);
    EXPECT_EQ(r.WDF1, 22);
    EXPECT_EQ(r.DCT, 132);
}

// Bad input comes back as a status, with the name of the field where one is at fault. The other
// results then hold whatever was computed up to that point, so a caller has to look at the status
// before using them.
TEST(BusCalc, StopsWithAMessageInsteadOfFaulting) {
    auto unknown = Defaults1500();
    unknown.baudRate = "750";
    const auto r = TBUSCALC::CalcBusTiming(unknown);
    EXPECT_EQ(r.status, 5638);
    EXPECT_EQ(r.TTR, 10414); // computed before the watchdog needs the rate
    EXPECT_EQ(r.WDF1, 0);

    auto missing = Defaults1500();
    TBusSlaveTiming s;
    s.maxTsdr = 200;
    missing.slaves = {s, s};
    // The index counts from 0: the first slave is still taken in and raises TsdrMax to 200, then
    // the calculation stops at the second one with 5851, before TTR is computed.
    missing.missingGsdAt = 1;
    const auto m = TBUSCALC::CalcBusTiming(missing);
    EXPECT_EQ(m.status, 5851);
    EXPECT_EQ(m.TsdrMax, 200);
    EXPECT_EQ(m.TTR, 0);

    auto negative = Defaults1500();
    // A TsdrMax of 400 above the Tslot of 300 makes the gap negative, at -100. The error names
    // Tslot, not the field that was changed here.
    negative.TsdrMax = 400;
    EXPECT_EQ(TBUSCALC::CalcBusTiming(negative).status, 5381);
    EXPECT_EQ(TBUSCALC::CalcBusTiming(negative).field, "Tslot");
    auto huge = Defaults1500();
    // Four thousand million is above the largest signed 32-bit number, 2147483647.
    huge.RetryLimit = 4000000000LL;
    EXPECT_EQ(TBUSCALC::CalcBusTiming(huge).field, "RetryLimit");
    auto many = Defaults1500();
    many.slaves.resize(130);
    EXPECT_EQ(TBUSCALC::CalcBusTiming(many).status, 5381);
}

class BusChecks : public GsdFolder {};

// CheckBusParameters reads its fields from the form by name and may write to them. A value out of
// range is replaced by the field's default (126, 10, 500 or 0), while an empty field is reported
// with a status of its own and stays empty.
TEST_F(BusChecks, EachFieldEmptyOrOutOfRange) {
    ui::Form form("DBForm");
    auto& pages = form.add<ui::PageControl>("LanPageControl");
    auto& first = pages.add<ui::TabSheet>("LanTabSheet1");
    auto& bus = pages.add<ui::TabSheet>("BusparameterSheet");
    (void)first;
    for (const char* name : {"HSA", "GAP", "PollTimeout", "DeltaTdr"})
        bus.add<ui::Edit>(name);
    auto set = [&](const char* hsa, const char* gap, const char* poll, const char* delta) {
        Need<ui::Edit>(form, "HSA").SetText(hsa);
        Need<ui::Edit>(form, "GAP").SetText(gap);
        Need<ui::Edit>(form, "PollTimeout").SetText(poll);
        Need<ui::Edit>(form, "DeltaTdr").SetText(delta);
    };
    struct Case {
        const char *hsa, *gap, *poll, *delta;
        int status;
        const char* field;
        // The field's text after the check, which shows whether the entry was kept, replaced by
        // the default or left empty.
        const char* after;
    };
    // Each refused row has exactly one bad field, so its status does not depend on the order of
    // the checks. The rows sit at the limits: HSA 126 passes and 127 does not, GAP 100 passes and
    // 0 does not, PollTimeout 1000 passes while 99 and 1001 do not, DeltaTdr 100000 passes and
    // 100001 does not.
    const Case cases[] = {
        {"126", "10", "500", "0", 0, "HSA", "126"},
        {"127", "10", "500", "0", 5630, "HSA", "126"},
        {"", "10", "500", "0", 5631, "HSA", ""},
        {"1", "0", "500", "0", 5632, "GAP", "10"},
        {"1", "", "500", "0", 5633, "GAP", ""},
        {"1", "100", "99", "0", 5634, "PollTimeout", "500"},
        {"1", "100", "1001", "0", 5634, "PollTimeout", "500"},
        {"1", "100", "", "0", 5635, "PollTimeout", ""},
        {"1", "100", "1000", "100001", 5636, "DeltaTdr", "0"},
        {"1", "100", "1000", "", 5637, "DeltaTdr", ""},
        {"1", "100", "1000", "100000", 0, "DeltaTdr", "100000"},
    };
    for (const auto& c : cases) {
        set(c.hsa, c.gap, c.poll, c.delta);
        // Goes back to the first page for every row, so that finding the bus page active
        // afterwards is the work of this check and not of an earlier one.
        pages.SetActivePage(&first);
        EXPECT_EQ(BUSCALC.CheckBusParameters(form), c.status) << c.field;
        EXPECT_EQ(Need<ui::Edit>(form, c.field).Text(), c.after) << c.field;
        // The jump to the page of the faulty field is compared for the rows whose value was
        // replaced; the rows with an empty field are left out of this comparison.
        if (c.status != 0 && std::string(c.after) != "") {
            EXPECT_EQ(pages.ActivePage(), &bus) << c.field;
        }
    }
}

// --- readers on small files -----------------------------------------------------------------------------

class Readers : public GsdFolder {};

// ReadSlaveKeys writes the keys it finds into the shared GSDSlave and leaves the others alone. A
// caller that wants the values of one file alone has to reset the record first, as later tests do.
TEST_F(Readers, SlaveKeysFollowTheChainAndKeepFieldsBetweenFiles) {
    const auto a = gsd("a.gsd", "Ident_Number = 0x0A12\n"
                                "Freeze_Mode_supp = 1\nSync_Mode_supp = 0\n"
                                "User_Prm_Data_Len = 10\n"
                                "User_Prm_Data = 0x01,2,0x03\n"
                                "Min_Slave_Intervall = 20\nMax_Module = 8\nMax_Input_Len = 32\n"
                                "Max_Output_Len = 16\nMax_Data_Len = 48\nMax_Diag_Data_Len = 20\n"
                                "Max_User_Prm_Data_Len = 12\nModul_Offset = 1\n"
                                "Module = \"A\" 0x10\nExt_User_Prm_Data_Const(0) = 9,9,9,9\nEndModule\n"
                                "MaxTsdr_1.5M = 300\nMaxTsdr_12M = 800\n");
    ui::CheckBox freeze(nullptr, "SlaveFreeze"), sync(nullptr, "SlaveSync");
    // Checked beforehand, because "Sync_Mode_supp = 0" has to clear the box actively; a box that
    // starts unchecked would pass even if the reader did not touch it.
    sync.SetChecked(true);
    EXPECT_EQ(GSD.ReadSlaveKeys(a, &freeze, &sync), 0);
    // A reference to the shared record, so the checks further down see what the later reads write.
    const TGSDSlave& s = GSDSlave;
    EXPECT_EQ(s.IdentNumber, 2578);
    EXPECT_EQ(s.FreezeModeSupp, 1);
    EXPECT_EQ(s.SyncModeSupp, 0);
    EXPECT_TRUE(freeze.Checked());
    EXPECT_FALSE(sync.Checked());
    EXPECT_EQ(s.UserPrmDataLen, 3u); // the list replaces User_Prm_Data_Len
    EXPECT_EQ(s.UserPrmData[0], 1);
    EXPECT_EQ(s.UserPrmData[2], 3);
    EXPECT_EQ(s.UserPrmData[3], 0); // the constants inside a module are not the slave's
    EXPECT_EQ(s.MinSlaveInterval, 20u);
    EXPECT_EQ(s.MaxModule, 8u);
    EXPECT_EQ(s.MaxInputLen, 32u);
    EXPECT_EQ(s.MaxOutputLen, 16u);
    EXPECT_EQ(s.MaxDataLen, 48u);
    EXPECT_EQ(s.MaxDiagDataLen, 20u);
    EXPECT_EQ(s.MaxUserPrmDataLen, 12u);
    EXPECT_EQ(s.ModulOffset, 1u);

    // The baud rate text selects the key: "1500" reads MaxTsdr_1.5M and so gives 300, not the 800
    // of MaxTsdr_12M.
    EXPECT_EQ(GSD.ReadMaxTsdr(a, "1500"), 0);
    EXPECT_EQ(s.MaxTsdr, 300u);
    EXPECT_EQ(GSD.ReadMaxTsdr(a, "750"), 0); // no key for this text: unchanged
    EXPECT_EQ(s.MaxTsdr, 300u);

    // Two constants from offset 5 on fill the bytes 5 and 6, so the length becomes 5 + 2 = 7 and
    // byte 6 holds the 2. The length follows from the highest byte written, not from the number of
    // constants.
    const auto b = gsd("b.gsd", "Ident_Number = 7\nExt_User_Prm_Data_Const(5) = 1,2\n");
    EXPECT_EQ(GSD.ReadSlaveKeys(b), 0);
    EXPECT_EQ(s.IdentNumber, 7);
    EXPECT_EQ(s.UserPrmDataLen, 7u);
    EXPECT_EQ(s.UserPrmData[6], 2);
    EXPECT_EQ(s.MaxDiagDataLen, 20u); // b has none: a's value stays
}

// A fault anywhere in the file refuses it whole: 5851, and nothing of it reaches the record.
TEST_F(Readers, AFaultAnywhereRefusesTheFileWholeWith5851) {
    struct Case {
        const char* text;
        std::uint32_t userPrmDataLen; // after the read
    };
    // Each text breaks one limit: 300 and 0x100 (256) exceed a byte, constants from offset 255 on
    // leave the parameter bytes, 0x12345 exceeds 16 bits and 99999999999 exceeds 32 bits. A valid
    // Max_Module stands before every fault, so a reader that stored keys as it met them would
    // leave a 3 behind.
    const Case cases[] = {
        {"Max_Module = 3\nUser_Prm_Data = 1,300\nMax_Input_Len = 9\n", 0},
        {"Max_Module = 3\nUser_Prm_Data = 1,0x100\nMax_Input_Len = 9\n", 0},
        {"Max_Module = 3\nExt_User_Prm_Data_Const(255) = 1,2\nMax_Input_Len = 9\n", 0},
        {"Max_Module = 3\nIdent_Number = 0x12345\nMax_Input_Len = 9\n", 0},
        {"Max_Module = 3\nMax_Input_Len = 99999999999\n", 0},
    };
    for (const auto& c : cases) {
        GSDSlave = TGSDSlave{};
        // The 1 is a marker: it differs from the 9 in the texts and from the 0 of a fresh record,
        // so it shows both a value written and a record cleared by mistake.
        GSDSlave.MaxInputLen = 1;
        const auto path = gsd("bad.gsd", c.text);
        EXPECT_EQ(GSD.ReadSlaveKeys(path), 5851) << c.text;
        EXPECT_EQ(GSDSlave.MaxModule, 0u) << c.text;
        EXPECT_EQ(GSDSlave.MaxInputLen, 1u) << c.text;
    }
    EXPECT_EQ(GSD.ReadSlaveKeys(gsdDir / "missing.gsd"), 5851);
    std::string family;
    EXPECT_EQ(GSD.ReadSlaveFamily(gsdDir / "missing.gsd", family), 5851);
    // Asked for ident 0 on purpose: a reader that took a file it cannot open for one with the
    // number 0 would answer true.
    EXPECT_FALSE(GSD.HasIdentNumber(gsdDir / "missing.gsd", 0));
    EXPECT_EQ(GSD.ReadSlaveKeys(gsdDir), 5851); // a folder is no file
}

// An import reads the slave's GSD file once per module: inside a read scope the file is read once, each
// later reading has the same effect on the record and the boxes (also a failed one's), and the first
// reading after the outermost scope sees the file as it is then.
TEST_F(Readers, InsideAReadScopeAFileIsReadOnceWithTheSameEffect) {
    const std::string first =
        "Model_Name = \"M1\"\nSlave_Family = 3\nIdent_Number = 5\nFreeze_Mode_supp = 1\n"
        "User_Prm_Data = 7,8\nMax_Module = 4\nModule = \"A\" 0x10\n"
        "Ext_Module_Prm_Data_Len = 2\nEndModule\n";
    const auto a = gsd("a.gsd", first);
    const auto bad = gsd("bad.gsd", "Max_Module = 3\nUser_Prm_Data = 1,300\nMax_Input_Len = 9\n");
    ui::CheckBox freeze(nullptr, "SlaveFreeze"), sync(nullptr, "SlaveSync");
    // Resets the record, the freeze box, the model and the module list before reading. What the
    // checks see after a second call was therefore delivered by that call, not left over from the
    // first.
    const auto readAll = [&](std::string& model, std::string& family, std::vector<std::string>& modules,
                             int& length) {
        GSDSlave = TGSDSlave{};
        freeze.SetChecked(false);
        model.clear();
        modules.clear();
        EXPECT_EQ(GSD.ReadSlaveKeys(a, &freeze, &sync), 0);
        EXPECT_EQ(GSD.ReadModelName(a, model), 0);
        EXPECT_EQ(GSD.ReadSlaveFamily(a, family), 0);
        EXPECT_EQ(GSD.ReadModuleNames(a, modules), 0);
        EXPECT_EQ(GSD.ReadModuleParamLength(a, "A", length), 0);
    };
    std::string model, family;
    std::vector<std::string> modules;
    int length = 0;
    {
        // The scope lasts as long as this object, up to the closing brace of the block. It needs
        // its name: an unnamed object would be destroyed at the end of its own statement and the
        // reads below would run outside any scope.
        const TGsdReadScope scope;
        readAll(model, family, modules, length);
        const TGSDSlave read = GSDSlave;
        EXPECT_EQ(read.IdentNumber, 5);
        EXPECT_EQ(read.UserPrmDataLen, 2u);
        EXPECT_EQ(GSDSlave.UserPrmData[1], 8);
        // The scope holds the folder's list of files as well. This call comes before b.gsd is
        // written, and the same call further down still has to return these two names.
        EXPECT_EQ(TGSDSlave::GsdFiles(), (std::vector<std::string>{"a.gsd", "bad.gsd"}));

        // The file changes and another one comes; the scope (and a nested one that ends) does not see it.
        gsd("a.gsd", "Model_Name = \"M2\"\nSlave_Family = 4\nIdent_Number = 9\nFreeze_Mode_supp = 0\n");
        gsd("b.gsd", "Model_Name = \"B\"\n");
        { const TGsdReadScope nested; }
        readAll(model, family, modules, length);
        EXPECT_EQ(GSDSlave.IdentNumber, 5);
        EXPECT_EQ(GSDSlave.UserPrmData, read.UserPrmData);
        EXPECT_EQ(GSDSlave.UserPrmDataLen, 2u);
        EXPECT_EQ(GSDSlave.MaxModule, 4u);
        EXPECT_TRUE(freeze.Checked());
        EXPECT_EQ(model, "M1");
        EXPECT_EQ(family, "I/O");
        EXPECT_EQ(modules, std::vector<std::string>{"A"});
        EXPECT_EQ(length, 2);
        EXPECT_EQ(TGSDSlave::GsdFiles(), (std::vector<std::string>{"a.gsd", "bad.gsd"}));

        // A refused file is refused again, and writes nothing.
        for (int k = 0; k < 2; ++k) {
            // The first round reads the file within the scope, the second meets what the scope
            // holds of it. Both have to fail alike, since an outcome kept as "read" without its
            // error would turn the second into a success.
            GSDSlave = TGSDSlave{};
            EXPECT_EQ(GSD.ReadSlaveKeys(bad), 5851);
            EXPECT_EQ(GSDSlave.MaxModule, 0u);
            EXPECT_EQ(GSDSlave.UserPrmData[0], 0);
            EXPECT_EQ(GSDSlave.MaxInputLen, 0u);
        }
    }
    // The new a.gsd has no module, so the list comes back empty and the length, 2 until now, is
    // set to 0. Family 4 gives "VENTILE".
    readAll(model, family, modules, length);
    EXPECT_EQ(GSDSlave.IdentNumber, 9);
    EXPECT_FALSE(freeze.Checked());
    EXPECT_EQ(model, "M2");
    EXPECT_EQ(family, "VENTILE");
    EXPECT_TRUE(modules.empty());
    EXPECT_EQ(length, 0);
    EXPECT_EQ(TGSDSlave::GsdFiles(), (std::vector<std::string>{"a.gsd", "b.gsd", "bad.gsd"}));
}

// Covers the mapping of family numbers to names, the character sets of texts and the comparison of
// ident numbers.
TEST_F(Readers, FamiliesModelsAndIdents) {
    struct Case {
        const char* text;
        const char* family;
    };
    // 259 counts as 3 because the low byte decides: 259 - 256 = 3. The numbers 0 and 12 give
    // "SONSTIGE", a file without the key gives an empty text, and of two family lines the first
    // counts, here 11.
    const Case cases[] = {{"Slave_Family = 3@TEST\n", "I/O"},
                          {"Slave_Family = 0\n", "SONSTIGE"},
                          {"Slave_Family = 12\n", "SONSTIGE"},
                          {"Slave_Family = 259\n", "I/O"},
                          {"Slave_Family = 2\n", "SCHALTGERÄTE"},
                          {"Model_Name = \"x\"\n", ""},
                          {"Slave_Family = 11 ; c\nSlave_Family = 1\n", "IDENTSYSTEME"}};
    for (const auto& c : cases) {
        std::string family = "stale";
        EXPECT_EQ(GSD.ReadSlaveFamily(gsd("f.gsd", c.text), family), 0) << c.text;
        EXPECT_EQ(family, c.family) << c.text;
    }
    // Windows-1252 and UTF-8 texts both come out as UTF-8.
    std::string model;
    // The lone byte E4 is "ä" in Windows-1252 and no valid UTF-8 before a closing quote. The
    // second file holds the same letter as two UTF-8 bytes, which must not be converted again.
    EXPECT_EQ(GSD.ReadModelName(gsd("m.gsd", "Vendor_Name = \"x\"\nModel_Name = \"Ventil \xE4\"\n"), model),
              0);
    EXPECT_EQ(model, "Ventil ä");
    EXPECT_EQ(GSD.ReadModelName(gsd("m.gsd", "Model_Name = \"Ventil ä\"\n"), model), 0);
    EXPECT_EQ(model, "Ventil ä");
    const auto id = gsd("i.gsd", "Ident_Number = 0x0A12\n");
    EXPECT_TRUE(GSD.HasIdentNumber(id, 0x0A12));
    EXPECT_FALSE(GSD.HasIdentNumber(id, 0x0A13));
}

// Names come back without the blanks at their end, so "8DI 24V  " in the file is listed as "8DI
// 24V" and is found by that name.
TEST_F(Readers, ModuleNamesIdentifiersAndParameterLengths) {
    const auto path = gsd("m.gsd", "Model_Name = \"Module 4\"\n"
                                   "Max_Module = 4\n"
                                   "Module = \"8DI 24V  \" 0x10\nExt_Module_Prm_Data_Len = 2\nEndModule\n"
                                   "Module = \"8DI\" 0x11 ; short\nExt_Module_Prm_Data_Len = 3\nEndModule\n"
                                   "Module = \"Two\" 0x10, \\\n0x31\n  EndModule\n"
                                   "Module = \"Plain\"\nEndModule\n");
    std::vector<std::string> names;
    EXPECT_EQ(GSD.ReadModuleNames(path, names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"8DI 24V", "8DI", "Two", "Plain"}));
    struct Case {
        const char* module;
        const char* identifiers;
        int paramLength;
    };
    // The identifier look-up takes the full name and minds letter case: "8DI" gives 0x11, not the
    // 0x10 of "8DI 24V", and "two" finds nothing. A joined list keeps its blank, as in "0x10,
    // 0x31".
    const Case cases[] = {
        {"8DI 24V", "0x10", 2},
        {"8DI", "0x11", 2}, // the name matches "8DI 24V" first as a prefix for the
                            // length
        {"Two", "0x10, 0x31", 0},
        {"two", "", 0},
        {"Plain", "", 0},
        {"None", "", 0},
    };
    for (const auto& c : cases) {
        std::string ids = "stale";
        // For the two names that match no module the text starts empty, so these rows say nothing
        // about whether the reader clears it. "Plain" does start from "stale" and shows that a
        // module without identifiers empties it.
        if (std::string(c.module) == "two" || std::string(c.module) == "None") ids.clear();
        EXPECT_EQ(GSD.ReadModuleIdentifier(path, c.module, ids), 0);
        EXPECT_EQ(ids, c.identifiers) << c.module;
        int length = -1;
        EXPECT_EQ(GSD.ReadModuleParamLength(path, c.module, length), 0);
        EXPECT_EQ(length, c.paramLength) << c.module;
    }
    int in = 0, out = 0;
    std::string ids;
    // 0x10 is one input byte and 0x31 two inputs and two outputs, so the joined list gives 3 and
    // 2. Without the continuation line it would be 1 and 0.
    GSD.ReadModuleIdentifier(path, "Two", ids);
    GSDModul.GetIOLengths(ids, in, out);
    EXPECT_EQ(in, 3);
    EXPECT_EQ(out, 2);
}

// A maker's file of 192 KB with 253 modules: everything gsddump shows of it (every module's identifiers,
// the continued lists joined, the slave's parameters) comes from one reading of the file.
TEST_F(Readers, GsdDumpReadsAMakersFileOnce) {
    const auto path = gsdDir / "maker.gsd";
    std::ofstream(path, std::ios::binary) << MakerGsd(253, 192 * 1024);
    ASSERT_GE(std::filesystem::file_size(path), 190u * 1024);
    // The counter keeps running across reads, so the tests compare differences instead of absolute
    // values.
    const std::size_t before = TGsdFile::FileReads();
    std::ostringstream out, err;
    ASSERT_EQ(GsdDump(path, "", out, err), 0) << err.str();
    EXPECT_EQ(TGsdFile::FileReads() - before, 1u);
    const std::string dump = out.str();
    std::size_t modules = 0;
    // The line break in the search text ties the match to the start of a line, so the word inside
    // a module name or another key is not counted.
    for (std::size_t at = dump.find("\nModule="); at != std::string::npos;
         at = dump.find("\nModule=", at + 1))
        ++modules;
    EXPECT_EQ(modules, 253u);
    // A module's line shows name, identifiers, input bytes and output bytes: 0x15 is 5 + 1 = 6
    // inputs and no outputs.
    for (const char* line :
         {"Ident_Number=32929\n", "Module=Module 0 8DI DC24V|0x10|1|0\n",
          "Module=Module 251 8DI DC24V|0x15|6|0\n", "Prm=2|1|Diagnosis|Bit|1|0|0|1||1|off\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line;
    // A continued identifier list: 0x13 and 0x10 inputs (4 + 1 bytes), 0x23 outputs (4 bytes).
    const auto continued = dump.find("Module=Module 4 16DI/16DO DC24V|0x13,0x23,");
    ASSERT_NE(continued, std::string::npos);
    // Takes the last four characters of the module's line, since the identifier list in its middle
    // is long and only the two lengths matter here.
    EXPECT_EQ(dump.substr(dump.find('\n', continued) - 4, 4), "|5|4");
    // Outside a scope each question reads the file anew.
    std::string ids;
    const std::size_t outside = TGsdFile::FileReads();
    EXPECT_EQ(GSD.ReadModuleIdentifier(path, "Module 9 16DI/16DO DC24V", ids), 0);
    EXPECT_EQ(GSD.ReadModuleIdentifier(path, "Module 10 8DI DC24V", ids), 0);
    EXPECT_EQ(ids, "0x14");
    EXPECT_EQ(TGsdFile::FileReads() - outside, 2u);
}

// Shared by the next two tests. The references stand before the blocks they name, block 9 is
// referred to by nobody and must not show up, block 2 is used at two offsets, and block 7 serves
// the slave as well as module "M". Text(01) and Text(1) have the same number in different writing.
const char* const ParamFile =
    "User_Prm_Data_Len = 4\n"
    "Ext_User_Prm_Data_Const(0) = 0x05\n"
    "Ext_User_Prm_Data_Ref(1) = 1\n"
    "Ext_User_Prm_Data_Ref(1) = 2\n"
    "Ext_User_Prm_Data_Ref(2) = 2\n"
    "Ext_User_Prm_Data_Ref(3) = 7\n"
    "PrmText = 1\nText(0) = \"off\"\nText(01) = \"leading\"\nText(1) = \"on\"\nEndPrmText\n"
    "PrmText = 2\nText(3) = \"three\"\nText(5) = \"five\"\nEndPrmText\n"
    "ExtUserPrmData = 9 \"Unused\"\nUnsigned8 0 0-1\nEndExtUserPrmData\n"
    "ExtUserPrmData = 1 \"Switch\"\nBit(3) 1 0-1\nPrm_Text_Ref = 1\nEndExtUserPrmData\n"
    "ExtUserPrmData = 2 \"Delay\"\nBitArea(2-5) 3 0-15\nPrm_Text_Ref = 2\n"
    "EndExtUserPrmData\n"
    "ExtUserPrmData = 7 \"Choice\"\nUnsigned8 1 1,2,4\nEndExtUserPrmData\n"
    "Module = \"M\" 0x10\nExt_Module_Prm_Data_Len = 3\n"
    "Ext_User_Prm_Data_Const(0) = 1,2\nExt_User_Prm_Data_Ref(2) = 7\nEndModule\n";

// The slave's rows come from the lines outside any module: one row for the constant byte and one
// for each of the four references, which makes 5. The module's own constants and its reference do
// not count here.
TEST_F(Readers, ParameterDescriptionOfTheSlave) {
    const auto path = gsd("p.gsd", ParamFile);
    ASSERT_EQ(GSD.ReadSlaveKeys(path), 0);
    ui::StringGrid grid(nullptr, "ParaGrid");
    // The grid gets its columns before the call, while the number of rows comes back in count.
    grid.SetColCount(14);
    int count = -1;
    ASSERT_EQ(GSD.ReadExtUserPrmData(path, "", count, grid), 0);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(grid.Cell(0, 0), "1"); // the constant list replaced User_Prm_Data_Len
    // Collects columns 1 to 11: offset, block number, name, type, mask, default, minimum, maximum,
    // value list, text table and the default's text. Column 0 is left out, since its first cell
    // holds the length of the parameter bytes.
    auto row = [&](int r) {
        std::vector<std::string> cells;
        for (int c = 1; c <= 11; ++c)
            cells.push_back(grid.Cell(c, r));
        return cells;
    };
    using V = std::vector<std::string>;
    // A constant byte becomes a row without block number, name or range: 0x05 appears as the
    // decimal default 5 under the full mask 255.
    EXPECT_EQ(row(0), (V{"0", "", "", "Unsigned8", "255", "5", "", "", "", "", ""}));
    EXPECT_EQ(row(1), (V{"1", "1", "Switch", "Bit", "8", "1", "0", "1", "", "1", "on"}));
    // BitArea(2-5) gives the mask 60, and its default 3 is looked up in text table 2, which yields
    // "three".
    EXPECT_EQ(row(2), (V{"1", "2", "Delay", "BitArea", "60", "3", "0", "15", "", "2", "three"}));
    // Block 2 referred to again at offset 2: described there too.
    EXPECT_EQ(row(3), (V{"2", "2", "Delay", "BitArea", "60", "3", "0", "15", "", "2", "three"}));
    // A value list goes into a column of its own and leaves minimum and maximum empty.
    EXPECT_EQ(row(4), (V{"3", "7", "Choice", "Unsigned8", "255", "1", "", "", "1,2,4", "", ""}));

    std::vector<std::string> texts;
    // The row names text table 1 and the range 0 to 1. Text(01) falls into that range by its
    // number, so its text is offered next to that of Text(1).
    EXPECT_EQ(GSD.ReadPrmTexts(path, texts, grid, 1), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"off", "leading", "on"}));
    texts.clear();
    EXPECT_EQ(GSD.ReadPrmTexts(path, texts, grid, 4), 0); // no text table
    EXPECT_TRUE(texts.empty());
    std::string value;
    // The reverse look-up, from a text to its number, returns the number as the file writes it. A
    // text that stands in another table, as "on" does below, empties the value instead of leaving
    // the old one.
    EXPECT_EQ(GSD.FindPrmTextValue(path, "1", "leading", value), 0);
    EXPECT_EQ(value, "01"); // "01" is not "1"
    EXPECT_EQ(GSD.FindPrmTextValue(path, "2", "on", value), 0);
    EXPECT_EQ(value, "");
}

// With a byte grid passed, the reader also shows the current parameter bytes and fills each row's
// value from them, so ParamBuffer has to be set before the call.
TEST_F(Readers, ParameterDescriptionOfAModuleAndItsBytes) {
    const auto path = gsd("p.gsd", ParamFile);
    ui::StringGrid grid(nullptr, "ParaGrid"), bytes(nullptr, "ModulGrid");
    grid.SetColCount(14);
    int count = -1;
    ParamBuffer.fill(0);
    // The byte at offset 2 belongs to "Choice". The 4 differs from the block's default of 1, so
    // the value column shows whether it was taken from the buffer or from the default.
    ParamBuffer[2] = 4;
    ASSERT_EQ(GSD.ReadExtUserPrmData(path, "M", count, grid, &bytes), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(grid.Cell(0, 0), "3");
    EXPECT_EQ(grid.Cell(ParaDefault, 1), "2");
    EXPECT_EQ(grid.Cell(ParaName, 2), "Choice");
    EXPECT_EQ(grid.Cell(ParaValue, 2), "4"); // read back from the parameter bytes
    EXPECT_EQ(GridByte(bytes, 2), "04");
    // The module has 3 parameter bytes, at offsets 0 to 2, so the grid stays blank from offset 3
    // on.
    EXPECT_EQ(GridByte(bytes, 3), "");
    int none = 7;
    // A module name that is not in the file is no error: the status is 0 and the count is set to
    // 0. A refused file, below, leaves the count alone, so the two cases can be told apart.
    EXPECT_EQ(GSD.ReadExtUserPrmData(path, "Nothing", none, grid), 0);
    EXPECT_EQ(none, 0);

    // A file with a fault is refused before any row is written; the count stays.
    const auto bad = gsd("bad.gsd", "Module = \"M\"\nExt_User_Prm_Data_Const(0) = 1,2,300\nEndModule\n");
    ui::StringGrid g2(nullptr, "ParaGrid");
    g2.SetColCount(14);
    int kept = 42;
    EXPECT_EQ(GSD.ReadExtUserPrmData(bad, "M", kept, g2), 5851);
    EXPECT_EQ(kept, 42);
    EXPECT_EQ(g2.Cell(ParaDefault, 0), "");
}

// The default of the slot parameter is its minimum plus the module's place. With the minimum 3,
// the places 0, 2 and 5 give 3, 5 and 8, and the 0 written in the block is not used.
TEST_F(Readers, SlotNumberDefaultFollowsTheModulesPlace) {
    const auto path =
        gsd("s.gsd", "Module = \"A\"\nExt_Module_Prm_Data_Len = 1\nExt_User_Prm_Data_Ref(0) = 4\n"
                     "EndModule\nExtUserPrmData = 4 \"[SLOTNUMBER]\"\nUnsigned8 0 3-63\n"
                     "EndExtUserPrmData\n");
    for (int position : {0, 2, 5}) {
        // The place is captured by value because GSDModul keeps this function after the loop
        // variable is gone.
        GSDModul.SlotPosition = [position] { return position; };
        ui::StringGrid grid(nullptr, "ParaGrid");
        grid.SetColCount(14);
        int count = 0;
        ASSERT_EQ(GSD.ReadExtUserPrmData(path, "A", count, grid), 0);
        EXPECT_EQ(GSDModul.SlotOffset, "0");
        EXPECT_EQ(GSDModul.SlotMinimum, "3");
        EXPECT_EQ(grid.Cell(ParaDefault, 0), std::to_string(3 + position));
    }
    GSDModul.ClearParameterBuffer();
    EXPECT_EQ(GSDModul.SlotOffset, "");
}

// --- the parameter bytes --------------------------------------------------------------------------------

class Bytes : public GsdFolder {};

// Runs the values from the editors through the parameter bytes and back into the value column.
// Both directions rely on the row data in the grid: offset, type, mask, default and range.
TEST_F(Bytes, EditorValuesBecomeBytesAndReadBackBySignedness) {
    ui::Form form("DBForm");
    ui::StringGrid& grid = form.add<ui::StringGrid>("ParaGrid");
    ui::StringGrid& bytes = form.add<ui::StringGrid>("ModulGrid");
    grid.SetColCount(14);
    grid.SetRowCount(8);
    bytes.SetColCount(9);
    bytes.SetRowCount(3);
    struct Row {
        const char *offset, *type, *mask, *def, *min, *max, *editor;
        const char* value; // column 12 after the read-back
    };
    const Row rows[] = {
        {"0", "Bit", "8", "0", "0", "1", "1", "1"},
        {"0", "BitArea", "48", "0", "0", "3", "2", "2"},
        {"1", "Signed8", "255", "0", "-128", "127", "-2", "-2"},
        {"2", "Signed16", "65535", "0", "-32768", "32767", "-2", "-2"},
        {"4", "Unsigned16", "65535", "7", "0", "1000", "1001", "7"}, // outside its range: the default
        {"6", "Unsigned32", "4294967295", "0", "0", "4294967295", "4294967295", "4294967295"},
        {"10", "Signed32", "4294967295", "0", "-5", "5", "-1", "-1"},
        {"14", "Unsigned8", "255", "9", "", "", "3", "3"}, // no range: what the type holds
    };
    // The first cell of column 0 carries the number of parameter bytes, here offsets 0 to 14.
    grid.SetCell(0, 0, "15");
    for (int r = 0; r < 8; ++r) {
        const Row& row = rows[r];
        grid.SetCell(ParaOffset, r, row.offset);
        grid.SetCell(ParaRef, r, "1");
        grid.SetCell(ParaType, r, row.type);
        grid.SetCell(ParaMask, r, row.mask);
        grid.SetCell(ParaDefault, r, row.def);
        grid.SetCell(ParaMin, r, row.min);
        grid.SetCell(ParaMax, r, row.max);
        // The editors belong to the form, and each carries its row number in its name and in Tag.
        // The rows in the table therefore have to stay in the order of the grid.
        auto& editor = form.add<ui::ComboBox>("edValue_" + std::to_string(r));
        editor.Tag = r;
        editor.SetText(row.editor);
    }
    // The row count is set on GSDModul because GridToParameterBytes has no argument for it.
    GSDModul.ParamRowCount = 8;
    GSDModul.GridToParameterBytes(form, grid, bytes);
    std::string hex;
    for (int i = 0; i < 15; ++i)
        hex += GridByte(bytes, i) + " ";
    // Two parameters share byte 0: 1 under the mask 8 is 0x08, 2 under the mask 48 (bits 4 and 5)
    // is 0x20, together 0x28. -2 is FE in one byte and FF FE in two, the high byte first. The
    // refused 1001 leaves its default 7 as 00 07, and both 32-bit values are FF throughout.
    EXPECT_EQ(hex, "28 FE FF FE 00 07 FF FF FF FF FF FF FF FF 03 ");
    EXPECT_EQ(ParamBuffer[1], 0xFE);
    EXPECT_EQ(ParamBuffer[14], 3);
    // One cell of the byte grid is emptied first. The values still come back complete and byte 0
    // reads 28 afterwards, so the grid's cells are not the source of the conversion.
    bytes.SetCell(1, 1, "");
    GSDModul.ParameterBytesToGrid(8, grid, bytes);
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(grid.Cell(ParaValue, r), rows[r].value) << rows[r].type;
    EXPECT_EQ(GridByte(bytes, 0), "28");

    // A row whose bytes leave the buffer stops the conversion.
    grid.SetCell(ParaOffset, 7, "254");
    // An Unsigned8 would still fit at offset 254, but two bytes need offset 255 as well.
    grid.SetCell(ParaType, 7, "Unsigned16");
    EXPECT_THROW(GSDModul.GridToParameterBytes(form, grid, bytes), TGsdError);
}

// --- the catalogue --------------------------------------------------------------------------------------

class Catalogue : public GsdFolder {};

// Look-ups go through the folder in name order without regard to letter case, and the first match
// wins. That order decides which file is used when two share a model name or an ident number.
TEST_F(Catalogue, FamiliesStationTypesAndLookUpsInNameOrder) {
    const std::string maker = "Vendor_Name = \"Maker\"\n";
    gsd("b.GSD", maker + "Slave_Family = 3\nModel_Name = \"Beta\"\nIdent_Number = 0x0002\n");
    gsd("A.gsd", maker + "Slave_Family = 3\nModel_Name = \"Alpha  \"\nIdent_Number = 0x0001\n");
    gsd("c.gsd", maker + "Slave_Family = 1\nModel_Name = \"Drive\"\nIdent_Number = 0x0002\n");
    gsd("d.gsd", maker + "Slave_Family = 1\nModel_Name = \"Alpha\"\nIdent_Number = 0x0003\n");
    gsd("notes.txt", "Slave_Family = 5\n");
    gsd("bad.gsd", maker + "Model_Name = \"Bad\"\nIdent_Number = 0x0999\nSlave_Family = 99999999999\n");
    std::filesystem::create_directories(gsdDir / "dir.gsd");
    // The list goes by names alone: "b.GSD" counts whatever the case of its ending, and the faulty
    // bad.gsd is still in it. The text file and the folder named dir.gsd are not.
    EXPECT_EQ(TGSDSlave::GsdFiles(),
              (std::vector<std::string>{"A.gsd", "b.GSD", "bad.gsd", "c.gsd", "d.gsd"}));

    ui::ComboBox families(nullptr, "SlaveFamilie"), types(nullptr, "Stationstyp");
    // The box already holds "i/o", so the "I/O" of two files counts as present despite its case.
    // The box keeps its own entry and gains "ANTRIEBE" from family 1.
    families.AddItem("i/o");
    GSDSlave.FillFamilies(families);
    EXPECT_EQ(families.Items(), (std::vector<std::string>{"i/o", "ANTRIEBE"}));
    GSDSlave.FillStationTypes(types, "I/O");
    EXPECT_EQ(types.Items(), (std::vector<std::string>{"Alpha  ", "Beta"}));

    std::string file = "kept";
    // "Alpha  " in A.gsd matches although d.gsd has the exact name: blanks at the end do not
    // count, and A.gsd comes first.
    GSDSlave.FindGsdByModel("Alpha", file);
    EXPECT_EQ(file, "A.gsd");
    file = "kept";
    GSDSlave.FindGsdByModel("Gamma", file);
    // A model that is not found leaves the file name as it was, whereas an ident number that is
    // not found empties it, as the last look-up shows. Callers have to treat the two differently.
    EXPECT_EQ(file, "kept");
    GSDSlave.FindGsdByIdent(2, file);
    EXPECT_EQ(file, "b.GSD");
    GSDSlave.FindGsdByIdent(9, file);
    EXPECT_EQ(file, "");

    // The path carries the name as it stands on disk, not as asked for. A name that leads out of
    // the GSD folder gives an empty path.
    EXPECT_EQ(TGSDSlave::PathOf("B.gsd"), gsdDir / "b.GSD");
    EXPECT_TRUE(TGSDSlave::PathOf("../x.gsd").empty());
    // LoadGsd keeps the name in the caller's spelling. A file that is not there also returns 0 and
    // its name is stored all the same, so the status does not tell whether anything was read.
    EXPECT_EQ(GSDSlave.LoadGsd("C.GSD"), 0);
    EXPECT_EQ(GSDSlave.IdentNumber, 2);
    EXPECT_EQ(GSDSlave.GsdFileName, "C.GSD");
    EXPECT_EQ(GSDSlave.LoadGsd("gone.gsd"), 0);
    EXPECT_EQ(GSDSlave.GsdFileName, "gone.gsd");
}

// A file with a fault in one module is refused for every module: each operation shows the file, the line
// and why, and a file that is not there shows nothing.
TEST_F(Catalogue, ModuleOperationsShowAReaderFailure) {
    const auto path = gsd(
        "m.gsd",
        "Module = \"A\" 0x13\nEndModule\nModule = \"B\" 0x10\nExt_User_Prm_Data_Const(0) = 300\nEndModule\n");
    GSDSlave.GsdFileName = "M.GSD";
    const std::string told = FormatMessageText(
        LoadMessage(5870), {path.string(), "4", FormatMessageText(LoadMessage(5874), {"300", "0", "255"})});
    ui::ComboBox types(nullptr, "ModulTyp");
    EXPECT_EQ(GSDModul.FillModuleTypes(types), 5851);
    // Module "A" has no fault itself, yet it is not offered, because the file is refused as a
    // whole.
    EXPECT_EQ(types.Items(), std::vector<std::string>{});
    std::string ids;
    EXPECT_EQ(GSDModul.GetModuleIdentifier("A", ids), 5851);
    EXPECT_EQ(ids, "");
    ui::StringGrid grid(nullptr, "ParaGrid");
    EXPECT_EQ(GSDModul.ReadUserParameters("B", grid), 5851);
    // Three operations give the same message three times: each call reports the failure anew.
    EXPECT_EQ(shownTexts(), std::vector<std::string>(3, told));
    GSDSlave.GsdFileName = "none.gsd"; // a file that is not there: nothing happens
    EXPECT_EQ(GSDModul.ReadUserParameters("B", grid), 0);
    EXPECT_EQ(boxes->shown.size(), 3u);
}

// --- the installed sample files and the dump tool -------------------------------------------------------

std::string RunTool(const std::string& command, int& status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    status = pclose(p);
    return out;
}

// Needs the installed sample folder and the built gsddump program. The expected lines tie the
// readers together, from the text of the file to the printed lengths, parameters and default
// texts.
TEST(GsdDump, ReadsTheInstalledSampleFiles) {
    const auto folder = std::filesystem::path(SUITE_DIR) / "GSD";
    const std::string tool = std::string(SUITE_BINARY_DIR) + "/tests/gsddump";
    for (const char* language : {"Deutsch", "Englisch"})
        ASSERT_TRUE(std::filesystem::exists(folder / language / "TELKAR07.gsd")) << language;
    // Starts at -1 so that a command that could not be started fails the check for 0.
    int status = -1;
    const std::string out =
        RunTool(tool + " " + (folder / "Deutsch" / "TELKAR07.gsd").string() + " \"2AI U/I\"", status);
    EXPECT_EQ(status, 0);
    // The lengths follow from the identifiers: 0x51 is 2 words = 4 input bytes, 0x30 one byte each
    // way, and 0x40,0x83 a special identifier with an input length of 3 + 1 = 4 bytes.
    for (const char* line :
         {"Ident_Number=1970\n", "Model_Name=DPQ20\n", "Family=I/O\n", "Module=8DI DC24V|0x10|1|0\n",
          "Module=2AI U/I|0x51|4|0\n", "Module=8DI/8DO DC24V|0x30|1|1\n",
          "Module=Q20-DPM01  DPM20 DP|0x40,0x83|4|0\n", "Prm=0|10|[SlotNumber]|Unsigned8|255|0|0|63|||\n",
          "Prm=1|12|Range|Unsigned8|255|0|0|2||2|0 to 10 V\n",
          // "-1000-1000": a signed range, read with its signs
          "Prm=4|14|Offset|Signed16|65535|0|-1000|1000|||\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    // This file has umlauts in its names, which have to come out as UTF-8. Its second module part
    // shows a list with a blank after the comma, 0x20 for one output byte and 0x10 for one input
    // byte.
    const std::string valve = RunTool(tool + " " + (folder / "Englisch" / "BRVI16.GSD").string(), status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(valve.find("Module=Ventile 9-16 mit Rückmeldung|0x20, 0x10|1|1\n"), std::string::npos) << valve;
    EXPECT_NE(valve.find("Prm=1|1|Verhalten bei Störung|Bit|1|0|0|1||1|Ausgänge löschen\n"),
              std::string::npos)
        << valve;
    // The redirection takes the tool's error text into the returned string, which is dropped here,
    // and keeps it out of the test's own output.
    RunTool(tool + " /nonexistent.gsd 2>&1", status);
    EXPECT_NE(status, 0);
}

} // namespace
