/*
 * Brings a CPU image file back into the project tables and the tree. Import reads the file and
 * hands it to CheckCpuImage, whose limits the later reads rely on: counted texts and parameter
 * bytes are read by the counts the image itself holds. FillCpuTable then writes the CPU row,
 * rebuilds the address maps in RangeEA from it, and adds one tree node per module, each filled by
 * RebuildModuleTable. The steps share the current rows of DataModule1's tables and the maps in
 * RangeEA, so their order matters: the CPU row is posted before the first module is added, and the
 * maps the modules occupy are written after the last one.
 */
#include "configurator/ethernet/CPUImp.h"

#include "common/MMessage.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/ethernet/CpuImage.h"
#include "configurator/ethernet/CpuImageLayout.h"
#include "configurator/profibus/ProfiCpu.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDPImp.h"
#include "configurator/profibus/ProfiDPMap.h"
#include "configurator/profibus/ProfiDpGSD2.h"
#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"
#include "platform/fs/userfile.h"
#include "platform/table/table.h"
#include "platform/ui/Screen.h"

#include <array>
#include <filesystem>
#include <optional>

TCPUImp CPUImp;

namespace {

namespace L = cpuimage;
using platform::bytes::ByteSpan;
using platform::table::Table;

// An offset past the end reads as 0 instead of failing, so CheckCpuImage must test the size
// itself: a short image would otherwise look like one with zero counts.
std::uint16_t Word(ByteSpan b, std::size_t off) {
    return platform::bytes::le16At(b, off).value_or(0);
}
std::uint8_t Byte(ByteSpan b, std::size_t off) {
    return platform::bytes::u8At(b, off).value_or(0);
}
// A plain text: up to the first zero byte, at most `width` bytes.
std::string Plain(ByteSpan b, std::size_t off, std::size_t width) {
    platform::bytes::Reader r(b, off);
    return platform::bytes::cp1252ToUtf8(r.fixedString(width));
}
// A counted text whose length the check has held within its field.
std::string Counted(ByteSpan b, std::size_t off) {
    // The length byte comes first and the characters follow it: 3, 'A', 'B', 'C' gives "ABC". The
    // length is taken as it stands, so this may run only on an image that CheckCpuImage has
    // accepted.
    platform::bytes::Reader r(b, off);
    const std::size_t n = r.u8();
    const auto chars = r.take(n);
    return platform::bytes::cp1252ToUtf8(std::string(chars.begin(), chars.end()));
}

// At most the image's size from the file; nothing when it cannot be read or is no plain file (a FIFO
// would hold the import up).
std::optional<platform::bytes::Bytes> ReadImage(const std::string& path) {
    const auto file = platform::fs::openUserFile(path, platform::fs::Want::File);
    if (!file) return std::nullopt;
    platform::bytes::Bytes b(L::ImageSize);
    // The buffer shrinks to what was really read, so a file that is too short is refused by the
    // size test in CheckCpuImage. Bytes beyond the image size are not read at all.
    b.resize(file.readStart(b.data(), b.size()));
    return b;
}

// Clears the field when v equals `empty`, the image's mark for "not set"; otherwise v is stored as
// a number. Without `empty`, 0 and 0xFFFF are stored like other values.
void SetWord(Table& t, const char* field, std::uint16_t v, std::optional<std::uint16_t> empty) {
    if (empty && v == *empty)
        t.fieldByName(field).clear();
    else
        t.fieldByName(field).setAsInteger(v);
}

} // namespace

// Tests the size first, then the mark, then the counts that steer later reads. It changes nothing
// and shows no message, so callers may run it more than once; Import and FillCpuTable both do.
int CheckCpuImage(ByteSpan image) {
    if (image.size() < L::ImageSize || Word(image, L::MarkWord) != L::Mark) return MsgNo(5604);
    const int count = Byte(image, L::ModuleCount);
    if (count > L::MaxModules) return MsgNo(5604);
    // Only the slots in use are tested; what stands in the slots after the module count does not
    // matter, as the import does not read them.
    for (int k = 0; k < count; ++k)
        if (Word(image, L::ParameterCount(k)) > L::MaxParameterBytes) return MsgNo(5604);
    const std::pair<std::size_t, std::size_t> counted[] = {{L::CpuName, L::CpuNameWidth},
                                                           {L::Symboldateiname, L::SymboldateinameWidth},
                                                           {L::Kennung, L::KennungWidth}};
    // The length byte takes one byte of the field, so a length equal to the width is already too
    // long: a field of 9 bytes holds at most 8 characters.
    for (const auto& [off, width] : counted)
        if (Byte(image, off) >= width) return MsgNo(5604);
    return 0;
}

