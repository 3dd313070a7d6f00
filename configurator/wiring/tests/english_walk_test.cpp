// Topaxa as a user walks it, once in German and once in English: a project of each bus with a node of
// every kind, each node's page shown, the tree's new nodes, the file dialogs of the export, import and
// file buttons. Every text a window shows there (titles, captions, hints, list items, menu items, the
// headings of its grids, the titles and filters of its file dialogs, a new node's name) is read in both
// languages at the same place. A text that reads the same in both is German or English left in the other
// language, unless it is a name or a unit; a number in an English box has a decimal point.
#include "configurator/wiring/tests/DPRecordsFixture.h"

#include "common/tests/LanguageCheck.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/MOpenFor.h"

#include <fstream>
#include <regex>

namespace {

namespace ui = platform::ui;

// The words that are names or units in both languages: the bus timing's parameters, the names of buses,
// protocols, devices, node kinds, operand areas, job kinds, DP master modes, serial settings and address
// kinds, and units. A text of these words alone, of words both catalogues use (Status, Export, Offset) and
// of words that hold a digit ("Tid1", "Q20", "H1") reads the same in both languages.
const std::set<std::string> NameWords = {
    // bus timing and DP
    "tslot",
    "tsdr",
    "min",
    "max",
    "tset",
    "tqui",
    "hsa",
    "ttr",
    "dct",
    "trdy",
    "gap",
    "delta",
    "tdr",
    "retry",
    "limit",
    "poll",
    "timeout",
    "int",
    "slave",
    "master",
    "host",
    "dp",
    "dpm",
    "dps",
    "profibus",
    "profi",
    "clear",
    "oper",
    "stop",
    "prm",
    "diag",
    "state",
    "ob",
    "master/host",
    "peu",
    "qvz",
    // buses, protocols, devices and nodes
    "lan",
    "ethernet",
    "tcp",
    "udp",
    "icp",
    "ipc",
    "ip",
    "tcpip",
    "mac",
    "tsap",
    "dns",
    "pdu",
    "ipk",
    "cp",
    "pc",
    "cpu",
    "iec",
    "s5",
    "rk512",
    "flash",
    "topaxa",
    "toma",
    "kormalin",
    "ser",
    "ascii",
    "domain",
    "system",
    "gateway",
    "auto",
    "logo",
    "stat",
    "tr",
    "dg",
    "mod",
    "del",
    "clr",
    "ssnr",
    "anr",
    "pos",
    "sel",
    "zna",
    "zvz",
    "bwz",
    "tools",
    // operand areas, job kinds, serial settings, time formats
    "db",
    "dx",
    "mw",
    "e",
    "a",
    "p",
    "send",
    "receive",
    "multicast",
    "broadcast",
    "none",
    "odd",
    "even",
    "hardware",
    "xon/xoff",
    "mms",
    "bcd",
    "dec/hex",
    "asc",
    "hex",
    "ok",
    "ping",
    // units and file kinds
    "ms",
    "kbit/s",
    "kb",
    "seq",
    "2bf",
    "tpx",
    "cfg",
    "s5d",
    "kpj",
    "adr",
    "x",
    "y",
};

// The windows whose design title nobody sees: the status windows take their title when they are shown.
const std::set<std::string> TitledWhenShown = {".CpGStatusForm (title)", ".CpEStatusForm (title)",
                                               ".CpTStatusForm (title)", ".CpDumpAnzwForm (title)"};

// The lists whose items come from the GSD files of the language's folder: the makers' names and texts.
const char* const GsdLists[] = {".SlaveFamilie (item", ".Stationstyp (item", ".ModulTyp (item", ".edValue_"};

struct Reading {
    // Place: what the user reads there (a caption, a hint, an item, a title, a filter, a new node's name).
    std::map<std::string, std::string> texts;
    // Place: the value a box holds.
    std::map<std::string, std::string> values;
};

// What the component and the components it owns show, where the user can see it: a menu item or a control
// hidden in this state is left out (a form is read hidden too: the user opens it).
void Collect(const ui::Component& c, const std::string& where, Reading& r) {
    if (auto* item = dynamic_cast<const ui::MenuItem*>(&c); item && !item->Visible()) return;
    if (auto* control = dynamic_cast<const ui::Control*>(&c);
        control && !control->Visible() && !dynamic_cast<const ui::Form*>(&c))
        return;
    const std::string here = where + "." + c.Name();
    if (auto* form = dynamic_cast<const ui::Form*>(&c)) {
        r.texts[here + " (title)"] = form->Caption();
        r.texts[here + " (hint)"] = form->Hint();
    } else if (auto* control = dynamic_cast<const ui::Control*>(&c)) {
        const bool value = dynamic_cast<const ui::Edit*>(&c) || dynamic_cast<const ui::ComboBox*>(&c) ||
                           dynamic_cast<const ui::Memo*>(&c) || dynamic_cast<const ui::SpinEdit*>(&c);
        (value ? r.values : r.texts)[here] = control->Caption();
        r.texts[here + " (hint)"] = control->Hint();
    }
    if (auto* item = dynamic_cast<const ui::MenuItem*>(&c)) {
        r.texts[here] = item->Caption();
        r.texts[here + " (hint)"] = item->Hint();
    }
    if (auto* list = dynamic_cast<const ui::ItemsControl*>(&c))
        for (std::size_t i = 0; i < list->Items().size(); ++i)
            r.texts[here + " (item " + std::to_string(i) + ")"] = list->Items()[i];
    if (auto* dialog = dynamic_cast<const ui::OpenDialog*>(&c)) {
        r.texts[here + " (title)"] = dialog->Title;
        r.texts[here + " (filter)"] = dialog->Filter;
    }
    if (auto* grid = dynamic_cast<const ui::StringGrid*>(&c); grid && grid->Visible())
        for (int row = 0; row < grid->RowCount(); ++row)
            for (int col = 0; col < grid->ColCount(); ++col)
                if (row < grid->FixedRows || col < grid->FixedCols)
                    r.texts[here + " (" + std::to_string(col) + "," + std::to_string(row) + ")"] =
                        grid->Cell(col, row);
    for (const auto& child : c.Components())
        Collect(*child, here, r);
}

class EnglishWalk : public DPRecords {
protected:
    Reading reading;
    std::string state; // where the walk stands: the bus and the node shown

