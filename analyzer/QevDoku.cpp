/*
 * Formats the rows shown in the windows as fixed-width print lines and stores them as records of a
 * freshly made table. The three line builders return plain vectors and never touch the table, so a
 * print first builds its lines and then writes them. NewPrintTable has to run before
 * AppendPrintLines, which expects an open table with the fields of PrintTableFields. Table errors
 * met while creating or filling it leave as PrintTableError.
 */
#include "analyzer/QevDoku.h"

#include "analyzer/QevText.h"

#include <charconv>

namespace tbl = platform::table;

namespace qevano {

const char* const PairHeading =
    "Station A          Station B          Typ    Frame A->B   Frame B<-A   Bytes A->B   Bytes B->A";
const char* const ListHeading =
    "Nr.  Station A          Station B         Time-Stamp   Len  Typ       Parameter";

namespace {

std::optional<long> frameNumber(const std::string& text) {
    // std::from_chars skips no leading blanks, and the p != e test below refuses trailing ones, so
    // a padded cell is trimmed at both ends first.
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && *b == ' ')
        ++b;
    while (e > b && e[-1] == ' ')
        --e;
    long v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    // A blank cell leaves b == e, a number too large for long sets ec, and "12a" stops at the "a"
    // so that p != e; none of these yields a number.
    if (b == e || ec != std::errc() || p != e) return std::nullopt;
    return v;
}

} // namespace

std::vector<PrintLine> PairPrintLines(const std::vector<std::array<std::string, 7>>& rows) {
    std::vector<PrintLine> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back({Fmt("%-22s %-22s %-14s %-14s %-14s %-14s %-14s", r[0].c_str(), r[1].c_str(),
                           r[2].c_str(), r[3].c_str(), r[4].c_str(), r[5].c_str(), r[6].c_str()),
                       std::nullopt, std::nullopt});
    return out;
}

std::vector<PrintLine> ListPrintLines(const std::vector<std::array<std::string, 7>>& lines, long from,
                                      long to) {
    std::vector<PrintLine> out;
    for (const auto& c : lines) {
        const auto n = frameNumber(c[0]);
        if (!n || *n < from || *n > to) continue;
        out.push_back({Fmt("%-5s %-22s %-22s %-12s  %-4s  %-12s %-36s", c[0].c_str(), c[1].c_str(),
                           c[2].c_str(), c[3].c_str(), c[4].c_str(), c[5].c_str(), c[6].c_str()),
                       false, std::nullopt});
    }
    return out;
}

std::vector<PrintLine> DetailPrintLines(const std::vector<DetailRow>& rows,
                                        const std::vector<HexDumpRow>& dump, std::int32_t frameNr) {
    std::vector<PrintLine> out;
    for (const auto& r : rows)
        out.push_back({Fmt("%-6s %-64s", r.label.c_str(), r.text.c_str()), false, frameNr});
    // Every dump row but the last (empty) one; the last printed one ends the frame's page.
    const std::size_t printed = dump.empty() ? 0 : dump.size() - 1;
    for (std::size_t i = 0; i < printed; ++i) {
        const auto& d = dump[i];
        // Cell 0 leads the row, cells 1 to 16 are the hex column and 17 to 32 the text column.
        // Empty cells are padded too, so the text column of a short row stays aligned. With cells
        // no wider than their columns a line has 6 + 16 * 3 + 2 + 16 = 72 characters, the length
        // of the tilde line.
        std::string line = Fmt("%-6s", d[0].c_str());
        for (int c = 1; c <= 16; ++c)
            line += Fmt(" %-2s", d[static_cast<std::size_t>(c)].c_str());
        line += "  ";
        for (int c = 17; c <= 32; ++c)
            line += Fmt("%-1s", d[static_cast<std::size_t>(c)].c_str());
        out.push_back({std::move(line), i + 1 == printed, frameNr});
    }
    out.push_back({std::string(72, '~'), std::nullopt, std::nullopt});
    return out;
}

std::vector<tbl::FieldDef> PrintTableFields() {
    return {{"Line", tbl::FieldType::Alpha, 255},
            {"NewPage", tbl::FieldType::Logical, 0},
            {"FrameNr", tbl::FieldType::Long, 0}};
}

void NewPrintTable(tbl::Table& table, const std::filesystem::path& dir) {
    // Closed before the deletion, since Windows can refuse to delete a file that is still in use.
    table.close();
    const auto path = dir / (std::string(PrintTableName) + ".db");
    std::error_code ec;
    // With ec passed, a file that does not exist is no error, so the first print in a folder goes
    // through.
    std::filesystem::remove(path, ec);
    if (ec || std::filesystem::exists(path)) throw PrintTableError("cannot delete " + path.string());
    try {
        table.setDatabaseName(dir);
        table.setTableName(PrintTableName);
        table.fieldDefs() = PrintTableFields();
        table.createTable();
        table.open();
    } catch (const tbl::TableError& e) {
        throw PrintTableError(e.what());
    }
}

namespace {
// The line as the field takes it: a character its code page cannot hold becomes "?".
void putLine(tbl::Field& f, const std::string& text) {
    try {
        f.setAsString(text);
    } catch (const tbl::TableError&) {
        // The retry keeps ASCII and replaces every other UTF-8 character of the line by one "?":
        // the lead byte gives the mark, the continuation bytes (10xxxxxx) are dropped, so C3 A4
        // becomes a single "?". If the field refuses this text as well, the error goes on to the
        // caller.
        std::string plain;
        for (unsigned char c : text)
            if (c < 0x80)
                plain += static_cast<char>(c);
            else if ((c & 0xC0) != 0x80)
                plain += '?';
        f.setAsString(plain);
    }
}
} // namespace

void AppendPrintLines(tbl::Table& table, const std::vector<PrintLine>& lines) {
    table.beginBatch();
    try {
        for (const auto& l : lines) {
            table.append();
            putLine(table.fieldByName("Line"), l.line);
            if (l.newPage) table.fieldByName("NewPage").setAsBoolean(*l.newPage);
            if (l.frameNr) table.fieldByName("FrameNr").setAsInteger(*l.frameNr);
            table.post();
        }
        table.endBatch();
    } catch (const tbl::TableError& e) {
        // A failure between append and post leaves a record in edit; it is dropped before the
        // batch itself is cancelled.
        if (table.state() != tbl::State::Browse) table.cancel();
        table.cancelBatch();
        throw PrintTableError(e.what());
    }
}

} // namespace qevano