// Expects the module row to be current and in its edit state, and leaves the posting to
// FillCpuTable. The address check at the end can move the focus and so post the row, which is why
// the caller looks at the table's state afterwards.
void TCPUImp::RebuildModuleTable(ByteSpan image, int k) {
    Table& t = DataModule1().DPModulTable1;
    TDBForm* form = DBForm;
    // Writes one address to the row, to its "_Img" twin and to the box on the page. Without an
    // address the two fields keep what the new row gave them and only the box is emptied.
    auto address = [&](std::size_t off, const char* field, const char* img, ui::ComboBox* box) {
        const std::uint16_t a = Word(image, off);
        if (a == L::NoAddress) {
            if (box) box->SetText("");
            return;
        }
        t.fieldByName(field).setAsInteger(a);
        t.fieldByName(img).setAsInteger(a);
        if (box) box->SetText(std::to_string(a));
    };
    address(L::IAdress(k), "I_Adress", "I_Adress_Img", form ? &form->ModulEAdr : nullptr);
    address(L::OAdress(k), "O_Adress", "O_Adress_Img", form ? &form->ModulAAdr : nullptr);
    const std::string type = Plain(image, L::ModulTyp(k), L::ModulTypWidth);
    t.fieldByName("ModulTyp").setAsString(type);
    if (TVForm1) TVForm1->SetSelectedCaption(type);
    // The interface module takes its Kennung from the one text field the image has for it, not
    // from the GSD file. It returns here, so the lengths and the address check below do not apply
    // to it.
    if (type == DPMasterInterfaceModule) {
        const std::string path = Counted(image, L::Kennung);
        t.fieldByName("Kennung").setAsString(path);
        RangeEA.OccupyMasterImage(path);
        return;
    }
    std::string identifier;
    GSDModul.GetModuleIdentifier(type, identifier);
    t.fieldByName("Kennung").setAsString(identifier);
    if (form) form->ModulKennung.SetText(identifier);
    int in = 0, out = 0;
    // An identifier the GSD code cannot interpret does not stop the import: both lengths become 0,
    // also when one had been set before the exception.
    try {
        GSDModul.GetIOLengths(identifier, in, out);
    } catch (const TGsdError&) {
        in = out = 0;
    }
    t.fieldByName("I_Adress_Len").setAsInteger(in);
    t.fieldByName("O_Adress_Len").setAsInteger(out);
    // Comes last because the row must hold its addresses and lengths by then.
    RangeEA.CheckModuleAddresses(1, MapP);
}

