// Topaxa's reports on real project tables: which bands each record gives (tables of cases on the laid-out
// runs), the footer texts, the print command through the scripted printer dialog into a real PDF read
// back with pdftotext, module labels at their places, and the demo project's LAN report as a picture.
#include "configurator/profibus/tests/TreeFixture.h"

#include "configurator/reports/MPrint.h"
#include "configurator/reports/NodeReports.h"
#include "configurator/reports/RepEtikett.h"
#include "configurator/reports/RepEtikett1.h"
#include "configurator/reports/ReportForm.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/qt/QtReport.h"
#include "platform/table/schemas/schemas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

namespace schemas = platform::table::schemas;

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

bool havePdftotext() {
    return std::system("command -v pdftotext >/dev/null 2>&1") == 0;
}

// A field value of a fixture row: an integer, a text, or null (absent from the row).
using Row = std::map<std::string, std::string>;

class Reports : public Tree {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "topaxa_reports_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    }
    void SetUp() override {
        Tree::SetUp();
        auto out = std::make_unique<platform::report::RecordingOutput>();
        recorded = out.get();
        platform::report::setOutput(std::move(out));
    }
    void TearDown() override {
        platform::report::setOutput(nullptr);
        ReportParts().parameterGrid = nullptr;
        ReportParts().cpuTypeText = nullptr;
        ReportParts().cpuGrid = nullptr;
        ReportParts().userParameterLength = nullptr;
        ReportParts().moduleParameterLength = nullptr;
        Tree::TearDown();
    }

    // Every CPU's type reads as `type`, and a CPU has no module grid.
    void cpusOfType(const std::string& type) {
        ReportParts().cpuTypeText = [type](int) { return type; };
        ReportParts().cpuGrid = [](Table&) { return std::vector<std::vector<std::string>>{}; };
    }

    // Prints through the menu into build/tests/NAME.pdf (the print dialog answered with that file) and
    // gives back the PDF's text as pdftotext lays it out; empty when no PDF was written.
    std::string printToPdf(const std::string& name) {
        const std::string pdf = std::string(SUITE_BINARY_DIR) + "/tests/" + name + ".pdf";
        std::filesystem::remove(pdf);
        auto dialog = std::make_unique<platform::ui::ScriptedPrintDialog>();
        dialog->answer(platform::ui::PrintRequest{1, "", pdf});
        platform::ui::application().setPrintDialog(std::move(dialog));
        MForm->MMenu_Print.SetEnabled(true);
        MForm->MMenu_Print.Click();
        if (!std::filesystem::exists(pdf)) return {};
        return run("pdftotext -layout '" + pdf + "' -");
    }

    // A table of the family in the work folder with the rows given (text fields by text, others by
    // integer, "true"/"false" for booleans).
    void makeTable(const std::string& name, schemas::Family family, const std::vector<Row>& rows) {
        Table t;
        t.setDatabaseName(work.path());
        t.setTableName(name);
        t.fieldDefs() = schemas::fieldsOf(family);
        t.createTable();
        t.open();
        for (auto& row : rows) {
            t.append();
            for (auto& [field, value] : row) {
                auto& f = t.fieldByName(field);
                if (value == "true" || value == "false")
                    f.setAsBoolean(value == "true");
                else if (f.type() == platform::table::FieldType::Alpha)
                    f.setAsString(value);
                else
                    f.setAsInteger(std::stoi(value));
            }
            t.post();
        }
    }
    // Runs a report form over a table of the work folder.
    platform::report::Document runReport(const char* formName, const std::string& table) {
        auto* form = dynamic_cast<TReportForm*>(platform::ui::application().FindForm(formName));
        EXPECT_NE(form, nullptr) << formName;
        if (!form) return {};
        form->Table.close();
        form->Table.setDatabaseName(work.path());
        form->Table.setTableName(table);
        form->Table.open();
        auto d = form->Run();
        form->Table.close();
        return d;
    }
    static std::vector<std::string> texts(const platform::report::Document& d, const std::string& band) {
        std::vector<std::string> out;
        for (auto* r : d.texts(band))
            out.push_back(r->text);
        return out;
    }
    static bool has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    platform::report::RecordingOutput* recorded = nullptr;
};

// Transport, TCP, UDP and ICP rows; the ICP row has no job number, the UDP row a job 2 without one.
const std::vector<Row> ConnectionRows = {
    {{"Verbindung", "0"},
     {"Verbindungsname", "Trans1"},
     {"Kacheloffset0", "1"},
     {"Auftragsnummer0", "11"},
     {"Auftragsart0", "2"},
     {"Auftragsnummer1", "12"},
     {"Auftragsart1", "4"},
     {"LokalerTsapAsc", "TSAPL"},
     {"FremderTsapAsc", "TSAPF"},
     {"AdresseFremd", "080006010203"}},
    {{"Verbindung", "2"},
     {"Verbindungsname", "Tcp1"},
     {"Kacheloffset0", "2"},
     {"Auftragsnummer0", "21"},
     {"Auftragsart0", "1"},
     {"Auftragstyp", "1"},
     {"LokalerPort", "2000"},
     {"FremderPort", "2001"},
     {"FremdeIPAdresse0", "192"},
     {"FremdeIPAdresse1", "168"},
     {"FremdeIPAdresse2", "0"},
     {"FremdeIPAdresse3", "7"},
     {"TimeoutIPK", "500"}},
    {{"Verbindung", "3"},
     {"Verbindungsname", "Udp1"},
     {"Kacheloffset0", "3"},
     {"Auftragsnummer0", "31"},
     {"Auftragsart0", "0"},
     {"Auftragsnummer1", "32"},
     {"Auftragsart1", "1"},
     {"Auftragstyp", "1"}},
    {{"Verbindung", "4"}, {"Verbindungsname", "Icp1"}, {"Kacheloffset0", "4"}},
};

