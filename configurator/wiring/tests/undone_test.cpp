// Every change a user confirms in the tree (an address typed, a slave and a module deleted, a module pasted,
// a module added, a master imported) with a link into another project, or a file of an odd kind, at each name
// of the project's tables, blobs and journals, made through the test tools as Topaxa makes it. After each the
// change stands, with the odd file as it was, or it is refused with exactly one message that names why, and
// every file of the project is byte for byte as it was; the other project is byte for byte as it was in
// every case.
#include "configurator/wiring/tests/ImportTools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using namespace import_tools;

namespace {

// What lies at a name: nothing, a link by where it leads, a folder, a FIFO, a file by its bytes and its
// count of names.
std::string EntryAt(const stdfs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return "<nothing>";
    if (S_ISLNK(st.st_mode)) return "-> " + stdfs::read_symlink(p).string();
    if (S_ISDIR(st.st_mode)) return "<folder>";
    if (S_ISFIFO(st.st_mode)) return "<fifo>";
    if (!S_ISREG(st.st_mode)) return "<other>";
    return "names=" + std::to_string(st.st_nlink) + " " + pfs::readFile(p).value_or("<unreadable>");
}

// Every entry below a folder (a folder's own entries too), by what lies there.
std::map<std::string, std::string> Entries(const stdfs::path& folder) {
    std::map<std::string, std::string> out;
    for (auto it = stdfs::recursive_directory_iterator(folder); it != stdfs::recursive_directory_iterator();
         ++it) {
        out[stdfs::relative(it->path(), folder).string()] = EntryAt(it->path());
        if (it->is_symlink()) it.disable_recursion_pending();
    }
    return out;
}

// The odd things put at a name: a link into the other project (symbolic, or a second name of its file), a
// folder, a FIFO, a link that leads nowhere, and for a journal also a file of junk and an empty one.
enum class Odd { Symlink, HardLink, Folder, Fifo, Dangling, Junk, Empty };
constexpr Odd kOdds[] = {Odd::Symlink,  Odd::HardLink, Odd::Folder, Odd::Fifo,
                         Odd::Dangling, Odd::Junk,     Odd::Empty};
const char* NameOf(Odd odd) {
    static const char* names[] = {"a symbolic link", "a second name", "a folder",     "a FIFO",
                                  "a dangling link", "junk",          "an empty file"};
    return names[static_cast<int>(odd)];
}

// The messages that name why a change of the tables was refused: a table's name taken by what is no file
// (5714), a link (5760), a journal or log that cannot be trusted (5383), a table the system refuses (5390),
// a missing table (5721), a keyed table (5712), a damaged one (5715), the hold lost (5761), and the open's
// own refusals of a project whose table is of an odd kind (5720, 5302 naming the file).
const std::set<std::string> kNamed = {"5714", "5760", "5383", "5390", "5721", "5712", "5715", "5761"};

// The numbers of the messages a tool printed, but for the question a delete asks.
std::vector<std::string> Messages(const std::string& out) {
    std::vector<std::string> numbers;
    static const std::regex number(R"(message=(\d+))");
    for (std::sregex_iterator it(out.begin(), out.end(), number), end; it != end; ++it)
        if ((*it)[1] != "6002") numbers.push_back((*it)[1]); // the delete's question, answered Yes
    return numbers;
}

class Undone : public ::testing::Test {
protected:
    pfs::TempDir work{"undone"};
    // The demo as the changes find it: its second slave without its module, so that one can be added; the
    // demo without its master, for the master's image to be imported; the other project.
    stdfs::path pristine, withoutMaster, pristineOther, image;

    void SetUp() override {
        for (const char* name : {"pristine", "withoutMaster", "pristineOther"})
            ASSERT_TRUE(MakeDemoProject(work.path() / name));
        pristine = work.path() / "pristine" / "Demo";
        withoutMaster = work.path() / "withoutMaster" / "Demo";
        pristineOther = work.path() / "pristineOther" / "Demo";
        const std::string tc = kBin + "/tests/treechange ";
        ASSERT_EQ(RunTool(tc + "delete " + (pristine / "Profibus.kpj").string() + " 0.0.1.0"), 0);
        ASSERT_EQ(RunTool(tc + "delete " + (withoutMaster / "Profibus.kpj").string() + " 0.0"), 0);
        image = work.path() / "master.2bf";
        ASSERT_EQ(RunTool(kBin + "/tests/dpimage export " + (pristineOther / "Profibus.kpj").string() +
                          " 0 " + image.string()),
                  0);
    }

