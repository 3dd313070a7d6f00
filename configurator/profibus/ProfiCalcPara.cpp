/*
 * Calculates the Profibus timing of a LAN from the bus parameters on the form and the GSD data of
 * its DP slaves. The overload taking a form checks and reads the edits, walks the slave and module
 * tables into a TBusTimingInput, and passes it to the other overload, which touches neither form
 * nor tables. That one works in stages and records the last finished one in `reached`, so results
 * are shown even if a later stage stops. A value out of range is thrown as OutOfRange inside the
 * calculation and comes back as a status with the name of its field.
 */
#include "configurator/profibus/ProfiCalcPara.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Screen.h"

#include <algorithm>

TBUSCALC BUSCALC;

namespace ui = platform::ui;

namespace {

// The caption the user sees for the edit of that name (the name itself where no edit has it).
std::string CaptionOf(const ui::Component& form, const std::string& name) {
    // Captions come from TDBForm, so on another kind of form the plain name is returned.
    auto* dbForm = dynamic_cast<const TDBForm*>(&form);
    auto* c = ui::control<ui::Control>(form, name);
    return dbForm && c ? dbForm->FieldCaption(*c) : name;
}

const ControlRef Used[] = {
    {"Baudrate", ControlKind::ComboBox},
    {"Tslot", ControlKind::Edit},
    {"TsdrMin", ControlKind::Edit},
    {"TsdrMax", ControlKind::Edit},
    {"Tset", ControlKind::Edit},
    {"Tqui", ControlKind::Edit},
    {"RetryLimit", ControlKind::Edit},
    {"T_rdy", ControlKind::Edit},
    {"T_id1", ControlKind::Edit},
    {"T_id2", ControlKind::Edit},
    {"TTR", ControlKind::Edit},
    {"WDF1", ControlKind::Edit},
    {"WDF2", ControlKind::Edit},
    {"Ansprech", ControlKind::Edit},
    {"DCT", ControlKind::Edit},
    {"HSA", ControlKind::Edit},
    {"GAP", ControlKind::Edit},
    {"PollTimeout", ControlKind::Edit},
    {"DeltaTdr", ControlKind::Edit},
    {"AnsprechTdr", ControlKind::Edit},
    {"MinSlaveIntervall", ControlKind::Edit},
    {"LanPageControl", ControlKind::PageControl},
    {"BusparameterSheet", ControlKind::TabSheet},
};

// The highest number of slaves the calculation accepts; the table loop in the form overload relies
// on it too.
constexpr int MaxSlaves = 129;

// A value of the calculation that leaves its range, named by its edit.
struct OutOfRange {
    // Points to a string literal at each throw, so it is still valid in the handler.
    const char* field;
};

// Refuses products above 2^40 as well as real overflow, which leaves ample room in 64 bits for the
// sums built on the result. `field` names the value to blame.
std::int64_t Mul(std::int64_t a, std::int64_t b, const char* field) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r) || r > (std::int64_t{1} << 40)) throw OutOfRange{field};
    return r;
}

void NotNegative(std::int64_t v, const char* field) {
    if (v < 0) throw OutOfRange{field};
}

// The text of an edit as a whole decimal number (as typed, no GSD hex); false when it is none.
bool Number(const std::string& text, std::int64_t& v) {
    // Accepts the signed and the unsigned 32-bit range; on failure `v` is left as it was.
    if (!NumberWithin(text, -2147483648LL, 4294967295LL)) return false;
    v = TGSDParse::ToNumber(text);
    return true;
}

} // namespace

std::span<const ControlRef> TBUSCALC::ControlsUsed() {
    return Used;
}

