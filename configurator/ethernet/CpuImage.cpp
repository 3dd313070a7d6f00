/*
 * Builds the CPU image and the label text beside it from the project tables and writes both files
 * as a pair. ExportCpuImage supplies a zeroed buffer, FillCpuImage fills it through Block, and
 * ReplaceBoth puts the two files in place. Block does not throw on a value too large for its field
 * but keeps the first such value, which Unfit later turns into words for the user. The zeroed
 * buffer is part of the contract: unused slots and the ends of short texts are never written.
 * Nothing reaches the disk until the whole image has been built and no value was refused.
 */
#include "configurator/ethernet/CpuImage.h"

#include "common/MException.h"
#include "common/MMessage.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/ethernet/CpuImageLayout.h"
#include "configurator/ethernet/CpuModuleTypes.h"
#include "configurator/profibus/ProfiCpu.h"
#include "configurator/profibus/ProfiDPMap.h"
#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

namespace L = cpuimage;
using platform::table::Table;

// A field the table does not have and a field that is null both give nothing, so the callers can
// tell "empty" from the number 0 and write the mark for it.
std::optional<long long> Number(Table& t, const char* name) {
    platform::table::Field* f = t.findField(name);
    if (!f || f->isNull()) return std::nullopt;
    return f->asInteger();
}
std::string Text(Table& t, const char* name) {
    platform::table::Field* f = t.findField(name);
    return f && !f->isNull() ? f->asString() : std::string();
}
bool Flag(Table& t, const char* name) {
    platform::table::Field* f = t.findField(name);
    return f && !f->isNull() && f->asBoolean();
}
// Strips blanks only, not tabs or line ends; a text of nothing but blanks becomes empty.
std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The block and the first value that did not fit its field: the field of the CPU row or, while `module` is
// set, of that module's row.
class Block {
public:
    // Keeps a reference, so the writer must outlive the block.
    explicit Block(platform::bytes::Writer& w) : w_(w) {}
    struct Overflow {
        std::string field;
        int module = -1;
        std::string moduleType;
        long long value = 0, max = 0;
    };
    std::optional<Overflow> overflow;
    // -1 stands for the CPU row. FillCpuImage sets this and moduleType before it writes a module's
    // values, since unfit() copies both at the moment a value fails.
    int module = -1;
    std::string moduleType;

