// A GSD file written in every form a maker's line can take, read by the readers as gsddump reads it: one
// small slave file whose numbers, quoted texts, lists and allowed values are places, each written in turn
// as hex, with a ';', a backslash or a "0x" inside a quoted text, with a comment behind its line, with an
// empty list item, with allowed values that are no range, with a default its data type does not hold.
// A form either reads as the plain file reads (its texts as written) or is refused as a faulty file.
#include "configurator/profibus/tests/GsdFixture.h"

#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDpGSD2.h"
#include "configurator/profibus/tools/GsdDump.h"

#include <cstdio>
#include <functional>
#include <sstream>

namespace {

// The file, its places marked: {n:V} a number V, {d:V/MIN/MAX} the default V of a data type that holds
// MIN to MAX, {l:A,B} a list of numbers, {r:...} the values a data-type line allows (a range or a list),
// {q:T} a quoted text T. Rows of the slave: the constants 5 and 6 at bytes 0 and 1, "Speed Block" at 2
// (its default 2 has no text; its table stands after Mode's), "Mode Block" at 3 (its table stands first),
// the bit 7 of byte 4 and the bits 0 to 2 of byte 5, both allowed 0 alone though their table names 0
// and 1; the module's one row is "Filter Block", a list.
constexpr const char* Marked = R"(#Profibus_DP
Vendor_Name = "{q:Maker Inc}"
Model_Name = "{q:Forms Slave}"
Ident_Number = {n:2848}
Slave_Family = {n:3}
Freeze_Mode_supp = {n:1}
Max_Module = {n:4}
User_Prm_Data_Len = {n:3}
User_Prm_Data = {l:1,2,3}
Ext_User_Prm_Data_Const({n:0}) = {l:5,6}
Ext_User_Prm_Data_Ref({n:2}) = {n:9}
Ext_User_Prm_Data_Ref({n:3}) = {n:7}
Ext_User_Prm_Data_Ref({n:4}) = {n:10}
Ext_User_Prm_Data_Ref({n:5}) = {n:11}
PrmText = {n:4}
Text({n:0}) = "{q:Off Mode}"
Text({n:1}) = "{q:On Mode}"
EndPrmText
PrmText = {n:5}
Text({n:0}) = "{q:Slow Speed}"
Text({n:1}) = "{q:Fast Speed}"
EndPrmText
ExtUserPrmData = {n:7} "{q:Mode Block}"
Unsigned8 {d:1/0/255} {r:0-3}
Prm_Text_Ref = {n:4}
EndExtUserPrmData
ExtUserPrmData = {n:8} "{q:Filter Block}"
Unsigned8 {d:16/0/255} {r:0,16,32}
EndExtUserPrmData
ExtUserPrmData = {n:9} "{q:Speed Block}"
Signed8 {d:2/-128/127} {r:-3-3}
Prm_Text_Ref = {n:5}
EndExtUserPrmData
ExtUserPrmData = {n:10} "{q:Bit Seven}"
Bit({n:7}) {d:0/0/1} {r:0-0}
Prm_Text_Ref = {n:4}
EndExtUserPrmData
ExtUserPrmData = {n:11} "{q:Low Bits}"
BitArea({n:0}-{n:2}) {d:0/0/7} {r:0-0}
Prm_Text_Ref = {n:4}
EndExtUserPrmData
Module = "{q:8DI Module}" {l:0x10,0x20}
Ext_Module_Prm_Data_Len = {n:1}
Ext_User_Prm_Data_Ref({n:0}) = {n:8}
EndModule
)";

// What the readers make of the plain file: gsddump's lines of the slave and of its module, the slave's own
// parameter bytes and the texts each row with a text table offers.
constexpr const char* Plain = R"(Ident_Number=2848
Model_Name=Forms Slave
Family=I/O
Module=8DI Module|0x10,0x20|1|1
Prm=0|||Unsigned8|255|5|||||
Prm=1|||Unsigned8|255|6|||||
Prm=2|9|Speed Block|Signed8|255|2|-3|3||5|
Prm=3|7|Mode Block|Unsigned8|255|1|0|3||4|On Mode
Prm=4|10|Bit Seven|Bit|128|0|0|0||4|Off Mode
Prm=5|11|Low Bits|BitArea|7|0|0|0||4|Off Mode
module Prm=0|8|Filter Block|Unsigned8|255|16|||0,16,32||
bytes=05 06 03 length 2 freeze 1
texts 2=Slow Speed,Fast Speed
texts 3=Off Mode,On Mode
texts 4=Off Mode
texts 5=Off Mode
)";