TEST_F(Reports, ConnectionRowsGiveTheirBlocksAndListLines) {
    start();
    makeTable("V0.DB", schemas::Family::Connection, ConnectionRows);
    ASSERT_TRUE(ProgramIni->WriteString("PrintData", "Ersteller", "Hans Muster"));

    auto detail = runReport("ReportEthVerbDetail", "V0.DB");
    struct Count {
        const char* band;
        int count;
    } counts[] = {{"TransDetail", 1}, {"TcpDetail", 2}, {"UdpDetail", 1}, {"DataDetail", 0}};
    for (auto& c : counts)
        EXPECT_EQ(detail.bandCount(c.band), c.count) << c.band;
    auto tcp = texts(detail, "TcpDetail");
    EXPECT_TRUE(has(tcp, "ICP"));
    EXPECT_TRUE(has(tcp, "TCP/IP"));
    EXPECT_TRUE(has(tcp, "TRADA ohne Quit"));
    EXPECT_TRUE(has(tcp, "192.168.0.7"));
    auto trans = texts(detail, "TransDetail");
    // Job 0 of kind 2 is "Fetch " and text 318; job 1 of kind 4 has no text of its own.
    EXPECT_TRUE(has(trans, "Fetch " + LoadMessage(318)));
    EXPECT_FALSE(has(trans, "Fetch " + LoadMessage(317)));
    EXPECT_TRUE(has(texts(detail, "QRBand4"), "Hans Muster"));

    auto list = runReport("ReportEthVerbListe", "V0.DB");
    // The ICP row has no job number: no line. The UDP row's second job prints; no third.
    EXPECT_EQ(list.bandCount("DetailBandTrans"), 3);
    EXPECT_EQ(list.bandCount("DetailBandData"), 2);
    EXPECT_EQ(list.bandCount("DetailBandTcp"), 0);
    EXPECT_FALSE(has(texts(list, "DetailBandTrans"), "Icp1"));
    EXPECT_TRUE(has(texts(list, "DetailBandTrans"), "Broadcast")); // the UDP row's job type
    // Shading alternates per band: white, yellow, white for the three job-0 lines.
    std::vector<platform::report::Colour> shades;
    for (auto& p : list.pages)
        for (auto& r : p.runs)
            if (r.kind == platform::report::Run::Kind::Fill && r.band == "DetailBandTrans")
                shades.push_back(r.colour);
    EXPECT_EQ(shades, (std::vector<platform::report::Colour>{
                          platform::report::White, platform::report::Yellow, platform::report::White}));
    EXPECT_TRUE(has(texts(list, "QRBand4"), "Hans Muster"));
}

TEST_F(Reports, LanCpuAndProfibusReportsShowWhatTheirRowsAsk) {
    start();
    makeTable(
        "LANS2.DB", schemas::Family::Lan,
        {{{"LanIndex", "0"}, {"LanName", "Feldbus"}, {"LanTyp", "2"}, {"Baudrate", "1500"}, {"Ttr", "9999"}},
         {{"LanIndex", "1"}, {"LanName", "Buero"}, {"LanTyp", "1"}}});
    auto lan = runReport("ReportFunkDetail", "LANS2.DB");
    EXPECT_EQ(lan.bandCount("QRBand3"), 2);
    EXPECT_EQ(lan.bandCount("DetailBandBuspara"), 1);
    EXPECT_EQ(lan.pages.size(), 2u); // each LAN on a new page
    auto bus = texts(lan, "DetailBandBuspara");
    // The defaults of the sixth baud-rate column.
    EXPECT_TRUE(has(bus, std::to_string(TBUSPARA::Default(2, 5)))) << "Tslot";
    EXPECT_TRUE(has(bus, std::to_string(TBUSPARA::Default(9, 5)))) << "RetryLimit";
    EXPECT_TRUE(has(bus, "9999"));
    auto lanList = runReport("ReportFunkListe", "LANS2.DB");
    EXPECT_EQ(lanList.bandCount("ParaBand1"), 1);
    EXPECT_EQ(lanList.bandCount("ParaBand2"), 1);
    EXPECT_EQ(lanList.bandCount("Titel1Band"), 1); // the first record is a Profibus LAN

    ReportParts().cpuTypeText = [](int code) { return "Typ" + std::to_string(code); };
    ReportParts().cpuGrid = [](Table& row) {
        std::vector<std::vector<std::string>> grid;
        const std::string name = row.fieldByName("CpuName").asString();
        grid.push_back(std::vector<std::string>(17, name));
        grid.push_back({"x", ""}); // column 1 empty: the lines end here
        grid.push_back(std::vector<std::string>(17, "never"));
        return grid;
    };
    makeTable("C0.DB", schemas::Family::Cpu,
              {{{"CpuName", "S5a"}, {"CpuTyp", "5"}},
               {{"CpuName", "Iec"}, {"CpuTyp", "103"}, {"Anlaufart", "0"}, {"Flashsicherung", "3"}},
               {{"CpuName", "None"}, {"CpuTyp", "50"}}});
    auto cpu = runReport("ReportCPUDetail", "C0.DB");
    EXPECT_EQ(cpu.bandCount("CpuBand"), 3);
    EXPECT_EQ(cpu.bandCount("ImageBand"), 3);
    EXPECT_EQ(cpu.bandCount("S5Band"), 1);
    EXPECT_EQ(cpu.bandCount("IECBand"), 1);
    EXPECT_TRUE(has(texts(cpu, "IECBand"), "Typ103"));
    EXPECT_TRUE(has(texts(cpu, "IECBand"), LoadMessage(2056)));
    EXPECT_TRUE(has(texts(cpu, "IECBand"), LoadMessage(2062)));
    // The DB1 lines are the S5 CPU's own: one line, of its name.
    std::string line;
    for (int i = 0; i < 17; ++i)
        line += "S5a ";
    EXPECT_TRUE(has(texts(cpu, "S5Band"), line));
    EXPECT_FALSE(has(texts(cpu, "S5Band"),
                     "never never never never never never never never never never never "
                     "never never never never never never "));
    auto cpuList = runReport("ReportCPUListe", "C0.DB");
    EXPECT_EQ(cpuList.bandCount("S5CpuBand"), 1);
    EXPECT_EQ(cpuList.bandCount("IecCpuBand"), 1);

    // Slave: the bytes the GSD data's length allows, and the parameter lines of the grid.
    ReportParts().userParameterLength = [](Table&) { return 3; };
    ReportParts().parameterGrid = [](Table&, int) {
        std::vector<std::vector<std::string>> grid(2, std::vector<std::string>(14));
        grid[0][1] = "0";
        grid[0][2] = "x";
        grid[0][3] = "Diagnose";
        grid[0][12] = "1";
        grid[0][13] = "ein";
        return grid;
    };
    {
        Table t;
        makeTable("S0.DB", schemas::Family::DPSlave, {{{"SlaveName", "Slave7"}}});
        t.setDatabaseName(work.path());
        t.setTableName("S0.DB");
        t.open();
        t.first();
        t.edit();
        platform::bytes::Bytes b = {0x0A, 0xFF, 0x01, 0x02};
        t.fieldByName("Parameter").setAsBytes(b);
        t.post();
    }
    auto slave = runReport("ReportProfibusSlaveDetail", "S0.DB");
    auto params = texts(slave, "ParameterBand");
    EXPECT_TRUE(has(params, "0A FF 01 ")) << ::testing::PrintToString(params);
    EXPECT_TRUE(has(params, "Diagnose"));
    EXPECT_TRUE(has(params, " = ein"));

    // Module of a DP slave: the bytes its GSD data counts, though the block's first byte (the GSD layout's
    // first byte) is 0.
    ReportParts().moduleParameterLength = [](Table&) { return 2; };
    {
        Table t;
        makeTable("M0.DB", schemas::Family::DPModul, {{{"ModulTyp", "8DI"}}});
        t.setDatabaseName(work.path());
        t.setTableName("M0.DB");
        t.open();
        t.first();
        t.edit();
        platform::bytes::Bytes b(255, 0);
        b[1] = 0x2C;
        t.fieldByName("Parameter").setAsBytes(b);
        t.post();
    }
    auto module = runReport("ReportProfibusModulDetail", "M0.DB");
    auto moduleParams = texts(module, "ParameterBand");
    EXPECT_TRUE(has(moduleParams, "00 2C ")) << ::testing::PrintToString(moduleParams);

    // The footer texts in every report.
    ASSERT_TRUE(ProgramIni->WriteString("PrintData", "Firma", "Muster GmbH"));
    for (auto* name : {"ReportFunkDetail", "ReportFunkListe", "ReportCPUDetail", "ReportCPUListe"}) {
        auto d = runReport(name, std::string(name).find("CPU") != std::string::npos ? "C0.DB" : "LANS2.DB");
        EXPECT_TRUE(has(texts(d, "QRBand4"), "Muster GmbH")) << name;
    }
}

