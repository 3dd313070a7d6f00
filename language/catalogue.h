// The string table of a language library, sorted by number (generated from a catalogue file).
#pragma once

namespace language {
struct CatalogueEntry {
    unsigned number;
    const char* text;
};
extern const CatalogueEntry kCatalogue[];
extern const unsigned kCatalogueSize;
} // namespace language
