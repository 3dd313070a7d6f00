// TMess: Velmo's messages by number (the boxes of common/MMessage by the number's range) and the text of
// a socket or item-library code for the ping.
#pragma once

#include <string>

namespace TMess {
// The text of the number, at most 255 bytes; "Int. Err. Message not found!" when the library has none.
std::string GetText(unsigned number);
// The box of the number's range; nothing (0) when the number has no text.
int ShowMessageNr(unsigned number);
// The message text of a code: 5330, 5333 and 5820 stay as they are, a mapped code gives its message's
// text, any other the text of 5334 with the code in its "%d".
std::string ErrorToMessageNr(long code);
} // namespace TMess