    // A value beyond its field: the first one is kept.
    void unfit(const char* field, long long v, long long max) {
        if (!overflow) overflow = Overflow{field, module, moduleType, v, max};
    }
    // A value outside 0 to 65535 is recorded and not written, and the caller goes on. The bytes in
    // the image are then meaningless, so `overflow` must be looked at before the image is used.
    void word(std::size_t off, long long v, const char* field) {
        if (v < 0 || v > 0xFFFF)
            unfit(field, v, 0xFFFF);
        else
            w_.putLe16(off, static_cast<std::uint16_t>(v));
    }
    void byte(std::size_t off, long long v, const char* field) {
        if (v < 0 || v > 0xFF)
            unfit(field, v, 0xFF);
        else
            w_.putU8(off, static_cast<std::uint8_t>(v));
    }
    // A number field as a word; an empty field as `empty`.
    void word(std::size_t off, const std::optional<long long>& v, std::uint16_t empty, const char* field) {
        if (v)
            word(off, *v, field);
        else
            w_.putLe16(off, empty);
    }
    void byte(std::size_t off, const std::optional<long long>& v, std::uint8_t empty, const char* field) {
        if (v)
            byte(off, *v, field);
        else
            w_.putU8(off, empty);
    }
    // Plain text cut at its field; the rest of the field stays zero.
    void plain(std::size_t off, const std::string& text, std::size_t width) {
        // Converted before it is cut, so the width counts bytes of the image: an "ä" takes two
        // bytes in UTF-8 but one here. A text that fills the field has no zero byte after it.
        const std::string bytes = platform::bytes::utf8ToCp1252(text);
        for (std::size_t i = 0; i < bytes.size() && i < width; ++i)
            w_.putU8(off + i, static_cast<std::uint8_t>(bytes[i]));
    }
    // Counted text: a length byte and at most width - 1 characters.
    void counted(std::size_t off, const std::string& text, std::size_t width) {
        // The length byte is part of the width: in a field of 9 bytes a text of 12 characters is
        // stored as 8 and its first 8 characters. CheckCpuImage refuses a length that reaches the
        // width.
        const std::string bytes = platform::bytes::utf8ToCp1252(text);
        const std::size_t n = std::min(bytes.size(), width - 1);
        w_.putU8(off, static_cast<std::uint8_t>(n));
        for (std::size_t i = 0; i < n; ++i)
            w_.putU8(off + 1 + i, static_cast<std::uint8_t>(bytes[i]));
    }
    // One half of the descriptor of a byte address; addresses outside 0..255 have none.
    void half(long long address, bool output, std::uint8_t a, std::uint8_t b, std::uint8_t c,
              std::uint8_t d) {
        // Each address has its input half at byte 0 and its output half at byte 4 of the
        // descriptor, so an input and an output may share an address. Ranges that run past the
        // last address are cut here without an error.
        if (address < 0 || address >= static_cast<long long>(L::DescriptorCount)) return;
        const std::size_t off =
            L::Descriptors + L::DescriptorSize * static_cast<std::size_t>(address) + (output ? 4 : 0);
        w_.putU8(off, a);
        w_.putU8(off + 1, b);
        w_.putU8(off + 2, c);
        w_.putU8(off + 3, d);
    }
    std::uint8_t at(std::size_t off) const { return w_.bytes()[off]; }

private:
    platform::bytes::Writer& w_;
};

// The two counts of the image that are no field of a row.
constexpr const char* ModuleCountName = "#modules";
// No table field is looked up under these two names; Unfit compares against them to pick a text of
// its own.
constexpr const char* ParameterCountName = "#parameters";

// What did not fit, named as the user knows it: the caption of the box the field is shown in (the field's
// own name where no box shows it), with the module whose row holds it.
CpuImageUnfit Unfit(const Block::Overflow& o) {
    // Starts with the plain field name, so there is something to show even when no page is open or
    // no box belongs to the field.
    std::string name = o.field;
    if (o.field == ModuleCountName)
        name = LoadMessage(TextNo(7291));
    else if (o.field == ParameterCountName)
        name = LoadMessage(TextNo(7292));
    else if (const ui::Control* box =
                 DBForm ? DBForm->FieldControl(o.module >= 0 ? NodeModul : NodeCpu, o.field) : nullptr)
        name = DBForm->FieldCaption(*box);
    // Modules count from 0 in the image and from 1 for the user: module 0 is named as 1.
    if (o.module >= 0)
        name =
            FormatMessageText(LoadMessage(TextNo(7290)), {name, std::to_string(o.module + 1), o.moduleType});
    return {name, o.value, o.max};
}