struct Place {
    char kind;         // n, d, l, r or q
    std::string value; // as marked
    std::size_t from, to;
};

std::vector<Place> Places(const std::string& marked) {
    std::vector<Place> places;
    for (std::size_t at = marked.find('{'); at != std::string::npos; at = marked.find('{', at + 1)) {
        const std::size_t end = marked.find('}', at);
        places.push_back({marked[at + 1], marked.substr(at + 3, end - at - 3), at, end + 1});
    }
    return places;
}

std::string Hex(long long v, const char* prefix) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%s%llX", v < 0 ? "-" : "", prefix, v < 0 ? -v : v);
    return buf;
}

// Each number of a list or a range written by `form`; the dash behind a number is the range's ("-3-3").
std::string EachNumber(const std::string& text, const std::function<std::string(long long)>& form) {
    std::string out;
    bool afterNumber = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t pos = i;
        const auto v = afterNumber ? std::nullopt : TGSDParse::ReadNumber(text, pos);
        if (v && pos > i) {
            out += form(*v);
            i = pos;
            afterNumber = true;
        } else {
            out += text[i++];
            afterNumber = false;
        }
    }
    return out;
}

// The file with every place written as marked, but place `k` written as `text` (and `comment` behind the
// line number `line`, counted from 0).
std::string FileWith(const std::vector<Place>& places, int k, const std::string& text, int line = -1,
                     const std::string& comment = {}) {
    const std::string marked = Marked;
    std::string out;
    std::size_t at = 0;
    for (int i = 0; i < static_cast<int>(places.size()); ++i) {
        const Place& p = places[static_cast<std::size_t>(i)];
        out += marked.substr(at, p.from - at);
        std::string value = p.value;
        if (p.kind == 'd') value = value.substr(0, value.find('/'));
        out += i == k ? text : value;
        at = p.to;
    }
    out += marked.substr(at);
    if (line >= 0) {
        std::size_t end = 0;
        for (int l = 0; l <= line; ++l)
            end = out.find('\n', end) + 1;
        out.insert(end - 1, comment);
    }
    return out;
}

class GsdForms : public GsdFolder {
protected:
    // What the readers make of the file, or "refused: ..." with gsddump's line.
    std::string read(const std::string& text) {
        const auto path = gsd("forms.gsd", text);
        std::ostringstream slave, module, err;
        GSDSlave = TGSDSlave{};
        if (GsdDump(path, "", slave, err) != 0) return "refused: " + err.str();
        std::string out = slave.str();
        char bytes[64];
        std::snprintf(bytes, sizeof bytes, "bytes=%02X %02X %02X length %u freeze %d\n",
                      GSDSlave.UserPrmData[0], GSDSlave.UserPrmData[1], GSDSlave.UserPrmData[2],
                      GSDSlave.UserPrmDataLen, GSDSlave.FreezeModeSupp);
        const auto name = out.find("Module="), bar = out.find('|', name);
        if (name == std::string::npos) return "no module in\n" + out;
        if (GsdDump(path, out.substr(name + 7, bar - name - 7), module, err) != 0)
            return "refused: " + err.str();
        const std::string m = module.str();
        for (std::size_t at = m.find("Prm="); at != std::string::npos; at = m.find("Prm=", at + 1))
            out += "module " + m.substr(at, m.find('\n', at) + 1 - at);
        out += bytes;
        ui::StringGrid grid(nullptr, "ParaGrid");
        grid.SetColCount(ParaValueText + 1);
        int rows = 0;
        if (GSD.ReadExtUserPrmData(path, "", rows, grid) != 0) return "refused: the parameter rows";
        for (int r = 0; r < rows; ++r) {
            if (grid.Cell(ParaTextRef, r).empty()) continue;
            std::vector<std::string> texts;
            if (GSD.ReadPrmTexts(path, texts, grid, r) != 0)
                return "refused: the texts of row " + grid.Cell(ParaOffset, r);
            out += "texts " + grid.Cell(ParaOffset, r) + "=";
            for (std::size_t i = 0; i < texts.size(); ++i)
                out += (i ? "," : "") + texts[i];
            out += "\n";
        }
        return out;
    }
};

