#include "configurator/profibus/ProfiDPModul.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/profibus/ProfiCpu.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDPMap.h"
#include "configurator/profibus/ProfiDPSlave.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

TDPModul DPModul;

namespace {

using platform::table::Table;

const ControlRef Controls[] = {
    {"TitleModulEtikett", ControlKind::Edit},
    {"LogoModulEtikett", ControlKind::Edit},
    {"GridEtikett", ControlKind::StringGrid},
    {"DPModulTabSheet", ControlKind::TabSheet},
};

// The node that owns the module being added or shown: the current node itself when it is a slave or a CPU,
// its parent when it is a module.
ui::TreeNode* OwnerNode() {
    if (!TVForm1 || !TVForm1->CurrentNode) return nullptr;
    ui::TreeNode* n = TVForm1->CurrentNode;
    return TTVForm1::NodeType(n) == NodeModul ? n->Parent() : n;
}

// A field of a node's record, read on its own; empty when the row cannot be read.
std::string FieldOfNode(const ui::TreeNode* node, const char* field) {
    const auto file = platform::fs::findCaseInsensitive(ProjectDataDir(), TTVForm1::TableOfNode(node));
    if (!file) return {};
    Table t;
    t.setDatabaseName(ProjectDataDir());
    t.setTableName(file->filename().string());
    t.open();
    if (node->Index() >= t.recordCount()) return {};
    t.moveBy(node->Index());
    return t.fieldByName(field).asString();
}

// The station type in the owner's record.
std::string OwnerStationType() {
    ui::TreeNode* owner = OwnerNode();
    const int kind = owner ? TTVForm1::NodeType(owner) : -1;
    if (kind != NodeDPSlave && kind != NodeCpu) return {};
    return FieldOfNode(owner, "StationTyp");
}

ui::Edit& Edit(const char* name) {
    return Need<ui::Edit>(*DBForm, name);
}

// The row's parameter bytes into ParamBuffer in the layout of the module's GSD description: a CPU's module
// keeps them behind the CPU's two bytes (ProfiCpu.h).
void ReadParameterBytes(Table& t) {
    ParamBuffer.fill(0);
    platform::table::Field* f = t.findField("Parameter");
    if (!f || f->isNull()) return;
    const auto bytes = f->asBytes();
    if (TDPModul::ParentKind() == NodeCpu) {
        CpuModuleParameterBytes(bytes, ParamBuffer);
        return;
    }
    std::copy_n(bytes.begin(), std::min(bytes.size(), ParamBuffer.size()), ParamBuffer.begin());
}

std::pair<int, int> IOLengths(const std::string& identifier) {
    int in = 0, out = 0;
    try {
        GSDModul.GetIOLengths(identifier, in, out);
    } catch (const TGsdError&) {
        return {0, 0};
    }
    return {in, out};
}

// The module-type list from the GSD file of the station type.
void RefreshModuleList(const std::string& stationType) {
    std::string file;
    GSDSlave.FindGsdByModel(stationType, file);
    if (!file.empty()) GSDSlave.LoadGsd(file);
    DBForm->ModulTyp.SetItems({});
    if (!file.empty()) GSDModul.FillModuleTypes(DBForm->ModulTyp);
}

// The GSD file name a slave node's row holds (the maker's old file read as the new one); empty for any other
// node or a row that cannot be read.
std::string SlaveGsdName(const ui::TreeNode* slave) {
    if (!slave || TTVForm1::NodeType(slave) != NodeDPSlave) return {};
    return CurrentGsdName(FieldOfNode(slave, "GSD_Name"));
}

// The bytes of an identifier list; nothing for an item that is no byte.
std::optional<std::vector<long long>> IdentifierBytes(const std::string& identifiers) {
    std::vector<long long> out;
    int position = 1;
    for (std::string item;;) {
        GSDParse.NextListItem(",", identifiers, position, item);
        if (item.find_first_not_of(' ') == std::string::npos) return out;
        try {
            const long long v = TGSDParse::ToNumber(item);
            if (v < 0 || v > 255) return std::nullopt;
            out.push_back(v);
        } catch (const TGsdError&) {
            return std::nullopt;
        }
    }
}

} // namespace