// Keeps the lowest eight bits: 256 becomes 0 and 257 becomes 1.
std::uint8_t Low(long long v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

// The channel offset of a counter byte: 2 for offsets 0-1, 0 for 2-3, 6 for 4-5, 4 for 6-7, 8 for 8-9.
std::optional<std::uint8_t> CounterChannel(long long d) {
    static constexpr std::uint8_t s[] = {2, 2, 0, 0, 6, 6, 4, 4, 8, 8};
    if (d < 0 || d >= 10) return std::nullopt;
    return s[d];
}

// Writes one descriptor half for each byte the module occupies: module number, offset of the
// channel's first byte, kind, and place within the channel. With 2 bytes per channel, byte 5 gets
// offset 5 / 2 * 2 = 4 and place 5 % 2 = 1. Nothing is written when the address or the length is
// empty.
void Descriptors(Block& b, int k, const TModuleType& row, const std::string& type,
                 const std::optional<long long>& first, const std::optional<long long>& length, bool output) {
    if (!first || !length) return;
    const bool counter = IsCounterModule(type);
    // A type with channel 0 is treated as having one byte per channel; the divisions below would
    // otherwise divide by zero.
    const int c = row.channel ? row.channel : 1;
    for (long long i = 0; i < *length && *first + i < static_cast<long long>(L::DescriptorCount); ++i) {
        if (counter) {
            const auto s = CounterChannel(i);
            if (!s) continue;
            // The first eight bytes of a counter module carry the type's own kind, bytes 8 and 9
            // the digital one. Bytes from 10 on have no channel and get no descriptor.
            b.half(*first + i, output, Low(k), *s, i < 8 ? row.kind : KindDigital, Low(i % c));
        } else {
            b.half(*first + i, output, Low(k), Low(i / c * c), row.kind, Low(i % c));
        }
    }
}

// The DP slave areas of the CPU: input and output area, parameter, diagnosis and status bytes.
void SlaveAreaDescriptors(Block& b, Table& cpu) {
    // Marks `count` bytes from the address in the field `start`, with module number 0 and the
    // offset within the area. An empty start or count leaves the area out.
    auto area = [&](const char* start, std::optional<long long> count, std::uint8_t kind, bool output) {
        const auto s = Number(cpu, start);
        if (!s || !count) return;
        for (long long i = 0; i < *count; ++i)
            b.half(*s + i, output, 0, Low(i), kind, 0);
    };
    area("CpuSlaveEStart", Number(cpu, "CpuSlaveELen"), L::AreaSlaveIO, false);
    area("CpuSlaveAStart", Number(cpu, "CpuSlaveALen"), L::AreaSlaveIO, true);
    // These three areas have fixed lengths, and the limit keeps them inside the 256 addresses: a
    // parameter area of 24 bytes may start at 231 at the latest and then ends at 254. A start at
    // or above the limit gives no count, so area() writes nothing.
    const auto below = [&](const char* field, long long limit, long long count) -> std::optional<long long> {
        const auto v = Number(cpu, field);
        return v && *v < limit ? std::optional<long long>(count) : std::nullopt;
    };
    area("CpuSlavePRM", below("CpuSlavePRM", 232, 24), L::AreaSlavePRM, false);
    area("CpuSlaveDIAG", below("CpuSlaveDIAG", 250, 6), L::AreaSlaveDIAG, true);
    area("CpuSlaveSTATE", below("CpuSlaveSTATE", 254, 2), L::AreaSlaveSTATE, false);
}

} // namespace

// Cuts at the first dot, not the last: "plant.v2.cfg" becomes "plant.seq". Images in one folder
// whose names differ only after the first dot therefore share a label file.
std::string LabelFileOf(const std::string& imagePath) {
    const std::filesystem::path p(imagePath);
    std::string name = p.filename().string();
    if (const auto dot = name.find('.'); dot != std::string::npos) name.erase(dot);
    return (p.parent_path() / (name + ".seq")).string();
}

// Appends thirteen lines per module, also when the texts are empty, so the blocks keep the same
// length. The text is converted to code page 1252 here, line by line; `label` must not be
// converted again.
void WriteModuleLabelLines(std::string& label, Table& module) {
    auto line = [&](const std::string& text) {
        label += platform::bytes::utf8ToCp1252(text);
        label += "\r\n";
    };
    line("\t;Logo= " + Text(module, "Logo"));
    line("\t;Title= " + Text(module, "EtikettTitle"));
    for (int i = 1; i <= 8; ++i) {
        const std::string n = std::to_string(i);
        const std::string op = Text(module, ("Oper" + n).c_str());
        line("\t" + op + "  \t" + op + "  \t" + Text(module, ("EtikettLine" + n).c_str()));
    }
    line("\t;FooderOp= " + Text(module, "Oper9"));
    line("\t;FooderText= " + Text(module, "EtikettLine9"));
    line("\t;");
}

