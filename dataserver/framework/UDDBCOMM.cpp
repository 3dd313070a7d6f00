// Client records: each client's use of a point, and the routing of point changes to the DDE or the
// Dazolink side.
#include "dataserver/framework/Framework.h"

namespace dataserver::framework {

// A record can sit on two lists: its owner's, doubly linked by next and previous, and its point's,
// singly linked by nextNotify. Only the first is joined here. The search for an existing record
// walks the second, so it finds only records that CommLinkToPoint has linked.
HComm Framework::CommCreate(IdLogDev idLogDev, std::string_view item, std::uint8_t commType,
                            std::uint32_t owner, HComm& ownerHead, bool alwaysNew) {
    HDb hDb = DbFindOrInsertPoint(idLogDev, item);
    if (!hDb || !DbCreateServerPoint(idLogDev, hDb)) {
        // A refused item gets no client record, so the point is released here; no CommDelete will
        // do it later.
        if (hDb) DbReleasePoint(idLogDev, hDb);
        return 0;
    }
    if (!alwaysNew)
        for (HComm c = points_.get(hDb)->hComm; c != 0; c = clients_.get(c)->nextNotify)
            if (clients_.get(c)->owner == owner) return c;
    auto record = std::make_unique<ClientRecord>();
    record->point = hDb;
    record->topic = idLogDev;
    record->commType = commType;
    record->owner = owner;
    record->next = ownerHead;
    HComm id = clients_.add(std::move(record));
    if (auto* head = clients_.get(ownerHead)) head->previous = id;
    ownerHead = id;
    return id;
}

// Puts the record at the head of the point's notify list. A record already linked is left where it
// is: relinking the head would set its nextNotify to itself, and a walk of the list would never
// end.
bool Framework::CommLinkToPoint(IdLogDev idLogDev, HComm client) {
    auto* c = clients_.get(client);
    auto* p = c ? points_.get(c->point) : nullptr;
    if (!p || p->topic != idLogDev) return false;
    for (HComm x = p->hComm; x != 0; x = clients_.get(x)->nextNotify)
        if (x == client) return true;
    c->nextNotify = p->hComm;
    p->hComm = client;
    return true;
}

bool Framework::CommUnlinkFromPoint(IdLogDev idLogDev, HComm client) {
    auto* c = clients_.get(client);
    auto* p = c ? points_.get(c->point) : nullptr;
    if (!p || p->topic != idLogDev) return false;
    // link points at the field that holds the handle, so the head and later records are cut out
    // alike. With the list 3, 2, 1 and client 2, link ends at record 3's nextNotify, which becomes
    // 1.
    HComm* link = &p->hComm;
    while (*link != 0) {
        if (*link == client) {
            *link = c->nextNotify;
            c->nextNotify = 0;
            return true;
        }
        link = &clients_.get(*link)->nextNotify;
    }
    return false;
}

// Unlinking comes first because DbReleasePoint gives back the server point only when no client is
// left on it. The record is removed last, since its point, next and previous are read until then.
void Framework::CommDelete(IdLogDev idLogDev, HComm client, HComm& ownerHead) {
    auto* c = clients_.get(client);
    if (!c) return;
    CommUnlinkFromPoint(idLogDev, client);
    DbReleasePoint(idLogDev, c->point);
    if (auto* prev = clients_.get(c->previous)) prev->next = c->next;
    if (auto* next = clients_.get(c->next)) next->previous = c->previous;
    if (ownerHead == client) ownerHead = c->next;
    clients_.remove(client);
}

int Framework::CommActivate(IdLogDev idLogDev, HComm client) {
    auto* c = clients_.get(client);
    return c ? DbActivatePoint(idLogDev, c->point) : 0;
}

int Framework::CommDeactivate(IdLogDev idLogDev, HComm client) {
    auto* c = clients_.get(client);
    return c ? DbDeactivatePoint(idLogDev, c->point) : 0;
}

int Framework::CommWrite(IdLogDev idLogDev, HComm client, std::uint32_t value, std::uint64_t time,
                         std::uint16_t quality, bool hasValue) {
    auto* c = clients_.get(client);
    return c ? DbNewValueFromComm(idLogDev, c->point, value, client, time, quality, hasValue) : 0;
}

// Passes a change to the client's side and returns the next record, so the caller can go on along
// the notify list. A DDE client is told of a first or changed value; a change of quality alone
// (flags 4) reaches it only while BlockedWithTimeAndQuality holds. The Dazolink side is called
// whatever the flags.
HComm Framework::CommNewValueFromDb(HComm client, IdLogDev idLogDev, HDb hDb, unsigned flags) {
    auto* c = clients_.get(client);
    if (!c) return 0;
    HComm next = c->nextNotify; // taken first: the side may delete the record
    switch (c->commType) {
    case kCommDde:
        if (dde_ && ((flags & kChangeFirstOrValue) ||
                     ((flags & (kChangeValue | kChangeQuality)) && dde_->BlockedWithTimeAndQuality(client))))
            dde_->DDENewValue(client, idLogDev, hDb);
        break;
    case kCommDazolink:
        if (dazolink_) dazolink_->DazolinkNewValueFromComm(client, idLogDev, hDb);
        break;
    default:
        log_.Printf("%s:invalid commType=%d", "CommNewValueFromDb", c->commType);
        break;
    }
    return next;
}

// Takes no change flags: the DDE side is called each time, the Dazolink side only if
// DazolinkReflectPokes agrees.
HComm Framework::CommNewValueFromDbFromPoke(HComm client, IdLogDev idLogDev, HDb hDb) {
    auto* c = clients_.get(client);
    if (!c) return 0;
    HComm next = c->nextNotify;
    switch (c->commType) {
    case kCommDde:
        if (dde_) dde_->DDENewValue(client, idLogDev, hDb);
        break;
    case kCommDazolink:
        if (dazolink_ && dazolink_->DazolinkReflectPokes())
            dazolink_->DazolinkNewValueFromComm(client, idLogDev, hDb);
        break;
    default:
        log_.Printf("%s:invalid commType=%d", "CommNewValueFromDbFromPoke", c->commType);
        break;
    }
    return next;
}

// Returns the link it replaced, so a caller can change the notify order at this record and put it
// back later. A result of 0 means the end of the list or an unknown client.
HComm Framework::CommSetNextNotify(HComm client, HComm next) {
    auto* c = clients_.get(client);
    if (!c) {
        log_.Printf("%s: invalid null hComm", "CommSetNextNotify");
        return 0;
    }
    HComm old = c->nextNotify;
    c->nextNotify = next;
    return old;
}

} // namespace dataserver::framework
