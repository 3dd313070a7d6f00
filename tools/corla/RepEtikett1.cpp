/*
 * Describes the label as a table of elements in mm and ties a report to a database table through
 * callbacks. The constructor builds the label band from Layout() and sets the callbacks that step
 * through the records and fill the texts. ApplyLabelFont changes the band afterwards, so it has to
 * be called before Run to show in that document.
 */
#include "tools/corla/RepEtikett1.h"

#include "platform/ui/Component.h"

#include <string>

namespace {

using K = rep::Element::Kind;

// Positions in mm from the label's top left corner: the frame, the column line between operands and
// texts, the row lines, then the texts (each named after the table field it shows).
const rep::LabelElement Elements[] = {
    {K::Frame, "", 0.3, 4.2, 69.1, 53.2},
    {K::Line, "", 14.3, 4.2, 0, 53.2},
    {K::Line, "", 0.3, 9.5, 60.1, 0},
    {K::Line, "", 0.3, 14.8, 60.1, 0},
    {K::Line, "", 0.3, 20.1, 60.1, 0},
    {K::Line, "", 0.3, 25.4, 60.1, 0},
    {K::Line, "", 0.3, 30.7, 60.1, 0},
    {K::Line, "", 0.3, 36.0, 60.1, 0},
    {K::Line, "", 0.3, 41.3, 60.1, 0},
    {K::Line, "", 0.3, 46.6, 60.1, 0},
    {K::Line, "", 0.3, 51.6, 60.1, 0},
    {K::Text, "Slot", 2.1, 0.5, 0, 0, 8},
    {K::Text, "DPAdr", 16.9, 0.5, 0, 0, 8},
    {K::Text, "Logo", 0.8, 5.0, 0, 0, 9},
    {K::Text, "EtikettTitle", 15.3, 5.0, 0, 0, 7},
    {K::Text, "Oper0", 1.1, 10.3, 0, 0, 9, true},
    {K::Text, "Oper1", 1.1, 15.6, 0, 0, 9, true},
    {K::Text, "Oper2", 1.1, 20.9, 0, 0, 9, true},
    {K::Text, "Oper3", 1.1, 26.2, 0, 0, 9, true},
    {K::Text, "Oper4", 1.1, 31.5, 0, 0, 9, true},
    {K::Text, "Oper5", 1.1, 36.8, 0, 0, 9, true},
    {K::Text, "Oper6", 1.1, 42.1, 0, 0, 9, true},
    {K::Text, "Oper7", 1.1, 47.4, 0, 0, 9, true},
    {K::Text, "EtikettLine0", 15.3, 10.3, 0, 0, 9},
    {K::Text, "EtikettLine1", 15.3, 15.6, 0, 0, 9},
    {K::Text, "EtikettLine2", 15.3, 20.9, 0, 0, 9},
    {K::Text, "EtikettLine3", 15.3, 26.2, 0, 0, 9},
    {K::Text, "EtikettLine4", 15.3, 31.5, 0, 0, 9},
    {K::Text, "EtikettLine5", 15.3, 36.8, 0, 0, 9},
    {K::Text, "EtikettLine6", 15.3, 42.1, 0, 0, 9},
    {K::Text, "EtikettLine7", 15.3, 47.4, 0, 0, 9},
    {K::Text, "EtikettLine8", 15.3, 52.4, 0, 0, 9},
    {K::Text, "Oper8", 0.8, 52.4, 0, 0, 9},
};

// Two labels of 69.3 mm take 138.6 of the 143.5 mm between the side margins, and four of 57.4 mm
// take 229.6 of the 251.4 mm between top and bottom. A fifth would need 287 mm.
rep::PageSetup labelPage() {
    rep::PageSetup p;
    p.width = 210.0;
    p.height = 297.0;
    p.marginTop = 35.6;
    p.marginBottom = 10.0;
    p.marginLeft = 30.7;
    p.marginRight = 35.8;
    p.columns = 2;
    p.columnGap = 0;
    return p;
}

} // namespace

const rep::LabelLayout& TReportEtikett1::Layout() {
    // Built on the first call and shared by all later ones. The height matches the frame, which
    // starts at 4.2 and is 53.2 high, ending at 57.4.
    static const rep::LabelLayout layout{labelPage(), 69.3, 57.4, Elements};
    return layout;
}

// The callbacks hold this object and the table by reference, so both must stay in place as long as
// QR is used.
TReportEtikett1::TReportEtikett1(platform::table::Table& table) : table_(table) {
    QR.name = "QR";
    QR.title = "Etiketten";
    QR.printIfEmpty = true;
    rep::AddLabelBand(QR, Layout(), [this](rep::Band& b) {
        for (auto& e : b.elements) {
            // Elements without a name have no field to show and keep their text.
            if (e.name.empty()) continue;
            auto* f = table_.findField(e.name);
            // A missing or null field gives an empty text, which also clears what the previous
            // record left there.
            e.text = f && !f->isNull() ? f->asString() : std::string();
        }
    });
    // Goes back to the first record, so each run covers the whole table. A table that is not open
    // counts as having no records.
    QR.data.first = [this] {
        if (!table_.active()) return false;
        table_.first();
        return !table_.eof();
    };
    QR.data.next = [this] {
        // Moves first, then tests: with three records, first and two calls of next give true, the
        // third gives false.
        table_.next();
        return !table_.eof();
    };
}

void TReportEtikett1::ApplyLabelFont(const LabelFont& font) {
    auto& band = QR.band("Label");
    // The names must match the EtikettLine rows of Elements. Operands, slot, address and title
    // keep the fonts set there.
    for (int i = 0; i <= 8; ++i) {
        auto& e = band.element("EtikettLine" + std::to_string(i));
        e.font.family = font.Name;
        e.font.pointSize = font.Size;
        // Style is a set of flags, so bold and italic are tested separately and can both be on.
        e.font.bold = font.Style & platform::ui::fsBold;
        e.font.italic = font.Style & platform::ui::fsItalic;
    }
}

rep::Document TReportEtikett1::Run() {
    return rep::Layout(QR);
}