int ModulePasteRefusal(const std::string& type, const std::string& identifier, const std::string& stationType,
                       const platform::ui::TreeNode* to) {
    if (!to || TTVForm1::NodeType(to) != NodeDPSlave) return 0;
    // A module row keeps the station type of the slave it was made for (a slave with modules keeps its
    // type): below a slave of that type it is at home, whatever became of the slave it was copied from.
    const std::string copiedType = TrimRightControls(stationType);
    if (!copiedType.empty() && copiedType == TrimRightControls(FieldOfNode(to, "StationTyp"))) return 0;
    const std::string gsd = SlaveGsdName(to);
    // The slave's file lists the type, and with it the identifier the copy carries (the interface module's
    // identifier text is the path of its image).
    bool listed = false;
    if (const auto path = TGSDSlave::PathOf(gsd); !path.empty()) {
        std::vector<std::string> names;
        std::string listedIdentifier;
        if (GSD.ReadModuleNames(path, names) == 0 &&
            std::find(names.begin(), names.end(), type) != names.end() &&
            GSD.ReadModuleIdentifier(path, type, listedIdentifier) == 0) {
            const auto listedBytes = IdentifierBytes(listedIdentifier);
            listed = type == DPMasterInterfaceModule ||
                     (listedBytes && !listedBytes->empty() && listedBytes == IdentifierBytes(identifier));
        }
    }
    if (listed) return 0;
    ShowMessageByIdFmt(MsgNo(5730), {type, gsd});
    return MsgNo(5730);
}

TDPModul::TDPModul() : TDPRecord(NodeModul, "") {}

std::span<const ControlRef> TDPModul::ControlsUsed() {
    return Controls;
}

int TDPModul::ParentKind() {
    if (!TVForm1 || !TVForm1->CurrentNode || !TVForm1->CurrentNode->Parent()) return -1;
    return TTVForm1::NodeType(TVForm1->CurrentNode->Parent());
}

void TDPModul::ReadParentMaps() {
    const int parent = ParentKind();
    if (parent == NodeDPSlave)
        ReadOwnerMaps(NodeDPHost, NodeModul);
    else if (parent == NodeCpu)
        ReadOwnerMaps(NodeCpu, NodeModul);
}

void TDPModul::WriteParentMaps() {
    const int parent = ParentKind();
    if (parent == NodeDPSlave)
        WriteOwnerMaps(NodeDPHost, NodeModul);
    else if (parent == NodeCpu)
        WriteOwnerMaps(NodeCpu, NodeModul);
}

void TDPModul::SetDefaults(int, int, const std::string& caption) {
    const std::string stationType = OwnerStationType();
    Table& t = FamilyTable();
    t.edit();
    for (int i = 0; i < t.fieldCount(); ++i)
        t.field(i).clear();
    t.fieldByName("ModulIndex").setAsInteger(0);
    t.fieldByName("ModulName").setAsString(caption);
    t.fieldByName("StationTyp").setAsString(stationType);
    t.fieldByName("HasPara").setAsBoolean(false);
    t.fieldByName("Konsistenz").setAsBoolean(false);
    t.fieldByName("ResInteger1").setAsInteger(0);
    t.fieldByName("ResInteger2").setAsInteger(0);
    t.fieldByName("BoolRes1").setAsBoolean(false);
    t.fieldByName("BoolRes2").setAsBoolean(false);
    GSDModul.ClearParameterBuffer();
    t.fieldByName("Parameter").setAsBytes(platform::bytes::ByteSpan(ParamBuffer.data(), ParamBuffer.size()));
    MasterImage.clear();
    if (!DBForm) return;
    TDBForm& form = *DBForm;
    form.ShowFields(NodeModul);
    form.ModulEAdr.SetText("");
    form.ModulAAdr.SetText("");
    form.ModulKennung.SetText("");
    form.KButtonFreeClick();
    if (!stationType.empty()) RefreshModuleList(stationType);
}

