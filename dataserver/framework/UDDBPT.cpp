// The point database: points by name per topic, their values, activation and server points.
#include "dataserver/framework/Framework.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace dataserver::framework {

namespace {
// Each topic's points form a height-balanced tree, in which clients find or create a point by name
// and then tie it to a server point or a statistics item. Values from the device and from clients
// meet in DbSetVTQ, which stores them and returns change flags that decide whether the other
// clients, and for a client's write the server, are told. Activation is counted, so the server
// sees the first use at once and the end of the last one through a deferred entry. Apart from
// worker values, which are queued, the database belongs to the main thread.
float asFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
} // namespace

// Returns the point of that name, or inserts one and rebalances the tree in a single downward
// pass. An unknown topic gives 0. The server is not involved: a new point has no type and no
// server handle until DbCreateServerPoint succeeds.
HDb Framework::DbFindOrInsertPoint(IdLogDev idLogDev, std::string_view requested) {
    auto* t = topics_.get(idLogDev);
    if (!t) return 0;
    auto name = requested.substr(0, kMaxNameLength);
    auto make = [&] {
        auto record = std::make_unique<PointRecord>();
        record->topic = idLogDev;
        record->name = std::string(name);
        return points_.add(std::move(record));
    };
    if (t->pointRoot == 0) return t->pointRoot = make();

    // Walk down, remembering the deepest point whose balance is not 0 (s) and its parent.
    HDb sParent = 0, s = t->pointRoot, p = t->pointRoot, q = 0;
    for (;;) {
        auto& node = *points_.get(p);
        int cmp = CompareNames(name, node.name);
        if (cmp == 0) return p;
        // The direction is kept in the point, so the rebalancing below needs no second round of
        // name comparisons. A search that finds its name changes nothing but these flags.
        if (cmp < 0)
            node.flags &= ~kPointWentRight;
        else
            node.flags |= kPointWentRight;
        q = Link(node, cmp);
        if (q == 0) {
            q = make();
            Link(*points_.get(p), cmp) = q;
            break;
        }
        // Only the deepest point that already leans can go out of balance. Points below it have
        // balance 0 and can absorb one more level.
        if (points_.get(q)->balance != 0) {
            sParent = p;
            s = q;
        }
        p = q;
    }

    // The points between s and the new one lean the way the search went.
    auto direction = [&](HDb h) { return (points_.get(h)->flags & kPointWentRight) ? 1 : -1; };
    // a is the side of s that received the new point, r the child on that side.
    int a = direction(s);
    HDb r = Link(*points_.get(s), a);
    for (p = r; p != q;) {
        auto& node = *points_.get(p);
        node.balance = static_cast<std::int8_t>(direction(p));
        p = Link(node, node.balance);
    }

    auto& S = *points_.get(s);
    // s can have balance 0 only when it is the root and the whole path was even. The tree grows
    // one level and needs no rotation.
    if (S.balance == 0) {
        S.balance = static_cast<std::int8_t>(a);
        return q;
    }
    // The new point filled the shorter side, so the height of this subtree is unchanged and
    // nothing above it needs an update.
    if (S.balance == -a) {
        S.balance = 0;
        return q;
    }
    auto& R = *points_.get(r);
    HDb top;
    // Example: A, B, C inserted in order. At C, s is A with balance 1 and r is B, now also 1. B
    // becomes the top with A on its left and C on its right, all with balance 0.
    if (R.balance == a) { // single rotation
        top = r;
        Link(S, a) = Link(R, -a);
        Link(R, -a) = s;
        S.balance = R.balance = 0;
    } else if (R.balance == -a) { // double rotation
        // Example: A, C, B inserted in order. s is A, r is C leaning left, and B between them
        // becomes the top with A on its left and C on its right.
        top = Link(R, -a);
        auto& P = *points_.get(top);
        Link(R, -a) = Link(P, a);
        Link(P, a) = r;
        Link(S, a) = Link(P, -a);
        Link(P, -a) = s;
        // The top's former subtrees are split between s and r. The one that gets the shorter
        // subtree leans away from it; if the top was even, both end at 0.
        S.balance = static_cast<std::int8_t>(P.balance == a ? -a : 0);
        R.balance = static_cast<std::int8_t>(P.balance == -a ? a : 0);
        P.balance = 0;
    } else {
        // Reached only when a stored balance contradicts the links. The new point is already
        // linked in, so it is returned without a rotation.
        log_.Printf("point tree of %s out of balance at %s", t->name.c_str(), S.name.c_str());
        return q;
    }
    // The rotated subtree has a new top, which must replace s in its parent or as the root.
    if (sParent == 0)
        t->pointRoot = top;
    else if (points_.get(sParent)->right == s)
        points_.get(sParent)->right = top;
    else
        points_.get(sParent)->left = top;
    return q;
}

