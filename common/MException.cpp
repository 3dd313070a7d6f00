/*
 * Turns exceptions and failed writes into message boxes. Once installed, the handler rethrows what
 * it is given and picks the message by exception type; for file trouble it first looks at the
 * project's folder to name the cause. That check runs after the failure, so it reports the state
 * of the disk at that moment.
 */
#include "common/MException.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/TableRefusal.h"
#include "platform/fs/writeblock.h"
#include "platform/table/table.h"
#include "platform/ui/Application.h"

#include <filesystem>
#include <iostream>

unsigned FileErrorMessage() {
    // The open project's data folder, or the nearest folder above it that exists (a data folder that
    // could not be made); without a project only the file error.
    if (MGlobalRecord.ProjectOpen != 1) return MsgNo(5302);
    std::error_code ec;
    std::filesystem::path dir = ProjectDataDir();
    // Climbs until a folder exists: with /p/a/data missing and /p/a there, /p/a is tested. The
    // comparison with the parent ends the climb at the root, which is its own parent. An error in
    // `ec` simply counts as "not a folder".
    while (!dir.empty() && !std::filesystem::is_directory(dir, ec) && dir.has_parent_path() &&
           dir.parent_path() != dir)
        dir = dir.parent_path();
    switch (platform::fs::writeBlockOf(dir)) {
    case platform::fs::WriteBlock::ReadOnly:
        return MsgNo(5311);
    case platform::fs::WriteBlock::NoSpace:
        return MsgNo(5312);
    default:
        return MsgNo(5302);
    }
}

void ShowFileNotWritten(const std::string& file, int error) {
    ShowMessageByIdFmt(MsgNo(5607), {file, FileErrorReason(error)});
}

void HandleApplicationException(std::exception_ptr error) {
    try {
        // Rethrowing is the way to get at the type behind the pointer, which must not be null.
        // filesystem_error has to be caught before its base std::exception, or it would end as the
        // internal error 5318.
        std::rethrow_exception(error);
    } catch (const platform::table::TableError& e) {
        // Only an Io error is worth a look at the disk; other kinds pass 5302 along.
        ShowChangeRefusal(e, e.kind() == platform::table::ErrorKind::Io ? FileErrorMessage() : MsgNo(5302));
    } catch (const std::filesystem::filesystem_error&) {
        ShowMessageById(FileErrorMessage());
    } catch (const std::exception& e) {
        std::cerr << platform::ui::application().Title << ": error in an event handler: " << e.what() << '\n';
        ShowMessageById(MsgNo(5318));
    } catch (...) {
        std::cerr << platform::ui::application().Title << ": unknown error in an event handler\n";
        ShowMessageById(MsgNo(5318));
    }
}

void InstallApplicationExceptionHandler() {
    platform::ui::application().OnException = HandleApplicationException;
}
