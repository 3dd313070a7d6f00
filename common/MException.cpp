#include "common/MException.h"

#include "common/MMessage.h"
#include "platform/table/table.h"
#include "platform/ui/Application.h"

#include <filesystem>
#include <iostream>

void HandleApplicationException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::table::TableError&) {
        ShowMessageById(MsgNo(5302));
    } catch (const std::filesystem::filesystem_error&) {
        ShowMessageById(MsgNo(5302));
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