// Looks up without creating. *active is written only when the point is found, so the caller must
// preset it.
HDb Framework::DbFindPoint(IdLogDev idLogDev, std::string_view name, bool* active) const {
    auto* t = topics_.get(idLogDev);
    for (HDb h = t ? t->pointRoot : 0; h != 0;) {
        auto* p = points_.get(h);
        int cmp = CompareNames(name, p->name);
        if (cmp == 0) {
            if (active) *active = p->act > 0;
            return h;
        }
        h = cmp < 0 ? p->left : p->right;
    }
    return 0;
}

// Gives the point its type and handle, asking the server first and the statistics items second. A
// point that already has a handle is left as it is, so repeated calls are harmless.
bool Framework::DbCreateServerPoint(IdLogDev idLogDev, HDb hDb) {
    auto* t = topics_.get(idLogDev);
    auto* p = points_.get(hDb);
    if (!t || !p || p->topic != idLogDev) return false;
    if (p->hProt != 0) return true;
    DbCall call(*this);
    std::uint16_t type = PT_NONE;
    HProt handle = 0;
    bool system = false;
    if (t->hLogDev != 0) {
        std::string name = p->name;
        handle = prot_.ProtCreatePoint(t->hLogDev, hDb, name, type);
        // The server's call may have removed the point, so the old pointer must not be used. The
        // name was copied for the same reason.
        p = points_.get(hDb);
        if (!p) return false;
    }
    if (handle == 0) {
        // A system topic searches its shared block, any other topic the block made for it in
        // OpenTopic.
        auto block = t->systemIndex >= 0 ? stats_.SystemBlock(t->systemIndex) : t->ownStats;
        handle = stats_.FindItem(block, p->name, type);
        system = handle != 0;
    }
    if (handle == 0) {
        stats_.Count(CreatePointFailures);
        return false;
    }
    stats_.Count(CreatePoint);
    if (type >= 5) {
        log_.Printf("Invalid Point type returned from CreatePoint: %d", type);
        return false;
    }
    p->type = type;
    p->hProt = handle;
    // The flag decides whether later activations, writes and deletions go to the statistics or to
    // the server. The tie back to the point lets a statistics item report its values.
    if (system) {
        p->flags |= kPointSystemItem;
        stats_.TiePoint(handle, hDb);
    } else {
        p->flags &= ~kPointSystemItem;
    }
    return true;
}

int Framework::DbActivatePoint(IdLogDev idLogDev, HDb hDb) {
    auto* t = topics_.get(idLogDev);
    auto* p = points_.get(hDb);
    if (!t || !p || p->hProt == 0) return 0;
    if (p->act == UINT32_MAX) return 0; // no more uses can be counted
    DbCall call(*this);
    // With two clients, the first call takes act from 0 to 1 and goes on to the server; the second
    // takes it to 2 and stops here.
    if (p->act++ > 0) return 1;
    // Deactivated and activated again before the deferred pass: the server still has the point active,
    // so the queued deactivation is taken back instead of activating it a second time.
    auto queued = std::find_if(deferredPoints_.begin(), deferredPoints_.end(), [&](const DeferredEntry& e) {
        return e.code == kDeferDeactivatePoint && e.hDb == hDb && e.hProt == p->hProt;
    });
    if (queued != deferredPoints_.end()) {
        deferredPoints_.erase(queued);
        return 1;
    }
    bool system = p->flags & kPointSystemItem;
    int ok = system ? stats_.Activate(p->hProt) : prot_.ProtActivatePoint(t->hLogDev, p->hProt);
    stats_.Count(ok ? ActivatePoint : ActivatePointFailures);
    return ok;
}

