/*
 * Assembles a report once as bands of named elements, then refills those elements row by row while
 * the layout runs. The Add functions create captions and empty value fields and hang a beforePrint
 * callback on the band. Run walks Table through the two data callbacks; a band's callback then
 * reads the current row and sets the texts, or returns false to leave the band out. SetCaptions
 * swaps caption texts by element name, so names are what tie captions, fields and callbacks
 * together.
 */
#include "configurator/reports/ReportForm.h"

#include "common/MIni.h"
#include "common/MMessage.h"

#include <algorithm>
#include <cstdio>

TReportParts& ReportParts() {
    // Constructed on the first call, so code that runs during static initialisation can already
    // reach it.
    static TReportParts parts;
    return parts;
}

TReportForm::TReportForm(std::string name, std::string title, rep::Orientation orientation)
    : platform::ui::Form(std::move(name)), ReportTitle(std::move(title)) {
    Report.name = Name();
    Report.title = ReportTitle;
    Report.page.orientation = orientation;
    Report.page.marginLeft = 15;
    Report.page.marginRight = 10;
    Report.page.marginTop = 12;
    Report.page.marginBottom = 12;
    // The callbacks capture this, so the form has to stay at its address for as long as Report is
    // used. A closed table counts as having no rows.
    Report.data.first = [this] {
        if (!Table.active()) return false;
        Table.first();
        return !Table.eof();
    };
    Report.data.next = [this] {
        Table.next();
        return !Table.eof();
    };
}

rep::Document TReportForm::Run() {
    return rep::Layout(Report);
}

rep::Band& TReportForm::AddTitle(double height) {
    auto& b = Report.addBand(rep::BandKind::Title, "TitleBand", height);
    b.text("Produkt", 0, 0, "Topaxa", 16, true);
    b.text("ReportTitel", 45, 2, ReportTitle, HeadPt, true);
    // The date and the rule follow the paper's width, so a landscape list is ruled across the page.
    const double width = ContentWidth();
    // With the header's widths of 185 and 272, the date starts at 150 upright and at 237 across.
    auto& date = b.field("Datum", width - 35, 2, 0, ValuePt);
    date.kind = rep::Element::Kind::Date;
    b.line(0, height - 3, width, 0);
    return b;
}

void TReportForm::AddFooter() {
    // Each caption has room for its longest translation ("Bearbeiter:", "Company:", "Project:") before its
    // value; the page number sits at the paper's right edge.
    const double width = ContentWidth();
    auto& b = Report.addBand(rep::BandKind::PageFooter, "QRBand4", 12);
    b.line(0, 1, width, 0);
    b.text("Bearbeiter", 0, 3, "Bearbeiter:", CaptionPt);
    b.field("ErstellerText", 19, 3, 0, ValuePt);
    b.text("Firma", 60, 3, "Firma:", CaptionPt);
    b.field("FirmaText", 77, 3, 0, ValuePt);
    b.text("Projekt", 115, 3, "Projekt:", CaptionPt);
    b.field("ProjektText", 130, 3, 0, ValuePt);
    b.text("Seite", width - 25, 3, "Seite", CaptionPt);
    // The layout supplies the page number through the element's kind, which is why the callback
    // below sets no text for it.
    auto& n = b.field("SeiteNr", width - 13, 3, 0, ValuePt);
    n.kind = rep::Element::Kind::PageNumber;
    // The footer texts are read from the INI file each time a page is finished, so a report shows what
    // the print options saved.
    b.beforePrint = [](rep::Band& band) {
        auto read = [](const char* key) {
            // Without an INI file the three texts print empty.
            return ProgramIni ? ProgramIni->ReadString("PrintData", key, "") : std::string();
        };
        band.setText("ErstellerText", read("Ersteller"));
        band.setText("FirmaText", read("Firma"));
        band.setText("ProjektText", read("Projekt"));
        return true;
    };
}

