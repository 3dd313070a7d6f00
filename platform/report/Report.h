// Band reports as plain data: a page (A4, orientation, margins in mm, columns), bands (title, column
// header, detail per record, child, summary, page footer) holding texts, lines, frames and pictures placed
// in mm, and handlers that run before a band prints (skip it, set its texts, shade it). Layout() runs a
// report over its records and gives the laid-out pages, which a renderer draws (ReportOutput.h); nothing
// here knows Qt, so a report's logic is tested on the laid-out text runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::report {

// An RGB colour; 0xFFFFFF is white.
using Colour = std::uint32_t;
inline constexpr Colour White = 0xFFFFFF;
inline constexpr Colour Black = 0x000000;
inline constexpr Colour Yellow = 0xFFFF00;

struct Font {
    std::string family = "Arial";
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
};

enum class Align { Left, Center, Right };

struct Element {
    enum class Kind { Text, PageNumber, Date, Line, Frame, Picture };
    Kind kind = Kind::Text;
    std::string name; // the control's name, found by handlers and caption setters
    double left = 0, top = 0, width = 0, height = 0; // mm from the band's top left corner
    std::string text;                                // Text; the file of a Picture
    Font font;
    Align align = Align::Left; // within width (0: from left)
    Colour colour = Black;
    bool visible = true;
};

enum class BandKind { Title, ColumnHeader, Detail, Child, Summary, PageFooter };

struct Band {
    BandKind kind = BandKind::Detail;
    std::string name;
    double height = 0; // mm
    std::vector<Element> elements;
    Colour shade = White;      // the band's background
    bool forceNewPage = false; // starts on a new page (or column) unless the page is still empty
    std::string parent;        // a Child band prints right after this band, when that band printed
    // Runs before the band is placed: false skips it. It may set texts, visibility and shading.
    std::function<bool(Band&)> beforePrint;
    // Runs after the band was placed.
    std::function<void(Band&)> afterPrint;

    // The element of that name; throws std::out_of_range naming it when the band has none.
    Element& element(const std::string& elementName);
    Element* findElement(const std::string& elementName);
    void setText(const std::string& elementName, std::string text) {
        element(elementName).text = std::move(text);
    }

    // Builders for report descriptions.
    Element& text(std::string elementName, double left, double top, std::string value, double pointSize = 10,
                  bool bold = false);
    Element& field(std::string elementName, double left, double top, double width = 0, double pointSize = 10);
    Element& line(double left, double top, double width, double height);
    Element& frame(double left, double top, double width, double height);
};

enum class Orientation { Portrait, Landscape };

struct PageSetup {
    Orientation orientation = Orientation::Portrait;
    double width = 210, height = 297; // A4 in mm, portrait; swapped for landscape
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    int columns = 1;
    double columnGap = 0;

    double pageWidth() const { return orientation == Orientation::Portrait ? width : height; }
    double pageHeight() const { return orientation == Orientation::Portrait ? height : width; }
    double columnWidth() const;
};

// The records a report runs over: first() and next() move to a record and say whether there is one.
struct DataSet {
    std::function<bool()> first;
    std::function<bool()> next;
    // Records of a data set that gives nothing: none.
    static DataSet none() {
        return {[] { return false; }, [] { return false; }};
    }
    // Exactly n records; the index of the current one is kept in *current.
    static DataSet count(int n, int* current);
};

class Report {
public:
    std::string name;
    std::string title; // the document's title (print job name)
    PageSetup page;
    std::vector<Band> bands;
    DataSet data = DataSet::none();
    // Prints the title, header, summary and footer even without records (the label report does).
    bool printIfEmpty = false;
    // Runs before the report is laid out (the handlers that compute texts once per run).
    std::function<void(Report&)> beforePrint;

    Band& addBand(BandKind kind, std::string bandName, double height);
    // The band of that name; throws std::out_of_range naming it when the report has none.
    Band& band(const std::string& bandName);
};

// One piece of a laid-out page, in mm from the page's top left corner.
struct Run {
    enum class Kind { Text, Line, Frame, Fill, Picture };
    Kind kind = Kind::Text;
    double x = 0, y = 0, width = 0, height = 0;
    std::string text;
    Font font;
    Align align = Align::Left;
    Colour colour = Black;
    std::string band;    // the band it came from
    std::string element; // the element it came from
    // A page number: `text` is `numberPrefix` and the number, so that a print job that joins several
    // documents can number their pages on.
    bool pageNumber = false;
    std::string numberPrefix;
};

struct Page {
    double width = 210, height = 297; // mm
    std::vector<Run> runs;
};

struct Document {
    std::string title;
    std::vector<Page> pages;

    // Every text run of a band (in page order), for tests and for finding texts.
    std::vector<const Run*> texts(const std::string& band = {}) const;
    // How often a band was placed.
    int bandCount(const std::string& band) const;
    // The plain text of a page: its text runs in reading order, one line per band row.
    std::string pageText(std::size_t page) const;
    // Appends the pages of `other`, their page numbers going on from the pages already here.
    void append(const Document& other);
};

// Runs the report over its records and lays it out on pages. The date element prints `today`.
Document Layout(Report& report, const std::string& today = {});

// The current date as the report's title band shows it ("14.12.2026").
std::string TodayText();

// A paged plain-text document: the lines in a fixed-pitch font, as many to a page as fit, and a footer with
// the page number ("Seite n" unless `pageWord` says otherwise).
Document LayoutText(const std::vector<std::string>& lines, const std::string& title, PageSetup page = {},
                    double pointSize = 10, const std::string& pageWord = "Seite");

} // namespace platform::report
