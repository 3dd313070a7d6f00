// The symbol manager's OK with both tables full (499 MAC and 499 IPv4 lines) into a topaxa.ini that
// already holds an earlier save of the lists, against one atomic write of the file that OK leaves. OK reads
// both tables back, checks them and writes the three settings and both halves in one batch (one re-read,
// one atomic replace). Run by hand: build/bench/cpdiag_sym_manager_ok_bench [rounds] [--single], where
// --single also times the same keys as one write per key, the way every key was written before batches.
#include "BenchSupport.h"

#include "common/MIni.h"
#include "configurator/online/MSymManager.h"
#include "platform/fs/fs.h"
#include "platform/ui/Application.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The tables as a user fills them: every line sound, named and commented.
void fill(TSymManagerForm& form, int round) {
    for (int r = 1; r < TSymManagerForm::GridRows; ++r) {
        char mac[16], ip[20];
        std::snprintf(mac, sizeof mac, "0800%08X", static_cast<unsigned>(r));
        std::snprintf(ip, sizeof ip, "10.%d.%d.%d", round % 200, r / 250, r % 250 + 1);
        form.MacAdrGrid.SetCell(0, r, mac);
        form.MacAdrGrid.SetCell(1, r, "Station" + std::to_string(r));
        form.MacAdrGrid.SetCell(2, r, "Halle " + std::to_string(round));
        form.IpAdrGrid.SetCell(0, r, ip);
        form.IpAdrGrid.SetCell(1, r, "CP" + std::to_string(r));
        form.IpAdrGrid.SetCell(2, r, "Linie " + std::to_string(round));
    }
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 9;
    const bool single = argc > 1 && std::strcmp(argv[argc - 1], "--single") == 0;
    platform::fs::TempDir dir("cpdiag-bench");
    ProgramIni = std::make_unique<platform::ini::IniFile>(dir.path() / "topaxa.ini");
    auto& form = platform::ui::application().CreateForm<TSymManagerForm>();

    // An earlier save of full lists, so OK updates keys that stand in the file.
    fill(form, 0);
    form.Tag = 1;
    bool canClose = false;
    form.FormCloseQuery(canClose);
    if (!canClose || IpAddressList.size() != 499 || MacAddressList.size() != 499) {
        std::fprintf(stderr, "the tables did not pass their checks\n");
        return 1;
    }

    std::vector<double> oks, writes, singles, checks;
    for (int round = 1; round <= rounds; ++round) {
        fill(form, round);
        auto start = BenchClock::now();
        form.Tag = 1;
        form.FormCloseQuery(canClose);
        oks.push_back(MsSince(start));
        if (!canClose) return 1;

        fill(form, round);
        start = BenchClock::now();
        if (form.CheckMacGrid() || form.CheckIpGrid()) return 1;
        checks.push_back(MsSince(start));

        const auto content = platform::fs::readFile(ProgramIni->fileName());
        if (!content) return 1;
        start = BenchClock::now();
        if (!platform::fs::atomicReplace(dir.path() / "copy.ini", *content)) return 1;
        writes.push_back(MsSince(start));

        if (single) {
            const AddressBook book{MacAddressList, IpAddressList};
            platform::ini::IniFile one(dir.path() / "single.ini");
            start = BenchClock::now();
            auto put = [&](const AddressListKeys& keys, const AddressEntries& list) {
                (void)one.WriteInteger(keys.section, keys.count, static_cast<long>(list.size()));
                for (std::size_t i = 0; i < list.size(); ++i) {
                    const std::string n = std::to_string(i);
                    (void)one.WriteString(keys.section, std::string(keys.absolut) + n, list[i].Absolut);
                    (void)one.WriteString(keys.section, std::string(keys.symbol) + n, list[i].Symbol);
                    (void)one.WriteString(keys.section, std::string(keys.kommentar) + n, list[i].Kommentar);
                }
            };
            put(MacAddressListKeys, book.Mac);
            put(IpAddressListKeys, book.Ip);
            singles.push_back(MsSince(start));
        }
    }
    const double ok = Median(oks), write = Median(writes);
    std::printf(
        "OK of 2 x 499 lines: %.1f ms (median of %d); one atomic write of the file (%zu bytes): %.1f ms; "
        "ratio %.2f (goal <= 3)\n",
        ok, rounds, static_cast<std::size_t>(std::filesystem::file_size(ProgramIni->fileName())), write,
        ok / write);
    std::printf("of which the tables read back and checked: %.1f ms\n", Median(checks));
    if (single) std::printf("the same 2,999 keys as single writes: %.0f ms\n", Median(singles));
    platform::ui::application().DestroyForms();
    ProgramIni.reset();
    return 0;
}