// Skips a mark and copies the character after it unread, so in "Fetch && Write" the second mark
// survives as a plain "&". A mark at the very end has nothing to introduce and is kept.
std::string PrintedCaption(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

void TReportForm::SetCaptions() {
    // Some texts are captions of the parameter form's controls as well; paper has no accelerator keys.
    auto set = [this](unsigned number, const char* element) {
        // Searches every band, since a name may occur in more than one; a name found nowhere
        // changes nothing, so a report without the footer can still run the four calls below.
        for (auto& b : Report.bands)
            if (auto* e = b.findElement(element)) e->text = PrintedCaption(LoadMessage(number));
    };
    for (auto& c : Captions())
        set(c.number, c.element);
    set(TextNo(1001), "Bearbeiter");
    set(TextNo(1002), "Firma");
    set(TextNo(1003), "Projekt");
    set(TextNo(1004), "Seite");
}

std::string TReportForm::S(const char* field) {
    auto* f = Table.active() ? Table.findField(field) : nullptr;
    if (!f || f->isNull()) return {};
    return f->asString();
}

// Returns 0 for a closed table, a missing field and a null value alike; ask Null() first where a
// stored 0 has a meaning of its own.
long TReportForm::I(const char* field) {
    auto* f = Table.active() ? Table.findField(field) : nullptr;
    if (!f || f->isNull()) return 0;
    return f->asInteger();
}

bool TReportForm::B(const char* field) {
    auto* f = Table.active() ? Table.findField(field) : nullptr;
    return f && !f->isNull() && f->asBoolean();
}

// Also true when the table is closed or lacks the field, so a caller can treat "no value" as one
// case.
bool TReportForm::Null(const char* field) {
    auto* f = Table.active() ? Table.findField(field) : nullptr;
    return !f || f->isNull();
}

std::string TReportForm::YesNo(const char* field) {
    // B() is false for a null or missing field, so those print text 1672 just as a stored false
    // does.
    return LoadMessage(B(field) ? TextNo(1671) : TextNo(1672));
}

// Places the items row by row and creates each value field empty; the callback fills them for each
// record. The columns argument must be at least 1, since it is a divisor.
rep::Band& TReportForm::AddFieldBlock(const std::string& band, std::vector<Item> items, int columns,
                                      std::function<bool()> when, double top) {
    const double row = 5, width = 185.0 / columns;
    // Rounds up so a part-filled last row gets its space: 7 items in 2 columns give (7 + 1) / 2 =
    // 4 rows.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    auto& b = Report.addBand(rep::BandKind::Detail, band, top + rows * row + 3);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // With two columns, item 3 lands in column 1 of row 1: x = 92.5, y = top + 5.
        const double x = (static_cast<int>(i) % columns) * width;
        const double y = top + (static_cast<int>(i) / columns) * row;
        b.text(items[i].caption, x, y, items[i].captionText, CaptionPt);
        b.field("V" + items[i].caption, x + width * 0.55, y, 0, ValuePt);
    }
    // The items are moved into the callback, so this has to follow the loop that reads them. A
    // refusal by the condition returns before any value function runs.
    b.beforePrint = [items = std::move(items), when = std::move(when)](rep::Band& band) {
        if (when && !when()) return false;
        for (auto& item : items)
            band.setText("V" + item.caption, item.value ? item.value() : std::string());
        return true;
    };
    return b;
}

// The heading and the detail field of a column share its left position, which keeps them aligned.
// The heading carries the bare caption name, the field the same name with a "V" in front, so
// SetCaptions reaches only the heading.
rep::Band& TReportForm::AddList(const std::string& title, const std::string& titleText,
                                std::vector<Column> columns, const std::string& band,
                                std::function<bool()> when) {
    auto& header = Report.addBand(rep::BandKind::ColumnHeader, "ColumnHeader", 14);
    header.text(title, 0, 0, titleText, HeadPt, true);
    for (auto& c : columns)
        header.text(c.caption, c.left, 7, c.captionText, CaptionPt, true);
    auto& b = Report.addBand(rep::BandKind::Detail, band, 5);
    for (auto& c : columns)
        b.field("V" + c.caption, c.left, 0.5, 0, ValuePt);
    // Moves the columns away, so both loops above must already have used them.
    b.beforePrint = [columns = std::move(columns), when = std::move(when)](rep::Band& band) {
        if (when && !when()) return false;
        for (auto& c : columns)
            band.setText("V" + c.caption, c.value ? c.value() : std::string());
        return true;
    };
    return b;
}

