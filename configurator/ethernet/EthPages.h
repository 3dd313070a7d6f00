// The Ethernet pages of the parameter form as data: the station page (seven tabs) and the five connection
// pages, one table of rows per page, built onto the tab sheets of the form's page controls; which controls
// are bound to which field of the station or connection table; and the lists of the boxes that the record
// classes copy themselves.
#pragma once

#include "common/FormLayout.h"

#include <span>
#include <string>
#include <vector>

namespace platform::ui {
class Component;
}

// A page control of the parameter form with its tab sheets (name, caption, help context).
struct EthSheet {
    const char* name;
    const char* caption;
    int helpContext;
};
struct EthPageControl {
    const char* name;
    int kind; // node type
    std::vector<EthSheet> sheets;
};
// The station page control and the five connection page controls, in node-type order.
std::span<const EthPageControl> EthPageControls();

// The controls of the page of a node type (1 station, 2 to 6 the connections), their parents being the
// tab sheets of EthPageControls.
std::span<const ControlRow> EthPageRows(int kind);

// A control bound to a field of the station table (kind 1) or the connection table (kinds 2 to 6).
struct EthBinding {
    const char* control;
    int kind;
    const char* field;
};
std::span<const EthBinding> EthBindings();

// The names the Ethernet record classes look up, with their kinds.
std::span<const ControlRef> EthControlsUsed();

// Builds the page controls with their sheets and the rows of every page onto `parent` (tests and tools that
// need the pages without the parameter form).
void BuildEthPages(platform::ui::Component& parent);
// Builds the rows of every page onto page controls that exist already (the parameter form).
void BuildEthPageRows(platform::ui::Component& form);

// Items of the boxes: the job kinds of slot 0 of transport, TCP and ICP ("Fetch " / "Write " with texts
// 318 and 317 from the language library), the other job-kind lists, the job types.
std::vector<std::string> JobKindItems();
std::vector<std::string> SendReceiveItems();
std::vector<std::string> JobTypeItems(int kind);