// Takes the same texts as TBUSPARA::BaudRates. The 0 for any other text must be tested before
// dividing by the result.
std::int64_t TBUSCALC::BaudRateBits(const std::string& baudRate) {
    static const std::pair<const char*, std::int64_t> rates[] = {
        {"9.6", 9600},     {"19.2", 19200},   {"93.75", 93750},  {"187.5", 187500},  {"500", 500000},
        {"1500", 1500000}, {"3000", 3000000}, {"6000", 6000000}, {"12000", 12000000}};
    for (const auto& [text, bits] : rates)
        if (baudRate == text) return bits;
    return 0;
}

// Splits a watchdog value into two factors of 1 to 255 whose product comes as close to it as
// possible without exceeding it, except that 0 becomes 1 times 1.
void TBUSCALC::SplitWatchdog(std::int64_t w, int& factor1, int& factor2) {
    if (w <= 255) {
        factor1 = static_cast<int>(w);
        factor2 = 1;
    } else {
        int best = -1;
        std::int64_t bestRest = 0;
        for (int i = 1; i <= 255; ++i) {
            // Skips divisors whose quotient would be 255 or more. For 1000 the first divisor left
            // is 4, with quotient 250 and rest 0, so the factors become 250 and 4.
            if (w / i >= 255) continue;
            const std::int64_t rest = w % i;
            // The strict comparison keeps the smallest divisor among equal rests. For 257 that is
            // 2 with rest 1, giving 128 times 2, which is 256.
            if (best < 0 || rest < bestRest) {
                best = i;
                bestRest = rest;
            }
        }
        if (best > 0) {
            factor1 = static_cast<int>(w / best);
            factor2 = best;
        } else {
            // Above 65024 no pair fits: the longest watchdog the two bytes can hold.
            factor1 = 255;
            factor2 = 255;
        }
    }
    if (factor1 * factor2 == 0) factor1 = factor2 = 1;
}

