// Labels in columns: a label is a band of fixed size whose frame, lines and texts are given as a layout
// table in mm; the labels fill a page column by column. Each program brings its own table.
#pragma once

#include "platform/report/Report.h"

#include <span>

namespace platform::report {

struct LabelElement {
    Element::Kind kind; // Text, Line or Frame
    const char* name;   // the text's name; its value comes from the label's data
    double left, top, width, height;
    double pointSize = 9;
    bool bold = false;
    const char* family = "Arial";
};

struct LabelLayout {
    PageSetup page;       // margins and columns
    double width, height; // one label
    std::span<const LabelElement> elements;
};

// Adds the label band ("Label") to the report and sets its page; `fill` sets the texts of the current
// label by element name before each label prints.
Band& AddLabelBand(Report& report, const LabelLayout& layout, std::function<void(Band&)> fill);

} // namespace platform::report
