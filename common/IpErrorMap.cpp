/*
 * Turns a numeric code into the number of the message that explains it. The lookup scans a fixed
 * table from the top, keeps no state and shows nothing itself, so loading and showing the text is
 * left to the caller.
 */
#include "common/IpErrorMap.h"

#include "common/MMessage.h"

#include <utility>

namespace {
// The pairs need no order, because the lookup is a plain scan; a code entered twice would only
// ever give its first message.
const std::pair<long, unsigned> Map[] = {
    {0, MsgNo(5122)},     {3, MsgNo(5123)},     {6, MsgNo(5120)},     {18, MsgNo(5121)},
    {19, MsgNo(5124)},    {10004, MsgNo(5143)}, {10013, MsgNo(5130)}, {10014, MsgNo(5139)},
    {10022, MsgNo(5144)}, {10024, MsgNo(5146)}, {10035, MsgNo(5163)}, {10036, MsgNo(5142)},
    {10037, MsgNo(5134)}, {10038, MsgNo(5154)}, {10039, MsgNo(5138)}, {10040, MsgNo(5147)},
    {10041, MsgNo(5159)}, {10042, MsgNo(5152)}, {10043, MsgNo(5158)}, {10044, MsgNo(5161)},
    {10045, MsgNo(5155)}, {10046, MsgNo(5156)}, {10047, MsgNo(5133)}, {10048, MsgNo(5131)},
    {10049, MsgNo(5132)}, {10050, MsgNo(5148)}, {10051, MsgNo(5150)}, {10052, MsgNo(5149)},
    {10053, MsgNo(5135)}, {10054, MsgNo(5137)}, {10055, MsgNo(5151)}, {10056, MsgNo(5145)},
    {10057, MsgNo(5153)}, {10058, MsgNo(5160)}, {10060, MsgNo(5162)}, {10061, MsgNo(5136)},
    {10064, MsgNo(5140)}, {10065, MsgNo(5141)}, {10067, MsgNo(5157)}, {10091, MsgNo(5168)},
    {10092, MsgNo(5170)}, {10093, MsgNo(5165)}, {10094, MsgNo(5171)}, {11001, MsgNo(5164)},
    {11002, MsgNo(5169)}, {11003, MsgNo(5167)}, {11004, MsgNo(5166)}, {65535, MsgNo(5200)},
    {65534, MsgNo(5201)}, {65533, MsgNo(5202)}, {65532, MsgNo(5203)}, {65531, MsgNo(5204)},
    {65530, MsgNo(5205)}, {65529, MsgNo(5206)}, {5770, MsgNo(5770)}, // the unset address
};
} // namespace

unsigned IpErrorMessageNumber(long code) {
    for (auto [c, n] : Map)
        if (c == code) return n;
    // Code 0 has an entry of its own (5122), so a result of 0 can only mean that the code is not
    // in the table.
    return 0;
}