bool TDPModul::SaveRecord(int) {
    Table& t = FamilyTable();
    if (!DBForm) {
        t.edit();
        t.post();
        return true;
    }
    TDBForm& form = *DBForm;
    const int parent = ParentKind();
    const bool interfaceModule = form.ModulTyp.Text() == DPMasterInterfaceModule;
    // 1-2. The stored addresses free, the boxes tested and occupied. A collision (said, the boxes emptied)
    // refuses the save: the row keeps its stored addresses and the owner's maps are not written (a row
    // stored without addresses lost them).
    RangeEA.ReleaseModuleAddresses();
    if (!interfaceModule) {
        const int kind = parent == NodeDPSlave ? MapDP : parent == NodeCpu ? MapP : 0;
        if (kind != 0 && !RangeEA.CheckModuleAddresses(1, kind)) {
            t.edit();
            return false;
        }
    } else {
        // 3. The DP master image: the remembered one freed, the named one occupied.
        int result = 0;
        std::error_code ec;
        if (!MasterImage.empty() && std::filesystem::exists(MasterImage, ec))
            result = RangeEA.ReleaseMasterImage(MasterImage);
        const std::string image = form.ModulKennungDP.Text();
        if (!image.empty() && std::filesystem::exists(image, ec)) {
            result = RangeEA.OccupyMasterImage(image);
            if (result == 0) MasterImage = image;
        }
        if (result != 0) {
            // The image cannot be read (5604) or its modules collide (5555): said, and the row stays.
            ShowMessageById(static_cast<unsigned>(result));
            t.edit();
            return false;
        }
    }
    // 4. The changed maps into the owner's record at once.
    WriteParentMaps();
    // 5. The row.
    try {
        GSDModul.GridToParameterBytes(form.ModulParaBox, form.ParaGrid, form.ModulGrid);
    } catch (const TGsdError&) {
        ShowMessageById(MsgNo(5851));
    }
    const std::string stationType = OwnerStationType();
    const std::string identifier = interfaceModule ? form.ModulKennungDP.Text() : form.ModulKennung.Text();
    const auto [in, out] = IOLengths(form.ModulKennung.Text());
    t.edit();
    t.fieldByName("StationTyp").setAsString(stationType);
    t.fieldByName("ModulTyp").setAsString(form.ModulTyp.Text());
    // The check has passed: the boxes hold numbers or nothing.
    SetNumber("I_Adress", form.ModulEAdr.Text());
    SetNumber("I_Adress_Img", form.ModulEAdr.Text());
    SetNumber("O_Adress", form.ModulAAdr.Text());
    SetNumber("O_Adress_Img", form.ModulAAdr.Text());
    t.fieldByName("I_Adress_Len").setAsInteger(in);
    t.fieldByName("O_Adress_Len").setAsInteger(out);
    t.fieldByName("Kennung").setAsString(identifier);
    if (parent == NodeCpu) {
        // The CPU's layout: the GSD bytes (as many as the description's length) behind the count and the
        // module's position; the slot number's place moves with them, so that the renumbering finds it.
        const int length = std::clamp(NumberOf(form.ParaGrid.Cell(0, 0)).value_or(0), 0,
                                      static_cast<int>(ParamBuffer.size()));
        const ui::TreeNode* node = TVForm1 ? TVForm1->CurrentNode : nullptr;
        const auto row = CpuModuleParameter(std::span(ParamBuffer.data(), static_cast<std::size_t>(length)),
                                            node ? node->Index() : 0);
        t.fieldByName("Parameter").setAsBytes(platform::bytes::ByteSpan(row.data(), row.size()));
        const auto slot = NumberOf(GSDModul.SlotOffset);
        SetNumber("SlotPos", slot ? std::to_string(*slot + CpuModuleParameterHead) : std::string());
    } else {
        t.fieldByName("Parameter")
            .setAsBytes(platform::bytes::ByteSpan(ParamBuffer.data(), ParamBuffer.size()));
        SetNumber("SlotPos", GSDModul.SlotOffset);
    }
    SetNumber("SlotMin", GSDModul.SlotMinimum);
    t.fieldByName("HasPara").setAsBoolean(GSDModul.ParamRowCount > 0);
    t.fieldByName("EtikettTitle").setAsString(Edit("TitleModulEtikett").Text());
    t.fieldByName("Logo").setAsString(Edit("LogoModulEtikett").Text());
    for (int r = 0; r < 9; ++r) {
        const std::string n = std::to_string(r + 1);
        t.fieldByName("Oper" + n).setAsString(form.GridEtikett.Cell(0, r));
        t.fieldByName("EtikettLine" + n).setAsString(form.GridEtikett.Cell(1, r));
    }
    t.post();
    if (TVForm1) TVForm1->SetSelectedCaption(form.ModulTyp.Text());
    return true;
}

