// The checks the parameter form runs before a record is accepted.
#pragma once

// The kind's CheckRecord; a non-zero message number is shown and gives false (a negative one the class has
// shown itself). A kind above 10 is valid.
bool CheckNodeRecord(int kind);
// The indexed check of connections (2-6), DP masters (7), slaves (8, without the position) and modules
// (9); 0 for every other kind. The message is not shown here.
int CheckNodeRecordIndexed(int kind, int position);
// Runs whenever a connection page control of the parameter form changes sheet: a multi-connection needs
// priority 1 or 2 and the order type "Send" or "Receive" in its first job; indirect addressing with
// "Send" or "Receive" has no operands.
void CheckConnectionPages();