int Framework::DbDeactivatePoint(IdLogDev idLogDev, HDb hDb) {
    auto* p = points_.get(hDb);
    if (!p || p->topic != idLogDev || p->hProt == 0) return 1;
    if (p->act == 0) return 1;
    // Only the end of the last use is queued, and the server is not called from here.
    if (--p->act == 0) {
        QueueDeferred(DeferredEntry{kDeferDeactivatePoint, idLogDev, p->hProt, hDb,
                                    (p->flags & kPointSystemItem) != 0});
        // The value stays stored but no longer counts as valid, so the first value after a new
        // activation is reported even if it is equal.
        p->flags &= ~(kPointValidVal | kPointValidVTQ);
    }
    return 1;
}

// Gives up the server point once no client is left. The record stays in the tree under its name
// and can get a new server point later.
void Framework::DbReleasePoint(IdLogDev idLogDev, HDb hDb) {
    auto* p = points_.get(hDb);
    if (!p || p->topic != idLogDev || p->hComm != 0) return;
    if (p->hProt != 0) {
        QueueDeferred(
            DeferredEntry{kDeferDeletePoint, idLogDev, p->hProt, hDb, (p->flags & kPointSystemItem) != 0});
        p->hProt = 0;
    }
    if (p->type == PT_STRING) p->ptVal = strings_.StrValFree(p->ptVal);
    p->flags &= ~(kPointValidVal | kPointValidVTQ);
}

// Does not unlink the point from the tree, so it suits only the freeing of a whole tree. A
// statistics item is detached first, or it would keep naming a removed point.
void Framework::FreePoint(HDb hDb) {
    auto* p = points_.get(hDb);
    if (!p) return;
    if (p->type == PT_STRING) strings_.StrValFree(p->ptVal);
    if (p->flags & kPointSystemItem) stats_.Detach(p->hProt);
    points_.remove(hDb);
}

void Framework::FreePointTree(HDb root) {
    auto* p = points_.get(root);
    if (!p) return;
    // Children before their parent.
    FreePointTree(p->left);
    FreePointTree(p->right);
    FreePoint(root);
}

// The 32 bits are a string handle only if the point's type says so. The point must therefore still
// exist when its queued values are dropped.
void Framework::FreeValueOf(HDb hDb, std::uint32_t value) {
    auto* p = points_.get(hDb);
    if (p && p->type == PT_STRING) strings_.StrValFree(value);
}

// With useDefaultTimeMark set, values share one stamp for as long as cachedStamp_ holds it;
// otherwise each call reads the clock.
std::uint64_t Framework::CurrentTimeStamp() {
    if (settings_.useDefaultTimeMark && cachedStamp_) return *cachedStamp_;
    cachedStamp_ = platform::clock::toFileTime(clock_.now());
    return *cachedStamp_;
}

// Stores value, time and quality and returns what changed. A string handle passed in belongs to
// the point afterwards and may already be freed on return, so callers must go on with p.ptVal.
// Example: a first integer 0 equals the initial 0, yet with markValid it is reported as a value
// and quality change; the same 0 again at the same quality returns 0.
unsigned Framework::DbSetVTQ(PointRecord& p, std::uint32_t v, std::uint64_t t, std::uint16_t q, bool hasValue,
                             bool markValid) {
    unsigned result = 0;
    p.time = t;
    auto oldQuality = p.quality;
    p.quality = q;
    if (hasValue) {
        bool changed = false;
        switch (p.type) {
        case PT_DISCRETE:
            // Only the low byte counts: 0x100 and 0 are the same discrete value.
            changed = (v & 0xFF) != (p.ptVal & 0xFF);
            break;
        case PT_INTEGER:
            changed = v != p.ptVal;
            break;
        case PT_REAL: {
            float a = asFloat(v), b = asFloat(p.ptVal);
            changed = a < b || a > b; // a NaN on either side is no change
            break;
        }
        case PT_STRING:
            // The very same handle must not be freed, as it is the one stored.
            if (v == p.ptVal) break;
            if (v != 0 && p.ptVal != 0 && strings_.SameText(v, p.ptVal)) {
                strings_.StrValFree(v);
                break;
            }
            strings_.StrValFree(p.ptVal);
            changed = true;
            break;
        default:
            break;
        }
        if (changed) {
            p.ptVal = v;
            result |= kChangeFirstOrValue | kChangeValue;
        }
    }
    if (q != oldQuality) result |= kChangeQuality;
    // markValid is false for a client's write: DbNewValueFromComm then decides about validity
    // itself.
    if (!(p.flags & kPointValidVTQ) && markValid) {
        p.flags |= kPointValidVTQ;
        result |= hasValue ? (kChangeValue | kChangeQuality) : kChangeQuality;
    }
    if (hasValue && !(p.flags & kPointValidVal)) {
        if (markValid) p.flags |= kPointValidVal;
        result |= kChangeFirstOrValue;
    }
    return result;
}