TEST_F(Reports, HexLinesAndParameterLinesFollowTheirLimits) {
    std::vector<std::uint8_t> bytes(50);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    auto lines = HexLines(bytes);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 72u);
    EXPECT_EQ(lines[2], "30 31 ");
    std::vector<std::vector<std::string>> grid(40, std::vector<std::string>(14, "v"));
    grid[0][13] = "";
    grid[1][2] = "";
    auto p = ParameterLines(grid);
    EXPECT_EQ(p.size(), 30u);
    EXPECT_EQ(p[0].value, " = v");
}

// The print command on a connection node of a real project, through the printer dialog into a PDF file.
TEST_F(Reports, ThePrintCommandOnAConnectionWritesTheDetailReportAsPdf) {
    if (!havePdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    platform::report::qt::InstallQtOutput();
    newProject(1);
    ui::TreeNode* station = add(11, "S1");
    ASSERT_NE(station, nullptr);
    for (int code : {0, 2, 3})
        ASSERT_NE(add(code, "V" + std::to_string(code)), nullptr);
    // The connection rows get the rest of their fields as a user would have entered them.
    {
        Table t;
        t.setDatabaseName(data);
        t.setTableName(childTable(station));
        t.open();
        int i = 0;
        for (t.first(); !t.eof(); t.next(), ++i) {
            t.edit();
            t.fieldByName("Auftragsnummer0").setAsInteger(10 + i);
            t.post();
        }
    }
    ASSERT_TRUE(ProgramIni->WriteString("PrintData", "Ersteller", "Erika"));
    ASSERT_TRUE(ProgramIni->WriteString("PrintData", "Firma", "Werk Nord"));
    ASSERT_TRUE(ProgramIni->WriteString("PrintData", "Projekt", "Halle 3"));
    PrintForm->PrintDetail.SetChecked(true);
    select(station->GetFirstChild());
    std::string text = printToPdf("topaxa_report_connections");
    ASSERT_FALSE(text.empty()) << "no PDF written";
    for (auto* expected : {"H1 Transportverbindung", "Tcp/Ip Verbindung", "Udp Verbindung",
                           "Bearbeiter:", "Firma:", "Projekt:", "Erika", "Werk Nord", "Halle 3", "Seite"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST_F(Reports, PrintAllPrintsTheLanTableThenEachChildTableOnceAndCopiesRepeatTheRun) {
    newProject(1);
    select(root());
    for (int i = 0; i < 2; ++i) {
        TVForm1->AddNode(10);
        ok();
    }
    ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 3u);
    select(root());
    ui::TreeNode* station = add(11, "S1");
    ASSERT_NE(station, nullptr);
    ASSERT_NE(add(0, "T1"), nullptr);
    PrintForm->PrintAll.SetChecked(true);
    auto dialog = std::make_unique<platform::ui::ScriptedPrintDialog>();
    dialog->answer(platform::ui::PrintRequest{3});
    platform::ui::application().setPrintDialog(std::move(dialog));
    MForm->MMenu_Print.SetEnabled(true);
    MForm->MMenu_Print.Click();
    // Per copy one print job: the LAN list (three LANs), the station list of the LAN with a station, its
    // connection list, one after the other.
    ASSERT_EQ(recorded->printed.size(), 3u);
    for (auto& job : recorded->printed) {
        EXPECT_EQ(job.bandCount("ParaBand2"), 3);
        EXPECT_GT(job.bandCount("DetailBand"), 0);
    }
}

// Printing the whole tree into a PDF file: every table's report is in the file, in tree order.
TEST_F(Reports, PrintAllIntoAPdfFileKeepsEveryTablesReportInTreeOrder) {
    if (!havePdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    platform::report::qt::InstallQtOutput();
    newProject(1);
    ui::TreeNode* station = add(11, "S1");
    ASSERT_NE(station, nullptr);
    ASSERT_NE(add(0, "T1"), nullptr);
    {
        // The connection gets a job, so that the connection list has a line.
        Table t;
        t.setDatabaseName(data);
        t.setTableName(childTable(station));
        t.open();
        t.first();
        t.edit();
        t.fieldByName("Auftragsnummer0").setAsInteger(10);
        t.post();
    }
    PrintForm->PrintAll.SetChecked(true);
    PrintForm->PrintDetail.SetChecked(false);
    const std::string text = printToPdf("topaxa_report_print_all");
    ASSERT_FALSE(text.empty()) << "no PDF written";
    std::size_t at = 0;
    for (auto* title : {"Lan-Report", "Ethernet-Report", "S1", "Ethernet-Report", "T1"}) {
        const auto found = text.find(title, at);
        ASSERT_NE(found, std::string::npos) << title << " after offset " << at << "\n" << text;
        at = found;
    }
}

TEST_F(Reports, TheDemoProjectsLanReportPreviewsAsAPicture) {
    const stdfs::path demo = stdfs::path(SUITE_DIR) / "Demo";
    if (!stdfs::exists(demo / "Demo.kpj")) GTEST_SKIP() << "the demo project was not built";
    stdfs::copy(demo, work.path() / "Demo", stdfs::copy_options::recursive);
    start();
    dialogs->answer((work.path() / "Demo" / "Demo.kpj").string());
    MForm->BBOpen.Click();
    ASSERT_FALSE(TVForm1->TreeView1.Roots().empty());
    select(root());
    PrintForm->PrintDetail.SetChecked(true);
    MForm->BBPage.Click();
    ASSERT_EQ(recorded->previewed.size(), 1u);
    const std::string png = std::string(SUITE_BINARY_DIR) + "/tests/topaxa_lan_report_preview.png";
    ASSERT_TRUE(platform::report::qt::WritePagePng(recorded->previewed[0], 0, png, 72));
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_NE(recorded->previewed[0].pageText(0).find("Demo"), std::string::npos)
        << recorded->previewed[0].pageText(0);
}

// --- module labels ---

TEST_F(Reports, LabelOperandsFollowTheModuleKindAndAddresses) {
    start();
    Etikett().SetCatalogue(stdfs::path(SUITE_DIR) / LabelCatalogueFile);
    struct Case {
        LabelKind kind;
        int in, out;
        std::array<const char*, 9> oper;
    } cases[] = {
        {LabelKind::DI8, 10, 0, {"E10.0", "E10.1", "E10.2", "E10.3", "E10.4", "E10.5", "E10.6", "E10.7", ""}},
        {LabelKind::AI4, 128, 0, {"EW128", "", "EW130", "", "EW132", "", "EW134", "", ""}},
        {LabelKind::AI2AO2, 20, 40, {"EW20", "", "EW22", "", "AW40", "", "AW42", "", ""}},
        {LabelKind::DO4, 0, 3, {"A3.0", "", "A3.2", "", "A3.4", "", "A3.6", "", ""}},
        {LabelKind::Other, 1, 1, {"", "", "", "", "", "", "", "", ""}},
    };
    for (auto& c : cases) {
        LabelLines l;
        TEtikett::FillOperands(l, c.kind, c.in, c.out);
        for (std::size_t r = 0; r < 9; ++r)
            EXPECT_EQ(l.oper[r], c.oper[r]) << static_cast<int>(c.kind) << " row " << r;
    }
    EXPECT_EQ(Etikett().LabelKindOfModule("DI8 24V DC"), LabelKind::DI8);
    EXPECT_EQ(Etikett().LabelKindOfModule("AI2/AO2 U/I"), LabelKind::AI2AO2);
    EXPECT_EQ(Etikett().LabelKindOfModule("di8 24v dc"), LabelKind::Other);
    EXPECT_EQ(Etikett().LabelKindOfModule("DI8 24V"), LabelKind::Other);
}

TEST_F(Reports, BuildLabelLinesPutsTheProposalOnTheLabelPageAndABadAddressKeepsIt) {
    start();
    Etikett().SetCatalogue(stdfs::path(SUITE_DIR) / LabelCatalogueFile);
    struct Case {
        const char* type;
        const char *in, *out;
        std::array<const char*, 9> oper;
    } cases[] = {
        {"DI8 24V DC",
         "10",
         "",
         {"E10.0", "E10.1", "E10.2", "E10.3", "E10.4", "E10.5", "E10.6", "E10.7", ""}},
        {"AI4 U/I", "128", "", {"EW128", "", "EW130", "", "EW132", "", "EW134", "", ""}},
        {"AI2/AO2 U/I", "20", "40", {"EW20", "", "EW22", "", "AW40", "", "AW42", "", ""}},
        {"Unbekannt 1", "1", "2", {"", "", "", "", "", "", "", "", ""}},
    };
    auto& grid = DBForm->GridEtikett;
    for (auto& c : cases) {
        DBForm->ModulTyp.SetText(c.type);
        DBForm->ModulEAdr.SetText(c.in);
        DBForm->ModulAAdr.SetText(c.out);
        DBFormParts().buildLabels();
        for (int r = 0; r < 9; ++r)
            EXPECT_EQ(grid.Cell(0, r), c.oper[static_cast<std::size_t>(r)]) << c.type << " row " << r;
    }
    // An address that is no integer is reported before anything changes.
    DBForm->ModulTyp.SetText("DI8 24V DC");
    DBForm->ModulEAdr.SetText("10");
    BuildLabelLines(0);
    grid.SetCell(1, 0, "Start");
    DBForm->ModulEAdr.SetText("1x");
    boxes->shown.clear();
    BuildLabelLines(0);
    EXPECT_EQ(shownMessages({5318}), std::vector<unsigned>{5318});
    EXPECT_EQ(grid.Cell(0, 0), "E10.0");
    EXPECT_EQ(grid.Cell(1, 0), "Start");
}

TEST_F(Reports, EveryCaptionRowOfAReportNamesOneOfItsElements) {
    start();
    for (auto& f : platform::ui::application().Forms()) {
        auto* report = dynamic_cast<TReportForm*>(f.get());
        if (!report) continue;
        for (auto& c : report->Captions()) {
            bool found = false;
            for (auto& b : report->Report.bands)
                found = found || b.findElement(c.element) != nullptr;
            EXPECT_TRUE(found) << report->Name() << " " << c.element;
        }
    }
}

TEST_F(Reports, SymbolLinesFillTheTextsOfTheirOperands) {
    struct Case {
        const char* name;
        std::array<const char*, 9> oper;
        const char* file;
        std::array<const char*, 9> text;
    } cases[] = {
        {"three rows, a comment between",
         {"E10.0", "E10.1", "E10.2"},
         " E10.0\tx\t Start \n ;comment\n E10.1\tx\tStop\n E 10.2\tx\tNot-Aus\n",
         {"Start", "Stop", "Not-Aus"}},
        {"DO4: an empty row takes one line",
         {"A3.0", "", "A3.2"},
         " A3.0\tx\tMotor\n A3.1\tx\tdropped\n A3.2\tx\tLampe\n",
         {"Motor", "", "Lampe"}},
        {"EW1 within EW10", {"EW1"}, " EW10\tx\tDruck\n", {"Druck"}},
        {"a line that matches no row is dropped",
         {"E1.0", "E1.1", "E1.2", "E1.3", "E1.4", "E1.5", "E1.6", "E1.7"},
         " E9.9\tx\tfremd\n E1.0\tx\tgut\n",
         {"gut"}},
    };
    for (auto& c : cases) {
        LabelLines l;
        for (std::size_t r = 0; r < 9; ++r)
            l.oper[r] = c.oper[r] ? c.oper[r] : "";
        std::istringstream in(c.file);
        TEtikett::ReadLabelSymbols(in, l);
        for (std::size_t r = 0; r < 9; ++r)
            EXPECT_EQ(l.text[r], c.text[r] ? c.text[r] : "") << c.name << " row " << r;
    }
}

TEST_F(Reports, FiveModuleLabelsGoFourDownTheLeftAndOneAtopTheRight) {
    if (!havePdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    start();
    std::vector<Row> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back({{"ModulTyp", "DI8 24V DC"},
                        {"Oper1", "E" + std::to_string(10 + i) + ".0"},
                        {"EtikettTitle", "DI8 24V DC"},
                        {"Logo", "ZARO"},
                        {"EtikettLine1", "Taster"}});
    makeTable("M0.DB", schemas::Family::DPModul, rows);
    auto d = runReport("ReportEtikett1", "M0.DB");
    ASSERT_EQ(d.pages.size(), 1u);
    const std::string pdf = std::string(SUITE_BINARY_DIR) + "/tests/topaxa_labels.pdf";
    ASSERT_TRUE(platform::report::qt::WritePdf(d, pdf));
    std::string html = run("pdftotext -bbox '" + pdf + "' -");
    std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="[0-9.]+">(E1[0-4]\.0)</word>)re");
    std::map<std::string, std::pair<double, double>> at;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        at[(*it)[3]] = {std::stod((*it)[1]) * 25.4 / 72, std::stod((*it)[2]) * 25.4 / 72};
    ASSERT_EQ(at.size(), 5u) << html;
    const double column = (210 - 32.7 - 35.8) / 2;
    for (int i = 0; i < 5; ++i) {
        auto [x, y] = at["E" + std::to_string(10 + i) + ".0"];
        const double ex = 32.7 + (i / 4) * column + 1.06, ey = 35.6 + (i % 4) * 57.41 + 8.20;
        EXPECT_NEAR(x, ex, 0.5) << i;
        EXPECT_NEAR(y, ey, 0.5) << i;
    }
}

} // namespace

// --- layout: texts that share a line keep apart, in both languages and on both paper orientations ---

namespace {

struct Placed {
    std::string text, band;
    double left, right, top, bottom; // mm
};

// The text runs of a page with the room their fonts give them: each run is measured in the font it is
// drawn in, on a 300 dpi page.
std::vector<Placed> placedTexts(const platform::report::Page& page) {
    static QImage device = [] {
        QImage i(8, 8, QImage::Format_RGB32);
        i.setDotsPerMeterX(11811);
        i.setDotsPerMeterY(11811);
        return i;
    }();
    const double dpm = 11.811;
    std::vector<Placed> out;
    for (auto& r : page.runs) {
        if (r.kind != platform::report::Run::Kind::Text || r.text.empty()) continue;
        QFont font(QString::fromStdString(r.font.family));
        font.setPointSizeF(r.font.pointSize);
        font.setBold(r.font.bold);
        font.setItalic(r.font.italic);
        QFontMetricsF m(font, &device);
        const double width = m.horizontalAdvance(QString::fromStdString(r.text)) / dpm;
        double left = r.x;
        if (r.width > 0 && r.align == platform::report::Align::Right) left += r.width - width;
        if (r.width > 0 && r.align == platform::report::Align::Center) left += (r.width - width) / 2;
        out.push_back({r.text, r.band, left, left + width, r.y, r.y + m.ascent() / dpm});
    }
    return out;
}

// "a" | "b" for every two texts of a page that run into each other, and texts beyond the paper's edge.
std::vector<std::string> collisions(const platform::report::Document& d) {
    std::vector<std::string> out;
    for (auto& page : d.pages) {
        auto texts = placedTexts(page);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            auto& a = texts[i];
            if (a.right > page.width - 5) out.push_back("beyond the edge: \"" + a.text + "\"");
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                auto& b = texts[j];
                const bool sameLine = a.top < b.bottom - 0.3 && b.top < a.bottom - 0.3;
                const bool apart = a.right + 0.5 <= b.left || b.right + 0.5 <= a.left;
                if (sameLine && !apart) out.push_back("\"" + a.text + "\" | \"" + b.text + "\"");
            }
        }
    }
    return out;
}

} // namespace

TEST_F(Reports, TextsOnOneLineKeepApartInEveryListAndFooterInBothLanguages) {
    start();
    ASSERT_TRUE(ProgramIni->WriteString("PrintData", "Ersteller", "Erika Mustermann"));
    ASSERT_TRUE(ProgramIni->WriteString("PrintData", "Firma", "Werk Nord GmbH"));
    ASSERT_TRUE(ProgramIni->WriteString("PrintData", "Projekt", "Halle 3"));
    // Typical rows of each family, values as long as users give them.
    makeTable("V0.DB", schemas::Family::Connection, ConnectionRows);
    makeTable("LANS2.DB", schemas::Family::Lan,
              {{{"LanIndex", "0"}, {"LanName", "Feldbus Halle 3"}, {"LanTyp", "2"}, {"Baudrate", "1500"}},
               {{"LanIndex", "1"}, {"LanName", "Buero"}, {"LanTyp", "1"}}});
    makeTable("S0.DB", schemas::Family::DPSlave,
              {{{"SlaveName", "Ventilinsel links"},
                {"BusAdresse", "12"},
                {"SlaveFamily", "Ventile"},
                {"StationTyp", "BRVI16 Ventilinsel"},
                {"Ansprechueberw", "true"},
                {"Fehlermeldemodus", "2"}}});
    cpusOfType("CPU 103 IEC");
    makeTable(
        "C0.DB", schemas::Family::Cpu,
        {{{"CpuName", "Steuerung 1"}, {"CpuTyp", "5"}}, {{"CpuName", "Steuerung 2"}, {"CpuTyp", "103"}}});
    struct Case {
        const char* form;
        const char* table;
    } cases[] = {
        {"ReportEthVerbListe", "V0.DB"}, {"ReportEthVerbDetail", "V0.DB"},
        {"ReportFunkListe", "LANS2.DB"}, {"ReportProfibusSlaveListe", "S0.DB"},
        {"ReportCPUListe", "C0.DB"},
    };
    for (ui::MenuItem* language : {&MForm->MMenu_Deutsch, &MForm->MMenu_Englisch}) {
        language->Click();
        for (auto& c : cases) {
            auto d = runReport(c.form, c.table);
            ASSERT_FALSE(d.pages.empty()) << c.form;
            EXPECT_EQ(collisions(d), std::vector<std::string>{}) << c.form << " in " << language->Caption();
        }
    }
}

// The LAN list's page header, for a Profibus LAN and for any other first, in each language.
TEST_F(Reports, TheLanListIsHeadedInTheProgramsLanguageWhicheverLanComesFirst) {
    start();
    const Row profibus = {{"LanIndex", "0"}, {"LanName", "Feldbus"}, {"LanTyp", "2"}, {"Baudrate", "1500"}};
    const Row office = {{"LanIndex", "1"}, {"LanName", "Buero"}, {"LanTyp", "1"}};
    for (bool profibusFirst : {true, false}) {
        makeTable("LANS2.DB", schemas::Family::Lan,
                  profibusFirst ? std::vector<Row>{profibus, office} : std::vector<Row>{office, profibus});
        for (ui::MenuItem* language : {&MForm->MMenu_Deutsch, &MForm->MMenu_Englisch}) {
            language->Click();
            const auto d = runReport("ReportFunkListe", "LANS2.DB");
            const auto header = texts(d, profibusFirst ? "Titel1Band" : "Titel2Band");
            SCOPED_TRACE(language->Caption() + (profibusFirst ? " Profibus first" : " other first"));
            EXPECT_TRUE(has(header, LoadMessage(1008)));
            EXPECT_TRUE(has(header, LoadMessage(1006)));
        }
    }
}

TEST_F(Reports, ALandscapeListIsRuledAndFooteredAcrossTheWholePage) {
    start();
    makeTable("V0.DB", schemas::Family::Connection, ConnectionRows);
    auto d = runReport("ReportEthVerbListe", "V0.DB");
    ASSERT_FALSE(d.pages.empty());
    const auto& page = d.pages[0];
    ASSERT_GT(page.width, page.height);
    double titleRule = 0, footerRule = 0, pageNumber = 0;
    for (auto& r : page.runs) {
        if (r.kind == platform::report::Run::Kind::Line && r.band == "TitleBand") titleRule = r.width;
        if (r.kind == platform::report::Run::Kind::Line && r.band == "QRBand4") footerRule = r.width;
        if (r.element == "SeiteNr") pageNumber = r.x;
    }
    // The rules span the paper between its margins; the page number stands at the right end.
    EXPECT_NEAR(titleRule, page.width - 25, 1);
    EXPECT_NEAR(footerRule, page.width - 25, 1);
    EXPECT_GT(pageNumber, page.width - 40);
}

// --- what a printed report shows the reader ---

// Printing the whole tree into one PDF: the pages are numbered through, one number a page.
TEST_F(Reports, PrintAllIntoAPdfNumbersItsPagesThrough) {
    if (!havePdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    platform::report::qt::InstallQtOutput();
    newProject(1);
    ui::TreeNode* station = add(11, "S1");
    ASSERT_NE(station, nullptr);
    ASSERT_NE(add(0, "T1"), nullptr);
    PrintForm->PrintAll.SetChecked(true);
    PrintForm->PrintDetail.SetChecked(true);
    // pdftotext ends every page with a form feed.
    const std::string text = printToPdf("topaxa_report_page_numbers");
    ASSERT_FALSE(text.empty()) << "no PDF written";
    std::vector<std::string> pages;
    std::string page;
    for (char c : text) {
        if (c == '\f') {
            pages.push_back(page);
            page.clear();
        } else {
            page += c;
        }
    }
    ASSERT_GE(pages.size(), 3u) << text; // the LAN, the station and the connection
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::regex number("Seite\\s+([0-9]+)");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(pages[p], m, number)) << pages[p];
        EXPECT_EQ(m[1].str(), std::to_string(p + 1)) << pages[p];
    }
}

