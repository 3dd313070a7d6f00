// The client record: one client's use of one point (a DDE request or advise, a blocked-DDE item, a
// Dazolink item). It ties the point to its owner and carries the protocol's own part.
#pragma once

#include "dataserver/framework/FrameworkTypes.h"

#include <memory>

namespace dataserver::framework {

// The protocol's own fields of a client record (DDE or Dazolink), kept behind the common ones.
struct ClientPart {
    virtual ~ClientPart() = default;
};

struct ClientRecord {
    HComm nextNotify = 0; // next client of the same point
    HDb point = 0;
    IdLogDev topic = 0;
    std::uint32_t owner = 0; // the conversation window of a DDE client, the Dazolink connection
    HComm previous = 0;      // neighbours in the owner's list of clients
    HComm next = 0;
    std::uint8_t commType = 0; // kCommDde, kCommDazolink
    std::unique_ptr<ClientPart> part;
};

} // namespace dataserver::framework