// Extends a band that already exists. Call it after the band's own beforePrint is set: that
// callback is wrapped here, and assigning a new one later would discard the filling of the ranges.
void TReportForm::AddReservedRanges(rep::Band& band, double top) {
    const double row = 5;
    band.text("Reserviert", 0, top, "Reservierte Adressbereiche", CaptionPt, true);
    struct Side {
        const char* title;
        const char* titleText;
        const char* start;
        const char* end;
        const char* field;
        double left;
    };
    static const Side Sides[] = {
        {"EingaengeLabel", "Eingänge", "EStartadresse", "EEndadresse", "ResInput", 12},
        {"AusgaengeLabel", "Ausgänge", "AStartadresse", "AEndadresse", "ResOutput", 100}};
    std::vector<std::string> fields;
    for (const Side& side : Sides) {
        band.text(side.title, side.left, top + row, side.titleText, CaptionPt, true);
        band.text(side.start, side.left, top + 2 * row, "Startadresse", CaptionPt);
        band.text(side.end, side.left + 35, top + 2 * row, "Endadresse", CaptionPt);
        for (int i = 1; i <= 4; ++i) {
            const double y = top + (2 + i) * row;
            const std::string n = std::to_string(i);
            // Only the input side, at 12, passes this test, so each row gets its number once
            // although both sides run through the loop.
            if (side.left < 50) band.text("Bereich" + n, 0, y, n + ".", ValuePt);
            for (const char* end : {"Von", "Bis"}) {
                // Joins side, number and end into the table's field name, such as "ResInput1Von".
                // The letter B picks the end column, so the input addresses stand at 12 and 47,
                // the output addresses at 100 and 135.
                std::string field = side.field + n + end;
                band.field("V" + field, side.left + (end[0] == 'B' ? 35 : 0), y, 0, ValuePt);
                fields.push_back(std::move(field));
            }
        }
    }
    // Row 4 starts at top + 30 and ends at top + 35, with 3 left below. A band that is already
    // taller keeps its height.
    band.height = std::max(band.height, top + 7 * row + 3);
    auto fill = std::move(band.beforePrint);
    band.beforePrint = [this, fill = std::move(fill), fields = std::move(fields)](rep::Band& b) {
        // The wrapped callback runs first, and its refusal leaves out the whole band, ranges
        // included.
        if (fill && !fill(b)) return false;
        for (const auto& field : fields)
            b.setText("V" + field, S(field.c_str()));
        return true;
    };
}

