#include "configurator/profibus/ProfiDPExp.h"

#include "common/MException.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/profibus/ProfiBusPara.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDpGSD2.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"
#include "platform/ui/Screen.h"

#include <algorithm>

TProfiDPExp ProfiDPExp;

namespace {

using platform::table::Table;
using namespace dpimage;

// A project table opened on its own, at row `index`; nothing for an empty name (a parent without children)
// or when the row is not there. A table that a row names but is missing throws (LinkedTableFile): an
// image without its rows would look whole.
std::unique_ptr<Table> RowOf(const std::string& directory, const std::string& name, int index) {
    const auto file = LinkedTableFile(directory, name);
    if (!file) return nullptr;
    auto t = std::make_unique<Table>();
    t->setDatabaseName(directory);
    t->setTableName(file->filename().string());
    t->open();
    t->first();
    if (index < 0 || index >= t->recordCount()) return nullptr;
    t->moveBy(index);
    return t;
}

std::string Str(Table& t, const char* name) {
    platform::table::Field* f = t.findField(name);
    return f && !f->isNull() ? f->asString() : std::string();
}
std::optional<long long> Int(Table& t, const char* name) {
    platform::table::Field* f = t.findField(name);
    if (!f || f->isNull()) return std::nullopt;
    return f->asInteger();
}
bool Bool(Table& t, const char* name) {
    platform::table::Field* f = t.findField(name);
    return f && !f->isNull() && f->asBoolean();
}
std::vector<std::uint8_t> BytesOf(Table& t, const char* name, std::size_t count) {
    std::vector<std::uint8_t> out(count, 0);
    platform::table::Field* f = t.findField(name);
    if (!f || f->isNull()) return out;
    const auto b = f->asBytes();
    std::copy_n(b.begin(), std::min(b.size(), count), out.begin());
    return out;
}

// The items of an identifier text as bytes; false for an item that is no byte.
bool ConfigBytes(const std::string& identifier, std::vector<std::uint8_t>& out) {
    int position = 1;
    std::string item;
    for (;;) {
        long long value = 0;
        try {
            GSDParse.NextListItem(",", identifier, position, item);
            if (item.empty()) return true;
            value = TGSDParse::ToNumber(item);
        } catch (const TGsdError&) {
            return false;
        }
        if (value < 0 || value > 255) return false;
        out.push_back(static_cast<std::uint8_t>(value));
    }
}

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || static_cast<unsigned char>(s.back()) < 32))
        s.pop_back();
    return s;
}

// Why the last master read stopped at a slave's GSD file; its message needs the file's name.
std::optional<TGsdRefusal> RefusedGsd;