TBusTimingResult TBUSCALC::CalcBusTiming(const TBusTimingInput& in) {
    TBusTimingResult r;
    // Copied before the first check, so that a stop there still returns the entered values for the
    // form to write back.
    r.TsdrMax = in.TsdrMax;
    r.Tslot = in.Tslot;
    try {
        // The distance between Tslot and TsdrMax is kept while slaves raise TsdrMax. With Tslot
        // 300 and TsdrMax 150, a slave of 200 gives TsdrMax 200 and Tslot 350.
        const std::int64_t gap = in.Tslot - in.TsdrMax;
        if (gap < 0 || gap > 65535) throw OutOfRange{"Tslot"};
        // With a missing GSD name only the slaves before that row count. Their maxima are still
        // returned, with reached at 1 and message 5851.
        const std::size_t count =
            in.missingGsdAt >= 0
                ? std::min<std::size_t>(static_cast<std::size_t>(in.missingGsdAt), in.slaves.size())
                : in.slaves.size();
        if (count > MaxSlaves) throw OutOfRange{"DP-Slave"};
        for (std::size_t i = 0; i < count; ++i) {
            const auto& s = in.slaves[i];
            r.TsdrMax = std::max(r.TsdrMax, s.maxTsdr);
            r.msi = std::max(r.msi, s.minSlaveInterval);
            r.Tslot = r.TsdrMax + gap;
        }
        r.reached = 1;
        if (in.missingGsdAt >= 0) {
            r.status = MsgNo(5851);
            return r;
        }
        NotNegative(in.Tset, "Tset");
        NotNegative(in.Tqui, "Tqui");
        NotNegative(in.TsdrMin, "TsdrMin");
        NotNegative(r.TsdrMax, "TsdrMax");
        NotNegative(r.Tslot, "Tslot");
        NotNegative(in.RetryLimit, "RetryLimit");
        NotNegative(in.DeltaTdr, "DeltaTdr");
        // With the defaults for 1500 (Tset 1, Tqui 0, TsdrMin 11, TsdrMax 150, Tslot 300), x is 4,
        // T_id1 37, T_id2 150, tsl 300 and base 772.
        const std::int64_t x = Mul(2, in.Tset, "Tset") + 2 + in.Tqui;
        r.T_id1 = std::max(in.TsdrMin, x + 33);
        r.T_id2 = std::max(r.TsdrMax, x + 33);
        const std::int64_t tsl = std::max({r.Tslot, r.T_id1 + 11 + x, r.TsdrMax + 11 + x});
        const std::int64_t base = 2 * r.T_id1 + r.T_id2 + tsl + 248;
        std::int64_t sum = 0;
        for (const auto& s : in.slaves) {
            NotNegative(s.inputs, "I_Adress_Len");
            NotNegative(s.outputs, "O_Adress_Len");
            // Diagnostic lengths below 6 count as 6.
            const std::int64_t d = std::max<std::int64_t>(6, s.maxDiagDataLen);
            // Each slave adds the largest of five sums. With the values above, a slave with 2
            // inputs, 2 outputs, maxTsdr 150, 6 diagnostic bytes and no user parameters gives 441,
            // 464, 507, 464 and 309, so it adds 507.
            sum += std::max({11 * (s.inputs + s.outputs) + s.maxTsdr + r.T_id1 + 210,
                             11 * s.outputs + tsl + r.T_id1 + 105, 11 * d + s.maxTsdr + r.T_id1 + 254,
                             tsl + r.T_id1 + 127, 11 * s.userPrmDataLen + s.maxTsdr + r.T_id1 + 122});
        }
        const std::int64_t retries = Mul(r.T_id1 + tsl + 5610, in.RetryLimit, "RetryLimit");
        // Multiplies before dividing, so that only the end result is truncated; DeltaTdr is added
        // unscaled. Without slaves and with RetryLimit 1, (772 + 5947) * 155 / 100 gives 10414.
        r.TTR = Mul(base + sum + retries, 155, "TTR") / 100 + in.DeltaTdr;
        // TTR must fit a signed 32-bit number. A larger one stops with reached still 1, so the
        // form does not show it.
        if (r.TTR > 0x7FFFFFFF) throw OutOfRange{"TTR"};
        r.reached = 2;
        const std::int64_t baud = BaudRateBits(in.baudRate);
        // A baud rate the calculation does not know gives no watchdog time (it would divide by zero).
        if (baud == 0) {
            r.status = MsgNo(5638);
            return r;
        }
        // At least 1, because short rotation times divide down to 0. For TTR 10414 at 1500000 this
        // gives 4.
        r.W = std::max<std::int64_t>(1, Mul(7 * r.TTR, 100, "TTR") / baud);
        const std::int64_t v = r.TTR * 100 / baud;
        // A second lower bound, which takes in the largest slave interval and adds a tenth. With v
        // 0 and msi 1000 it is 11 and replaces the 4.
        r.W = std::max(r.W, (2 * v + r.msi / 100) * 11 / 10);
        int f1 = 0, f2 = 0;
        SplitWatchdog(r.W, f1, f2);
        r.WDF1 = f1;
        r.WDF2 = f2;
        // Dropping the comma turns a factor with two decimals into hundredths: "1,25" becomes 125,
        // and the division by 100 below makes up for it. With factors 4 and 1, Ansprech is 50.
        std::string digits;
        for (char c : in.ansprechTdr)
            if (c >= '0' && c <= '9') digits += c;
        // Nine digits at most, so that std::stoll cannot overflow.
        if (digits.size() > 9) throw OutOfRange{"AnsprechTdr"};
        const std::int64_t factor = digits.empty() ? 0 : std::stoll(digits);
        r.Ansprech = r.WDF1 * r.WDF2 * 10 * factor / 100;
        r.DCT = Mul(6, r.W, "DCT");
        // Reached when W is above 10922. The stage is still 2 then, so the form shows TTR but no
        // watchdog factors.
        if (r.DCT > 65535) throw OutOfRange{"DCT"};
        r.reached = 3;
    } catch (const OutOfRange& e) {
        // The values worked out so far stay in `r`. The form overload recognises this message
        // number and adds the caption of the field.
        r.status = MsgNo(5381);
        r.field = e.field;
    }
    return r;
}

