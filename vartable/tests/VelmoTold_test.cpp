// Velmo tells the user where they look, in the window's language: a CP request port that its item library
// could not open (another program holds it, its setting cannot be read).
#include "vartable/tests/VelmoFixture.h"

#include "platform/net/tcp.h"

namespace {
using namespace velmo_testing;

using VelmoTold = Velmo;

// Nimbo's CP request port held by another program (a data server beside Velmo): Velmo says so in a box at
// its start, with the port and the reason in words, and runs on; the ring log and standard error say why
// in words. A port setting that cannot be read is told as well; a port that opens gives no box.
TEST_F(VelmoTold, ACpRequestPortThatCannotBeOpenedIsTold) {
    platform::net::TcpListener holder;
    ASSERT_EQ(holder.listen({0, 0}), 0);
    const std::string port = std::to_string(holder.port());
    ::setenv("NIMBO_CPSERVER_PORT", port.c_str(), 1);
    testing::internal::CaptureStderr();
    start();
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes().shown.size(), 1u);
    EXPECT_EQ(boxes().shown[0].kind, ui::BoxKind::Error);
    EXPECT_EQ(
        boxes().shown[0].text,
        "Nimbo kann den CP-Anfrageport " + port +
            " nicht öffnen: Ein anderes Programm (etwa der Datenserver) belegt ihn. Velmo beantwortet "
            "keine CP-Anfragen; die Variablentabellen arbeiten wie sonst. NIMBO_CPSERVER_PORT wählt einen "
            "anderen Port.");
    const std::string why = "port " + port + ": Address already in use (socket error 10048)";
    EXPECT_NE(errors.find("Nimbo: CP request server not started: " + why), std::string::npos) << errors;
    EXPECT_NE(fileText(dir.path() / "dravolog.log").find("CP request server failed: " + why),
              std::string::npos);
    ASSERT_NE(DynamicForms.Table(1), nullptr); // the tables are there
    DestroyVelmo();

    ::setenv("NIMBO_CPSERVER_PORT", "77x7", 1);
    boxes().shown.clear();
    start();
    ASSERT_EQ(boxes().shown.size(), 1u);
    EXPECT_EQ(boxes().shown[0].text.rfind("Nimbo öffnet keinen CP-Anfrageport: Seine Einstellungen", 0), 0u)
        << boxes().shown[0].text;
    DestroyVelmo();

    ::setenv("NIMBO_CPSERVER_PORT", std::to_string(ReservedPort()).c_str(), 1);
    boxes().shown.clear();
    start();
    EXPECT_TRUE(boxes().shown.empty()) << boxes().shown[0].text;
}

} // namespace
