// Topaxa's composition root. Once every form exists, WireTopaxa connects the parts in a fixed order, each
// through its hand-over slots: the table dispatch's host (the tree and the parameter form), the record
// classes of the node types, the parameter form's parts, the tree's imports, exports and online windows,
// the main window's print commands, and the hooks of the LAN record and of copy and paste. A slot that no
// built part fills stays unset and says "not available" when the user reaches it.
#pragma once

#include <string>
#include <vector>

void WireTopaxa();

// Hands the forms of the reports and of the Tools menu to the frame's main block (its part slots), so that
// it creates them in its order among its own forms. It runs while the program is being loaded: every
// program and test that includes this header has the forms from its first main block on.
void FillMainBlockParts();
inline const bool MainBlockPartsFilled = (FillMainBlockParts(), true);

// What the wiring leaves open: the full names of the unset hand-over slots and "RecordClass.<node type>"
// for each node type without a record class, sorted.
std::vector<std::string> UnwiredParts();
