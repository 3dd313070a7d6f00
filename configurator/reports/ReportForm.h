// The base of Topaxa's report forms: a form that start-up creates (so the caption setters reach it) and
// that holds one band report over its own table component, pointed at a project table before each run.
// Every report but the label report has a title band (the product name "Topaxa", the report's title and
// the date) and a page footer with the texts of section PrintData and the page number.
#pragma once

#include "common/MLanguage.h"
#include "configurator/core/HandOver.h"
#include "platform/report/Report.h"
#include "platform/table/table.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace rep = platform::report;

// A caption row of a report: the text number and the element it names (in any band).
struct ReportCaption {
    unsigned number;
    const char* element;
};

class TReportForm : public platform::ui::Form {
public:
    TReportForm(std::string name, std::string title, rep::Orientation orientation);

    rep::Report Report;
    platform::table::Table Table;

    // Lays the report out over the rows of `Table` (opened by the caller).
    rep::Document Run();

    // The caption setter: the report's rows, then the footer's 1001 to 1004.
    void SetCaptions();
    virtual std::span<const ReportCaption> Captions() const { return {}; }

    // Field texts of the current row: empty for a missing field or a null value.
    std::string S(const char* field);
    long I(const char* field);
    bool B(const char* field);
    bool Null(const char* field);

protected:
    // The printable width of the report's paper in mm (185 upright, 272 across).
    double ContentWidth() const {
        return Report.page.pageWidth() - Report.page.marginLeft - Report.page.marginRight;
    }
    // The title band: "Topaxa", the report's title, the date.
    rep::Band& AddTitle(double height = 18);
    // The page footer with "Bearbeiter:", "Firma:", "Projekt:" and their PrintData texts, "Seite" n.
    void AddFooter();
    // The text 1671 or 1672 of a boolean field.
    std::string YesNo(const char* field);
    std::string ReportTitle;

    // A block of captions with their values, `columns` pairs a row; the value element of a caption is
    // named "V" + caption. The band prints when `when` agrees (always without one).
    struct Item {
        std::string caption, captionText;
        std::function<std::string()> value;
    };
    rep::Band& AddFieldBlock(const std::string& band, std::vector<Item> items, int columns = 2,
                             std::function<bool()> when = {}, double top = 0);
    // A list: the column header band (the list's title and the column captions) and a detail band with a
    // value per column.
    struct Column {
        std::string caption, captionText;
        double left;
        std::function<std::string()> value;
    };
    rep::Band& AddList(const std::string& title, const std::string& titleText, std::vector<Column> columns,
                       const std::string& band = "DetailBand", std::function<bool()> when = {});
    // The four reserved input and output ranges (`ResInput1Von` to `ResOutput4Bis`) as a table below `top`
    // of the band: a row per range, its start and end address under the captions "Startadresse" and
    // "Endadresse" of each side (elements "EingaengeLabel", "EStartadresse", "EEndadresse",
    // "AusgaengeLabel", "AStartadresse", "AEndadresse"). The band grows by the table's height and fills the
    // values of each record before it prints.
    void AddReservedRanges(rep::Band& band, double top);
    // A child band of `parent` with the parameter bytes in hex and up to 30 parameter lines of the row;
    // its height follows what it holds.
    rep::Band& AddParameterBand(const std::string& parent, int kind);
    // The field's text, or a field given as `name` read as text.
    std::function<std::string()> F(const char* field) {
        return [this, field] { return S(field); };
    }

private:
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

// Font sizes of the bands.
inline constexpr double CaptionPt = 9, ValuePt = 9, HeadPt = 12;

// The hand-overs of the reports to the parts that know the GSD data and the CPU models.
struct TReportParts {
    static constexpr const char* G = "TReports";
    // The rows of the user-parameter grid for the current slave (kind 8) or module (kind 9) row of the
    // table (at least 14 cells a row: 1 offset, 2 the row's use, 3 text, 12 value, 13 value text), and the
    // count of parameter bytes to print in hex (-1: all the field holds).
    HandOver<std::vector<std::vector<std::string>>(platform::table::Table& row, int kind)> parameterGrid{
        G, "parameterGrid", SlotKind::Query};
    HandOver<int(platform::table::Table& row)> userParameterLength{G, "userParameterLength", SlotKind::Query,
                                                                   -1};
    // The count of parameter bytes of the current module row that its GSD data gives (-1: none known; the
    // block's first byte then gives its length, as a CPU's module keeps it).
    HandOver<int(platform::table::Table& row)> moduleParameterLength{G, "moduleParameterLength",
                                                                     SlotKind::Query, -1};
    // The model name of a CPU type code.
    HandOver<std::string(int cpuType)> cpuTypeText{G, "cpuTypeText", SlotKind::Query};
    // The CPU grid of the current CPU row (17 cells a row).
    HandOver<std::vector<std::vector<std::string>>(platform::table::Table& row)> cpuGrid{G, "cpuGrid",
                                                                                         SlotKind::Query};
};
TReportParts& ReportParts();

// A caption text as a report prints it: a control's accelerator mark dropped ("&Repeater" prints
// "Repeater", "&&" one "&").
std::string PrintedCaption(const std::string& text);
// The parameter bytes in hex, two digits and a blank each, 24 bytes a line.
std::vector<std::string> HexLines(const std::vector<std::uint8_t>& bytes);
// The parameter lines of a grid: rows whose column 2 is set, "offset", "text", " = value"; at most 30.
struct ParameterLine {
    std::string offset, text, value;
};
std::vector<ParameterLine> ParameterLines(const std::vector<std::vector<std::string>>& grid);
