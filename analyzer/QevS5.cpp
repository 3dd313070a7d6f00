/*
 * Recognises an S5 header at the start of user data and lists its bytes as rows of the detail
 * window. A caller asks IsS5Header first, giving the end of the carrier's data, and then lets
 * DecodeS5Header write the rows. The op-code in byte 5 decides how the bytes from 6 on are read:
 * as a request, a short or a long acknowledgement. S5AreaText and S5OpCodeName supply the wording
 * and give an empty text for values they do not know, so the number still shows.
 */
#include "analyzer/QevS5.h"

#include "analyzer/QevText.h"
#include "common/MMessage.h"

#include <vector>

namespace qevano {

std::string S5AreaText(std::uint8_t area) {
    // The text numbers are looked up once, on the first call; the text itself is loaded on each
    // call.
    static const std::uint16_t texts[12] = {TextNo(960), TextNo(961), TextNo(962), TextNo(963),
                                            TextNo(964), TextNo(965), TextNo(966), TextNo(967),
                                            TextNo(968), TextNo(969), TextNo(970), TextNo(971)};
    // Keeps the index inside the table: area 1 takes entry 0, area 12 entry 11.
    if (area < 1 || area > 12) return {};
    return LoadMessage(texts[area - 1]);
}

const char* S5OpCodeName(std::uint8_t op) {
    // The result goes straight into a "%s", so a missing name becomes an empty string and not a
    // null pointer.
    const char* name = NameOf(S5OpCodes, op);
    return name ? name : "";
}

bool IsS5Header(const Frame& f, std::size_t offset, std::size_t dataEnd) {
    return offset + S5HeaderSize <= dataEnd && f.is(offset, 'S') && f.is(offset + 1, '5');
}

std::size_t DecodeS5Header(const Frame& f, std::size_t start, DetailRows& rows) {
    const auto at = [&](std::size_t h) { return static_cast<std::uint32_t>(start + h); };
    const auto b = [&](std::size_t h) { return unsigned(f.u8(start + h)); };
    const auto w = [&](std::size_t h) { return unsigned(f.be16(start + h)); };
    rows.heading("API", "*** Simatic-S5 Header ***", LayerS5, at(0), at(15));
    rows.blank("API", LayerS5);

    struct Line {
        std::string text;
        std::size_t first, last;
    };
    const unsigned op = b(5);
    // Collected first and added later, because a complete header with an unknown op-code shows
    // none of these lines.
    std::vector<Line> lines = {
        {"S5-Systemlabel", 0, 1},
        {Fmt("Length : %u", b(2)), 2, 2},
        {Fmt("Label Op-Code: %u", b(3)), 3, 3},
        {Fmt("Length Op-Code: %u", b(4)), 4, 4},
        {Fmt("Op-Code: %u - %s", op, S5OpCodeName(static_cast<std::uint8_t>(op))), 5, 5},
    };
    const bool request = op == 3 || op == 5 || (op >= 19 && op <= 21);
    const bool ackShort = op == 4 || op == 6;
    const bool ackLong = op >= 22 && op <= 24;
    if (request) {
        const unsigned org = b(8);
        lines.push_back({Fmt("ORG-block: %u", b(6)), 6, 6});
        lines.push_back({Fmt("Length ORG-block: %u", b(7)), 7, 7});
        lines.push_back(
            {Fmt("ORG-Label: %u = %s", org, S5AreaText(static_cast<std::uint8_t>(org)).c_str()), 8, 8});
        lines.push_back({Fmt("Datenbaustein DB: %u", b(9)), 9, 9});
        // Bytes 10 and 11 get a row for these three areas only; the length at byte 12 keeps its
        // place either way.
        if (org == 1 || org == 10 || org == 11) lines.push_back({Fmt("DB-Startadress: %u", w(10)), 10, 11});
        lines.push_back({Fmt("DB-Length: %u", w(12)), 12, 13});
        lines.push_back({Fmt("Blankblock: %u", b(14)), 14, 14});
        lines.push_back({Fmt("Length Blankblock: %u", b(15)), 15, 15});
    } else if (ackShort || ackLong) {
        lines.push_back({Fmt("Acknowledgeblock: %u", b(6)), 6, 6});
        lines.push_back({Fmt("Length Acknowledgeblock: %u", b(7)), 7, 7});
        lines.push_back({Fmt("Error-Nr.: %u", b(8)), 8, 8});
        if (ackShort) {
            lines.push_back({Fmt("Blankblock: %u", b(9)), 9, 9});
            lines.push_back({Fmt("Length Blankblock: %u", b(10)), 10, 10});
        } else {
            lines.push_back({Fmt("ORG-Kennung: %u", b(9)), 9, 9});
            lines.push_back({Fmt("Datenbaustein: %u", b(10)), 10, 10});
            lines.push_back({Fmt("DB-Startadress: %u", w(11)), 11, 12});
            lines.push_back({Fmt("DB-Length: %u", w(13)), 13, 14});
            lines.push_back({Fmt("Count: %u", b(15)), 15, 15});
        }
    } else {
        // An unknown op-code: only the heading. A frame that ends before its op-code shows the fields it
        // holds and where it ends.
        if (!f.has(start + 5))
            for (const auto& l : lines)
                rows.add("API", l.text, LayerS5, at(l.first), at(l.last));
        // The length is returned here too, so the caller can move on even when no field was
        // listed.
        return b(2);
    }
    for (const auto& l : lines)
        rows.add("API", l.text, LayerS5, at(l.first), at(l.last));
    rows.blank("API", LayerS5);
    return b(2);
}

} // namespace qevano
