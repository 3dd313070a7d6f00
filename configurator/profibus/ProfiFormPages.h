// What the Profibus pages of the parameter form keep for the record classes.
#pragma once

namespace platform::ui {
class ComboBox;
}
class TDBForm;

// Whether the bus address box shows the text the user left in it while the address pool could not hold
// it for the record (a number outside 1..126, another station's address, no number): the box keeps the
// text as typed, the pool is not changed, and the record's OK refuses it.
bool BusAddressRefused(const platform::ui::ComboBox& box);
// Forgets such a text: the record is shown anew.
void ForgetRefusedBusAddress();
// The ranges of the IEC system parameter boxes for a CPU of type `code`.
void SetCpuSystemRanges(TDBForm& form, int code);
