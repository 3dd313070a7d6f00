#include "common/TableRefusal.h"

#include "common/MMessage.h"

#include "platform/table/transaction.h"

#include <sys/stat.h>

#include <cstdint>
#include <exception>
#include <string>

namespace {

// A refusal as the user hears it: what it is, the file it names and that file as it lies there now.
struct Told {
    std::exception_ptr error;
    platform::table::ErrorKind kind{};
    platform::table::LogFault fault{};
    std::string file, holder, entry;
    std::uint64_t change = 0;
    int met = 0; // see Met
};

std::string EntryOf(const std::string& file) {
    struct stat st {};
    if (file.empty() || ::lstat(file.c_str(), &st) != 0) return "-";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_mode) +
           ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

bool Tellable(platform::table::ErrorKind kind, const std::string& file);

// Where a refusal was met: by a reading (a table opened to be shown or exported), by a step of a change at
// work (a transaction of the folder), or by a change that has ended (its refusal told by the command).
enum class Met { Reading, Change, ChangeEnded };

// True where the refusal being handled was told already: the very exception told last (a transaction that
// cannot stand without a refused change throws that refusal again at its commit), or the same standing
// refusal of the same file (a link, an odd file, a journal that cannot be trusted ...), which is as it was,
// met again by the same change at work, or by a reading with no change begun since: each step that meets a
// table it cannot open or write would tell it again. A change tells what a reading told, and the reading
// after a change what the change told; another program's hold is told each time. Else it is remembered.
Told& LastTold() {
    static Told last;
    return last;
}

bool ToldBefore(const platform::table::TableError& e, bool change) {
    Told& last = LastTold();
    const Met met = platform::table::transactionAtWork() ? Met::Change
                    : change                             ? Met::ChangeEnded
                                                         : Met::Reading;
    Told now{std::current_exception(),
             e.kind(),
             e.fault(),
             e.file(),
             e.holder(),
             EntryOf(e.file()),
             platform::table::changesBegun(),
             static_cast<int>(met)};
    const bool standing = Tellable(e.kind(), e.file()) && e.kind() != platform::table::ErrorKind::Locked &&
                          met != Met::ChangeEnded;
    const bool same =
        (now.error && now.error == last.error) ||
        (standing && now.kind == last.kind && now.fault == last.fault && now.file == last.file &&
         now.entry == last.entry && now.change == last.change && now.met == last.met);
    if (!same) last = std::move(now);
    return same;
}

bool Tellable(platform::table::ErrorKind kind, const std::string& file) {
    using platform::table::ErrorKind;
    switch (kind) {
    case ErrorKind::LogRefused:
    case ErrorKind::Locked:
    case ErrorKind::Denied:
    case ErrorKind::Password:
    case ErrorKind::ReadOnly:
    case ErrorKind::NotAFile:
    case ErrorKind::Linked:
    case ErrorKind::HoldLost:
        return true;
    case ErrorKind::NotFound:
        return !file.empty();
    default:
        return false;
    }
}

// Tells a refusal that ShowTableRefusal names (Tellable); false for any other.
bool TellTableRefusal(const platform::table::TableError& e) {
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

} // namespace

bool ShowTableRefusal(const platform::table::TableError& e) {
    if (!Tellable(e.kind(), e.file())) return false;
    if (!ToldBefore(e, false)) TellTableRefusal(e);
    return true;
}

void ShowChangeRefusal(const platform::table::TableError& e, unsigned otherwise) {
    // Another program's transaction keeps the change out: it says so, where the table open names the
    // table and its holder.
    using platform::table::ErrorKind;
    if (ToldBefore(e, true)) return;
    if (e.kind() == ErrorKind::Locked)
        ShowMessageById(MsgNo(7383));
    else if ((e.kind() == ErrorKind::Damaged || e.kind() == ErrorKind::BlobDamaged) && !e.file().empty())
        // A table that cannot be read where it is needed (its rebuild at the open was refused, or it was
        // damaged since): named, where the file error named nothing.
        ShowMessageByIdFmt(MsgNo(5715), e.file());
    else if (Tellable(e.kind(), e.file()))
        TellTableRefusal(e);
    else
        ShowMessageById(otherwise);
}

void ForgetToldRefusals() {
    LastTold() = Told{};
}