int TCPUImp::FillCpuTable(ByteSpan image, const std::string& dataDir, TLabelFile* label) {
    (void)dataDir;
    // Checked before edit(), so a refused image leaves the CPU row untouched.
    if (CheckCpuImage(image) != 0) return MsgNo(5604);
    Table& cpu = DataModule1().CPUTable1;
    cpu.edit();
    cpu.fieldByName("SlaveFamily").setAsString("I/O");
    cpu.fieldByName("StationTyp").setAsString("DPQ20");
    std::string gsd;
    GSDSlave.FindGsdByModel("DPQ20", gsd);
    const auto gsdPath = gsd.empty() ? std::filesystem::path() : TGSDSlave::PathOf(gsd);
    // Without the GSD file the two values set so far are still posted, so the row does not stay in
    // edit state; nothing else of the image is taken over.
    if (gsdPath.empty()) {
        cpu.post();
        return MsgNo(5851);
    }
    GSDSlave.LoadGsd(gsd);

    cpu.fieldByName("CpuName").setAsString(Counted(image, L::CpuName));
    cpu.fieldByName("IOCheck").setAsBoolean(Word(image, L::IOCheck) != 0);
    const char* rangeKinds[4] = {"ResInput", "ResInput", "ResOutput", "ResOutput"};
    const char* rangeEnds[4] = {"Von", "Bis", "Von", "Bis"};
    const std::size_t rangeOffsets[4] = {L::ResInputVon, L::ResInputBis, L::ResOutputVon, L::ResOutputBis};
    // Builds the sixteen field names and their offsets together: r = 2 and i = 3 give
    // "ResOutput3Von", read at ResOutputVon + 4, as each word takes two bytes.
    for (int r = 0; r < 4; ++r)
        for (int i = 1; i <= 4; ++i) {
            const std::string name = rangeKinds[r] + std::to_string(i) + rangeEnds[r];
            SetWord(cpu, name.c_str(), Word(image, rangeOffsets[r] + 2 * static_cast<std::size_t>(i - 1)),
                    L::NoAddress);
        }
    cpu.fieldByName("CpuTyp").setAsInteger(Word(image, L::CpuTyp));
    const char* areas[7] = {"CpuSlaveEStart", "CpuSlaveELen", "CpuSlaveAStart", "CpuSlaveALen",
                            "CpuSlavePRM",    "CpuSlaveDIAG", "CpuSlaveSTATE"};
    // Entries 1 and 3 are lengths, where 0 means empty. The other five are start addresses, where
    // 0 is a valid value and NoByte stands for empty. FillCpuImage writes the same marks.
    for (std::size_t i = 0; i < 7; ++i) {
        const std::uint8_t v = Byte(image, L::SlaveAreas + i);
        SetWord(cpu, areas[i], v, static_cast<std::uint16_t>(i == 1 || i == 3 ? 0 : L::NoByte));
    }
    cpu.fieldByName("Symboldateiname").setAsString(Counted(image, L::Symboldateiname));
    cpu.fieldByName("SymboldateiAktiv").setAsBoolean(Word(image, L::SymboldateiAktiv) != 0);
    cpu.fieldByName("CpuNr").setAsInteger(Word(image, L::CpuNr));
    cpu.fieldByName("Datum").setAsString(Plain(image, L::Datum, L::DateTimeWidth));
    cpu.fieldByName("Uhrzeit").setAsString(Plain(image, L::Uhrzeit, L::DateTimeWidth));
    const std::pair<std::size_t, const char*> words[] = {{L::Zykluszeit, "Zykluszeit"},
                                                         {L::ZykOverride, "ZykOverride"},
                                                         {L::Anlaufverzoegerung, "Anlaufverzoegerung"},
                                                         {L::Zeitraster, "Zeitraster"},
                                                         {L::Anlaufart, "Anlaufart"},
                                                         {L::Flashsicherung, "Flashsicherung"}};
    for (const auto& [off, name] : words)
        cpu.fieldByName(name).setAsInteger(Word(image, off));
    cpu.fieldByName("Softwareschutz").setAsBoolean(Word(image, L::Softwareschutz) != 0);
    cpu.fieldByName("SperrePAAPAE").setAsBoolean(Word(image, L::SperrePAAPAE) != 0);
    cpu.fieldByName("StartNetzEin").setAsBoolean(Word(image, L::StartNetzEin) != 0);

    // The CPU's maps from its reserved ranges and slave areas, as its page now shows them.
    if (DBForm) DBForm->ShowFields(NodeCpu);
    // The maps are emptied and the old reservations released before the ranges are marked anew.
    // WriteMaps has to come before the post below, while the CPU row can still be changed.
    RangeEA.ClearMaps();
    RangeEA.ReleaseReservedRanges();
    RangeEA.MarkReservedRanges();
    Cpu.WriteMaps(NodeCpu);
    cpu.post();
    if (TVForm1) TVForm1->SetSelectedCaption(cpu.fieldByName("CpuName").asString());
    if (DBForm) DBForm->StationstypChange(nullptr);
    GSDModul.ClearParameterBuffer();

    // The modules: their rows are written once, at the end, and so are the CPU's maps they occupy.
    ui::TreeNode* last = nullptr;
    Table& modules = DataModule1().DPModulTable1;
    const int count = Byte(image, L::ModuleCount);
    for (int k = 0; k < count; ++k) {
        // A new module row loads its owner's maps from the CPU row, which holds them only at the end: the
        // maps of the modules so far are kept across it.
        const auto in = RangeEA.InputMapEntries, out = RangeEA.OutputMapEntries;
        ui::TreeNode* node = TVForm1 ? TVForm1->AddNode(14) /* a module below the CPU */ : nullptr;
        RangeEA.InputMapEntries = in;
        RangeEA.OutputMapEntries = out;
        // Without a node there is no new row, and going on would overwrite the row of the module
        // before.
        if (!node) continue;
        // The batch begins with the first node that was really added; `last` then tells the end of
        // the function that there is a batch to close.
        if (!last) modules.beginBatch();
        last = node;
        modules.edit();
        RebuildModuleTable(image, k);
        // A refused address range moves the focus to the page's address box, and the label grid it leaves
        // posts the row and may move the table: the module's row is found again for the rest of it.
        if (modules.state() != platform::table::State::Edit &&
            modules.state() != platform::table::State::Insert) {
            // Records count from 1 and nodes from 0: the node with index 2 owns record 3, reached
            // by first() and moveBy(2).
            if (modules.recNo() != node->Index() + 1) {
                modules.first();
                modules.moveBy(node->Index());
            }
            modules.edit();
        }
        int length = 0;
        const std::string type = modules.fieldByName("ModulTyp").asString();
        if (GSD.ReadModuleParamLength(gsdPath, type, length) == 0 && length > 0) {
            // The row's layout has two bytes in front of the parameters: n + 2, then the module
            // number. With n = 5 in module 3 the array starts with 7, 3 and the five bytes follow
            // at 2 to 6. CheckCpuImage has limited n, so they fit into the 255 bytes; the rest
            // stays zero.
            const int n = Word(image, L::ParameterCount(k));
            std::array<std::uint8_t, 255> bytes{};
            bytes[0] = static_cast<std::uint8_t>(n + 2);
            bytes[1] = static_cast<std::uint8_t>(k);
            for (int i = 0; i < n; ++i)
                bytes[static_cast<std::size_t>(i) + 2] =
                    Byte(image, L::ParameterBytes(k) + static_cast<std::size_t>(i));
            modules.fieldByName("HasPara").setAsBoolean(true);
            modules.fieldByName("Parameter").setAsBytes(ByteSpan(bytes.data(), bytes.size()));
        }
        if (label) ReadModuleLabel(*label, modules);
        modules.post();
    }
    if (last) {
        // Only now do the maps hold all modules; they are written once, before the batch ends.
        Cpu.WriteMaps(NodeModul);
        if (modules.active()) modules.endBatch();
        if (TVForm1) TVForm1->CurrentNode = last->Parent();
    }
    if (TVForm1) ui::application().Repaint(TVForm1->TreeView1);
    return 0;
}