void TDPModul::LoadRecord(int, int position) {
    Table& t = FamilyTable();
    if (!DBForm) {
        if (t.active()) MoveToRecord(position);
        return;
    }
    TDBForm& form = *DBForm;
    ReadParentMaps();
    if (!t.active()) return;
    MoveToRecord(position);
    if (t.isEmpty() && t.state() != platform::table::State::Insert) return;
    form.ShowFields(NodeModul);
    form.ModulTyp.SetText(Text("ModulTyp"));
    form.ModulEAdr.SetText(Text("I_Adress"));
    form.ModulAAdr.SetText(Text("O_Adress"));
    RangeEA.InputLength = static_cast<std::uint8_t>(NumberOf(Text("I_Adress_Len")).value_or(0));
    RangeEA.OutputLength = static_cast<std::uint8_t>(NumberOf(Text("O_Adress_Len")).value_or(0));
    if (Text("ModulTyp") != DPMasterInterfaceModule) {
        form.ModulKennung.SetText(Text("Kennung"));
        MasterImage.clear();
    } else {
        form.ModulKennungDP.SetText(Text("Kennung"));
        MasterImage = Text("Kennung");
    }
    ReadParameterBytes(t);
    ShowStoredLabel();
    for (int r = 1; r < form.ModulGrid.RowCount(); ++r)
        for (int c = 1; c <= 8; ++c)
            form.ModulGrid.SetCell(c, r, "");
    RefreshModuleList(Text("StationTyp"));
    form.ModulTyp.SetText(Text("ModulTyp"));
    ShowParameters(t);
    // The boxes show the stored addresses even where the type's identifier gave none.
    form.ModulEAdr.SetText(Text("I_Adress"));
    form.ModulAAdr.SetText(Text("O_Adress"));
}

void TDPModul::CancelEdit(int) {
    Table& t = FamilyTable();
    const int wasNew = TVForm1 ? TVForm1->EndEdit(1) : 0;
    if (!t.active()) return;
    t.cancel();
    // The maps come back from the owner's record, and with them the stored image's addresses.
    MasterImage = !wasNew && !t.isEmpty() && Text("ModulTyp") == DPMasterInterfaceModule ? Text("Kennung")
                                                                                         : std::string();
    if (wasNew || t.isEmpty() || !DBForm) return;
    TDBForm& form = *DBForm;
    ReadParentMaps();
    form.ShowFields(NodeModul);
    form.ModulTyp.SetText(Text("ModulTyp"));
    form.ModulKennung.SetText(Text("Kennung"));
    form.ModulEAdr.SetText(Text("I_Adress"));
    form.ModulAAdr.SetText(Text("O_Adress"));
    ReadParameterBytes(t);
    ShowParameters(t);
    RefreshModuleList(Text("StationTyp"));
    form.ModulTyp.SetText(Text("ModulTyp"));
    form.ModulEAdr.SetText(Text("I_Adress"));
    form.ModulAAdr.SetText(Text("O_Adress"));
    // The label tab is part of the page: its title and rows, typed or built from addresses and cancelled,
    // must not reach the next OK.
    ShowStoredLabel();
}

void TDPModul::ShowParameters(Table& t) {
    // A row stored without a slot position keeps the slot number it holds: the page shows that number and
    // the next OK stores it again, as the table and the DP master image hold it.
    const platform::table::Field* slot = t.findField("SlotPos");
    GSDModul.KeepStoredSlot = t.state() != platform::table::State::Insert && slot && slot->isNull();
    DBForm->ModulTypChange(nullptr);
    GSDModul.KeepStoredSlot = false;
}

void TDPModul::ShowStoredLabel() {
    TDBForm& form = *DBForm;
    for (int r = 0; r < form.GridEtikett.RowCount(); ++r)
        for (int c = 0; c < form.GridEtikett.ColCount(); ++c)
            form.GridEtikett.SetCell(c, r, "");
    Edit("TitleModulEtikett").SetText(Text("EtikettTitle"));
    Edit("LogoModulEtikett").SetText(Text("Logo"));
    for (int r = 0; r < 9; ++r) {
        const std::string n = std::to_string(r + 1);
        form.GridEtikett.SetCell(0, r, Text(("Oper" + n).c_str()));
        form.GridEtikett.SetCell(1, r, Text(("EtikettLine" + n).c_str()));
    }
}

void TDPModul::ShowPage(int) {
    if (!DBForm) return;
    DBForm->ShowOnly(DBForm->DPModulPageControl);
}

void TDPModul::AddChildNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table) {
    AddRowNodes(parent, dir, table, [this](Table&) { return Text("ModulTyp"); });
}