// From a worker thread, 1 does not mean that the value was accepted: the ids are checked only when
// it is replayed.
int Framework::DbNewValueFromDevice(IdLogDev idLogDev, HDb hDb, std::uint32_t value, std::uint16_t quality) {
    if (!OnMainThread()) {
        // Worker threads never touch the point database: the value waits for the main thread. Its stamp
        // is the wall clock's now, as the per-tick stamp belongs to the main thread.
        try {
            newValues_.Append(
                QueuedValue{idLogDev, hDb, value, platform::clock::toFileTime(clock_.now()), quality, true});
        } catch (const std::bad_alloc&) {
            log_.Line("Error allocating memory for new data value");
        }
        return 1;
    }
    return NewValueOnMainThread(idLogDev, hDb, value, CurrentTimeStamp(), quality, true);
}

// The stamp taken on arrival is kept, so the time of the replay does not show in the value.
void Framework::ReplayValue(const QueuedValue& v) {
    NewValueOnMainThread(v.idLogDev, v.hDb, v.value, v.time, v.quality, v.hasValue);
}

int Framework::NewValueOnMainThread(IdLogDev idLogDev, HDb hDb, std::uint32_t value, std::uint64_t time,
                                    std::uint16_t quality, bool hasValue) {
    DbCall call(*this);
    auto* p = points_.get(hDb);
    const char* fault = nullptr;
    if (idLogDev == 0)
        fault = "NULL idLogDev passed to DbNewValueFromDevice()";
    else if (hDb == 0)
        fault = "NULL hDb passed to DbNewValueFromDevice()";
    else if (!topics_.get(idLogDev) || !p || p->topic != idLogDev)
        fault = "unknown idLogDev or hDb passed to DbNewValueFromDevice()";
    if (fault) {
        log_.Line(fault);
        stats_.Count(NewValueFromDeviceFailures);
        if (hasValue) FreeValueOf(hDb, value); // a refused string is not lost to the heap
        return 0;
    }
    // A point has no type until DbCreateServerPoint sets one, and without it the value cannot be
    // interpreted.
    if (p->type == PT_NONE) return 0;
    unsigned flags = DbSetVTQ(*p, value, time, quality, hasValue, true);
    if ((flags & (kChangeValue | kChangeQuality)) || settings_.forceDdeUpdate) {
        for (HComm c = p->hComm; c != 0;) {
            // The call returns the next client to visit, so the loop does not touch the current
            // one afterwards.
            c = CommNewValueFromDb(c, idLogDev, hDb, flags);
        }
    }
    stats_.Count(NewValueFromDevice);
    return 1;
}

int Framework::SendToDevice(TopicRecord& topic, PointRecord& p, std::uint32_t value) {
    int ok = (p.flags & kPointSystemItem) ? stats_.Write(p.hProt, value)
                                          : prot_.ProtNewValueForDevice(topic.hLogDev, p.hProt, value);
    stats_.Count(ok ? NewValueForDevice : NewValueForDeviceFailures);
    return ok;
}

