// The parameter form TDBForm: the shell that start-up creates and the project lifecycle closes; its pages
// and record editing are built on it later.
#pragma once

#include "platform/ui/Form.h"

namespace ui = platform::ui;

class TDBForm : public ui::Form {
public:
    TDBForm();
};

extern TDBForm* DBForm;
