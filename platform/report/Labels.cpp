/*
 * Turns a table of label elements into one Detail band of the report and hooks the caller's fill
 * function to that band, so the texts are set anew for each record.
 */
#include "platform/report/Labels.h"

namespace platform::report {

Band& AddLabelBand(Report& report, const LabelLayout& layout, std::function<void(Band&)> fill) {
    report.page = layout.page;
    Band& band = report.addBand(BandKind::Detail, "Label", layout.height);
    for (const auto& e : layout.elements) {
        Element element;
        element.kind = e.kind;
        element.name = e.name ? e.name : "";
        element.left = e.left;
        element.top = e.top;
        element.width = e.width;
        element.height = e.height;
        element.font.pointSize = e.pointSize;
        element.font.bold = e.bold;
        if (e.family) element.font.family = e.family;
        band.elements.push_back(std::move(element));
    }
    band.beforePrint = [fill = std::move(fill)](Band& b) {
        if (fill) fill(b);
        return true;
    };
    // The reference points into report.bands, so a later addBand may leave it dangling.
    return band;
}

} // namespace platform::report
