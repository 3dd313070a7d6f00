#include "configurator/profibus/ProfiDPImp.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/profibus/ProfiBusPara.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDPHost.h"
#include "configurator/profibus/ProfiDPMap.h"
#include "configurator/profibus/ProfiDpGSD2.h"
#include "configurator/profibus/ProfiFormPages.h"
#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <filesystem>
#include <optional>

TProfiParaImp ProfiParaImp;
TProfiDPImp ProfiDPImp;

namespace {

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The text after `key` in the line, from the key's position + its length to the end; empty without it.
std::string After(const std::string& line, const std::string& key) {
    const auto at = line.find(key);
    return at == std::string::npos ? std::string() : line.substr(at + key.size());
}

} // namespace

bool TLabelFile::Open(const std::string& path) {
    lines_.clear();
    next_ = 0;
    const auto text = platform::fs::readFile(path);
    if (!text) return false;
    const std::string utf8 =
        platform::bytes::isValidUtf8(*text) ? *text : platform::bytes::cp1252ToUtf8(*text);
    std::size_t start = 0;
    while (start < utf8.size()) {
        auto end = utf8.find('\n', start);
        if (end == std::string::npos) end = utf8.size();
        std::string line = utf8.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

bool TLabelFile::ReadLine(std::string& line) {
    if (Eof()) {
        line.clear();
        return false;
    }
    line = lines_[next_++];
    return true;
}

dpimage::ModuleLabel ReadModuleLabel(TLabelFile& file) {
    dpimage::ModuleLabel label;
    std::string line;
    file.ReadLine(line);
    label.Logo = After(line, "Logo= ");
    file.ReadLine(line);
    label.Title = After(line, "Title= ");
    for (std::size_t i = 0; i < 8; ++i) {
        file.ReadLine(line);
        // TAB, operand, TAB, operand again, TAB, text: the operand without blanks and the text trimmed.
        const auto tab1 = line.find('\t', 1);
        std::string oper = line.size() > 1
                               ? line.substr(1, tab1 == std::string::npos ? std::string::npos : tab1 - 1)
                               : std::string();
        oper.erase(std::remove(oper.begin(), oper.end(), ' '), oper.end());
        label.Oper[i] = oper;
        const auto tab2 = tab1 == std::string::npos ? std::string::npos : line.find('\t', tab1 + 1);
        label.Line[i] = tab2 == std::string::npos ? std::string() : Trim(line.substr(tab2 + 1));
    }
    file.ReadLine(line);
    label.Oper[8] = After(line, "FooderOp= ");
    file.ReadLine(line);
    label.Line[8] = After(line, "FooderText= ");
    file.ReadLine(line);
    return label;
}

void ReadModuleLabel(TLabelFile& file, platform::table::Table& modules) {
    const dpimage::ModuleLabel label = ReadModuleLabel(file);
    modules.edit();
    modules.fieldByName("Logo").setAsString(label.Logo);
    modules.fieldByName("EtikettTitle").setAsString(label.Title);
    for (std::size_t i = 0; i < 9; ++i) {
        const std::string n = std::to_string(i + 1);
        modules.fieldByName("Oper" + n).setAsString(label.Oper[i]);
        modules.fieldByName("EtikettLine" + n).setAsString(label.Line[i]);
    }
}

void TProfiParaImp::SeekSlaveSection(TLabelFile& file, int count) {
    const std::string section = "[Slave" + std::to_string(count) + "]";
    std::string line;
    while (file.ReadLine(line))
        if (line.find(section) != std::string::npos) return;
}

std::string TProfiParaImp::SlaveGsdPath(dpimage::ByteSpan image, std::size_t record) {
    const std::string name = dpimage::SlaveGsdName(image, record);
    if (name.empty()) return {};
    const auto found = TGSDSlave::PathOf(name);
    return (found.empty() ? TGSDSlave::GsdFolder() / name : found).string();
}

// --- the import -----------------------------------------------------------------------------------------

namespace {

using platform::table::Table;
using namespace dpimage;

// Values of an image the import has found readable (ImageReadable): every position used lies inside it.
std::uint8_t U8(ByteSpan image, std::size_t at) {
    return platform::bytes::u8At(image, at).value_or(0);
}
std::uint16_t Le16(ByteSpan image, std::size_t at) {
    return platform::bytes::le16At(image, at).value_or(0);
}
std::string TextAt(ByteSpan image, std::size_t at, std::size_t width) {
    if (at >= image.size()) return {};
    platform::bytes::Reader r(image, at);
    return platform::bytes::cp1252ToUtf8(r.fixedString(std::min(width, image.size() - at)));
}

void SetEdit(const char* name, const std::string& text) {
    if (!DBForm) return;
    if (ui::Edit* e = ui::control<ui::Edit>(*DBForm, name)) e->SetText(text);
}
std::string EditText(const char* name) {
    const ui::Edit* e = DBForm ? ui::control<ui::Edit>(*DBForm, name) : nullptr;
    return e ? e->Text() : std::string();
}

// The page edits of the master's reserved ranges, in the order of the image's 16 fields.
constexpr const char* ReservedEdits[16] = {
    "EAdrVon1", "EAdrBis1", "EAdrVon2", "EAdrBis2", "EAdrVon3", "EAdrBis3", "EAdrVon4", "EAdrBis4",
    "AAdrVon1", "AAdrBis1", "AAdrVon2", "AAdrBis2", "AAdrVon3", "AAdrBis3", "AAdrVon4", "AAdrBis4"};

std::string BaudRateText(int code) {
    switch (code) {
    case 0:
        return "9.6";
    case 1:
        return "19.2";
    case 2:
        return "93.75";
    case 3:
        return "187.5";
    case 4:
        return "500";
    case 7:
        return "3000";
    case 8:
        return "6000";
    case 9:
        return "12000";
    default:
        return "1500";
    }
}

// The remembered master's `ResInteger1` between the bus parameters and the master record.
std::uint16_t RememberedResInteger1 = 0;

// The parameter data of a slave parameter set: response monitoring and the watchdog factors into the
// LAN, freeze and sync; the ident number.
std::uint16_t ReadPrmData(ByteSpan image, std::size_t s) {
    Table& slave = DataModule1().DPSlaveTable1;
    const std::uint8_t status = U8(image, s + StationStatus);
    slave.edit();
    slave.fieldByName("Ansprechueberw").setAsBoolean((status & StatusResponse) != 0);
    const int position = DBTool.OpenRelatedTable(NodeDPSlave, NodeLan);
    if (position < 0) {
        ShowMessageById(MsgNo(5621));
    } else {
        Table& lan = DataModule1().LANTable1;
        lan.first();
        lan.moveBy(position);
        const int wdf1 = U8(image, s + Wdf1), wdf2 = U8(image, s + Wdf2);
        lan.edit();
        lan.fieldByName("WDF1").setAsInteger(wdf1);
        lan.fieldByName("WDF2").setAsInteger(wdf2);
        long long d = DigitsOf(EditText("AnsprechTdr")).value_or(0);
        const long long ansprech = d * wdf1 * wdf2 * 10 / 100;
        lan.fieldByName("Ansprech").setAsInteger(static_cast<std::int32_t>(ansprech));
        SetEdit("Ansprech", std::to_string(ansprech));
        lan.post();
        DBTool.ReopenNodeTable(NodeDPSlave, NodeLan);
        SetEdit("WDF1", std::to_string(wdf1));
        SetEdit("WDF2", std::to_string(wdf2));
        slave.edit();
    }
    if (status & StatusFreeze) slave.fieldByName("Freezfaehig").setAsBoolean(true);
    if (status & StatusSync) slave.fieldByName("Syncfaehig").setAsBoolean(true);
    return platform::bytes::be16At(image, s + IdentNumber).value_or(0);
}

} // namespace

void TProfiParaImp::ReadBusParameters(ui::TreeNode* node, ByteSpan image) {
    RememberedResInteger1 = Le16(image, dpimage::ResInteger1);
    const int kind = TTVForm1::NodeType(node);
    const int position = kind != NodeLan ? DBTool.OpenRelatedTable(kind, NodeLan) : node->Index();
    Table& lan = DataModule1().LANTable1;
    if (position < 0 || !lan.active() || position >= lan.recordCount()) return;
    lan.first();
    lan.moveBy(position);
    lan.edit();
    auto trim = [](std::string t) {
        const auto b = t.find_first_not_of(' ');
        return b == std::string::npos ? std::string() : t.substr(b, t.find_last_not_of(' ') - b + 1);
    };
    lan.fieldByName("Busbezeichnung").setAsString(trim(TextAt(image, Busbezeichnung, 41)));
    const std::string rate = BaudRateText(U8(image, BaudRateCode));
    lan.fieldByName("Baudrate").setAsString(rate);
    if (DBForm) {
        const auto& items = DBForm->Baudrate.Items();
        const auto it = std::find(items.begin(), items.end(), rate);
        DBForm->Baudrate.SetItemIndex(it == items.end() ? -1 : static_cast<int>(it - items.begin()));
        DBForm->Baudrate.SetText(rate);
        BUSPARA.ApplyBaudRate(*DBForm, rate, false);
    }
    lan.fieldByName("Repeater").setAsBoolean(U8(image, Repeater) == 1);
    const long delta = U8(image, DeltaTdr) | U8(image, DeltaTdr + 1) << 8 | U8(image, DeltaTdr + 2) << 16;
    lan.fieldByName("DeltaTdr").setAsInteger(static_cast<std::int32_t>(delta));
    lan.fieldByName("GapFaktor").setAsInteger(U8(image, GapFaktor));
    lan.fieldByName("HSA").setAsInteger(U8(image, HSA));
    // "1,25" from 125: the first digit, a comma, the next two.
    const std::string digits = std::to_string(U8(image, ResponseFactor));
    const std::string factor = digits.substr(0, 1) + "," + digits.substr(1, 2);
    lan.fieldByName("AnsprechueberwTtr").setAsString(factor);
    const std::uint32_t ttr = platform::bytes::le32At(image, Ttr).value_or(0);
    lan.fieldByName("Ttr").setAsInteger(static_cast<std::int32_t>(ttr));
    lan.fieldByName("PollTimeout").setAsInteger(Le16(image, PollTimeout));
    lan.fieldByName("DCT").setAsInteger(Le16(image, DCT));
    lan.fieldByName("T_id1").setAsInteger(Le16(image, T_id1));
    lan.fieldByName("T_id2").setAsInteger(Le16(image, T_id2));
    lan.fieldByName("T_rdy").setAsInteger(Le16(image, T_rdy));
    SetEdit("DeltaTdr", std::to_string(delta));
    SetEdit("GAP", std::to_string(U8(image, GapFaktor)));
    SetEdit("HSA", std::to_string(U8(image, HSA)));
    SetEdit("AnsprechTdr", ResponseFactorShown(factor));
    SetEdit("TTR", std::to_string(ttr));
    SetEdit("PollTimeout", std::to_string(Le16(image, PollTimeout)));
    SetEdit("DCT", std::to_string(Le16(image, DCT)));
    lan.post();
    if (kind != NodeLan) DBTool.ReopenNodeTable(kind, NodeLan);
}

void TProfiParaImp::ReadHost(ByteSpan image) {
    Table& t = DataModule1().DPHostTable1;
    if (!t.active()) return;
    t.edit();
    t.fieldByName("ResInteger1").setAsInteger(RememberedResInteger1);
    t.fieldByName("StationName").setAsString(TextAt(image, StationName, StationNameWidth));
    t.fieldByName("HostStationstyp").setAsString(TextAt(image, HostStationstyp, HostStationstypWidth));
    // The reserved ranges through the page, whose marking empties what it refuses.
    RangeEA.ReleaseReservedRanges();
    for (std::size_t i = 0; i < 16; ++i) {
        const std::string field = TextAt(image, ReservedRanges + i * ReservedRangeWidth, ReservedRangeWidth);
        SetEdit(ReservedEdits[i], field.empty() ? std::string() : field.substr(1, 3));
    }
    RangeEA.MarkReservedRanges();
    for (std::size_t i = 0; i < 16; ++i) {
        const std::string text = EditText(ReservedEdits[i]);
        platform::table::Field& f = t.fieldByName(ReservedRangeFields[i]);
        if (text.empty())
            f.clear();
        else
            f.setAsString(text);
    }
    DPHost.WriteMaps(NodeDPHost);
    t.post();
}

void TProfiParaImp::ReadMaster(ByteSpan image) {
    Table& t = DataModule1().DPHostTable1;
    if (!t.active()) return;
    t.edit();
    const std::string address = std::to_string(U8(image, BusMasterAddress));
    t.fieldByName("BusAdresse").setAsInteger(U8(image, BusMasterAddress));
    ProfiAdress.UseAddress(address);
    ProfiAdress.SavePool(NodeDPHost);
    ProfiAdress.ReleaseAddress(address);
    const std::string name = TextAt(image, StationName2, StationNameWidth);
    t.edit();
    t.fieldByName("StationName").setAsString(name);
    if (TVForm1) TVForm1->SetSelectedCaption(address + " - " + name);
    t.fieldByName("Fehlermeldemodus").setAsInteger(U8(image, dpimage::Fehlermeldemodus));
    t.fieldByName("Ansprechueberw").setAsBoolean(U8(image, dpimage::Ansprechueberw) == 1);
    t.post();
}

int TProfiParaImp::ReadSlaves(ByteSpan image, TLabelFile* labels) {
    if (!TVForm1) return 0;
    const auto records = SlaveRecords(image);
    if (!records) return MsgNo(5604);
    int count = 0;
    for (const SlaveRecord& record : *records) {
        const ByteSpan r = image.first(record.position + record.length);
        const auto parts = ParseSlave(r, record.position + HeaderSize);
        if (!parts) return MsgNo(5604);
        // 1. The slave node; the tree refuses it, or the master has no slave table: the import ends.
        ui::TreeNode* node = TVForm1->AddNode(13);
        if (!node) return 0;
        if (!platform::fs::findCaseInsensitive(ProjectDataDir(), TTVForm1::TableOfNode(node))) return 0;
        Table& slave = DataModule1().DPSlaveTable1;
        // 2. The bus address, taken in the LAN's pool.
        const std::string address = std::to_string(r[record.position + HeaderStation]);
        slave.edit();
        slave.fieldByName("BusAdresse").setAsInteger(r[record.position + HeaderStation]);
        if (DBForm) DBForm->SlaveAdresse.SetText(address);
        ProfiAdress.UseAddress(address);
        ProfiAdress.SavePool(NodeDPSlave);
        // 3.-5. The parts of the set, the error report mode, the names and the module count.
        const std::size_t s = record.position + HeaderSize;
        slave.edit();
        slave.fieldByName("Fehlermeldemodus").setAsInteger(r[parts->userData + UserDataErrorMode]);
        std::string gsd = TextAt(r, parts->description + DescGsdName, DescGsdNameWidth);
        if (gsd == "TELKAR06.GSD") gsd = "TELKAR07.gsd";
        const std::string name = TextAt(r, parts->description + DescSlaveName, DescSlaveNameWidth);
        slave.fieldByName("SlaveName").setAsString(name);
        TVForm1->SetSelectedCaption(address + " - " + name);
        const int modules = r[parts->description + DescModuleCount];
        // 6. The GSD file by name, else by the ident number of the parameter data.
        if (gsd.empty() || TGSDSlave::PathOf(gsd).empty()) {
            const std::uint16_t ident = ReadPrmData(r, s);
            std::string found;
            GSDSlave.FindGsdByIdent(ident, found);
            if (found.empty() || TGSDSlave::PathOf(found).empty()) {
                slave.edit();
                slave.post();
                return MsgNo(5851);
            }
            gsd = found;
        }
        const std::filesystem::path gsdPath = TGSDSlave::PathOf(gsd);
        // 7. Name, family and station type of the GSD file, through the page as the user would choose them.
        slave.edit();
        slave.fieldByName("GSD_Name").setAsString(gsd);
        std::string family, model;
        GSD.ReadSlaveFamily(gsdPath, family);
        GSD.ReadModelName(gsdPath, model);
        slave.fieldByName("SlaveFamily").setAsString(family);
        slave.fieldByName("StationTyp").setAsString(model);
        if (DBForm) {
            DBForm->SlaveFamilie.SetText(family);
            DBForm->SlaveFamilieChange();
            DBForm->Stationstyp.SetText(model);
            DBForm->StationstypChange(nullptr);
        }
        GSDSlave.LoadGsd(gsd);
        // 8.-9. The parameter data and the slave's own user parameter bytes.
        ReadPrmData(r, s);
        GSDModul.ClearParameterBuffer();
        const std::size_t own = std::min<std::size_t>(GSDSlave.UserPrmDataLen, ParamBuffer.size());
        for (std::size_t i = 0; i < own; ++i)
            ParamBuffer[i] = U8(r, s + UserParams + i);
        slave.edit();
        slave.fieldByName("Parameter")
            .setAsBytes(platform::bytes::ByteSpan(ParamBuffer.data(), ParamBuffer.size()));
        slave.post();
        // 10.-11. The modules, with their labels from the slave's section. The parameter bytes after the
        // slave's own belong to the modules that had them when the image was written.
        if (labels && modules != 0) SeekSlaveSection(*labels, count);
        std::size_t parameter = s + UserParams + own;
        const std::size_t moduleBytes = UserParameterBytes(r, s) > own ? UserParameterBytes(r, s) - own : 0;
        std::vector<std::size_t> counts;
        for (int i = 0; i < modules; ++i) {
            int length = 0;
            const std::string type = ReadModuleEntry(r, parts->firstModule + i * ModuleEntrySize).type;
            if (GSD.ReadModuleParamLength(gsdPath, type, length) != 0 || length < 0) length = 0;
            counts.push_back(static_cast<std::size_t>(length));
        }
        const std::vector<bool> withParameters = ModulesWithParameters(counts, moduleBytes);
        std::size_t entry = parts->firstModule;
        ui::TreeNode* last = node;
        // A slave's module rows are written in one batch of their table, and the master's maps once after
        // them (a module's own map write would write the master row once a module).
        std::optional<platform::table::BatchScope> batch;
        for (int i = 0; i < modules; ++i) {
            // The new node's record loads the maps from the master row, which holds this slave's modules
            // only once they are written: the maps of the import stay.
            const auto inputs = RangeEA.InputMapEntries, outputs = RangeEA.OutputMapEntries;
            ui::TreeNode* moduleNode = TVForm1->AddNode(14);
            RangeEA.InputMapEntries = inputs;
            RangeEA.OutputMapEntries = outputs;
            if (!moduleNode) continue; // more modules than the slave's GSD allows
            last = moduleNode;
            Table& m = DataModule1().DPModulTable1;
            if (!batch) batch.emplace(&m);
            const ModuleEntry e = ReadModuleEntry(r, entry);
            const std::string type = TextAt(r, entry + EntryType, EntryTypeWidth);
            std::string identifier;
            GSDModul.GetModuleIdentifier(e.type, identifier);
            int in = 0, out = 0;
            try {
                GSDModul.GetIOLengths(identifier, in, out);
            } catch (const TGsdError&) {
                in = out = 0;
            }
            TVForm1->SetSelectedCaption(type);
            bool placed = true;
            if (DBForm) {
                DBForm->ModulEAdr.SetText(e.in ? std::to_string(*e.in) : std::string());
                DBForm->ModulAAdr.SetText(e.out ? std::to_string(*e.out) : std::string());
                DBForm->ModulKennung.SetText(identifier);
                placed = RangeEA.CheckModuleAddresses(1, MapDP);
            }
            // The row is written after the check: a refused range moves the focus to the page's address
            // box, and the label grid it leaves rebuilds its lines from the module table, which posts the
            // row and moves the table: the module's row is found again.
            if (m.recNo() != moduleNode->Index() + 1) {
                m.first();
                m.moveBy(moduleNode->Index());
            }
            m.edit();
            m.fieldByName("ModulTyp").setAsString(type);
            m.fieldByName("Kennung").setAsString(identifier);
            m.fieldByName("I_Adress_Len").setAsInteger(in);
            m.fieldByName("O_Adress_Len").setAsInteger(out);
            m.fieldByName("Konsistenz").setAsBoolean(e.consistent);
            // A module whose addresses collide is stored without them, as a module save stores it.
            for (const char* f : {"I_Adress", "I_Adress_Img", "O_Adress", "O_Adress_Img"})
                m.fieldByName(f).clear();
            if (placed && e.in) {
                m.fieldByName("I_Adress").setAsInteger(*e.in);
                m.fieldByName("I_Adress_Img").setAsInteger(*e.in);
            }
            if (placed && e.out) {
                m.fieldByName("O_Adress").setAsInteger(*e.out);
                m.fieldByName("O_Adress_Img").setAsInteger(*e.out);
            }
            // The slot position and lowest slot number of the module's parameter description, as a module
            // save stores them.
            if (DBForm && GSDModul.ReadUserParameters(e.type, DBForm->ParaGrid) == 0) {
                m.edit();
                for (auto [field, text] :
                     {std::pair{"SlotPos", GSDModul.SlotOffset}, {"SlotMin", GSDModul.SlotMinimum}})
                    if (const auto v = NumberOf(text))
                        m.fieldByName(field).setAsInteger(*v);
                    else
                        m.fieldByName(field).clear();
            }
            const std::size_t index = (entry - parts->firstModule) / ModuleEntrySize;
            if (index < withParameters.size() && withParameters[index]) {
                const std::size_t length = counts[index];
                m.edit();
                m.fieldByName("HasPara").setAsBoolean(true);
                GSDModul.ClearParameterBuffer();
                for (std::size_t k = 0; k < length && k < ParamBuffer.size(); ++k)
                    ParamBuffer[k] = U8(r, parameter + k);
                parameter += length;
                m.fieldByName("Parameter")
                    .setAsBytes(platform::bytes::ByteSpan(ParamBuffer.data(), ParamBuffer.size()));
            }
            if (labels) ReadModuleLabel(*labels, m);
            m.edit();
            m.post();
            entry += ModuleEntrySize;
        }
        if (batch) {
            batch->end();
            DPHost.WriteMaps(NodeModul);
        }
        // 12. The slave (the parent of the last module added) or the master becomes the current node.
        if (last->Parent()) TVForm1->TreeView1.SetSelected(last->Parent());
        ++count;
    }
    return 0;
}

namespace {

// An image read whole and found readable, with the label file beside it read when there is one.
struct OpenedImage {
    int refused = 0; // 5604 (the image, shown with its path), 5606 (its label file)
    Bytes image;
    TLabelFile labels;
    bool labelsOpen = false;
};

OpenedImage OpenImage(const std::string& path) {
    OpenedImage o;
    auto refuse = [&](int message) {
        if (message == MsgNo(5604))
            ShowMessageByIdWithName(static_cast<unsigned>(message), path);
        else
            ShowMessageById(static_cast<unsigned>(message));
        o.refused = message;
        return std::move(o);
    };
    const auto text = platform::fs::readFile(path);
    if (!text) return refuse(MsgNo(5604));
    o.image.assign(text->begin(), text->end());
    // Every position the import reads is checked before any record changes.
    if (!ImageReadable(o.image)) return refuse(MsgNo(5604));
    const std::string labelPath = LabelFileOf(path);
    std::error_code ec;
    o.labelsOpen = std::filesystem::exists(labelPath, ec);
    if (o.labelsOpen && (!std::filesystem::is_regular_file(labelPath, ec) || !o.labels.Open(labelPath)))
        return refuse(MsgNo(5606));
    return o;
}

} // namespace

int TProfiDPImp::CheckFile(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return 0;
    return OpenImage(path).refused;
}

int TProfiDPImp::ImportFile(ui::TreeNode* node, const std::string& directory, const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return 0;
    // The module rows that follow read the same GSD files again and again: read each once.
    const TGsdReadScope gsdReadings;
    OpenedImage opened = OpenImage(path);
    if (opened.refused != 0) return opened.refused;
    const Bytes& image = opened.image;
    if (!node || !TVForm1 || !platform::fs::findCaseInsensitive(directory, TTVForm1::TableOfNode(node)))
        return 0;
    const platform::ui::HourGlassCursor busy; // until the import ends
    const bool insert = TVForm1->Insert.Checked();
    TVForm1->Insert.SetChecked(false);
    ProfiParaImp.ReadBusParameters(node, image);
    ProfiParaImp.ReadHost(image);
    ProfiParaImp.ReadMaster(image);
    const int result = ProfiParaImp.ReadSlaves(image, opened.labelsOpen ? &opened.labels : nullptr);
    if (result != 0) ShowMessageById(static_cast<unsigned>(result));
    TVForm1->Insert.SetChecked(insert);
    TVForm1->TreeView1.SetSelected(node);
    TVForm1->EndEdit(0);
    return result;
}
