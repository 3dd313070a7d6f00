#include "common/TableRefusal.h"

#include "common/MMessage.h"

bool ShowTableRefusal(const platform::table::TableError& e) {
    using platform::table::ErrorKind;
    using platform::table::LogFault;
    switch (e.kind()) {
    case ErrorKind::LogRefused: {
        unsigned reason = MsgNo(5385);
        switch (e.fault()) {
        case LogFault::LaterForm:
            reason = MsgNo(5384);
            break;
        case LogFault::EarlierForm:
            reason = MsgNo(5386);
            break;
        case LogFault::Beyond:
            reason = MsgNo(5387);
            break;
        case LogFault::Unreadable:
            reason = MsgNo(5388);
            break;
        case LogFault::NotPlain:
            reason = MsgNo(5700);
            break;
        case LogFault::Empty:
            reason = MsgNo(5393);
            break;
        default:
            break;
        }
        ShowMessageByIdFmt(MsgNo(5383), {e.file(), LoadMessage(reason)});
        return true;
    }
    case ErrorKind::Locked:
        ShowMessageByIdFmt(MsgNo(5389),
                           {e.file(), e.holder().empty() ? LoadMessage(MsgNo(5392)) : e.holder()});
        return true;
    case ErrorKind::Denied:
        ShowMessageByIdFmt(MsgNo(5390), e.file());
        return true;
    case ErrorKind::Password:
        ShowMessageByIdFmt(MsgNo(5391), e.file());
        return true;
    case ErrorKind::ReadOnly:
        ShowMessageByIdFmt(MsgNo(5712), e.file());
        return true;
    case ErrorKind::NotAFile:
        ShowMessageByIdFmt(MsgNo(5714), e.file());
        return true;
    case ErrorKind::Linked:
        ShowMessageByIdFmt(MsgNo(5760), e.file());
        return true;
    case ErrorKind::HoldLost:
        ShowMessageByIdFmt(MsgNo(5761), e.file());
        return true;
    case ErrorKind::NotFound:
        // A table the project refers to is not there: named, where the layer knows which.
        if (e.file().empty()) return false;
        ShowMessageByIdFmt(MsgNo(5721), e.file());
        return true;
    default:
        return false;
    }
}

void ShowChangeRefusal(const platform::table::TableError& e, unsigned otherwise) {
    // Another program's transaction keeps the change out: it says so, where the table open names the
    // table and its holder.
    using platform::table::ErrorKind;
    if (e.kind() == ErrorKind::Locked)
        ShowMessageById(MsgNo(7383));
    else if ((e.kind() == ErrorKind::Damaged || e.kind() == ErrorKind::BlobDamaged) && !e.file().empty())
        // A table that cannot be read where it is needed (its rebuild at the open was refused, or it was
        // damaged since): named, where the file error named nothing.
        ShowMessageByIdFmt(MsgNo(5715), e.file());
    else if (!ShowTableRefusal(e))
        ShowMessageById(otherwise);
}