// Expects `image` to be zeroed and of full size. Returns 0, 5854 when a module type is unknown
// (the image is still complete otherwise), or 5647 when a value does not fit; `unfit` is filled
// only in the last case and may be null.
int FillCpuImage(platform::bytes::Writer& image, std::string& label, Table& cpu, const std::string& dataDir,
                 const std::string& cpuTypeText, CpuImageUnfit* unfit) {
    Block b(image);
    int result = 0;
    // A value that does not fit: named for the message, nothing to be written.
    auto refused = [&] {
        if (unfit && b.overflow) *unfit = Unfit(*b.overflow);
        return MsgNo(5647);
    };
    image.putLe16(L::MarkWord, L::Mark);
    // Sets all descriptors to 0xFF first, the state of an address nobody uses. It must come before
    // the slave areas and the modules, which overwrite their own addresses.
    for (std::size_t i = 0; i < L::DescriptorCount * L::DescriptorSize; ++i)
        image.putU8(L::Descriptors + i, 0xFF);
    image.putLe16(L::IOCheck, Flag(cpu, "IOCheck") ? 1 : 0);
    SlaveAreaDescriptors(b, cpu);

    // The modules, in table order.
    // A module table the row names but that is missing throws: an image without its modules would look whole.
    const std::optional<std::filesystem::path> modulePath = LinkedTableFile(dataDir, Text(cpu, "DBModule"));
    // A CPU row without a linked module table is no error: the module count stays 0 and the label
    // text stays empty.
    if (modulePath) {
        Table modules;
        modules.setDatabaseName(modulePath->parent_path());
        modules.setTableName(modulePath->filename().string());
        modules.open();
        // Tested before the loop because k selects the slots in the image; one module too many
        // would write beyond the last slot.
        if (modules.recordCount() > L::MaxModules) {
            b.unfit(ModuleCountName, modules.recordCount(), L::MaxModules);
            return refused();
        }
        b.byte(L::ModuleCount, modules.recordCount(), ModuleCountName);
        int interfaces = 0, digitalIn = 0, digitalOut = 0;
        std::size_t inputs = 0, outputs = 0;
        int k = 0;
        for (modules.first(); !modules.eof(); modules.next(), ++k) {
            const std::string type = Text(modules, "ModulTyp");
            b.module = k;
            b.moduleType = type;
            const auto in = Number(modules, "I_Adress"), out = Number(modules, "O_Adress");
            const auto inLength = Number(modules, "I_Adress_Len"),
                       outLength = Number(modules, "O_Adress_Len");
            // An address is a byte of the address lists too.
            for (const auto& [a, field] : {std::pair{in, "I_Adress"}, std::pair{out, "O_Adress"}})
                if (a && (*a < 0 || *a > 255)) {
                    b.unfit(field, *a, 255);
                    return refused();
                }
            // An empty address is stored as NoAddress, which the import takes as "no address"; 0
            // would be a real one.
            b.word(L::IAdress(k), in, L::NoAddress, "I_Adress");
            b.word(L::OAdress(k), out, L::NoAddress, "O_Adress");
            if (type == DPMasterInterfaceModule) {
                ++interfaces;
                b.counted(L::Kennung, Text(modules, "Kennung"), L::KennungWidth);
            } else if (IsDigitalModule(type)) {
                // The list gets one entry per digital module, its first address, while the sum
                // counts all its bytes. Modules with only outputs take no place here, so the
                // entries stay without gaps.
                if (in) {
                    digitalIn += static_cast<int>(inLength.value_or(0));
                    b.byte(L::DigitalInputList + inputs++, *in, "I_Adress");
                }
                if (out) {
                    digitalOut += static_cast<int>(outLength.value_or(0));
                    b.byte(L::DigitalOutputList + outputs++, *out, "O_Adress");
                }
            } else if (IsAnalogModule(type)) {
                image.putLe16(L::HasAnalog, 1);
            }
            // An unknown type gets neither a code nor descriptors, but its name, addresses and
            // parameters are still written. The loop goes on, and the caller learns of it through
            // the result.
            if (const TModuleType* row = FindModuleType(type)) {
                image.putLe16(L::TypeCode(k), row->code);
                Descriptors(b, k, *row, type, in, inLength, false);
                Descriptors(b, k, *row, type, out, outLength, true);
            } else {
                result = MsgNo(5854);
            }
            b.plain(L::ModulTyp(k), type, L::ModulTypWidth);
            if (Flag(modules, "HasPara")) {
                // Byte 0 is the number of parameter bytes plus 2; the bytes follow from byte 2.
                const auto bytes = modules.fieldByName("Parameter").asBytes();
                // A first byte of 7 means 5 parameter bytes, at 2 to 6 of the field. An empty
                // field or a first byte below 2 counts as none, so n cannot become negative.
                const int n = bytes.empty() || bytes[0] < 2 ? 0 : bytes[0] - 2;
                if (n > L::MaxParameterBytes) {
                    b.unfit(ParameterCountName, n, L::MaxParameterBytes);
                    return refused();
                }
                // Where the field is shorter than its first byte promises, the rest is filled with
                // zeros instead of being read past the end.
                for (int i = 0; i < n; ++i)
                    image.putU8(L::ParameterBytes(k) + static_cast<std::size_t>(i),
                                static_cast<std::size_t>(i) + 2 < bytes.size()
                                    ? bytes[static_cast<std::size_t>(i) + 2]
                                    : 0);
                image.putLe16(L::ParameterCount(k), static_cast<std::uint16_t>(n));
            }
            // Follows the table order like the image slots, so the n-th block of the label text
            // belongs to module n of the image.
            WriteModuleLabelLines(label, modules);
        }
        // From here on a value that does not fit belongs to the CPU row and must not be reported
        // under the last module.
        b.module = -1;
        b.moduleType.clear();
        image.putU8(L::InterfaceCount, static_cast<std::uint8_t>(interfaces)); // one a module at most
        // The sums are checked only now: each length may fit by itself while the total exceeds
        // 255.
        b.byte(L::DigitalInputBytes, digitalIn, "I_Adress_Len");
        b.byte(L::DigitalOutputBytes, digitalOut, "O_Adress_Len");
    }

    // The CPU's own fields.
    b.counted(L::CpuName, Text(cpu, "CpuName"), L::CpuNameWidth);
    const char* ranges[4] = {"ResInput%dVon", "ResInput%dBis", "ResOutput%dVon", "ResOutput%dBis"};
    const std::size_t rangeOffsets[4] = {L::ResInputVon, L::ResInputBis, L::ResOutputVon, L::ResOutputBis};
    for (int r = 0; r < 4; ++r)
        for (int i = 1; i <= 4; ++i) {
            // The placeholder is replaced by the range number: r = 1 and i = 2 give
            // "ResInput2Bis", stored at ResInputBis + 2.
            std::string name = ranges[r];
            name.replace(name.find("%d"), 2, std::to_string(i));
            b.word(rangeOffsets[r] + 2 * static_cast<std::size_t>(i - 1), Number(cpu, name.c_str()),
                   L::NoAddress, name.c_str());
        }
    b.word(L::CpuTyp, Number(cpu, "CpuTyp"), 0, "CpuTyp");
    const char* areas[7] = {"CpuSlaveEStart", "CpuSlaveELen", "CpuSlaveAStart", "CpuSlaveALen",
                            "CpuSlavePRM",    "CpuSlaveDIAG", "CpuSlaveSTATE"};
    for (std::size_t i = 0; i < 7; ++i)
        b.byte(L::SlaveAreas + i, Number(cpu, areas[i]), i == 1 || i == 3 ? 0 : L::NoByte, areas[i]);
    b.counted(L::Symboldateiname, Text(cpu, "Symboldateiname"), L::SymboldateinameWidth);
    const std::pair<std::size_t, const char*> flags[] = {{L::SymboldateiAktiv, "SymboldateiAktiv"},
                                                         {L::Softwareschutz, "Softwareschutz"},
                                                         {L::SperrePAAPAE, "SperrePAAPAE"},
                                                         {L::StartNetzEin, "StartNetzEin"}};
    for (const auto& [off, name] : flags)
        image.putLe16(off, Flag(cpu, name) ? 1 : 0);
    b.plain(L::Datum, Trimmed(Text(cpu, "Datum")), L::DateTimeWidth);
    b.plain(L::Uhrzeit, Trimmed(Text(cpu, "Uhrzeit")), L::DateTimeWidth);
    const std::pair<std::size_t, const char*> words[] = {{L::CpuNr, "CpuNr"},
                                                         {L::Zykluszeit, "Zykluszeit"},
                                                         {L::ZykOverride, "ZykOverride"},
                                                         {L::Anlaufverzoegerung, "Anlaufverzoegerung"},
                                                         {L::Zeitraster, "Zeitraster"},
                                                         {L::Anlaufart, "Anlaufart"},
                                                         {L::Flashsicherung, "Flashsicherung"}};
    for (const auto& [off, name] : words)
        b.word(off, Number(cpu, name), 0, name);
    b.plain(L::CpuTypText, cpuTypeText, L::CpuTypTextWidth);
    // The values written through word() and byte() are judged together here. A value that does not
    // fit outranks an unknown module type, so 5647 replaces a 5854 found earlier.
    if (b.overflow) return refused();
    return result;
}

