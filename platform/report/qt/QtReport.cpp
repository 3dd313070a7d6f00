/*
 * Draws laid-out pages with QPainter onto a printer, a PDF file, an image or the preview dialog.
 * The targets share paintPage(), which turns millimetres into device dots through one factor, so
 * they differ just in how the device is set up. Printer, PDF and preview also share printTo(),
 * which handles page layout and page breaks. Programs reach this through the output service once
 * InstallQtOutput() has run, or call the functions directly.
 */
#include "platform/report/qt/QtReport.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace platform::report::qt {

namespace {

QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Fonts and painting need a GUI application; a program that has none (a command-line run) gets one.
void ensureApplication() {
    if (QCoreApplication::instance()) return;
    // QGuiApplication keeps referring to argc and argv for as long as it lives, so they must be
    // static.
    static int argc = 1;
    static char name[] = "report";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

QColor colour(Colour c) {
    // Red is in the top byte: 0xFFFF00 gives 255, 255, 0, which is yellow.
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// Draws one page; the painter's device has `dpm` dots per mm and its origin at the paper's corner.
void paintPage(QPainter& painter, const Page& page, double dpm) {
    auto at = [dpm](double mm) { return mm * dpm; };
    QPen thin(QColor(Qt::black));
    thin.setWidthF(at(0.25));
    for (auto& run : page.runs) {
        switch (run.kind) {
        case Run::Kind::Fill:
            // Layout places a fill for each band, white ones included; these need no drawing on
            // white paper.
            if (run.colour != White)
                painter.fillRect(QRectF(at(run.x), at(run.y), at(run.width), at(run.height)),
                                 colour(run.colour));
            break;
        case Run::Kind::Frame:
            painter.setPen(thin);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(at(run.x), at(run.y), at(run.width), at(run.height)));
            break;
        case Run::Kind::Line:
            painter.setPen(thin);
            // The longer side gives the direction, and the line runs through the middle of its
            // box. A box 100 wide and 0 high gives a horizontal line, one 0 wide and 50 high a
            // vertical line.
            if (run.width >= run.height) {
                double y = at(run.y + run.height / 2);
                painter.drawLine(QPointF(at(run.x), y), QPointF(at(run.x + run.width), y));
            } else {
                double x = at(run.x + run.width / 2);
                painter.drawLine(QPointF(x, at(run.y)), QPointF(x, at(run.y + run.height)));
            }
            break;
        case Run::Kind::Picture: {
            QImage picture(qs(run.text));
            // A file that cannot be loaded gives a null image; the picture is left out and the
            // page goes on.
            if (!picture.isNull())
                painter.drawImage(QRectF(at(run.x), at(run.y), at(run.width), at(run.height)), picture);
            break;
        }
        case Run::Kind::Text: {
            QFont font(qs(run.font.family));
            font.setPointSizeF(run.font.pointSize);
            font.setBold(run.font.bold);
            font.setItalic(run.font.italic);
            painter.setFont(font);
            painter.setPen(colour(run.colour));
            // Measured for the target device, since text widths in dots depend on its resolution.
            QFontMetricsF metrics(font, painter.device());
            QString text = qs(run.text);
            double x = at(run.x);
            if (run.width > 0 && run.align != Align::Left) {
                // In a 40 mm box a 30 mm text leaves 10 mm: right alignment shifts it by 10,
                // centring by 5. A text wider than its box makes this negative and sticks out to
                // the left.
                double free = at(run.width) - metrics.horizontalAdvance(text);
                x += run.align == Align::Right ? free : free / 2;
            }
            // The element's top is the top of the text line.
            painter.drawText(QPointF(x, at(run.y) + metrics.ascent()), text);
            break;
        }
        }
    }
}

bool printTo(QPrinter& printer, const Document& document) {
    // An empty document counts as printed and starts no print job or file.
    if (document.pages.empty()) return true;
    // Puts the origin at the paper's corner. The runs already include the margins, which would
    // otherwise be applied twice.
    printer.setFullPage(true);
    printer.setDocName(qs(document.title));
    auto layoutOf = [](const Page& p) {
        bool landscape = p.width > p.height;
        // The page decides the orientation alone; the paper size is A4.
        return QPageLayout(QPageSize(QPageSize::A4),
                           landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    };
    printer.setPageLayout(layoutOf(document.pages.front()));
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // Resolution is in dots per inch: 600 gives about 23.6 dots per mm.
    double dpm = printer.resolution() / 25.4;
    for (std::size_t i = 0; i < document.pages.size(); ++i) {
        if (i > 0) {
            // A new layout takes effect with the next page, so it has to be set before newPage().
            printer.setPageLayout(layoutOf(document.pages[i]));
            if (!printer.newPage()) return false;
        }
        paintPage(painter, document.pages[i], dpm);
    }
    return painter.end();
}

} // namespace

bool WritePdf(const Document& document, const std::filesystem::path& file) {
    ensureApplication();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(qs(file.string()));
    return printTo(printer, document);
}

bool Print(const Document& document, const platform::ui::PrintRequest& request) {
    // An output file takes precedence over a printer name.
    if (!request.outputFile.empty()) return WritePdf(document, request.outputFile);
    ensureApplication();
    QPrinter printer(QPrinter::HighResolution);
    // Without a name the printer object stays on the system's default printer.
    if (!request.printer.empty()) printer.setPrinterName(qs(request.printer));
    if (!printer.isValid()) return false;
    return printTo(printer, document);
}

bool WritePagePng(const Document& document, std::size_t page, const std::filesystem::path& file, int dpi) {
    ensureApplication();
    if (page >= document.pages.size()) return false;
    const Page& p = document.pages[page];
    double dpm = dpi / 25.4;
    // Adding 0.5 rounds to the nearest pixel: A4 portrait at 96 dpi becomes 794 by 1123.
    QImage image(static_cast<int>(p.width * dpm + 0.5), static_cast<int>(p.height * dpm + 0.5),
                 QImage::Format_RGB32);
    // Qt converts point sizes to pixels through the image's resolution, so this keeps the text in
    // proportion to the millimetre positions. It has to be set before painting.
    image.setDotsPerMeterX(static_cast<int>(dpm * 1000 + 0.5));
    image.setDotsPerMeterY(static_cast<int>(dpm * 1000 + 0.5));
    // A new QImage has undefined content, so the paper is filled first.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintPage(painter, p, dpm);
    painter.end();
    return image.save(qs(file.string()), "PNG");
}

bool QtOutput::print(const Document& document, const platform::ui::PrintRequest& request) {
    return Print(document, request);
}

void QtOutput::preview(const Document& document) {
    // The dialog is a widget and needs a QApplication; with a plain QGuiApplication or none, the
    // call does nothing.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    // The preview runs a loop of its own over the window that asked for it (centred on it, above it).
    const platform::ui::NestedLoop nested;
    QPrinter printer(QPrinter::HighResolution);
    QWidget* owner = QApplication::activeWindow();
    QPrintPreviewDialog dialog(&printer, owner && owner->isVisible() ? owner : nullptr);
    // Walks up the chain of owner windows. If one of them stays on top, the dialog must too, or it
    // could open hidden behind that window.
    for (QWidget* w = dialog.parentWidget(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w->windowFlags() & Qt::WindowStaysOnTopHint) dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog.setObjectName("ReportPreview");
    dialog.setWindowTitle(qs(document.title));
    // The dialog may ask for the pages repeatedly, for example after a change of paper settings.
    // Capturing the document by reference works because exec() returns before this function does.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                     [&document](QPrinter* target) { printTo(*target, document); });
    dialog.exec();
}

// Call this before the first print or preview; until then the default output reports failure and
// shows nothing.
void InstallQtOutput() {
    setOutput(std::make_unique<QtOutput>());
}

} // namespace platform::report::qt