// Returns the message number for the first edit that fails, or 0. An empty edit is only reported,
// while a bad value is also replaced by its reset text.
int TBUSCALC::CheckBusParameters(const ui::Component& form) {
    struct Check {
        const char* field;
        std::int64_t min, max;
        int empty, outside;
        const char* reset;
    };
    // Columns are edit, lowest and highest value, message when empty, message when outside, and
    // reset text.
    static const Check checks[] = {{"HSA", 1, 126, MsgNo(5631), MsgNo(5630), "126"},
                                   {"GAP", 1, 100, MsgNo(5633), MsgNo(5632), "10"},
                                   {"PollTimeout", 100, 1000, MsgNo(5635), MsgNo(5634), "500"},
                                   {"DeltaTdr", 0, 100000, MsgNo(5637), MsgNo(5636), "0"}};
    for (const auto& c : checks) {
        auto& edit = Need<ui::Edit>(form, c.field);
        if (edit.Text().empty()) return c.empty;
        std::int64_t v = 0;
        if (Number(edit.Text(), v) && v >= c.min && v <= c.max) continue;
        // An HSA of "127", for example, becomes "126" and message 5630 is returned. The sheet is
        // brought to the front before the edit on it gets the focus.
        edit.SetText(c.reset);
        Need<ui::PageControl>(form, "LanPageControl")
            .SetActivePage(&Need<ui::TabSheet>(form, "BusparameterSheet"));
        edit.SetFocus();
        return c.outside;
    }
    return 0;
}