    void SetUp() override {
        DPRecords::SetUp();
        testRecords = false; // the program's own station and connection records
    }
    // Every form as it stands, under the walk's state.
    void read() {
        for (const auto& form : ui::application().Forms())
            Collect(*form, state + " |", reading);
    }
    // A new project of the bus (0 CPU, 1 Ethernet, 2 Profibus) opened through the main window, its LAN
    // confirmed.
    void openNew(int bus, const std::string& name) {
        modal->script([bus](ui::Form&) {
            OpenForForm->BusTyp.SetItemIndex(bus);
            OpenForForm->OK.Click();
        });
        dialogs->answer((work.path() / (name + ".kpj")).string());
        MForm->BBOpen.Click();
        data = work.path() / name;
        ok();
        ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
    }
    // The node added with the tree's button, its name as the tree gives it, its page read; confirmed.
    ui::TreeNode* add(ui::TreeNode* parent, int code, const std::function<void()>& fill = {}) {
        select(parent);
        ui::TreeNode* node = TVForm1->AddNode(code);
        if (!node) return nullptr;
        reading.texts["new node |" + std::to_string(code)] = node->Text();
        if (fill) fill();
        state = "node " + std::to_string(code);
        read();
        ok();
        return node;
    }
    // The node shown, then the file dialogs its page's buttons and the tree's export and import open
    // (each cancelled), read.
    void show(ui::TreeNode* node, std::initializer_list<const char*> fileButtons) {
        select(node);
        state = node->Text().empty() ? "node" : "node " + std::to_string(TTVForm1::NodeType(node));
        read();
        for (const char* button : fileButtons)
            if (auto* b = ui::control<ui::Button>(*DBForm, button)) b->Click();
        for (ui::Button* b : {&TVForm1->BBExport, &TVForm1->BBImport})
            if (b->Visible() && b->Enabled()) b->Click();
        for (std::size_t i = 0; i < dialogs->asked.size(); ++i) {
            const std::string where = state + " |dialog of " + dialogs->asked[i].defaultExt;
            reading.texts[where + " (title)"] = dialogs->asked[i].title;
            reading.texts[where + " (filter)"] = dialogs->asked[i].filter;
        }
        dialogs->asked.clear();
        state += " after its dialogs";
        read();
    }