// Replaces both files or, as far as the way back succeeds, neither, so that an image does not
// stand beside the labels of another export. Shows the failure itself and returns false.
bool ReplaceBoth(const std::string& first, std::string_view firstContent, const std::string& second,
                 std::string_view secondContent) {
    // Must be read before the first replacement, since it is the only copy to go back to. Without
    // content to restore, the first file is deleted again.
    const auto before = platform::fs::readFile(first);
    if (!platform::fs::atomicReplace(first, firstContent)) {
        ShowFileNotWritten(first, errno);
        return false;
    }
    if (platform::fs::atomicReplace(second, secondContent)) return true;
    ShowFileNotWritten(second, errno);
    // The first file goes back to what it was.
    if (before)
        platform::fs::atomicReplace(first, *before);
    else
        platform::fs::deleteFile(first);
    return false;
}

// Returns 0 or 5854 with both files written, 5606 or 5647 with nothing written, and -1 when
// writing failed and the user has already been told.
int ExportCpuImage(const std::string& dataDir, const std::string& imagePath, CpuImageUnfit* unfit) {
    const std::string labelPath = LabelFileOf(imagePath);
    std::error_code ec;
    // An image path that itself ends in ".seq" would have the labels overwrite the image. The
    // second test finds the same file behind two spellings or a link; if the files do not exist
    // yet it reports an error in `ec` and counts as different.
    if (std::filesystem::path(labelPath) == std::filesystem::path(imagePath) ||
        std::filesystem::equivalent(labelPath, imagePath, ec))
        return MsgNo(5606);
    const platform::ui::HourGlassCursor busy; // until the export ends, on every way out
    platform::bytes::Writer image(platform::bytes::Bytes(L::ImageSize, 0));
    std::string label;
    auto& cpu = DataModule1().CPUTable1;
    std::string typeText;
    // With the form open, the text shown in its box is used, otherwise the one that belongs to the
    // stored code. An empty code leaves the text empty and its field in the image zero.
    if (DBForm)
        typeText = DBForm->CpuTyp.Text();
    else if (const auto code = Number(cpu, "CpuTyp"))
        typeText = CpuTypeText(static_cast<int>(*code));
    const int result = FillCpuImage(image, label, cpu, dataDir, typeText, unfit);
    // Only 5647 stops the export. An unknown module type still has both files written and is
    // returned afterwards.
    if (result == MsgNo(5647)) return result;
    const auto& bytes = image.bytes();
    if (!ReplaceBoth(imagePath, std::string_view(reinterpret_cast<const char*>(bytes.data()), L::ImageSize),
                     labelPath, label))
        return -1;
    return result;
}
