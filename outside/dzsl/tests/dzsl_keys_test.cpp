// DZSL.ini with a key of the application's section mistyped (each letter dropped, doubled or swapped with its
// neighbour) or written with a letter that looks like another, and with the section's name so changed, in
// its place and behind the real one: neither a server is opened nor a link made, and the library says why,
// naming the file. The library is a private copy loaded by name.
#include "DzslTestLib.h"
#include "platform/ini/tests/LookAlikeForms.h"
#include "platform/settings/tests/KeyForms.h"

#include "sim/ListeningPorts.h"

#include <unistd.h>

using namespace dzsl::testing;

namespace {

TEST(DzslKeys, EveryMistypedOrLookAlikeApplicationKeyKeepsTheServerClosedAndIsNamed) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dzsl_keys_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::uint16_t port = ReservedPort();
    const std::vector<key_forms::Section> real = {
        {"Brisko",
         {{"Address", "0.0.0.0"}, {"Port", std::to_string(port)}, {"Allow", "10.0.0.7"}, {"MaxLinks", "4"}}}};
    // The link timings: a section of the file that its readers take by their defaults where they cannot.
    const std::string timings = "[Dazolink]\nLinkRequestWait=10000\n";
    DzslLib dz;
    ASSERT_NO_FATAL_FAILURE(dz.Load(dir, key_forms::TextOf(real) + timings));
    ASSERT_EQ(dz.slInit(0, 14), SL_OK);
    const std::u16string app = u"Brisko";
    const auto before = sim::ListeningPorts();
    SL_HSERVER server = 0;
    ASSERT_EQ(dz.slOpenServer(P(app), Recorder::Callback, 0, &server), SL_OK);
    EXPECT_EQ(sim::ListeningPorts().count(port), 1u);
    dz.slCloseServer(server, 0);

    const std::vector<std::string> known = {"Brisko", "Address", "Port", "Allow", "MaxLinks", "Dazolink"};
    std::vector<key_forms::Form> forms =
        key_forms::FilesWith(real, [&](const std::string& n) { return key_forms::Mistyped(n, known); });
    for (auto& f :
         key_forms::FilesWith(real, [](const std::string& n) { return lookalike_forms::LookAlikes(n); }))
        forms.push_back(std::move(f));
    const std::string file = (dir / "DZSL.ini").string();
    const auto info = LinkInfo("Brisko", "PLC1");
    Recorder rec;
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name + ": " + f.text);
        ASSERT_TRUE(lookalike_forms::WriteForm(dir / "DZSL.ini", f.text + timings));
        SL_HSERVER s = 0;
        EXPECT_EQ(dz.slOpenServer(P(app), Recorder::Callback, 0, &s), SL_FAILED(SL_ERR_CONFIG));
        if (s) dz.slCloseServer(s, 0);
        std::int32_t code = 0;
        std::uint16_t text[600] = {};
        dz.slGetSlsError(&code, text, 600);
        EXPECT_EQ(code, SL_ERR_CONFIG);
        EXPECT_NE(Narrow(text, 600).find(file), std::string::npos) << Narrow(text, 600);
        SL_HIOT hiot = 0;
        EXPECT_EQ(dz.slConnLink(nullptr, P(app), info.data(), Recorder::Callback, nullptr, &hiot),
                  SL_FAILED(SL_ERR_CONFIG));
        if (hiot) dz.slDisconnLink(hiot);
        EXPECT_EQ(sim::ListeningPorts(), before);
    }
    EXPECT_EQ(rec.Count(SL_EVT_CONN_LINK_RESP), 0u);
    std::printf("DZSL.ini: %zu forms of the application's section named\n", forms.size());
    dz.slTerm();
    std::filesystem::remove_all(dir);
}

} // namespace
