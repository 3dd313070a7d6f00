// Velmo tells the user where they look, in the window's language: a CP request port that its item library
// could not open (another program holds it, its setting cannot be read), a table file that cannot be
// loaded (every kind of file at the name: a folder, a pipe, a device, a dangling link, bytes that are no
// text, no table), and the file types of its dialogs.
#include "vartable/tests/VelmoFixture.h"

#include "platform/net/tcp.h"
#include "platform/net/wsaerror.h"

#include <sys/stat.h>
#include <unistd.h>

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
    // The reason in the system's words, which follow the session's language ("Address already in use").
    const std::string why = "port " + port + ": " + platform::net::wsaErrorText(platform::net::WSAEADDRINUSE);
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

// A table file that cannot be loaded is named with the reason in the window's language in an error box,
// and the rows stay as they are: every kind of file at the chosen name, through the Load button and as
// the table saved last when Velmo starts.
TEST_F(VelmoTold, ATableFileThatCannotBeLoadedIsNamedWithTheReason) {
    using namespace std::string_literals;
    const stdfs::path folder = dir.path() / "tables";
    stdfs::create_directories(folder / "folder.var");
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    };
    write("nul.var", "[Varlist]\r\nOperand1=MW\0"
                     "2\r\n"s);
    write("padded.var", "[Varlist]\r\nOperand1=MW2\r\n"s + std::string(64, '\0'));
    write("odd.var", "\xFF\xFE[\0V\0a\0r\0l\0i\0s\0t\0]\0\r"s);
    write("oddnomark.var", "[\0V\0a\0r\0l\0i\0s\0t\0]\0\r\0\n\0O"s);
    write("mixed.var", "\xFF\xFE[\0V\0a\0r\0l\0i\0s\0t\0]\0"s + "Operand1=MW2\r\n"); // no line end between
    write("empty.var", "");
    write("other.var", "[Projekt]\r\nName=Anlage\r\n");
    ASSERT_EQ(::mkfifo((folder / "fifo.var").c_str(), 0600), 0);
    stdfs::create_symlink(folder / "gone.var", folder / "dangling.var");
    stdfs::create_symlink("/dev/zero", folder / "zero.var");
    write("secret.var", "[Varlist]\r\nOperand1=MW2\r\n");
    stdfs::permissions(folder / "secret.var", stdfs::perms::none);
    const bool root = ::geteuid() == 0;
    const struct {
        const char* file;
        std::string reason; // the German reason; "" where this user reads every file
    } cases[] = {
        {"nul.var", "Ihre Bytes sind kein Text: Byte 23 ist ein NUL-Byte."},
        {"padded.var", "Ihre Bytes sind kein Text: Byte 26 ist ein NUL-Byte."},
        {"odd.var", "Ihre Bytes sind kein Text: UTF-16 mit einer ungeraden Zahl von Bytes."},
        {"oddnomark.var", "Ihre Bytes sind kein Text: UTF-16 mit einer ungeraden Zahl von Bytes."},
        {"mixed.var", "Ihre Bytes sind kein Text einer Kodierung (UTF-8, Windows-1252 oder UTF-16)."},
        {"empty.var",
         "Ihr fehlt der Abschnitt [Varlist]: Sie hat keinen Inhalt oder ist eine Datei anderer Art."},
        {"other.var",
         "Ihr fehlt der Abschnitt [Varlist]: Sie hat keinen Inhalt oder ist eine Datei anderer Art."},
        {"folder.var", "Sie ist ein Ordner."},
        {"fifo.var", "Sie ist keine Datei, sondern ein Gerät, eine Pipe oder ein Socket."},
        {"zero.var", "Sie ist keine Datei, sondern ein Gerät, eine Pipe oder ein Socket."},
        {"dangling.var", "Sie ist nicht vorhanden."},
        {"missing.var", "Sie ist nicht vorhanden."},
        {"secret.var", root ? "" : "Sie darf nicht gelesen werden."},
    };
    start();
    TSSVForm& t = *DynamicForms.Table(1);
    t.StatusVar.SetCell(1, 1, "MW0");
    t.Show();
    int told = 0;
    for (const auto& c : cases) {
        if (c.reason.empty()) continue;
        SCOPED_TRACE(c.file);
        const std::string file = (folder / c.file).string();
        boxes().shown.clear();
        files().answer(file);
        click("SSVForm1", "Load");
        ASSERT_EQ(boxes().shown.size(), 1u);
        EXPECT_EQ(boxes().shown[0].kind, ui::BoxKind::Error);
        EXPECT_EQ(boxes().shown[0].caption, "Fehler");
        EXPECT_EQ(boxes().shown[0].text, "Die Variablentabelle " + file + " kann nicht geladen werden: " +
                                             c.reason + " Die Tabelle bleibt, wie sie ist.");
        EXPECT_EQ(t.StatusVar.Cell(1, 1), "MW0");
        ++told;
    }
    EXPECT_GE(told, 12);

    // In English, in English; and as the table saved last at the start (a pipe there held the start up).
    vlmForm->EnglischClick();
    boxes().shown.clear();
    files().answer((folder / "nul.var").string());
    click("SSVForm1", "Load");
    ASSERT_EQ(boxes().shown.size(), 1u);
    EXPECT_EQ(boxes().shown[0].caption, "Error");
    EXPECT_EQ(boxes().shown[0].text,
              "The variable table " + (folder / "nul.var").string() +
                  " cannot be loaded: Its bytes are no text: byte 23 is a NUL byte. The "
                  "table stays as it is.");
    vlmForm->DeutschClick();
    vlmForm->BeendenClick();
    DestroyVelmo();
    settings("[VarFile]\nVarList1=" + (folder / "fifo.var").string() +
             "\nVarList2=" + (folder / "dangling.var").string() + "\n");
    boxes().shown.clear();
    start();
    ASSERT_EQ(boxes().shown.size(), 1u); // a table saved last that is gone is not looked for
    EXPECT_EQ(boxes().shown[0].text,
              "Die Variablentabelle " + (folder / "fifo.var").string() +
                  " kann nicht geladen werden: Sie ist keine Datei, sondern ein Gerät, "
                  "eine Pipe oder ein Socket. Die Tabelle bleibt, wie sie ist.");
}

// The file types of the table's and the address book's dialogs in the window's language.
TEST_F(VelmoTold, TheDialogsNameTheirFileTypesInTheWindowsLanguage) {
    start();
    DynamicForms.Table(1)->Show();
    const auto asked = [&](const char* window, const char* button) {
        files().asked.clear();
        click(window, button);
        return files().asked.empty() ? std::string("(no dialog)") : files().asked.back().filter;
    };
    DynamicForms.SymManager->Show();
    EXPECT_EQ(asked("SSVForm1", "Save"), "Variablentabelle (*.var)|*.var");
    EXPECT_EQ(asked("SSVForm1", "Load"), "Variablentabelle (*.var)|*.var");
    EXPECT_EQ(asked("SymManagerForm", "Open"), "AdressDatei ( *.adr)|*.adr");
    vlmForm->EnglischClick();
    renderer().flush();
    EXPECT_EQ(asked("SSVForm1", "Save"), "Var File (*.var)|*.var");
    EXPECT_EQ(asked("SSVForm1", "Load"), "Var File (*.var)|*.var");
    EXPECT_EQ(asked("SymManagerForm", "Open"), "Address file (*.adr)|*.adr");
    vlmForm->DeutschClick();
}

} // namespace