// One slave row with its modules; 0 or the message number that stops the export.
int ReadSlave(Table& row, const std::string& directory, const ImageMaster& master, ImageSlave& s) {
    s.address = Int(row, "BusAdresse").value_or(0);
    s.errorMode = Int(row, "Fehlermeldemodus").value_or(0);
    s.name = Str(row, "SlaveName");
    s.gsdName = CurrentGsdName(Str(row, "GSD_Name"));
    s.responseMonitoring = Bool(row, "Ansprechueberw");
    // A slave whose GSD file is missing or faulty is named by that file, not by a baud rate the file
    // seems to lack.
    if (auto refused = TGSD::RefusalOf(s.gsdName)) {
        RefusedGsd = std::move(refused);
        return static_cast<int>(RefusedGsd->number);
    }
    s.baudRateSupported = BUSPARA.GsdSupportsBaudRate(master.baudRate, s.gsdName);
    if (!s.baudRateSupported) return 0;
    // The slave's GSD data, read into a record of its own.
    const std::filesystem::path gsd = TGSDSlave::PathOf(s.gsdName);
    GSDSlave = TGSDSlave();
    if (gsd.empty() || GSD.ReadSlaveKeys(gsd) != 0) return MsgNo(5851);
    s.ident = GSDSlave.IdentNumber;
    s.freeze = GSDSlave.FreezeModeSupp != 0;
    s.sync = GSDSlave.SyncModeSupp != 0;
    const std::size_t userLength = std::min<std::size_t>(GSDSlave.UserPrmDataLen, 255);
    const auto userParams = SlaveParameterBytes(row);
    s.userParams.assign(userParams.begin(), userParams.begin() + static_cast<std::ptrdiff_t>(userLength));
    auto modules = RowOf(directory, Str(row, "DBModule"), 0);
    s.hasModuleTable = modules != nullptr;
    if (!modules) return 0;
    for (modules->first(); !modules->eof(); modules->next()) {
        ImageModule m;
        Table& t = *modules;
        if (!ConfigBytes(Str(t, "Kennung"), m.config)) return MsgNo(5646);
        m.consistent = Bool(t, "Konsistenz");
        m.in = Int(t, "I_Adress");
        m.out = Int(t, "O_Adress");
        m.inLength = Int(t, "I_Adress_Len").value_or(0);
        m.outLength = Int(t, "O_Adress_Len").value_or(0);
        m.type = Str(t, "ModulTyp");
        if (Bool(t, "HasPara")) {
            int count = 0;
            if (GSD.ReadModuleParamLength(gsd, TrimRight(m.type), count) != 0) return MsgNo(5851);
            if (count < 0 || count > 255) return MsgNo(5646);
            m.params = BytesOf(t, "Parameter", static_cast<std::size_t>(count));
        }
        m.label.Logo = Str(t, "Logo");
        m.label.Title = Str(t, "EtikettTitle");
        for (int i = 0; i < 9; ++i) {
            const std::string n = std::to_string(i + 1);
            m.label.Oper[static_cast<std::size_t>(i)] = Str(t, ("Oper" + n).c_str());
            m.label.Line[static_cast<std::size_t>(i)] = Str(t, ("EtikettLine" + n).c_str());
        }
        s.modules.push_back(std::move(m));
    }
    return 0;
}

} // namespace

int TProfiDPExp::ReadMaster(const platform::ui::TreeNode* node, const std::string& directory,
                            ImageMaster& m) {
    RefusedGsd.reset();
    if (!node || TTVForm1::NodeType(node) != NodeDPHost || !node->Parent()) return MsgNo(743);
    const ui::TreeNode* lanNode = node->Parent();
    auto lan = RowOf(directory, LanTableName, lanNode->Index());
    auto host = RowOf(directory, TTVForm1::TableOfNode(node), node->Index());
    if (!lan || !host) return MsgNo(5851);
    // The LAN record.
    Table& l = *lan;
    m.busName = Str(l, "Busbezeichnung");
    m.baudRate = Str(l, "Baudrate");
    m.responseFactor = Str(l, "AnsprechueberwTtr");
    m.repeater = Bool(l, "Repeater");
    m.ttr = Int(l, "Ttr");
    m.dct = Int(l, "DCT");
    m.wdf1 = Int(l, "WDF1");
    m.wdf2 = Int(l, "WDF2");
    m.deltaTdr = Int(l, "DeltaTdr");
    m.gap = Int(l, "GapFaktor");
    m.hsa = Int(l, "HSA");
    m.tRdy = Int(l, "T_rdy");
    m.tId1 = Int(l, "T_id1");
    m.tId2 = Int(l, "T_id2");
    m.pollTimeout = Int(l, "PollTimeout");
    m.minSlaveInterval = Int(l, "MinSlaveIntervall");
    // The rate-dependent values as the baud rate's defaults give them (another rate takes those of 1500).
    int column = TBUSPARA::ColumnOf(m.baudRate);
    if (column < 0) column = TBUSPARA::ColumnOf("1500");
    m.tslot = TBUSPARA::Default(2, column);
    m.tsdrMin = TBUSPARA::Default(3, column);
    m.tsdrMax = TBUSPARA::Default(4, column);
    m.tset = TBUSPARA::Default(5, column);
    m.tqui = TBUSPARA::Default(6, column);
    m.retryLimit = TBUSPARA::Default(9, column);
    // The DP master record.
    Table& h = *host;
    m.resInteger1 = Int(h, "ResInteger1").value_or(0);
    m.busAddress = Int(h, "BusAdresse").value_or(0);
    m.errorMode = Int(h, "Fehlermeldemodus").value_or(0);
    m.responseMonitoring = Bool(h, "Ansprechueberw");
    m.stationName = Str(h, "StationName");
    m.hostStationType = Str(h, "HostStationstyp");
    for (std::size_t i = 0; i < ReservedRangeFields.size(); ++i)
        m.reservedRanges[i] = Str(h, ReservedRangeFields[i]);
    // The slaves with their modules; the GSD record the form shows is kept.
    auto slaves = RowOf(directory, Str(h, "DBSlave"), 0);
    m.hasSlaveTable = slaves != nullptr;
    if (!slaves) return 0;
    // The slave the window shows is put back, also where a table error ends the reading.
    struct KeepShown {
        TGSDSlave shown = GSDSlave;
        ~KeepShown() { GSDSlave = std::move(shown); }
    } keep;
    int result = 0;
    for (slaves->first(); !slaves->eof() && result == 0; slaves->next()) {
        ImageSlave s;
        result = ReadSlave(*slaves, directory, m, s);
        const bool stop = !s.baudRateSupported;
        m.slaves.push_back(std::move(s));
        if (stop) break;
    }
    return result;
}