// Captions that the language library shares with the parameter form's controls print without their
// accelerator mark, in both languages and in every report.
TEST_F(Reports, NoReportPrintsTheAcceleratorMarkOfACaption) {
    start();
    makeTable("LANS2.DB", schemas::Family::Lan,
              {{{"LanIndex", "0"}, {"LanName", "Feldbus"}, {"LanTyp", "2"}, {"Baudrate", "1500"}}});
    for (ui::MenuItem* language : {&MForm->MMenu_Deutsch, &MForm->MMenu_Englisch}) {
        language->Click();
        const auto bus = texts(runReport("ReportFunkDetail", "LANS2.DB"), "DetailBandBuspara");
        EXPECT_TRUE(has(bus, PrintedCaption(LoadMessage(1668)))) << ::testing::PrintToString(bus);
        for (auto& f : platform::ui::application().Forms()) {
            auto* report = dynamic_cast<TReportForm*>(f.get());
            if (!report) continue;
            for (auto& b : report->Report.bands)
                for (auto& e : b.elements)
                    EXPECT_EQ(e.text.find('&'), std::string::npos)
                        << report->Name() << " " << e.name << " \"" << e.text << "\" in "
                        << language->Caption();
        }
    }
    EXPECT_EQ(PrintedCaption("&Repeater"), "Repeater");
    EXPECT_EQ(PrintedCaption("Fetch && Write"), "Fetch & Write");
}

