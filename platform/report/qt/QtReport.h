// The Qt output of band reports: each laid-out page drawn with QPainter, in mm, onto a QPrinter (the
// printer the user chose, or a PDF file), into the preview window (QPrintPreviewDialog), or into a picture.
#pragma once

#include "platform/report/ReportOutput.h"

#include <filesystem>

namespace platform::report::qt {

// Writes the document as a PDF file; false when the file could not be written.
bool WritePdf(const Document& document, const std::filesystem::path& file);
// Prints to the request's printer or, when it names an output file, to that PDF file.
bool Print(const Document& document, const platform::ui::PrintRequest& request);
// Draws one page into a PNG picture at the given resolution.
bool WritePagePng(const Document& document, std::size_t page, const std::filesystem::path& file,
                  int dpi = 96);

// The program's output: printer, PDF file and the modal preview window.
class QtOutput : public OutputService {
public:
    bool print(const Document& document, const platform::ui::PrintRequest& request) override;
    void preview(const Document& document) override;
};

// Installs QtOutput as the program's output.
void InstallQtOutput();

} // namespace platform::report::qt
