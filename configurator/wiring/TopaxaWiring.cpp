#include "configurator/wiring/TopaxaWiring.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/DispatchHost.h"
#include "configurator/core/EAMapForm.h"
#include "configurator/core/HandOver.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/NodeCopy.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/RecordClass.h"
#include "configurator/core/TVForm1.h"
#include "configurator/ethernet/CPUImp.h"
#include "configurator/ethernet/CpuImage.h"
#include "configurator/ethernet/DB1S5d.h"
#include "configurator/ethernet/EthImpExp.h"
#include "configurator/ethernet/EthStations.h"
#include "configurator/ethernet/EthVerbindung.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/CPModulForm.h"
#include "configurator/online/CpDumpAnzwForm.h"
#include "configurator/online/CpEStatusForm.h"
#include "configurator/online/CpGStatusForm.h"
#include "configurator/online/CpIdentForm.h"
#include "configurator/online/CpTStatusForm.h"
#include "configurator/online/CpTestForm.h"
#include "configurator/online/MSymManager.h"
#include "configurator/profibus/Lans.h"
#include "configurator/profibus/ProfiBusPara.h"
#include "configurator/profibus/ProfiCalcPara.h"
#include "configurator/profibus/ProfiCpu.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPExp.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDPHost.h"
#include "configurator/profibus/ProfiDPImp.h"
#include "configurator/profibus/ProfiDPMap.h"
#include "configurator/profibus/ProfiDPModul.h"
#include "configurator/profibus/ProfiDPSlave.h"
#include "configurator/profibus/ProfiDPTrans.h"
#include "configurator/reports/NodeReports.h"
#include "configurator/reports/RepCPUDetail.h"
#include "configurator/reports/RepCPUListe.h"
#include "configurator/tools/ToolEigenschaften.h"
#include "configurator/tools/ToolOptions.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"

#include <algorithm>
#include <optional>