    Reading walk(bool english) {
        reading = {};
        std::ofstream(program.path() / "topaxa.ini")
            << "[Parameter]\nLanguage=" << (english ? "English" : "German") << "\n";
        start();
        state = "start";
        read();
        // Save as, with no project open.
        MForm->MMenu_Speichern_Unter.Click();
        // Profibus: the LAN, a master, a slave of the GSD catalogue, a module.
        openNew(2, english ? "profi_en" : "profi_de");
        ui::TreeNode* lan = root();
        show(lan, {});
        ui::TreeNode* master = add(lan, 12, [this] { DBForm->MasterAdresse.UserType("2"); });
        ui::TreeNode* slave = add(master, 13, [this] {
            DBForm->SlaveFamilie.UserType("I/O");
            DBForm->Stationstyp.UserType("DPQ20");
            DBForm->SlaveAdresse.UserType("3");
        });
        ui::TreeNode* module = add(slave, 14, [this] { DBForm->ModulTyp.UserType("8DI DC24V"); });
        for (ui::TreeNode* node : {master, slave, module})
            if (node) show(node, {"SelSymbolDatei", "Sel2bf"});
        // A CPU LAN with a CPU and a module of its own.
        openNew(0, english ? "cpu_en" : "cpu_de");
        show(root(), {});
        if (ui::TreeNode* cpu = add(root(), 17)) {
            show(cpu, {"Button1"});
            if (ui::TreeNode* cpuModule = add(cpu, 14)) show(cpuModule, {});
        }
        // Ethernet: a station with a connection of each kind.
        openNew(1, english ? "eth_en" : "eth_de");
        show(root(), {});
        if (ui::TreeNode* station = add(root(), 11)) {
            show(station, {});
            int job = 1;
            for (const auto& [code, prefix] :
                 {std::pair{0, "Trans"}, std::pair{1, "Data"}, std::pair{2, "Tcp"}, std::pair{4, "Icp"},
                  std::pair{3, "Udp"}}) {
                const std::string box = std::string(prefix) + "Auftragsnummer0";
                if (ui::TreeNode* c =
                        add(station, code, [&] { edit(box).UserSetText(std::to_string(job++)); }))
                    show(c, {});
            }
        }
        state = "end";
        read();
        stop();
        return reading;
    }
};

TEST_F(EnglishWalk, EveryTextAUserReachesReadsInTheWindowsLanguage) {
    const Reading german = walk(false);
    const Reading english = walk(true);
    ASSERT_GT(english.texts.size(), 3000u);
    const auto germanOnly = langcheck::GermanOnlyWords(langcheck::SourceCatalogue("de.tsv"),
                                                       langcheck::SourceCatalogue("en.tsv"));
    const auto germanTexts = langcheck::SourceCatalogue("de.tsv"),
               englishTexts = langcheck::SourceCatalogue("en.tsv");
    std::set<std::string> germanWords, shared;
    for (const auto& [n, t] : germanTexts)
        for (const auto& w : langcheck::Words(t))
            germanWords.insert(w);
    for (const auto& [n, t] : englishTexts)
        for (const auto& w : langcheck::Words(t))
            if (germanWords.count(w)) shared.insert(w);
    const auto nameOrUnit = [&](const std::string& text) {
        for (const auto& w : langcheck::Words(text))
            if (!NameWords.count(w) && !shared.count(w) && w.find_first_of("0123456789") == std::string::npos)
                return false;
        return true;
    };
    const auto kept = [&](const std::string& where) {
        const std::string place = where.substr(where.find('|') + 1);
        if (TitledWhenShown.count(place)) return true;
        for (const char* list : GsdLists)
            if (place.find(list) != std::string::npos) return true;
        return false;
    };
    // Each fault once, by the place in its window (the walk may pass it in many states).
    const auto at = [](const std::string& where) { return where.substr(where.find('|') + 1); };
    std::set<std::string> same, left, commas;
    for (const auto& [where, text] : english.texts) {
        const auto g = german.texts.find(where);
        if (g == german.texts.end()) continue;
        if (g->second == text && !nameOrUnit(text) && !kept(where))
            same.insert(text + "   [" + at(where) + "]");
    }
    for (const auto& [where, text] : english.texts)
        for (const auto& w : kept(where) ? std::vector<std::string>{} : langcheck::Words(text))
            if (germanOnly.count(w) && !NameWords.count(w)) {
                left.insert(text + "   [" + at(where) + "]");
                break;
            }
    static const std::regex decimalComma(R"(\s*[-+]?\d+,\d+\s*)");
    for (const auto& [where, value] : english.values)
        if (std::regex_match(value, decimalComma)) commas.insert(value + "   [" + at(where) + "]");
    for (const auto& s : same)
        ADD_FAILURE() << "the same in German and English: " << s;
    for (const auto& s : left)
        ADD_FAILURE() << "German in English: " << s;
    for (const auto& s : commas)
        ADD_FAILURE() << "a decimal comma in English: " << s;
}

} // namespace
