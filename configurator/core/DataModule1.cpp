/*
 * Routes edits in the seven family tables to one handler, which asks the current dispatch host
 * whether the tree is rebuilding before it starts an edit.
 */
#include "configurator/core/DataModule1.h"

#include "configurator/core/DispatchHost.h"
#include "configurator/core/ProjectTables.h"

TDataModule1::TDataModule1() {
    // CopyTable is left out, so rows edited in it while rebuilding or copying do not reach this
    // handler.
    for (platform::table::Table* t : {&LANTable1, &StationTable1, &VerbindungTable1, &DPHostTable1,
                                      &DPSlaveTable1, &DPModulTable1, &CPUTable1})
        t->afterEdit = [this](platform::table::Table& table) { LANTable1AfterEdit(table); };
}

platform::table::Table& TDataModule1::FamilyTable(int kind) {
    switch (kind) {
    case NodeStation:
        return StationTable1;
    case NodeTransport:
    case NodeDatagram:
    case NodeTcp:
    case NodeIcp:
    case NodeUdp:
        return VerbindungTable1;
    case NodeDPHost:
        return DPHostTable1;
    case NodeDPSlave:
        return DPSlaveTable1;
    case NodeModul:
        return DPModulTable1;
    case NodeCpu:
        return CPUTable1;
    // Any other kind, such as the -1 an idle host reports, gets the LAN table.
    default:
        return LANTable1;
    }
}

void TDataModule1::LANTable1AfterEdit(platform::table::Table&) {
    if (!DispatchHost().Rebuilding()) DispatchHost().StartEdit();
}

TDataModule1& DataModule1() {
    static TDataModule1 module;
    return module;
}
