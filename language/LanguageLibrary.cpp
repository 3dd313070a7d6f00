/*
 * Finds the text of a number by binary search in kCatalogue, which must be sorted by number, and
 * copies as much of it as fits into the caller's buffer.
 */
#include "language/include/LanguageLibrary.h"
#include "platform/export/export.h"

#include "language/catalogue.h"

#include <algorithm>
#include <cstring>

SUITE_C_EXPORT int LanguageText(unsigned int number, char* buffer,
                                                                   int bufferSize) {
    using language::kCatalogue;
    auto end = kCatalogue + language::kCatalogueSize;
    auto it = std::lower_bound(kCatalogue, end, number,
                               [](const language::CatalogueEntry& e, unsigned n) { return e.number < n; });
    if (!buffer || bufferSize <= 0) return 0;
    buffer[0] = '\0';
    if (it == end || it->number != number) return 0;
    std::size_t len = std::strlen(it->text);
    // One byte is kept for the zero. With bufferSize 3 and the text bytes 41 C3 A4, len goes from
    // 3 to 2 and then to 1.
    std::size_t room = static_cast<std::size_t>(bufferSize) - 1;
    if (len > room) {
        len = room;
        // Do not cut a UTF-8 character in two.
        while (len > 0 && (static_cast<unsigned char>(it->text[len]) & 0xC0) == 0x80)
            --len;
    }
    std::memcpy(buffer, it->text, len);
    buffer[len] = '\0';
    return static_cast<int>(len);
}
