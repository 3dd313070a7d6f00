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

// The output of the program; without one installed, nothing is printed or shown. While a PrintJob is
// open, what is printed goes into that job instead.
OutputService& output();
void setOutput(std::unique_ptr<OutputService> service);

// One print job for several reports: every document printed while the job is open is kept, and finish()
// prints their pages as one document with the first request, its pages numbered through. A printer would take
// the reports one by one, but a PDF file written once per report would keep only the last. Previews pass
// straight through.
class PrintJob {
public:
    PrintJob();
    ~PrintJob(); // an unfinished job prints nothing
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;
    // Prints what was gathered; true when there was nothing to print or the output took it.
    bool finish();

private:
    friend OutputService& output();
    class Gather;
    std::unique_ptr<Gather> gather_;
    PrintJob* outer_;
};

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