// Returns a message number that the caller still has to show. 0 means either success or that the
// message was already shown here.
int TBUSCALC::CalcBusTiming(const ui::Component& form) {
    const ui::HourGlassCursor busy; // the previous cursor comes back however the calculation ends
    auto edit = [&](const char* name) -> ui::Edit& { return Need<ui::Edit>(form, name); };
    // 2. The LAN needs a DP master.
    std::string table;
    int position = -1;
    DBTool.ResolveTable(NodeLan, NodeDPHost, table, position);
    const std::filesystem::path dir = ProjectDataDir();
    if (table.empty() || !platform::fs::findCaseInsensitive(dir, table)) return MsgNo(5620);
    if (const int msg = CheckBusParameters(form)) return msg;

    TBusTimingInput in;
    in.baudRate = Need<ui::ComboBox>(form, "Baudrate").Text();
    in.ansprechTdr = edit("AnsprechTdr").Text();
    const std::pair<const char*, std::int64_t*> values[] = {
        {"Tslot", &in.Tslot}, {"TsdrMin", &in.TsdrMin},       {"TsdrMax", &in.TsdrMax},  {"Tset", &in.Tset},
        {"Tqui", &in.Tqui},   {"RetryLimit", &in.RetryLimit}, {"DeltaTdr", &in.DeltaTdr}};
    // Stops at the first edit that holds no number, before any result edit is changed.
    for (const auto& [name, value] : values)
        if (!Number(edit(name).Text(), *value)) {
            ShowMessageByIdFmt(MsgNo(5381), CaptionOf(form, name));
            return 0;
        }

    // 4. The slaves in table order, each with its GSD data and its modules' I/O lengths.
    DBTool.ResolveTable(NodeLan, NodeDPSlave, table, position);
    const auto slaveFile = table.empty() ? std::optional<std::filesystem::path>()
                                         : platform::fs::findCaseInsensitive(dir, table);
    if (!slaveFile) return MsgNo(5621);
    platform::table::Table slaves;
    slaves.setDatabaseName(dir);
    slaves.setTableName(slaveFile->filename().string());
    slaves.open();
    for (slaves.first(); !slaves.eof(); slaves.next()) {
        const std::string gsd = slaves.fieldByName("GSD_Name").asString();
        if (gsd.empty()) {
            // The number of slaves collected so far is also the index of this row, which is what
            // the calculation expects.
            in.missingGsdAt = static_cast<int>(in.slaves.size());
            break;
        }
        // Lets one slave more than MaxSlaves in, so that the calculation sees the excess and
        // refuses it, without loading GSD files for the rest of the table.
        if (in.slaves.size() > MaxSlaves) break;
        // GSDSlave is one shared object, so its values are copied into `s` before the next row
        // loads its own. The maximum Tsdr depends on the baud rate and is loaded separately.
        GSDSlave.LoadGsd(gsd);
        GSDSlave.LoadMaxTsdr(gsd, in.baudRate);
        TBusSlaveTiming s;
        s.maxTsdr = GSDSlave.MaxTsdr;
        s.maxDiagDataLen = GSDSlave.MaxDiagDataLen;
        s.userPrmDataLen = GSDSlave.UserPrmDataLen;
        s.minSlaveInterval = GSDSlave.MinSlaveInterval;
        const std::string modules = slaves.fieldByName("DBModule").asString();
        // A slave without a module table, or whose table file is not found, adds no I/O lengths.
        if (const auto file = modules.empty() ? std::optional<std::filesystem::path>()
                                              : platform::fs::findCaseInsensitive(dir, modules)) {
            platform::table::Table m;
            m.setDatabaseName(dir);
            m.setTableName(file->filename().string());
            m.open();
            for (m.first(); !m.eof(); m.next()) {
                s.inputs += m.fieldByName("I_Adress_Len").asInteger();
                s.outputs += m.fieldByName("O_Adress_Len").asInteger();
            }
        }
        in.slaves.push_back(s);
    }
    slaves.close();

    const TBusTimingResult r = CalcBusTiming(in);
    // What the calculation reached is shown, also when it stopped on the way.
    auto show = [&](const char* name, std::int64_t v) { edit(name).SetText(std::to_string(v)); };
    // These edits are also input to the next run. Because the distance from TsdrMax to Tslot is
    // kept, a repeat with the same slaves gives the same values.
    show("TsdrMax", r.TsdrMax);
    show("MinSlaveIntervall", r.msi);
    show("Tslot", r.Tslot);
    if (r.reached >= 2) {
        show("T_id1", r.T_id1);
        show("T_id2", r.T_id2);
        // Takes over the text of TsdrMin as typed; the calculation has no result of its own for
        // it.
        edit("T_rdy").SetText(edit("TsdrMin").Text());
        show("TTR", r.TTR);
    }
    if (r.reached >= 3) {
        show("WDF1", r.WDF1);
        show("WDF2", r.WDF2);
        show("Ansprech", r.Ansprech);
        if (r.DCT != 0) show("DCT", r.DCT);
    }
    // This message needs the caption as an argument, so it is shown here and 0 tells the caller
    // that nothing is left to report.
    if (r.status == MsgNo(5381)) {
        ShowMessageByIdFmt(MsgNo(5381), CaptionOf(form, r.field));
        return 0;
    }
    if (r.status != 0) return r.status;

    // 14. "MinSlaveIntervall" into the LAN record, posted with the form's next save.
    DBTool.ResolveTable(NodeLan, NodeLan, table, position);
    auto& lan = DataModule1().LANTable1;
    // Guards the move below: `position` counts from the first row as 0, so it has to be less than
    // the record count.
    if (!lan.active() || position < 0 || position >= lan.recordCount()) return MsgNo(5621);
    lan.first();
    lan.moveBy(position);
    // The record is left in the edit state. Calculations that stopped early have returned by now
    // and leave it untouched.
    lan.edit();
    lan.fieldByName("MinSlaveIntervall").setAsInteger(static_cast<std::int32_t>(r.msi));
    return 0;
}