    // The changes, each as the tool's arguments after its command word and the project, and the project
    // it changes.
    struct Change {
        const char* what;
        std::string tool, command, args;
        const stdfs::path* project;
    };
    std::vector<Change> Changes() const {
        const std::string tc = kBin + "/tests/treechange", dp = kBin + "/tests/dpimage";
        return {
            {"the master's address", tc, "address", "0.0 6", &pristine},
            {"a slave's address", tc, "address", "0.0.0 7", &pristine},
            {"a slave deleted", tc, "delete", "0.0.0", &pristine},
            {"a module deleted", tc, "delete", "0.0.0.0", &pristine},
            {"a module pasted", tc, "paste", "0.0.0.1 0.0.0", &pristine},
            {"a module added", tc, "add", "0.0.1 BBModul type ModulTyp 'Ventile 1-8' type ModulAAdr 20",
             &pristine},
            {"a module added beside another", tc, "add",
             "0.0.0 BBModul type ModulTyp '8DI DC24V' type ModulEAdr 21", &pristine},
            {"a master imported", dp, "import", image.string(), &withoutMaster},
        };
    }
};

// Puts `odd` at `at` in the project `data`; `other` is the other project's data folder.
void PutOdd(const stdfs::path& at, Odd odd, const stdfs::path& other) {
    std::error_code ec;
    stdfs::remove_all(at, ec);
    // A link leads to the other project's file of that name, or to its LAN table where it has none.
    stdfs::path there = other / at.filename();
    if (!stdfs::exists(there)) there = other / "LANS.DB";
    switch (odd) {
    case Odd::Symlink:
        stdfs::create_symlink(there, at);
        break;
    case Odd::HardLink:
        stdfs::create_hard_link(there, at);
        break;
    case Odd::Folder:
        stdfs::create_directory(at);
        break;
    case Odd::Fifo:
        ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0) << at;
        break;
    case Odd::Dangling:
        stdfs::create_symlink(at.parent_path() / "nowhere" / at.filename(), at);
        break;
    case Odd::Junk:
        ASSERT_TRUE(pfs::atomicReplace(at, std::string(600, '\x5a'))) << at;
        break;
    case Odd::Empty:
        ASSERT_TRUE(pfs::atomicReplace(at, std::string())) << at;
        break;
    }
}

void CopyTree(const stdfs::path& from, const stdfs::path& to) {
    std::error_code ec;
    stdfs::remove_all(to, ec);
    stdfs::create_directories(to.parent_path());
    stdfs::copy(from, to, stdfs::copy_options::recursive);
}

TEST_F(Undone, ARefusedChangeLeavesEveryFileAsItWasAndSaysWhyOnce) {
    // Every table, blob and journal name of the project's data folder.
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(pristine / "Profibus")) {
        const std::string name = e.path().filename().string(),
                          ext = pfs::toLowerAscii(e.path().extension().string());
        if (ext == ".db" || ext == ".mb") names.push_back(name);
        if (ext == ".db") names.push_back(name + ".jnl");
    }
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 8u);

    struct Case {
        const Change* change;
        std::string name;
        Odd odd;
    };
    const auto changes = Changes();
    std::vector<Case> cases;
    for (const Change& change : changes)
        for (const std::string& name : names)
            for (Odd odd : kOdds) {
                const bool journal = name.size() > 4 && name.substr(name.size() - 4) == ".jnl";
                // Junk and an empty file are no odd file at a table's own name (a damaged table is the
                // rebuild's), but are at its journal's.
                if (!journal && (odd == Odd::Junk || odd == Odd::Empty)) continue;
                cases.push_back({&change, name, odd});
            }

    // The cases run on a few workers, each with its own copies of the two projects.
    std::atomic<std::size_t> next{0};
    std::mutex m; // guards the counts and the failures below
    std::map<std::string, int> made, refused;
    std::vector<std::string> failures;
    const auto worker = [&](int w) {
        const stdfs::path place = work.path() / ("w" + std::to_string(w));
        const stdfs::path demo = place / "Demo", other = place / "Other";
        const stdfs::path data = demo / "Profibus", otherData = other / "Profibus";
        for (std::size_t i; (i = next.fetch_add(1)) < cases.size();) {
            const Case& c = cases[i];
            CopyTree(*c.change->project, demo);
            CopyTree(pristineOther, other);
            PutOdd(data / c.name, c.odd, otherData);
            const auto before = Entries(demo), otherBefore = Entries(other);
            const std::string odd = EntryAt(data / c.name);
            std::string out;
            const int status = RunTool(c.change->tool + " " + c.change->command + " " +
                                           (demo / "Profibus.kpj").string() + " " + c.change->args,
                                       out);
            // What the open told of an odd table it met on the way, and what the change told (treechange
            // prints "change" between them; dpimage's import tells only the change's).
            const auto split = out.find("change\n");
            const auto opened = Messages(split == std::string::npos ? "" : out.substr(0, split));
            const auto changed = Messages(split == std::string::npos ? out : out.substr(split));
            std::ostringstream fault;
            if (Entries(other) != otherBefore) fault << " the other project changed;";
            if (EntryAt(data / c.name) != odd) fault << " the odd file changed;";
            // Made: at most the open's word. Refused: at most one word at the open and one at the change,
            // at least one, each naming why, and nothing of the project changed.
            if (opened.size() > 1 || changed.size() > 1 || (status != 0 && opened.empty() && changed.empty()))
                fault << " " << opened.size() << " messages at the open and " << changed.size()
                      << " at the change;";
            if (status == 0 && !changed.empty()) fault << " made, with a message;";
            for (const auto& n : opened)
                if (!kNamed.count(n)) fault << " message " << n << " names no refusal;";
            for (const auto& n : changed)
                if (!kNamed.count(n)) fault << " message " << n << " names no refusal;";
            if (status != 0 && Entries(demo) != before) fault << " refused, yet the project changed;";
            std::lock_guard lock(m);
            ++(status == 0 ? made : refused)[c.change->what];
            if (!fault.str().empty())
                failures.push_back(std::string(c.change->what) + ", " + NameOf(c.odd) + " at " + c.name +
                                   ":" + fault.str() + " (" + out.substr(0, 300) + ")");
        }
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back(worker, w);
    for (auto& t : workers)
        t.join();

    for (const Change& change : changes)
        std::printf("%s: %d made, %d refused\n", change.what, made[change.what], refused[change.what]);
    std::printf("%zu changes with an odd file at one of %zu names\n", cases.size(), names.size());
    for (const auto& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
