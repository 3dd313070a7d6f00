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
} // namespace

OutputService& output() {
    return *current();
}

void setOutput(std::unique_ptr<OutputService> service) {
    current() = service ? std::move(service) : std::make_unique<NoOutput>();
}

} // namespace platform::report