TEST_F(GsdForms, EveryFormOfEveryPlaceReadsAsWrittenOrIsRefused) {
    const auto places = Places(Marked);
    ASSERT_EQ(read(FileWith(places, -1, "")), Plain);

    struct Form {
        std::string what;
        std::string file;
        std::string read; // "refused" for any refusal
    };
    std::vector<Form> forms;
    const std::string refused = "refused";
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    for (int k = 0; k < static_cast<int>(places.size()); ++k) {
        const Place& p = places[static_cast<std::size_t>(k)];
        const std::string where = std::string(1, p.kind) + ":" + p.value;
        const auto add = [&](const std::string& what, const std::string& text, const std::string& read) {
            forms.push_back({where + " " + what + " [" + text + "]", FileWith(places, k, text), read});
        };
        switch (p.kind) {
        case 'n':
        case 'd': {
            const std::string plain = p.value.substr(0, p.value.find('/'));
            const long long v = TGSDParse::ToNumber(plain);
            // A number in hex, with either x, reads as the number.
            add("hex", Hex(v, "0x"), Plain);
            add("HEX", Hex(v, "0X"), Plain);
            if (p.kind == 'd') {
                // A default its type does not hold: no bytes could carry it.
                const auto slash = p.value.find('/'), second = p.value.find('/', slash + 1);
                const long long min = TGSDParse::ToNumber(p.value.substr(slash + 1, second - slash - 1));
                const long long max = TGSDParse::ToNumber(p.value.substr(second + 1));
                add("below its type", std::to_string(min - 1), refused);
                add("above its type", std::to_string(max + 1), refused);
            }
            break;
        }
        case 'l':
        case 'r': {
            // A list of the slave's bytes reads as its bytes; a module's identifiers are shown as written.
            const auto asWritten = [&](const std::string& text) {
                const auto from = text.find_first_not_of(' '), to = text.find_last_not_of(' ');
                return replaced(Plain, "|" + p.value + "|", "|" + text.substr(from, to + 1 - from) + "|");
            };
            add("hex", EachNumber(p.value, [](long long v) { return Hex(v, "0x"); }),
                p.kind == 'l' ? asWritten(EachNumber(p.value, [](long long v) { return Hex(v, "0x"); }))
                              : Plain);
            if (p.kind == 'l') {
                const std::string decimal =
                    EachNumber(p.value, [](long long v) { return std::to_string(v); });
                add("decimal", decimal, asWritten(decimal));
            }
            const bool list = p.value.find(',') != std::string::npos;
            if (list) {
                // An empty item before each item moves the ones after it: refused. Separators and blanks
                // behind the last item end the list.
                for (std::size_t comma = 0;; comma = p.value.find(',', comma) + 1) {
                    std::string text = p.value;
                    text.insert(comma, ",");
                    add("empty item", text, refused);
                    if (p.value.find(',', comma) == std::string::npos) break;
                }
                const std::string spaced = " " + replaced(p.value, ",", " , ") + " ,, ";
                add("blanks and trailing commas", spaced, p.kind == 'l' ? asWritten(spaced) : Plain);
            } else {
                for (const char* bad : {"5-", "-", "1e3-2e3", "3-1", "0-0x", "a-b", "0-3-5", "0-3x", "--1",
                                        "0x-3", "0,,1", ",0,1", "0,x"})
                    add("no range", bad, refused);
            }
            break;
        }
        case 'q':
            // A ';', a backslash or a "0x" inside a quoted text belongs to the text.
            for (const char* inside : {";", "; 0x20", "0x10", "\\", "a\\b;c", "Mo;de 0x12\\"}) {
                const std::string text = p.value + " " + inside;
                add("quoted", text, replaced(Plain, p.value, text));
            }
            break;
        }
    }
    // A comment behind any line, with a "0x", a quote and a backslash in it, is no part of the line.
    std::size_t lines = 0;
    for (const char* c = Marked; *c; ++c)
        lines += *c == '\n';
    for (int line = 1; line < static_cast<int>(lines); ++line)
        forms.push_back({"comment behind line " + std::to_string(line + 1),
                         FileWith(places, -1, "", line, " ; was 0x55 \"old; one\" \\"), Plain});
    ASSERT_GT(forms.size(), 250u);

    int wrong = 0;
    for (const Form& f : forms) {
        const std::string got = read(f.file);
        const bool ok = f.read == refused ? got.starts_with("refused") : got == f.read;
        if (!ok && ++wrong <= 20)
            ADD_FAILURE() << f.what << "\n--- read ---\n" << got << "--- expected ---\n" << f.read;
    }
    EXPECT_EQ(wrong, 0) << "of " << forms.size() << " forms";
    std::printf("%zu forms of %zu places\n", forms.size(), places.size());
}

} // namespace