// The reserved ranges of a DP master and of a CPU: a row per range with its start and end address under
// the captions, never a field's name, and no caption without its values.
TEST_F(Reports, ReservedRangesPrintTheirAddressesUnderStartAndEnd) {
    start();
    makeTable("H0.DB", schemas::Family::DPHost,
              {{{"StationName", "Master"},
                {"BusAdresse", "2"},
                {"ResInput1Von", "100"},
                {"ResInput1Bis", "103"},
                {"ResOutput2Von", "40"},
                {"ResOutput2Bis", "47"}}});
    cpusOfType("IEC");
    makeTable("C0.DB", schemas::Family::Cpu,
              {{{"CpuName", "CPU 1"},
                {"CpuTyp", "101"},
                {"ResInput1Von", "100"},
                {"ResInput1Bis", "103"},
                {"ResOutput2Von", "40"},
                {"ResOutput2Bis", "47"}}});
    struct Case {
        const char* form;
        const char* table;
        const char* band;
    } cases[] = {{"ReportProfibusStationDetail", "H0.DB", "DetailBand"},
                 {"ReportCPUDetail", "C0.DB", "ImageBand"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.form);
        auto d = runReport(c.form, c.table);
        ASSERT_EQ(d.pages.size(), 1u);
        const auto band = texts(d, c.band);
        for (auto& t : band)
            EXPECT_EQ(t.find("ResInput"), std::string::npos) << t;
        for (auto& t : band)
            EXPECT_EQ(t.find("ResOutput"), std::string::npos) << t;
        EXPECT_EQ(std::count(band.begin(), band.end(), LoadMessage(2007)), 2)
            << ::testing::PrintToString(band);
        // Range 1 of the inputs and range 2 of the outputs on their rows, each value under its caption.
        auto runOf = [&](const std::string& text, double below = -1) -> const platform::report::Run* {
            for (auto* r : d.texts(c.band))
                if (r->text == text && r->y > below) return r;
            return nullptr;
        };
        const auto* in = runOf("1.");
        const auto* out = runOf("2.");
        ASSERT_TRUE(in && out);
        const auto* inStart = runOf("100");
        const auto* inEnd = runOf("103");
        const auto* outStart = runOf("40");
        const auto* outEnd = runOf("47");
        ASSERT_TRUE(inStart && inEnd && outStart && outEnd) << ::testing::PrintToString(band);
        EXPECT_NEAR(inStart->y, in->y, 0.1);
        EXPECT_NEAR(inEnd->y, in->y, 0.1);
        EXPECT_NEAR(outStart->y, out->y, 0.1);
        EXPECT_NEAR(outEnd->y, out->y, 0.1);
        EXPECT_LT(inStart->x, inEnd->x);
        EXPECT_LT(inEnd->x, outStart->x);
        EXPECT_LT(outStart->x, outEnd->x);
        EXPECT_EQ(collisions(d), std::vector<std::string>{});
        // The rule above the record runs above its first row of texts, not through it.
        for (auto& r : d.pages[0].runs) {
            if (r.kind != platform::report::Run::Kind::Line || r.band != c.band) continue;
            for (auto* t : d.texts(c.band)) {
                EXPECT_TRUE(r.y < t->y || r.y > t->y + t->height) << t->text;
            }
        }
        EXPECT_TRUE(platform::report::qt::WritePagePng(
            d, 0, std::string(SUITE_BINARY_DIR) + "/tests/topaxa_" + c.form + ".png", 60));
    }
}

