/*
 * Decides where a printed document goes. output() returns the gatherer of the innermost open job,
 * or else the installed service. Jobs form a stack through outer_, so they should close in the
 * reverse order of opening.
 */
#include "platform/report/ReportOutput.h"

namespace platform::report {

namespace {
class NoOutput : public OutputService {
public:
    bool print(const Document&, const platform::ui::PrintRequest&) override { return false; }
    void preview(const Document&) override {}
};

std::unique_ptr<OutputService>& current() {
    static std::unique_ptr<OutputService> service = std::make_unique<NoOutput>();
    return service;
}

// The job that is open; jobs nest, the innermost gathers.
PrintJob*& openJob() {
    static PrintJob* job = nullptr;
    return job;
}
} // namespace

class PrintJob::Gather : public OutputService {
public:
    bool print(const Document& document, const platform::ui::PrintRequest& request) override {
        // The first document decides the title and the print request for the whole job.
        if (!started) {
            gathered.title = document.title;
            firstRequest = request;
            started = true;
        }
        // One document for the reader: its pages are numbered through, not from 1 in every report.
        gathered.append(document);
        return true;
    }
    // Uses current() because output() would return this gatherer again and recurse.
    void preview(const Document& document) override { current()->preview(document); }

    Document gathered;
    platform::ui::PrintRequest firstRequest;
    bool started = false;
};

PrintJob::PrintJob() : gather_(std::make_unique<Gather>()), outer_(openJob()) {
    openJob() = this;
}

PrintJob::~PrintJob() {
    if (openJob() == this) openJob() = outer_;
}

bool PrintJob::finish() {
    // The job must be closed before printing, so that output() below yields the outer job or the
    // real service. An inner job's pages thus join the outer one.
    if (openJob() == this) openJob() = outer_;
    if (!gather_->started || gather_->gathered.pages.empty()) return true;
    Document document = std::move(gather_->gathered);
    gather_->started = false;
    return output().print(document, gather_->firstRequest);
}

OutputService& output() {
    if (PrintJob* job = openJob()) return *job->gather_;
    return *current();
}

void setOutput(std::unique_ptr<OutputService> service) {
    current() = service ? std::move(service) : std::make_unique<NoOutput>();
}

} // namespace platform::report