// A client's write: stores the value, sends it to the server point if there is one, then tells the
// other clients. An equal value normally stops here with 1.
int Framework::DbNewValueFromComm(IdLogDev idLogDev, HDb hDb, std::uint32_t value, HComm writer,
                                  std::uint64_t time, std::uint16_t quality, bool hasValue) {
    auto* t = topics_.get(idLogDev);
    auto* p = points_.get(hDb);
    if (!t || !p || p->topic != idLogDev) return 0;
    DbCall call(*this);
    unsigned flags;
    bool changed;
    if (hasValue) {
        flags = DbSetVTQ(*p, value, time, quality, true, false);
        changed = flags & (kChangeValue | kChangeQuality);
    } else {
        // Without hasValue nothing is compared or stored, so the write always counts as a change.
        flags = kChangeValue | kChangeQuality;
        changed = true;
    }
    // On an inactive point the flag stays clear, so each write goes out even when it repeats the
    // stored value.
    if (!(p->flags & kPointValidVal)) {
        flags |= kChangeValue | kChangeQuality;
        if (p->act > 0) p->flags |= kPointValidVal;
        changed = true;
    }
    if (changed) {
        int result = 1;
        if (p->hProt != 0) {
            // The stored value: it is the written one, or an equal text whose duplicate was freed. A value
            // the point does not keep goes to the server as it was given.
            result = SendToDevice(*t, *p, hasValue ? p->ptVal : value);
            // What the device's side queued of the point until now was read before this write reached
            // the device: replayed after it, the old value would overwrite the written one for a pass.
            if (result)
                newValues_.DropPoint(idLogDev, hDb,
                                     [this](const QueuedValue& v) { FreeValueOf(v.hDb, v.value); });
            // The server's call may have removed the point and its list of clients.
            p = points_.get(hDb);
            if (!p) return result;
        }
        // The writer is passed over through its own link unless sendDataBackFromPoke asks for an
        // answer to it.
        for (HComm c = p->hComm; c != 0;) {
            if (c != writer)
                c = CommNewValueFromDb(c, idLogDev, hDb, flags);
            else if (settings_.sendDataBackFromPoke)
                c = CommNewValueFromDbFromPoke(c, idLogDev, hDb);
            else
                c = clients_.get(c) ? clients_.get(c)->nextNotify : 0;
        }
        return result;
    }
    // An unchanged value is still sent if passPokesThru is set. ptVal is used because the handle
    // passed in may have been freed as a duplicate.
    if (settings_.passPokesThru && p->hProt != 0) return SendToDevice(*t, *p, p->ptVal);
    return 1;
}

// Replaces the handle only if the point still has the expected old one; otherwise it returns 0 and
// changes nothing.
int Framework::DbSetHProt(IdLogDev idLogDev, HDb hDb, HProt oldHProt, HProt newHProt) {
    if (idLogDev == 0) {
        log_.Line("NULL idLogDev passed to DbSetHProt()");
        return 0;
    }
    if (hDb == 0) {
        log_.Line("NULL hDb passed to DbSetHProt()");
        return 0;
    }
    auto* p = points_.get(hDb);
    if (!p || p->topic != idLogDev || p->hProt != oldHProt) return 0;
    p->hProt = newHProt;
    // Queued deactivations follow the new handle, because DbActivatePoint finds them by handle
    // when it takes one back. Queued deletions keep the old handle.
    if (!deferredPoints_.empty() && dbDepth_ == 0)
        for (auto& e : deferredPoints_)
            if (e.code == kDeferDeactivatePoint && e.idLogDev == idLogDev && e.hProt == oldHProt)
                e.hProt = newHProt;
    return 1;
}

std::uint32_t NumberToPointValue(double x, std::uint16_t type) {
    if (type == PT_DISCRETE) return (x >= -0.5 && x < 0.5) ? 0 : 1;
    if (type == PT_INTEGER) {
        // For example -2.5 becomes -3, and 3000000000 is limited to 2147483647.
        double r = std::round(x);
        if (!(r >= -2147483648.0)) r = -2147483648.0; // NaN too
        if (r > 2147483647.0) r = 2147483647.0;
        // The step through a signed integer keeps negative numbers as two's complement bits; a
        // negative double converted straight to unsigned is undefined.
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(r));
    }
    double m = std::numeric_limits<float>::max();
    // NaN has to go before the clamp, which would let it through.
    if (std::isnan(x)) x = 0;
    x = std::clamp(x, -m, m);
    if (std::fabs(x) < std::numeric_limits<float>::min()) x = 0;
    float f = static_cast<float>(x);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

} // namespace dataserver::framework