// The parameter bytes of a slave and a module of the Profibus demo, made all zero: every slave and every
// module whose GSD data gives it parameter bytes prints them in hex, all-zero bytes too.
TEST_F(Reports, SlavesAndModulesPrintTheirParameterBytesEvenWhenAllZero) {
    const stdfs::path demo = stdfs::path(SUITE_DIR) / "Demo";
    if (!stdfs::exists(demo / "Profibus.kpj")) GTEST_SKIP() << "the demo project was not built";
    stdfs::copy(demo, work.path() / "Demo", stdfs::copy_options::recursive);
    stdfs::copy(stdfs::path(SUITE_DIR) / "GSD", program.path() / "GSD", stdfs::copy_options::recursive);
    // The first slave and its first module hold parameter bytes that are all zero.
    for (const char* table : {"K0.db", "M0.db"}) {
        Table t;
        t.setDatabaseName(work.path() / "Demo" / "Profibus");
        t.setTableName(table);
        t.open();
        t.first();
        t.edit();
        const std::array<std::uint8_t, 255> zeros{};
        t.fieldByName("Parameter").setAsBytes(platform::bytes::ByteSpan(zeros.data(), zeros.size()));
        t.post();
    }
    start();
    dialogs->answer((work.path() / "Demo" / "Profibus.kpj").string());
    MForm->BBOpen.Click();
    ASSERT_FALSE(TVForm1->TreeView1.Roots().empty());
    ui::TreeNode* lan = root();
    lan->SetExpanded(true);
    ASSERT_GT(lan->Count(), 0);
    ui::TreeNode* master = lan->Item(0);
    master->SetExpanded(true);
    ASSERT_GT(master->Count(), 0);
    ui::TreeNode* slave = master->Item(0);
    slave->SetExpanded(true);
    ASSERT_GT(slave->Count(), 0);
    PrintForm->PrintDetail.SetChecked(true);
    struct Case {
        ui::TreeNode* node;
        const char* hex; // the first hex line: the GSD's length of zero bytes
    } cases[] = {{slave, "00 00 00 "}, {slave->Item(0), "00 00 "}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.node->Text());
        select(c.node);
        recorded->previewed.clear();
        PreviewNodeReport(0);
        ASSERT_EQ(recorded->previewed.size(), 1u);
        const auto params = texts(recorded->previewed[0], "ParameterBand");
        EXPECT_FALSE(params.empty());
        EXPECT_TRUE(has(params, c.hex)) << ::testing::PrintToString(params);
    }
}