// A missing image returns 0 at once, without a message and without ending the edit. The exits
// after that go through `finish`, which shows the failure and ends the tree's edit state.
int TCPUImp::Import(ui::TreeNode* node, const std::string& dataDir, const std::string& imagePath) {
    if (!node || !TVForm1) return MsgNo(5000);
    std::error_code ec;
    if (!std::filesystem::exists(imagePath, ec)) return 0;
    // The module rows that follow read the same GSD files again and again: read each once.
    const TGsdReadScope gsdReadings;
    auto finish = [&](int result) {
        if (result != 0) ShowMessageById(static_cast<unsigned>(result));
        TVForm1->EndEdit(0);
        return result;
    };
    const auto image = ReadImage(imagePath);
    // A file that cannot be read or is no image leaves the new CPU with its defaults.
    if (!image || CheckCpuImage(*image) != 0) {
        // The post is made only from Edit or Insert, so that a table that is closed or merely
        // browsing is left alone.
        auto& cpu = DataModule1().CPUTable1;
        if (cpu.active() &&
            (cpu.state() == platform::table::State::Edit || cpu.state() == platform::table::State::Insert))
            cpu.post();
        return finish(MsgNo(5604));
    }
    TLabelFile label;
    const std::string labelPath = LabelFileOf(imagePath);
    // The label file is optional: without it the modules are imported with no labels. One that
    // exists but cannot be opened stops the import before a row is changed.
    const bool labelOpen = std::filesystem::exists(labelPath, ec);
    if (labelOpen && !label.Open(labelPath)) return finish(MsgNo(5606));
    const std::string cpuTable = TTVForm1::TableOfNode(node);
    if (!platform::fs::findCaseInsensitive(dataDir, cpuTable)) return finish(0);
    const platform::ui::HourGlassCursor busy; // until the CPU and its modules are read
    // Insert is switched off while the modules are added and then gets the user's setting back,
    // whichever result FillCpuTable returns.
    const bool insert = TVForm1->Insert.Checked();
    TVForm1->Insert.SetChecked(false);
    const int result = FillCpuTable(*image, dataDir, labelOpen ? &label : nullptr);
    TVForm1->Insert.SetChecked(insert);
    if (TVForm1->CurrentNode) TVForm1->TreeView1.SetSelected(TVForm1->CurrentNode);
    ui::application().Repaint(TVForm1->TreeView1);
    return finish(result);
}