int TDPModul::CheckRecord(int) {
    if (!DBForm) return 0;
    TDBForm& form = *DBForm;
    // A module without a type is named as such before its identifier is asked for: the type is what the
    // user left out, and the identifier follows from it.
    if (form.ModulTyp.Text().find_first_not_of(' ') == std::string::npos)
        return Refuse(EmptyValue(form.ModulTyp));
    // A slave's module is described by the slave's GSD file: a file that is missing or faulty is named,
    // not the identifier or the addresses it would have given.
    if (const ui::TreeNode* owner = OwnerNode(); owner && TTVForm1::NodeType(owner) == NodeDPSlave)
        if (const auto refused = TGSD::RefusalOf(SlaveGsdName(owner))) {
            TGSD::Show(*refused);
            return -1;
        }
    if (form.ModulTyp.Text() != DPMasterInterfaceModule && form.ModulKennung.Text().empty())
        return MsgNo(7015);
    if (form.ModulTyp.Text() != DPMasterInterfaceModule) {
        // An identifier typed for a type of the user's own must decode, or the module would be stored
        // with no inputs and outputs and a text no CP reads.
        try {
            int in = 0, out = 0;
            GSDModul.GetIOLengths(form.ModulKennung.Text(), in, out);
        } catch (const TGsdError&) {
            form.DPModulPageControl.SetActivePage(&Need<ui::TabSheet>(form, "DPModulTabSheet"));
            form.ModulKennung.SetFocus();
            ShowMessageByIdFmt(MsgNo(7207), form.FieldCaption(form.ModulKennung));
            return -1;
        }
    }
    const auto [in, out] = IOLengths(form.ModulKennung.Text());
    const ui::TreeNode* selected = TVForm1 ? TVForm1->TreeView1.Selected() : nullptr;
    const bool cpuModule = selected && selected->Level() == 2;
    // Each enabled address box holds an address whose whole range fits; when both fail, the output's
    // refusal is shown.
    auto test = [&](ui::ComboBox& box, int count) -> Refusal {
        if (!box.Enabled()) return {};
        if (box.Text().find_first_not_of(' ') == std::string::npos) return EmptyValue(box);
        const int limit = (cpuModule ? 256 : 65536) - count;
        if (!NumberWithin(box.Text(), 0, limit)) return OutsideRange(box, 0, limit);
        return {};
    };
    const Refusal input = test(form.ModulEAdr, in);
    const Refusal output = test(form.ModulAAdr, out);
    if (output || input) return Refuse(output ? output : input);
    if (Refusal r = ParameterEditorRefusal(NodeModul)) return Refuse(r);
    // The label as the page shows it fits its fields: the title is the module type (a type of one's own
    // may be longer), the texts may come from a symbol file.
    auto fits = [&](const char* field, const std::string& text) {
        const platform::table::Field* f = FamilyTable().findField(field);
        const std::size_t characters = static_cast<std::size_t>(
            std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
        return !f || characters <= static_cast<std::size_t>(f->size()) ? 0 : f->size();
    };
    for (const auto& [box, field] :
         {std::pair{"TitleModulEtikett", "EtikettTitle"}, std::pair{"LogoModulEtikett", "Logo"}})
        if (const int size = fits(field, Edit(box).Text()))
            return Refuse({&Edit(box), MsgNo(7201), {form.FieldCaption(Edit(box)), std::to_string(size)}});
    ui::StringGrid& label = form.GridEtikett;
    for (int r = 0; r < 9 && r < label.RowCount(); ++r)
        for (int c = 0; c < 2; ++c) {
            const std::string field = (c == 0 ? "Oper" : "EtikettLine") + std::to_string(r + 1);
            if (const int size = fits(field.c_str(), label.Cell(c, r))) {
                label.SetSelection(c, r);
                return Refuse({&label, MsgNo(7201), {form.FieldCaption(label, r), std::to_string(size)}});
            }
        }
    return 0;
}

int TDPModul::CheckRecordIndexed(int, int position) {
    // The slot numbers of all the slave's modules go into the table in one write (inside the OK's batch,
    // with the row's post).
    platform::table::BatchScope batch(&FamilyTable());
    try {
        GSDModul.NumberSlots(position);
    } catch (const TGsdError&) {
        batch.end();
        return MsgNo(5851);
    }
    batch.end();
    return 0;
}

Table* TDPModul::SaveTable(int) {
    return &FamilyTable();
}
