// TDynamicForms: the holder of Velmo's windows: the info window, the message list, the address book, the
// recording options, and nine slots (0 the recording viewer, 1 to 8 the variable tables).
#pragma once

#include "common/MStart.h"
#include "common/MSyntaxMessage.h"
#include "vartable/MSymManager.h"
#include "vartable/SsvMain.h"
#include "vartable/SsvOption.h"

class TDynamicForms {
public:
    TStartForm* StartForm = nullptr;
    TMessageForm* MessageForm = nullptr;
    TSymManagerForm* SymManager = nullptr;
    TOptionForm* OptionForm = nullptr;
    ui::Form* Slots[9] = {};

    // Creates every window in its order and shows the info window.
    void CreateForms(bool dockSites);
    TSSVForm* Table(int n) const;
    TViewForm* Viewer() const;
    void Clear() { *this = TDynamicForms{}; }
};

extern TDynamicForms DynamicForms;

// The message list's double-click: "ADR" selects the row in the address book's grid, "VAR" the row in the
// grid of the table of the list's Tag.
void MessBoxDblClick();