namespace {

std::string ReportField(platform::table::Table& row, const char* name) {
    platform::table::Field* f = row.findField(name);
    return f && !f->isNull() ? TrimRightControls(f->asString()) : std::string();
}

// The GSD file of a slave row (its stored file name, else its station type's file) or of a module row
// (its station type's file); empty when there is none.
std::filesystem::path ReportGsdPath(platform::table::Table& row, int kind) {
    std::string file = kind == NodeDPSlave ? ReportField(row, "GSD_Name") : std::string();
    if (file.empty()) {
        const std::string stationType = ReportField(row, "StationTyp");
        if (stationType.empty()) return {};
        TGSDSlave finder;
        finder.FindGsdByModel(stationType, file);
    }
    return file.empty() ? std::filesystem::path() : TGSDSlave::PathOf(file);
}

// A GSD description that does not fit the parameter bytes stops the conversion with 5851; nothing escapes
// the handler.
template <class F> void Reported(F&& body) {
    try {
        body();
    } catch (const TGsdError&) {
        ShowMessageById(MsgNo(5851));
    }
}

// The position a module takes among its slave's modules when its parameters are read: a module node
// current, its own place (a new one is current at the place it takes); else with the tree's insert mode off
// the last of its parent's children, with it on 0 (a slave node current: the new module goes first).
int TreeSlotPosition() {
    if (!TVForm1 || !TVForm1->CurrentNode) return 0;
    ui::TreeNode* current = TVForm1->CurrentNode;
    if (TTVForm1::NodeType(current) == NodeModul) return current->Index();
    if (!TVForm1->Insert.Checked()) {
        ui::TreeNode* parent = current->Parent();
        return parent ? parent->Count() - 1 : 0;
    }
    return TTVForm1::NodeType(current) == NodeModul ? current->Index() : 0;
}

// A project table's file in the project folder, found ignoring case.
std::optional<std::filesystem::path> ProjectTable(const std::string& table) {
    if (table.empty()) return std::nullopt;
    return platform::fs::findCaseInsensitive(ProjectDataDir(), table);
}

// Max_Module of the slave node's GSD file, read on its own (a file without the key gives no limit); -1
// when the slave has no GSD file.
int MaxModulesOf(ui::TreeNode* slave) {
    if (!slave || TTVForm1::NodeType(slave) != NodeDPSlave) return -1;
    std::string table;
    DBTool.TableOfNode(slave, table);
    const auto file = ProjectTable(table);
    if (!file) return -1;
    platform::table::Table t;
    t.setDatabaseName(ProjectDataDir());
    t.setTableName(file->filename().string());
    t.open();
    if (slave->Index() >= t.recordCount()) return -1;
    t.moveBy(slave->Index());
    const std::string gsd = t.fieldByName("GSD_Name").asString();
    if (gsd.empty()) return -1;
    const TGSDSlave kept = GSDSlave;
    GSDSlave.MaxModule = 0;
    int max = -1;
    if (GSDSlave.LoadGsd(gsd) == 0 && GSDSlave.MaxModule > 0) max = static_cast<int>(GSDSlave.MaxModule);
    GSDSlave = kept;
    return max;
}

// The map window shows the I/O maps: a cell's colour from its entry and the module shown, a selected
// free cell into the module's address box, a Ctrl click frees the entry and stores the maps at once.
void WireIOMapWindow(TEAMapForm& window) {
    window.cellColor = [](int map, int address) {
        int kind = 0;
        RangeEA.GetCell(address, map, kind);
        int ownFirst = -1, ownCount = 0;
        bool interfaceModule = false;
        if (DBForm) {
            const bool module = TVForm1 && TVForm1->CurrentNodeType() == NodeModul;
            const auto own = NumberOf((map == OutputMap ? DBForm->ModulAAdr : DBForm->ModulEAdr).Text());
            if (module && own) {
                ownFirst = *own;
                int in = 0, out = 0;
                try {
                    GSDModul.GetIOLengths(DBForm->ModulKennung.Text(), in, out);
                } catch (const TGsdError&) {
                }
                ownCount = map == OutputMap ? out : in;
            }
            interfaceModule = DBForm->ModulTyp.Text() == DPMasterInterfaceModule;
        }
        return MapCellColor(kind, address, ownFirst, ownCount, interfaceModule);
    };
    window.selectAddress = [](int map, int address) {
        if (!DBForm) return;
        int in = 0, out = 0;
        try {
            GSDModul.GetIOLengths(DBForm->ModulKennung.Text(), in, out);
        } catch (const TGsdError&) {
        }
        const int count = std::max(map == OutputMap ? out : in, 1);
        ui::ComboBox& box = map == OutputMap ? DBForm->ModulAAdr : DBForm->ModulEAdr;
        for (int a = address; a < address + count; ++a) {
            int kind = 0;
            if (RangeEA.GetCell(a, map, kind)) return;
        }
        if (box.Enabled()) box.UserType(std::to_string(address));
    };
    window.freeAddress = [](int map, int address) {
        RangeEA.ReleaseRange(address, address, map);
        const int parent = TVForm1 && TVForm1->CurrentNode && TVForm1->CurrentNode->Parent()
                               ? TTVForm1::NodeType(TVForm1->CurrentNode->Parent())
                               : -1;
        const int kind = TVForm1 ? TVForm1->CurrentNodeType() : -1;
        if (parent == NodeDPSlave) DPHost.WriteMaps(kind);
        if (parent == NodeCpu) Cpu.WriteMaps(kind);
    };
    // Through the form pointer, which is cleared with the forms: the address ranges outlive the window.
    RangeEA.changed = [](int map, int address) {
        if (EAMapForm) EAMapForm->RedrawCell(map, address);
    };
}

const char* const NodeTypeNames[] = {"Lan", "Station", "Transport", "Datagram", "Tcp", "Icp",
                                     "Udp", "DPHost",  "DPSlave",   "Modul",    "Cpu"};

// The online windows stand on the Ethernet and Profibus records (the transfer windows import and export
// stations and DP masters), so the composition root makes them, once per run, after the frame's forms.
void CreateOnlineForms() {
    auto& app = ui::application();
    if (!app.FindForm("CPInitForm")) app.CreateForm<TCPInitForm>();
    if (!app.FindForm("CPProtZeitForm")) app.CreateForm<TCPProtZeitForm>();
    if (!app.FindForm("CPModulForm")) app.CreateForm<TCPModulForm>();
    if (!app.FindForm("ProfiDPTransForm")) app.CreateForm<TProfiDPTransForm>();
    if (!app.FindForm("CpTestForm")) app.CreateForm<TCpTestForm>();
    if (!app.FindForm("CpIdentForm")) app.CreateForm<TCpIdentForm>();
    if (!app.FindForm("CpGStatusForm")) app.CreateForm<TCpGStatusForm>();
    if (!app.FindForm("CpEStatusForm")) app.CreateForm<TCpEStatusForm>();
    if (!app.FindForm("CpTStatusForm")) app.CreateForm<TCpTStatusForm>();
    if (!app.FindForm("CpDumpAnzwForm")) app.CreateForm<TCpDumpAnzwForm>();
    // The single status, trace and status-word windows use the overall status window's popup menu.
    if (CpGStatusForm)
        for (ui::Form* f : std::initializer_list<ui::Form*>{CpEStatusForm, CpTStatusForm, CpDumpAnzwForm})
            if (f) f->PopupMenu = &CpGStatusForm->Statusfunktionen;
}

// The tree's transfer button: the protocol window takes the station's addresses as if the user typed them
// and pressed OK, then the transfer window opens.
void ShowTransferFromTree(const std::string& ip, const std::string& mac) {
    if (CPInitForm) {
        CPInitForm->IpAdr.SetText(ip);
        CPInitForm->MacAdr.SetText(mac);
        CPInitForm->BOKClick();
    }
    if (!CPModulForm) return;
    CPModulForm->Position = ui::FormPosition::ScreenCenter;
    CPModulForm->Show();
}

// The tree's test button: the protocol window takes the station's addresses as if the user typed them and
// pressed OK, then the main window's test command runs.
void RunTestFromTree(const std::string& ip, const std::string& mac) {
    if (CPInitForm) {
        CPInitForm->IpAdr.SetText(ip);
        CPInitForm->MacAdr.SetText(mac);
        CPInitForm->BOKClick();
    }
    if (MForm) MForm->MMenu_Test_CpClick();
}

} // namespace

