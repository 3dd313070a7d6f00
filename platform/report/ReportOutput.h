// Where laid-out reports go: a printer, a PDF file or the preview window. The program installs the Qt
// output (qt/QtReport.h); tests install a recording one and read back what was printed and previewed.
#pragma once

#include "platform/report/Report.h"
#include "platform/ui/Application.h"

#include <memory>
#include <vector>

namespace platform::report {

class OutputService {
public:
    virtual ~OutputService() = default;
    // Prints the document to the request's printer, or to its output file as PDF when it names one;
    // false when nothing could be printed.
    virtual bool print(const Document& document, const platform::ui::PrintRequest& request) = 0;
    // Shows the document in the preview window.
    virtual void preview(const Document& document) = 0;
};

// The output of the program; without one installed, nothing is printed or shown.
OutputService& output();
void setOutput(std::unique_ptr<OutputService> service);

// Keeps every document it is given.
class RecordingOutput : public OutputService {
public:
    bool print(const Document& document, const platform::ui::PrintRequest& request) override {
        printed.push_back(document);
        requests.push_back(request);
        return true;
    }
    void preview(const Document& document) override { previewed.push_back(document); }
    std::vector<Document> printed, previewed;
    std::vector<platform::ui::PrintRequest> requests;
};

} // namespace platform::report
