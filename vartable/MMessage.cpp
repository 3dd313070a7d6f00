/*
 * Supplies message texts by number and turns a status code into text: three codes have their own
 * message, others go through the IP error map, and the rest appear as a number.
 */
#include "vartable/MMessage.h"

#include "common/IpErrorMap.h"
#include "common/MMessage.h"

namespace TMess {

std::string GetText(unsigned number) {
    return LoadMessage(number);
}

int ShowMessageNr(unsigned number) {
    return ShowMessageById(number);
}

std::string ErrorToMessageNr(long code) {
    if (code == MsgNo(5330) || code == MsgNo(5333) || code == MsgNo(5820))
        return LoadMessage(static_cast<unsigned>(code));
    // Zero means that the map has no message for the code.
    if (const unsigned n = IpErrorMessageNumber(code)) return LoadMessage(n);
    std::string text = LoadMessage(MsgNo(5334));
    // The code replaces the first "%d"; a text without one stays as it is.
    if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(code));
    return text;
}

} // namespace TMess