void FillMainBlockParts() {
    auto& parts = MainBlockParts();
    parts.createCpuListReport = [] { ui::application().CreateForm<TReportCPUListe>(); };
    parts.createCpuDetailReport = [] { ui::application().CreateForm<TReportCPUDetail>(); };
    parts.createRemainingForms = [] {
        CreateReportForms();
        auto& app = ui::application();
        app.CreateForm<TToolOptionForm>();
        app.CreateForm<TToolForm>();
    };
    parts.forgetForms = [] {
        ToolOptionForm = nullptr;
        ToolForm = nullptr;
        ForgetReportForms();
    };
}

void WireTopaxa() {
    // 1. The table dispatch reaches the tree and the parameter form through the tree's host.
    if (TVForm1) SetDispatchHost(&TVForm1->Host());

    // 2. Record classes of the node types.
    RegisterRecordClass(NodeLan, &Lan);
    RegisterRecordClass(NodeStation, &EthStation);
    for (int kind = NodeTransport; kind <= NodeUdp; ++kind)
        RegisterRecordClass(kind, &EthVerbindung);
    RegisterRecordClass(NodeDPHost, &DPHost);
    RegisterRecordClass(NodeDPSlave, &DPSlave);
    RegisterRecordClass(NodeModul, &DPModul);
    RegisterRecordClass(NodeCpu, &Cpu);

    // 3. The parameter form's parts: bus parameters per baud rate, bus timing, address pool, GSD data.
    auto& parts = DBFormParts();
    parts.fillBusParameterDefaults = [](TDBForm& form) { BUSPARA.FillBusParameterDefaults(form); };
    parts.applyBaudRate = [](TDBForm& form, const std::string& rate, bool reset) {
        BUSPARA.ApplyBaudRate(form, rate, reset);
    };
    if (DBForm) BUSPARA.FillBusParameterDefaults(*DBForm);
    // The indirect addressing of the page being left.
    parts.indirectAddressingCheck = [](int) { return EthVerbindung.CheckIndirectAddressing(); };
    // The bus timing, the address pool and the GSD data of the slave and module pages.
    parts.calculateBus = [](TDBForm& form) {
        int msg = 0;
        Reported([&] { msg = BUSCALC.CalcBusTiming(form); });
        return msg;
    };
    parts.addressFree = [](int address) { return ProfiAdress.IsFree(address); };
    parts.useAddress = [](int address) { ProfiAdress.UseAddress(std::to_string(address)); };
    parts.releaseAddress = [](int address) { ProfiAdress.ReleaseAddress(std::to_string(address)); };
    parts.stationTypes = [](const std::string& family) {
        std::vector<std::string> types;
        GSDSlave.FillStationTypes(types, family);
        return types;
    };
    parts.readUserParameters = [](int kind) {
        if (!DBForm) return false;
        TDBForm& form = *DBForm;
        if (kind == NodeDPSlave) {
            // The chosen station type's GSD file becomes the current one.
            std::string file;
            GSDSlave.FindGsdByModel(form.Stationstyp.Text(), file);
            if (file.empty()) return false;
            if (const auto status = GSDSlave.LoadGsd(file, ui::control<ui::CheckBox>(form, "SlaveFreeze"),
                                                     ui::control<ui::CheckBox>(form, "SlaveSync"))) {
                ShowMessageById(status);
                return false;
            }
            return GSDModul.ReadUserParameters("", form.ParaGrid, &form.SlaveGrid) == 0;
        }
        if (kind == NodeModul)
            return GSDModul.ReadUserParameters(form.ModulTyp.Text(), form.ParaGrid, &form.ModulGrid) == 0;
        return false;
    };
    parts.valueTexts = [](int row) {
        std::vector<std::string> texts;
        if (DBForm)
            if (const auto path = TGSDSlave::PathOf(GSDSlave.GsdFileName); !path.empty())
                GSD.ReadPrmTexts(path, texts, DBForm->ParaGrid, row);
        return texts;
    };
    parts.moduleIdentifier = [](const std::string& type, std::string& identifier, int& in, int& out) {
        std::string found;
        if (GSDModul.GetModuleIdentifier(type, found) != 0 || found.empty()) return false;
        try {
            GSDModul.GetIOLengths(found, in, out);
        } catch (const TGsdError&) {
            ShowMessageById(MsgNo(5851));
            return false;
        }
        identifier = found;
        return true;
    };
    parts.parameterBytes = [](int kind) {
        if (!DBForm) return;
        TDBForm& form = *DBForm;
        // The modules' bytes are shown after the slave's own by way of the shared buffer: the buffer is the
        // slave's again afterwards, for the slave's record to store.
        std::optional<decltype(ParamBuffer)> slaveBytes;
        Reported([&] {
            if (kind == NodeDPSlave) {
                GSDModul.GridToParameterBytes(form.SlaveParaBox, form.ParaGrid, form.SlaveGrid);
                slaveBytes = ParamBuffer;
                std::string modules;
                int position = 0;
                const bool children = TVForm1 && TVForm1->CurrentNode && TVForm1->CurrentNode->Count() > 0;
                if (children) DBTool.ResolveTable(NodeDPSlave, NodeModul, modules, position);
                const auto file = ProjectTable(modules);
                GSDSlave.ShowParameterBytes(form.SlaveGrid, form.SlaveGridImage,
                                            file ? *file : std::filesystem::path());
            } else if (kind == NodeModul) {
                GSDModul.GridToParameterBytes(form.ModulParaBox, form.ParaGrid, form.ModulGrid);
                const int index = TVForm1 && TVForm1->CurrentNode ? TVForm1->CurrentNode->Index() : 0;
                GSDModul.NumberSlots(index);
            } else if (kind == NodeCpu) {
                // The CPU's sheets show its DB1 module-parameter grid.
                Cpu.FillCpuGrid();
            }
        });
        if (slaveBytes) ParamBuffer = *slaveBytes;
    };
    // The CPU models of the type box, the I/O maps, automatic addresses and the map window.
    parts.cpuModels = [] { return CpuModelNames(); };
    parts.cpuCode = [](const std::string& text) { return CpuCodeOf(text); };
    if (DBForm) {
        std::vector<std::string> models = {LoadMessage(TextNo(1615))};
        for (auto& m : CpuModelNames())
            models.push_back(m);
        DBForm->CpuTyp.SetItems(models);
    }
    parts.autoAddress = [] { RangeEA.AutoAddress(); };
    parts.showIOMap = [] {
        if (EAMapForm) EAMapForm->Show();
    };
    parts.storeReservedRanges = [] { RangeEA.StoreReservedRanges(); };
    // A module whose type leaves the DP master interface module frees the image it occupied (once).
    parts.releaseMasterImage = [] {
        if (DPModul.MasterImage.empty()) return;
        RangeEA.ReleaseMasterImage(DPModul.MasterImage);
        DPModul.MasterImage.clear();
    };
    if (EAMapForm) WireIOMapWindow(*EAMapForm);
    NodeCopy.relocateModule = [] {
        // The pasted row holds the copied module's image addresses. They stay when every byte of them is
        // free in the new owner's maps (another master, or a CPU's); otherwise the new module takes free
        // ones, which its confirmation occupies, and its label lines follow the new addresses.
        auto& t = DataModule1().DPModulTable1;
        if (!t.active() || !DBForm) return;
        int in = 0, out = 0;
        try {
            if (!DBForm->ModulKennung.Text().empty())
                GSDModul.GetIOLengths(DBForm->ModulKennung.Text(), in, out);
        } catch (const TGsdError&) {
            in = out = 0;
        }
        auto image = [&](const char* field) -> std::optional<long long> {
            const platform::table::Field& f = t.fieldByName(field);
            return f.isNull() ? std::nullopt : std::optional<long long>(f.asInteger());
        };
        auto freeRange = [](std::optional<long long> first, int count, int map) {
            return first && *first >= 0 && *first + count - 1 <= 255 &&
                   !RangeEA.RangeOccupied(static_cast<int>(*first), static_cast<int>(*first) + count - 1,
                                          map);
        };
        const auto inImage = image("I_Adress_Img"), outImage = image("O_Adress_Img");
        const bool keep = in > 0 && freeRange(inImage, in, InputMap) &&
                          (!outImage || out == 0 || freeRange(outImage, out, OutputMap));
        if (keep) return;
        t.edit();
        t.fieldByName("I_Adress_Img").clear();
        t.fieldByName("O_Adress_Img").clear();
        if (DBForm->ModulKennung.Text().empty()) return;
        RangeEA.AssignFreeAddresses(in, out, TRangeEA::AutoStart(DBForm->ModulTyp.Text()));
        DBFormParts().buildLabels();
    };
    // A module goes below a slave only where the slave's GSD file lists it.
    NodeCopy.moduleRefusal = ModulePasteRefusal;
    // The slot number a module's page shows is the one its OK stores.
    GSDModul.SlotPosition = [] { return GSDModul.FirstSlotNumber() + TreeSlotPosition(); };
    Lan.resetPool = [] { ProfiAdress.ResetPool(); };
    if (TVForm1) {
        TVForm1->handovers.maxModules = MaxModulesOf;
        TVForm1->handovers.releaseBusAddress = [](int address) {
            ProfiAdress.ReleaseAddress(std::to_string(address));
        };
        TVForm1->handovers.savePool = [](int kind) { ProfiAdress.SavePool(kind); };
        TVForm1->handovers.cpuType = [] { return Cpu.LoadedType; };
        TVForm1->handovers.releaseModuleAddresses = [] { RangeEA.ReleaseModuleAddresses(); };
        TVForm1->handovers.numberSlots = [] {
            try {
                GSDModul.NumberSlots(0);
            } catch (const TGsdError&) {
                ShowMessageById(MsgNo(5851));
            }
        };
        TVForm1->handovers.writeMapsToParent = [](int parentKind) {
            if (parentKind == NodeDPSlave) DPHost.WriteMaps(NodeModul);
            if (parentKind == NodeCpu) Cpu.WriteMaps(NodeModul);
        };
        TVForm1->handovers.bindIOMapSelection = [](bool bind) {
            if (EAMapForm) EAMapForm->BindSelection(bind);
        };
    }

    // 4. The tree's imports and exports: a CP image through tpx32. The import and export show their own
    // failure, so the tree is answered 0 and shows nothing more.
    if (TVForm1) {
        auto& h = TVForm1->handovers;
        h.importCP = [](ui::TreeNode* node, const std::string& dir, const std::string& path) {
            EthImp.Import(node, dir, path);
            return 0;
        };
        h.exportCP = [](const std::string& dir, const std::string& path) {
            EthExp.Export(dir, path);
            return 0;
        };
        // A CPU's image or, for the S5 family, its data-block file from the grid refreshed just before;
        // the tree shows their failures, but for a value that does not fit the image, which is named here.
        h.exportCPU = [](const std::string& dir, const std::string& path) {
            CpuImageUnfit unfit;
            const int result = ExportCpuImage(dir, path, &unfit);
            if (result != MsgNo(5647)) return result;
            ShowMessageByIdFmt(MsgNo(5647),
                               {std::to_string(unfit.value), unfit.name, "0", std::to_string(unfit.max)});
            return 0;
        };
        h.exportDataBlocks = [](const std::string& path) {
            Cpu.FillCpuGrid();
            return DB1S5d.Export(path);
        };
        // The CPU image's import shows its own failure.
        h.importCPU = [](ui::TreeNode* node, const std::string& dir, const std::string& path) {
            CPUImp.Import(node, dir, path);
            return 0;
        };
        // The DP master image: the import and the export show their own failure.
        h.importDPMaster = [](ui::TreeNode* node, const std::string& dir, const std::string& path) {
            ProfiDPImp.ImportFile(node, dir, path);
            return 0;
        };
        h.checkDPMaster = [](const std::string& path) { return ProfiDPImp.CheckFile(path); };
        h.exportDPMaster = [](const std::string& dir, const std::string& path) {
            ProfiDPExp.ExportFile(dir, path);
            return 0;
        };
    }
    // The online windows and the tree's transfer button.
    CreateOnlineForms();
    if (TVForm1) {
        TVForm1->handovers.showTransfer = ShowTransferFromTree;
        TVForm1->handovers.runTest = RunTestFromTree;
    }
    // The tree's transfer button on a Profibus LAN or DP master: the Profibus transfer window, not modal.
    if (TVForm1)
        TVForm1->handovers.showProfiTransfer = [] {
            if (!ProfiDPTransForm) return;
            ProfiDPTransForm->Position = ui::FormPosition::ScreenCenter;
            ProfiDPTransForm->Show();
        };
    // The symbol manager, made once (its creation loads the two lists and its settings); the main window's
    // command fills its tables from the lists before it shows the window.
    if (!ui::application().FindForm("SymManagerForm")) ui::application().CreateForm<TSymManagerForm>();
    PrintCommands.fillSymbolGrids = [] {
        if (!SymManagerForm) return;
        SymManagerForm->FillGrid(SymManagerForm->MacAdrGrid, MacAddressList);
        SymManagerForm->FillGrid(SymManagerForm->IpAdrGrid, IpAddressList);
    };
    // 5. The main window's and the tree's print commands, the module label lines; the CPU models and the
    // DB1 grid of a CPU row for the reports.
    WireReports();
    ReportParts().cpuTypeText = [](int code) { return CpuTypeText(code); };
    ReportParts().cpuGrid = [](platform::table::Table& row) {
        std::filesystem::path modules;
        if (platform::table::Field* f = row.findField("DBModule"); f && !f->isNull())
            if (const auto file = ProjectTable(f->asString())) modules = *file;
        return CpuGridRows(row, modules);
    };
    // The user parameters of a slave or module row for the reports, read from the row's GSD file with the
    // row's own parameter bytes; what the form shows (current GSD record, parameter bytes) is kept.
    ReportParts().userParameterLength = [](platform::table::Table& row) {
        const auto path = ReportGsdPath(row, NodeDPSlave);
        if (path.empty()) return -1;
        const TGSDSlave shown = GSDSlave;
        GSDSlave = TGSDSlave();
        const bool read = GSD.ReadSlaveKeys(path) == 0;
        const int length = static_cast<int>(GSDSlave.UserPrmDataLen);
        GSDSlave = shown;
        return read ? length : -1;
    };
    ReportParts().moduleParameterLength = [](platform::table::Table& row) {
        // A CPU's module keeps its own length in its first byte.
        if (TDPModul::ParentKind() == NodeCpu) return -1;
        const auto path = ReportGsdPath(row, NodeModul);
        const std::string module = ReportField(row, "ModulTyp");
        int length = 0;
        if (path.empty() || module.empty() || GSD.ReadModuleParamLength(path, module, length) != 0) return -1;
        return length;
    };
    ReportParts().parameterGrid = [](platform::table::Table& row, int kind) {
        std::vector<std::vector<std::string>> rows;
        const auto path = ReportGsdPath(row, kind);
        if (path.empty()) return rows;
        std::string module;
        if (kind == NodeModul) {
            module = ReportField(row, "ModulTyp");
            if (module.empty()) return rows;
        }
        const TGSDSlave shown = GSDSlave;
        const auto bytes = ParamBuffer;
        // A slave's own description is as long as its file's user parameter data.
        GSDSlave = TGSDSlave();
        if (kind == NodeDPSlave) GSD.ReadSlaveKeys(path);
        const std::string slotOffset = GSDModul.SlotOffset, slotMinimum = GSDModul.SlotMinimum;
        ParamBuffer.fill(0);
        if (platform::table::Field* f = row.findField("Parameter"); f && !f->isNull()) {
            const auto raw = f->asBytes();
            // A CPU's module keeps its GSD bytes behind the CPU's two bytes.
            if (kind == NodeModul && TDPModul::ParentKind() == NodeCpu)
                CpuModuleParameterBytes(raw, ParamBuffer);
            else
                std::copy_n(raw.begin(), std::min(raw.size(), ParamBuffer.size()), ParamBuffer.begin());
        }
        ui::StringGrid grid(nullptr, "ReportParaGrid"), byteGrid(nullptr, "ReportByteGrid");
        grid.SetColCount(ParaValueText + 1);
        byteGrid.SetColCount(9);
        byteGrid.SetRowCount(33);
        int count = 0;
        if (GSD.ReadExtUserPrmData(path, module, count, grid, &byteGrid) == 0)
            for (int r = 0; r < count; ++r) {
                std::vector<std::string> cells;
                for (int c = 0; c <= ParaValueText; ++c)
                    cells.push_back(grid.Cell(c, r));
                rows.push_back(std::move(cells));
            }
        ParamBuffer = bytes;
        GSDSlave = shown;
        GSDModul.SlotOffset = slotOffset;
        GSDModul.SlotMinimum = slotMinimum;
        return rows;
    };
    // 6. The hooks of the LAN record and of copy and paste are filled by the parts that build them.
}

std::vector<std::string> UnwiredParts() {
    std::vector<std::string> open = HandOverSlot::Unset();
    for (int kind = NodeLan; kind <= NodeCpu; ++kind)
        if (!RecordClassOf(kind)) open.push_back(std::string("RecordClass.") + NodeTypeNames[kind]);
    std::sort(open.begin(), open.end());
    return open;
}
