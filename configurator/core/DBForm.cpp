#include "configurator/core/DBForm.h"

TDBForm* DBForm = nullptr;

TDBForm::TDBForm() : ui::Form("DBForm") {
    SetCaption("Parameter");
    SetBounds(275, 86, 353, 420);
}
