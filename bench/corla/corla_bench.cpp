// Time of Corla's label run on a configuration export of 126 slaves with 32 modules each: reading the
// file and building the label table "E@@@" (written as one batch), laying out the labels and drawing them
// into a PDF file. Each figure is the median of several rounds.
#include "BenchSupport.h"
#include "platform/fs/fs.h"
#include "platform/report/qt/QtReport.h"
#include "tools/corla/LabelTable.h"
#include "tools/corla/RepEtikett1.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using Clock = BenchClock;

namespace {

// Times three stages in a chain, where each consumes what the one before it produced: a generated
// plant text becomes a label table, the table becomes a laid-out document, and the document
// becomes a PDF. The report is bound to the data module's table once, and every round refills that
// table before running the report again. Input and output live in a temporary folder, and
// generating the plant text is not part of the timing.
constexpr int Slaves = 126;
constexpr int ModulesPerSlave = 32;

// Every slave names the wanted GSD file; its modules alternate between DE8 inputs and DA8 outputs, each
// with eight symbol lines.
std::string plant() {
    std::string s;
    int address = 0;
    for (int slave = 1; slave <= Slaves; ++slave) {
        const std::string dp = "DPSUBSYSTEM 1, DPADDRESS " + std::to_string(slave);
        s += dp + ", \"TELKAR07.GSD\", \"Slave " + std::to_string(slave) + "\"\n";
        // The address runs on across slaves, so every module has its own: slave 2, slot 1 gets
        // address 32, and the last of the 4032 modules gets 4031.
        for (int m = 0; m < ModulesPerSlave; ++m, ++address) {
            const bool in = m % 2 == 0;
            s += dp + ", SLOT " + std::to_string(m + 1) + ", \"6ES7 32" + (in ? "1" : "2") + "-1BF02\", \"" +
                 (in ? "DE8" : "DA8") + "\"\nBEGIN\n  " +
                 (in ? "LOCAL_IN_ADDRESSES" : "LOCAL_OUT_ADDRESSES") + "\n    ADDRESS  " +
                 std::to_string(address) + ", 0, 1, 0, 0, 0\n";
            // Address and channel together keep the symbols unique: address 33, channel 2 gives
            // the output symbol "S33_2" with the comment "Kommentar 33.2".
            for (int ch = 0; ch < 8; ++ch)
                s += std::string("  SYMBOL  ") + (in ? "I" : "O") + " , " + std::to_string(ch) + ", \"S" +
                     std::to_string(address) + "_" + std::to_string(ch) + "\", \"Kommentar " +
                     std::to_string(address) + "." + std::to_string(ch) + "\"\n";
            s += "END\n";
        }
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    // Text that is no number reads as 0 and is raised to 1, so each median has at least one value.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Qt keeps references to these arguments for the application's lifetime, hence the static
    // storage. Passing its own list also keeps the round count away from Qt's option parsing.
    static int qargc = 1;
    static char name[] = "corla_bench";
    static char* qargv[] = {name, nullptr};
    QGuiApplication app(qargc, qargv);
    platform::fs::TempDir dir("corla_bench");
    const auto cfg = dir.path() / "plant.cfg";
    std::ofstream(cfg) << plant();
    const auto pdf = dir.path() / "labels.pdf";

    TDataModule1 data;
    TReportEtikett1 report(data.Table1);
    TSCnf cnf;
    std::vector<double> table, layout, draw;
    std::size_t labels = 0, pages = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        BuildLabelTable(data.Table1, dir.path(), cfg.string(), LabelOptions{}, cnf);
        auto t1 = Clock::now();
        auto document = report.Run();
        auto t2 = Clock::now();
        // A failed write ends the run without figures, because the drawing time would mean
        // nothing.
        if (!platform::report::qt::WritePdf(document, pdf)) {
            std::fprintf(stderr, "cannot write %s\n", pdf.c_str());
            return 1;
        }
        auto t3 = Clock::now();
        table.push_back(std::chrono::duration<double>(t1 - t0).count());
        layout.push_back(std::chrono::duration<double>(t2 - t1).count());
        draw.push_back(std::chrono::duration<double>(t3 - t2).count());
        // Taken after the last time stamp, so the counting costs no measured time. The last
        // round's numbers are printed; the input is the same in each round.
        labels = static_cast<std::size_t>(data.Table1.recordCount());
        pages = document.pages.size();
    }
    std::printf("%d slaves x %d modules: %zu labels on %zu pages (median of %d rounds)\n", Slaves,
                ModulesPerSlave, labels, pages, rounds);
    std::printf("  configuration to label table: %8.1f ms\n", Median(table) * 1e3);
    std::printf("  label layout:                 %8.1f ms\n", Median(layout) * 1e3);
    std::printf("  PDF drawing:                  %8.1f ms\n", Median(draw) * 1e3);
    // This is the sum of the stage medians, not the median of whole rounds. Two stages taking 1,
    // 5, 3 and 9, 1, 2 ms would give 3 + 2 = 5, while the round totals 10, 6, 5 have the median 6.
    std::printf("  whole run:                    %8.1f ms\n",
                (Median(table) + Median(layout) + Median(draw)) * 1e3);
    data.Table1.close();
    // A run that produced no labels or no pages exits with 1, so its times cannot pass for a
    // result.
    return labels > 0 && pages > 0 ? 0 : 1;
}
