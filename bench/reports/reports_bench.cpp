// Time of one report run from the rows of a table to the PDF file: layout and drawing of a full connection
// table (127 rows) as detail and as list report, and of 32 module labels. Each figure is the median of
// several rounds; the limit a user would accept is taken as one second per report.
#include "configurator/reports/RepEthVerbDetail.h"
#include "configurator/reports/RepEthVerbListe.h"
#include "configurator/reports/RepEtikett1.h"
#include "platform/fs/fs.h"
#include "platform/report/qt/QtReport.h"
#include "platform/table/schemas/schemas.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using platform::table::Table;
namespace schemas = platform::table::schemas;
using Clock = std::chrono::steady_clock;

namespace {

// Creates the table from the field list of its family and posts the rows in one batch. The
// callback only sets fields of the row just appended; append and post stay here. It is a plain
// function pointer, so a lambda passed for it can't capture anything.
void fill(const std::filesystem::path& dir, const char* name, schemas::Family family, int rows,
          void (*row)(Table&, int)) {
    Table t;
    t.setDatabaseName(dir);
    t.setTableName(name);
    t.fieldDefs() = schemas::fieldsOf(family);
    t.createTable();
    t.open();
    t.beginBatch();
    for (int i = 0; i < rows; ++i) {
        t.append();
        row(t, i);
        t.post();
    }
    t.endBatch();
}

struct Result {
    double seconds;
    std::size_t pages;
};

// Each round times the whole way from opening the table through Run to the written PDF. The form
// is reused, so its table is closed before folder and name are set again. There must be at least
// one round, as the median reads an element; main sees to that.
Result measure(TReportForm& form, const std::filesystem::path& dir, const char* table,
               const std::filesystem::path& pdf, int rounds) {
    std::vector<double> times;
    std::size_t pages = 0;
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        form.Table.close();
        form.Table.setDatabaseName(dir);
        form.Table.setTableName(table);
        form.Table.open();
        auto document = form.Run();
        form.Table.close();
        if (!platform::report::qt::WritePdf(document, pdf)) {
            std::fprintf(stderr, "cannot write %s\n", pdf.c_str());
            // Zero pages tell main that the run failed.
            return {0, 0};
        }
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        pages = document.pages.size();
    }
    std::sort(times.begin(), times.end());
    // With 7 rounds this is the fourth time in order; an even number gives the upper of the two
    // middle ones, so 8 rounds give the fifth.
    return {times[times.size() / 2], pages};
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    int qargc = 1;
    char name[] = "reports_bench";
    char* qargv[] = {name, nullptr};
    // Qt needs this object before text is laid out or painted, and being declared first it
    // outlives the reports.
    QGuiApplication app(qargc, qargv);
    platform::fs::TempDir dir("reports-bench");
    fill(dir.path(), "V0.DB", schemas::Family::Connection, 127, [](Table& t, int i) {
        // A remainder of 1 is turned into 2, so the column runs 0, 2, 2, 3 and never holds 1.
        t.fieldByName("Verbindung").setAsInteger(i % 4 == 1 ? 2 : i % 4);
        t.fieldByName("Verbindungsname").setAsString("Verbindung " + std::to_string(i));
        for (int job = 0; job < 4; ++job) {
            t.fieldByName("Kacheloffset" + std::to_string(job)).setAsInteger(i % 16);
            // The numbers don't repeat within the table: row 0 gets 1 to 4, row 1 gets 5 to 8, row
            // 126 gets 505 to 508.
            t.fieldByName("Auftragsnummer" + std::to_string(job)).setAsInteger(1 + job + 4 * i);
            t.fieldByName("Auftragsart" + std::to_string(job)).setAsInteger(job % 2);
        }
        t.fieldByName("FremdeIPAdresse0").setAsInteger(192);
        t.fieldByName("FremdeIPAdresse3").setAsInteger(i);
    });
    fill(dir.path(), "M0.DB", schemas::Family::DPModul, 32, [](Table& t, int i) {
        t.fieldByName("ModulTyp").setAsString("DI8 24V DC");
        t.fieldByName("Logo").setAsString("ZARO");
        t.fieldByName("EtikettTitle").setAsString("DI8 24V DC");
        for (int r = 1; r <= 8; ++r) {
            // The fields count from 1 but the digit after the point from 0: in row 3, Oper1 gets
            // E3.0 and Oper8 gets E3.7.
            t.fieldByName("Oper" + std::to_string(r))
                .setAsString("E" + std::to_string(i) + "." + std::to_string(r - 1));
            t.fieldByName("EtikettLine" + std::to_string(r)).setAsString("Taster " + std::to_string(r));
        }
    });
    TReportEthVerbDetail detail;
    TReportEthVerbListe list;
    TReportEtikett1 labels;
    struct Run {
        const char* what;
        TReportForm& form;
        const char* table;
    } runs[] = {{"connections, detail (127 rows)", detail, "V0.DB"},
                {"connections, list (127 rows)", list, "V0.DB"},
                {"module labels (32)", labels, "M0.DB"}};
    std::printf("%-32s %8s %6s %10s %12s\n", "report", "ms", "pages", "pages/s", "of 1 s limit");
    for (auto& r : runs) {
        auto result = measure(r.form, dir.path(), r.table, dir.path() / "out.pdf", rounds);
        if (result.pages == 0) {
            std::fprintf(stderr, "%s: no page made\n", r.what);
            return 1;
        }
        // The limit is 1 s, so seconds times 100 is the share in percent: 0.25 s prints as 250.0
        // ms and 25.0%.
        std::printf("%-32s %8.1f %6zu %10.1f %11.1f%%\n", r.what, result.seconds * 1000, result.pages,
                    result.pages / result.seconds, result.seconds * 100);
    }
    return 0;
}