// Printing the whole tree of a project just opened, whose nodes below the LANs were never expanded: every
// table prints, in tree order (the LANs, their CPUs or DP master, the slaves, each CPU's or slave's
// modules).
TEST_F(Reports, PrintAllOfAProjectJustOpenedPrintsTheTablesOfNodesNeverExpanded) {
    if (!havePdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const stdfs::path demo = stdfs::path(SUITE_DIR) / "Demo";
    if (!stdfs::exists(demo / "Profibus.kpj")) GTEST_SKIP() << "the demo project was not built";
    stdfs::copy(demo, work.path() / "Demo", stdfs::copy_options::recursive);
    stdfs::copy(stdfs::path(SUITE_DIR) / "GSD", program.path() / "GSD", stdfs::copy_options::recursive);
    platform::report::qt::InstallQtOutput();
    start();
    struct Case {
        const char* project;
        std::vector<const char*> inOrder; // a text of each table's report
    } cases[] = {
        {"Demo.kpj", {"Demo", "CPU 1", "CPU 2", "8DI DC24V", "2AI U/I", "16DI DC24V"}},
        {"Profibus.kpj", {"Master", "Kompakt", "Ventilinsel", "8DI DC24V", "8DO DC24V/0.5A", "Ventile 1-8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.project);
        dialogs->answer((work.path() / "Demo" / c.project).string());
        MForm->BBOpen.Click();
        ASSERT_EQ(MForm->Caption(), std::string("Topaxa - ") + c.project);
        for (auto& lan : TVForm1->TreeView1.Roots())
            ASSERT_EQ(lan->Count(), 0) << "the project opened with its LANs expanded";
        PrintForm->PrintAll.SetChecked(true);
        PrintForm->PrintDetail.SetChecked(false);
        const std::string text = printToPdf(std::string("topaxa_print_all_") + c.project);
        ASSERT_FALSE(text.empty()) << "no PDF written";
        std::size_t at = 0;
        for (const char* expected : c.inOrder) {
            const auto found = text.find(expected, at);
            ASSERT_NE(found, std::string::npos) << expected << " after offset " << at << "\n" << text;
            at = found;
        }
    }
}

// The list reports' headers name the bus as the system's reports do, in German and in English.
TEST_F(Reports, ListHeadersNameTheirBusInBothLanguages) {
    start();
    makeTable("S0.DB", schemas::Family::Station, {{{"Stationsname", "CP 1"}}});
    makeTable("V0.DB", schemas::Family::Connection, ConnectionRows);
    makeTable("H0.DB", schemas::Family::DPHost, {{{"StationName", "Master"}}});
    makeTable("K0.DB", schemas::Family::DPSlave, {{{"SlaveName", "Slave7"}}});
    struct Case {
        const char* form;
        const char* table;
        const char* element;
        const char* german;
        const char* english;
    } cases[] = {
        {"ReportEthStationListe", "S0.DB", "Stationsliste", "H1/TCPIP Stationsliste",
         "H1/TCPIP station list"},
        {"ReportEthVerbListe", "V0.DB", "Verbindungsliste", "H1/TCPIP Verbindungsliste",
         "H1/TCPIP connection list"},
        {"ReportProfibusStationListe", "H0.DB", "Titel", "Profibus Host/Master Liste",
         "Profibus host/master list"},
        {"ReportProfibusSlaveListe", "K0.DB", "Titel", "Profibus Slaveliste", "Profibus slave list"},
    };
    for (ui::MenuItem* language : {&MForm->MMenu_Deutsch, &MForm->MMenu_Englisch}) {
        language->Click();
        const bool german = language == &MForm->MMenu_Deutsch;
        for (auto& c : cases) {
            const auto d = runReport(c.form, c.table);
            std::string header;
            for (auto* r : d.texts("ColumnHeader"))
                if (r->element == c.element) header = r->text;
            EXPECT_EQ(header, german ? c.german : c.english) << c.form;
        }
    }
}
