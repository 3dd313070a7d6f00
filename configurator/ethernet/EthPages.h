// What the Ethernet record classes need of the parameter form's station and connection pages (which the
// form describes as data): the names they look up, with their kinds, and the item lists of the job-kind and
// job-type boxes, composed from the language library.
#pragma once

#include "common/FormLayout.h"

#include <span>
#include <string>
#include <vector>

// The page controls, tab sheets and boxes that TETHStation, TETHVerbindung and the gateway tab look up.
std::span<const ControlRef> EthControlsUsed();

// Slot 0 of transport, TCP and ICP: "Send", "Receive", then "Fetch " and "Write " with texts 318 and 317.
std::vector<std::string> JobKindItems();
std::vector<std::string> SendReceiveItems();
// The job types of a node type (datagram, TCP and ICP, UDP); empty for the others.
std::vector<std::string> JobTypeItems(int kind);