// Creates the largest set of elements the band may need and leaves their vertical places to the
// callback, which shows, hides and stacks them for each row. Kind 8 takes its byte count from the
// slave hand-over, other kinds from the module one.
rep::Band& TReportForm::AddParameterBand(const std::string& parent, int kind) {
    auto& b = Report.addBand(rep::BandKind::Child, "ParameterBand", 0);
    b.parent = parent;
    const double row = 4.5;
    b.text("Parameter", 0, 0, "Parameter", CaptionPt, true);
    // Eleven lines of 24 hold 264 bytes, enough for the 255 to which a known length is capped.
    for (int i = 0; i < 11; ++i)
        b.field("Hex" + std::to_string(i), 30, 0, 0, ValuePt).font.family = "Liberation Mono";
    b.text("Parametertext", 0, 0, "Parametertext", CaptionPt, true);
    b.text("Parameterwert", 120, 0, "Parameterwert", CaptionPt, true);
    // The 30 must agree with the limit in ParameterLines and with the loop in the callback.
    for (int i = 0; i < 30; ++i) {
        b.field("Offset" + std::to_string(i), 0, 0, 0, ValuePt);
        b.field("Text" + std::to_string(i), 15, 0, 0, ValuePt);
        b.field("Value" + std::to_string(i), 120, 0, 0, ValuePt);
    }
    b.beforePrint = [this, kind, row](rep::Band& band) {
        std::vector<std::uint8_t> bytes;
        if (auto* f = Table.findField("Parameter"); f && !f->isNull()) {
            auto raw = f->asBytes();
            bytes.assign(raw.begin(), raw.end());
        }
        // A slave's bytes and a DP slave module's bytes are as many as its GSD data counts; a field whose
        // bytes are all zero reads as empty, so the bytes it does not hold are zero.
        std::size_t count = bytes.size();
        const int length =
            kind == 8 ? ReportParts().userParameterLength(Table) : ReportParts().moduleParameterLength(Table);
        // A known length wins over what the field holds. Otherwise a module block is cut at its
        // first byte: 255 bytes starting with 6 print 6, that length byte included. The check for
        // empty protects the access to bytes[0].
        if (length >= 0)
            count = std::min<std::size_t>(static_cast<std::size_t>(length), 255);
        else if (kind != 8 && !bytes.empty())
            // A CPU's module block starts with its length.
            count = std::min<std::size_t>(count, bytes[0]);
        // Cuts or pads to the count: four stored bytes with length 3 print three, and an empty
        // field with length 3 prints "00 00 00 ".
        bytes.resize(count, 0);
        const auto hex = HexLines(bytes);
        const auto lines = ParameterLines(ReportParts().parameterGrid(Table, kind));
        double y = 0;
        band.element("Parameter").top = y;
        for (int i = 0; i < 11; ++i) {
            auto& e = band.element("Hex" + std::to_string(i));
            // The same elements serve every row, so unused ones must be hidden and cleared or they
            // would keep the previous row's bytes.
            e.visible = i < static_cast<int>(hex.size());
            e.text = e.visible ? hex[static_cast<std::size_t>(i)] : "";
            e.top = y + i * row;
        }
        // The caption "Parameter" needs one line even when there are no bytes, hence the minimum
        // of 1.
        y += std::max<std::size_t>(1, hex.size()) * row + 1;
        auto& t = band.element("Parametertext");
        auto& v = band.element("Parameterwert");
        t.visible = v.visible = !lines.empty();
        t.top = v.top = y;
        // The headings take up a line only when there are parameter lines to stand under them.
        if (!lines.empty()) y += row;
        for (int i = 0; i < 30; ++i) {
            const bool on = i < static_cast<int>(lines.size());
            const auto idx = static_cast<std::size_t>(i);
            for (const char* name : {"Offset", "Text", "Value"}) {
                auto& e = band.element(name + std::to_string(i));
                e.visible = on;
                e.top = y + i * row;
            }
            band.setText("Offset" + std::to_string(i), on ? lines[idx].offset : "");
            band.setText("Text" + std::to_string(i), on ? lines[idx].text : "");
            band.setText("Value" + std::to_string(i), on ? lines[idx].value : "");
        }
        // One hex line and two parameter lines give y = 4.5 + 1 + 4.5 = 10 and a height of 10 + 9
        // + 2 = 21.
        band.height = y + lines.size() * row + 2;
        return true;
    };
    return b;
}

std::vector<std::string> HexLines(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Exactly two digits, a blank and the terminating zero.
        char b[4];
        std::snprintf(b, sizeof b, "%02X ", bytes[i]);
        line += b;
        if ((i + 1) % 24 == 0) {
            lines.push_back(line);
            line.clear();
        }
    }
    // Adds a part-filled last line only, so 48 bytes give two lines and not a third empty one. No
    // bytes give no lines.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<ParameterLine> ParameterLines(const std::vector<std::vector<std::string>>& grid) {
    std::vector<ParameterLine> out;
    // Reads a cell beyond the end of a short row as empty, so rows of uneven length are accepted.
    auto cell = [](const std::vector<std::string>& row, std::size_t c) {
        return c < row.size() ? row[c] : std::string();
    };
    for (auto& row : grid) {
        // Unused rows are skipped before the limit is tested and do not count towards the 30.
        if (cell(row, 2).empty()) continue;
        if (out.size() == 30) break;
        // The value text in column 13 goes before the raw value in column 12: "1" with the text
        // "ein" prints " = ein", and without a text " = 1".
        std::string value = cell(row, 13).empty() ? cell(row, 12) : cell(row, 13);
        out.push_back({cell(row, 1), cell(row, 3), " = " + value});
    }
    return out;
}
