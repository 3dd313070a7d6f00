#include "configurator/wiring/TopaxaWiring.h"

#include "configurator/core/DBForm.h"
#include "configurator/core/DispatchHost.h"
#include "configurator/core/HandOver.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/RecordClass.h"
#include "configurator/core/TVForm1.h"
#include "configurator/profibus/Lans.h"
#include "configurator/profibus/ProfiBusPara.h"
#include "configurator/reports/NodeReports.h"

#include <algorithm>

namespace {

const char* const NodeTypeNames[] = {"Lan", "Station", "Transport", "Datagram", "Tcp", "Icp",
                                     "Udp", "DPHost",  "DPSlave",   "Modul",    "Cpu"};

} // namespace

void WireTopaxa() {
    // 1. The table dispatch reaches the tree and the parameter form through the tree's host.
    if (TVForm1) SetDispatchHost(&TVForm1->Host());

    // 2. Record classes of the node types.
    RegisterRecordClass(NodeLan, &Lan);

    // 3. The parameter form's parts: bus parameters per baud rate.
    auto& parts = DBFormParts();
    parts.fillBusParameterDefaults = [](TDBForm& form) { BUSPARA.FillBusParameterDefaults(form); };
    parts.applyBaudRate = [](TDBForm& form, const std::string& rate, bool reset) {
        BUSPARA.ApplyBaudRate(form, rate, reset);
    };
    if (DBForm) BUSPARA.FillBusParameterDefaults(*DBForm);

    // 4. The tree's imports, exports and online windows are filled by the parts that build them.
    // 5. The main window's and the tree's print commands, the module label lines.
    WireReports();
    // 6. The hooks of the LAN record and of copy and paste are filled by the parts that build them.
}

std::vector<std::string> UnwiredParts() {
    std::vector<std::string> open = HandOverSlot::Unset();
    for (int kind = NodeLan; kind <= NodeCpu; ++kind)
        if (!RecordClassOf(kind)) open.push_back(std::string("RecordClass.") + NodeTypeNames[kind]);
    std::sort(open.begin(), open.end());
    return open;
}