namespace {
// The caption of a control of the parameter window as the window shows it, without its accelerator mark.
std::string ShownCaption(std::string_view name) {
    const auto* control = DBForm ? DBForm->findChild<platform::ui::Control>(name) : nullptr;
    std::string text = control ? control->Caption() : std::string(name);
    std::erase(text, '&');
    return text;
}
} // namespace

int TProfiDPExp::ExportFile(const std::string& directory, const std::string& target) {
    WritePosition = 0;
    auto fail = [](int message) {
        ShowMessageById(static_cast<unsigned>(message));
        return message;
    };
    // The template of the program folder; a missing one is an error, not a silent success.
    const auto templatePath = platform::fs::findCaseInsensitive(GetProgramDir(), "img.2bf");
    const auto templateBytes = templatePath ? platform::fs::readFile(*templatePath) : std::nullopt;
    if (!templateBytes) return fail(MsgNo(5851));
    const platform::ui::HourGlassCursor busy; // until the export ends
    // Each module row asks its slave's GSD file for its parameter length: each file is read once.
    const TGsdReadScope oneReading;
    ImageMaster master;
    if (const int read = ReadMaster(TVForm1 ? TVForm1->CurrentNode : nullptr, directory, master))
        return RefusedGsd ? static_cast<int>(TGSD::Show(*RefusedGsd)) : fail(read);
    const auto* data = reinterpret_cast<const std::uint8_t*>(templateBytes->data());
    const BuiltImage built = BuildMasterImage(ByteSpan(data, templateBytes->size()), master);
    if (built.result == MsgNo(5641)) {
        ShowMessageByIdFmt(MsgNo(5641), std::to_string(built.failedSlave));
        return built.result;
    }
    if (built.result >= MsgNo(5642) && built.result <= MsgNo(5645)) {
        // A new LAN's bus timing is 0 until calculated: the message names the page and the button that
        // calculate it, as the window shows them.
        ShowMessageByIdFmt(built.result, {ShownCaption("BusparameterSheet"), ShownCaption("CalculateBus")});
        return built.result;
    }
    if (built.result != 0) return fail(built.result);
    // The label file first, then the image, each replaced in one step.
    // A file that cannot be written is named with its reason (a read-only folder, a full disk).
    const auto unwritten = [](const std::string& file) {
        ShowFileNotWritten(file, errno);
        return static_cast<int>(MsgNo(5607));
    };
    if (!platform::fs::atomicReplace(LabelFileOf(target), built.labels))
        return unwritten(LabelFileOf(target));
    const std::string_view image(reinterpret_cast<const char*>(built.image.data()), built.image.size());
    if (!platform::fs::atomicReplace(target, image)) return unwritten(target);
    WritePosition = static_cast<long>(built.image.size());
    return 0;
}
