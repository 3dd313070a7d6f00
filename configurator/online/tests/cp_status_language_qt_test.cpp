// The status windows follow Topaxa's language switch while they show a CP's status, through the real Qt
// widgets under the offscreen platform against the simulated CP on 127.0.0.1:7777: the overall status of
// the TCP jobs, the single status and the trace of a job, and the status words each show their grid
// headers, decoded status, CP state and caption in one language, then in the other after Extras ->
// Englisch or Deutsch, without a new request.
#include "CpStationQtFixture.h"

#include "configurator/online/CPInitForm.h"
#include "configurator/online/CpDumpAnzwForm.h"
#include "configurator/online/CpEStatusForm.h"
#include "configurator/online/CpGStatusForm.h"
#include "configurator/online/CpTStatusForm.h"
#include "configurator/online/CpTestForm.h"

#include <QAction>
#include <QLabel>

#include <initializer_list>

namespace {

class StatusLanguageQt : public CpStationQt {
protected:
    int Jobs() const override { return 3; }
    // A failed expectation inside a modal window leaves it open: close from the innermost out.
    void CloseWindows() override {
        for (ui::Form* f : std::initializer_list<ui::Form*>{CpEStatusForm, CpTStatusForm, CpGStatusForm,
                                                            CpDumpAnzwForm, CpTestForm})
            if (f && f->Visible()) f->Close();
    }
    // A named child of a shown window; nullptr when there is none.
    template <class T> T* child(const char* form, const char* name) {
        QWidget* w = window(form);
        return w ? w->findChild<T*>(name) : nullptr;
    }
    // Extras -> Deutsch or Englisch in the main window's menu.
    void language(const char* item) {
        QAction* action = child<QAction>("MForm", item);
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
        renderer->flush();
    }
    std::string label(const char* form, const char* name) {
        QLabel* l = child<QLabel>(form, name);
        return l ? l->text().toStdString() : "<none>";
    }
    std::string title(const char* form) {
        QWidget* w = window(form);
        return w ? w->windowTitle().toStdString() : "<none>";
    }
    struct Shown {
        int col, row;
        std::string text;
    };
    void expectCells(const char* form, const char* grid, std::initializer_list<Shown> cells) {
        for (const Shown& c : cells)
            EXPECT_EQ(cell(form, grid, c.col, c.row).toStdString(), c.text)
                << form << " " << c.col << "," << c.row;
    }
    void poll() {
        clock.advance(static_cast<std::uint32_t>(OnlinePollInterval));
        ui::application().ProcessTimers();
        renderer->flush();
    }
    static bool startsWith(const std::string& text, const std::string& start) {
        return text.compare(0, start.size(), start) == 0;
    }
};

TEST_F(StatusLanguageQt, OpenStatusWindowsShowTheirStatusInTheNewLanguage) {
    newProject(1);
    ok();
    MForm->MMenu_Test_Cp.Click();
    modal->script([](ui::Form&) {
        CPInitForm->Protokoll.UserSelect(1);
        CPInitForm->IpAdr.UserType("127.0.0.1");
        CPInitForm->BOK.Click();
    });
    click("CpTestForm", "BInit");
    click("CpTestForm", "BConnectH1TCP");
    ASSERT_EQ(shown("CpTestForm", "CPInfo").toStdString(), LoadMessage(5122));
    ASSERT_EQ(LoadMessage(645), "Verbindungsstatus");

    modal->script([&](ui::Form&) {
        const char* g = "CpGStatusForm";
        expectCells(g, "GStatusGrid", {{4, 0, "Verbindungsstatus"}, {6, 1, "Write aktiv"}});
        EXPECT_EQ(label(g, "Status"), "Keine gültige Datenbasis");
        EXPECT_TRUE(startsWith(title(g), "Gesamtstatus  ")) << title(g);
        const auto requests = cp->Requests().size();
        language("MMenu_Englisch");
        // Headers, the job kinds of the list, the CP state and the caption, from what the window keeps.
        expectCells(g, "GStatusGrid",
                    {{4, 0, "Connection state"}, {6, 1, "Write active"}, {6, 2, "Read active"}});
        EXPECT_EQ(label(g, "Status"), "No valid database");
        EXPECT_TRUE(startsWith(title(g), "Overall state  ")) << title(g);
        EXPECT_EQ(cp->Requests().size(), requests);

        // The single status of the job in row 1, polled in English, then switched to German.
        clickCell(g, "GStatusGrid", 3, 1);
        modal->script([&](ui::Form&) {
            const char* e = "CpEStatusForm";
            poll();
            expectCells(e, "EStatusGrid", {{3, 1, "Job finished"}});
            language("MMenu_Deutsch");
            expectCells(e, "EStatusGrid", {{0, 0, "Auftragsart"}, {1, 4, "Dez"}, {1, 0, "Write aktiv"}});
            // The decoded state texts change, the values stay.
            expectCells(e, "EStatusGrid",
                        {{3, 1, "Auftrag beendet"}, {3, 3, "Verbindung aufgebaut (active)"}});
            EXPECT_EQ(cell(e, "EStatusGrid", 2, 3), "1300");
            EXPECT_EQ(label(e, "Status"), "Keine gültige Datenbasis");
            EXPECT_EQ(title(e), "Verbindungsstatus  TCP-Auftrag 0");
            click(e, "BAbbruch");
        });
        click(g, "BDetail");

        // Two trace lines in German; after the switch every line's job state text is English.
        modal->script([&](ui::Form&) {
            const char* t = "CpTStatusForm";
            poll();
            poll();
            expectCells(t, "TStatusGrid", {{3, 1, "0040 (Auftrag beendet)"}});
            language("MMenu_Englisch");
            expectCells(t, "TStatusGrid", {{1, 0, "Connection state"}, {3, 1, "0040 (Job finished)"}});
            // Every line takes the new text; no line is made up.
            expectCells(t, "TStatusGrid", {{3, 2, "0040 (Job finished)"}, {0, 2, "2"}, {3, 3, ""}});
            EXPECT_EQ(title(t), "Trace  TCP-Auftrag 0");
            click(t, "BAbbruch");
        });
        click(g, "BTrace");
        click(g, "BAbbruch");
    });
    click("CpTestForm", "BTcpStatus");
    EXPECT_EQ(shown("CpTestForm", "CPData"), "");

    // The status words, opened in English with the meaning of job 2, then switched to German.
    modal->script([&](ui::Form&) {
        const char* d = "CpDumpAnzwForm";
        clickCell(d, "DumpGrid", 3, 1);
        EXPECT_EQ(label(d, "AnzwNr"), "ANR 2");
        EXPECT_EQ(label(d, "AnzwBedeutung"), "Job in progress...");
        EXPECT_TRUE(startsWith(title(d), "Status words  ")) << title(d);
        language("MMenu_Deutsch");
        EXPECT_EQ(label(d, "AnzwBedeutung"), "Auftrag läuft...");
        EXPECT_EQ(label(d, "AnzwNr"), "ANR 2");
        EXPECT_EQ(label(d, "Status"), "Keine gültige Datenbasis");
        EXPECT_TRUE(startsWith(title(d), "Anzeigewörter  ")) << title(d);
        click(d, "BAbbruch");
    });
    click("CpTestForm", "BAnzwStatus");
    EXPECT_EQ(shown("CpTestForm", "CPData"), "");
}

// A caption the window still has from its design is no run-time text: it stays as designed.
TEST_F(StatusLanguageQt, TheDesignCaptionsStayAfterTheSwitch) {
    newProject(1);
    ok();
    MForm->MMenu_Englisch.Click();
    EXPECT_EQ(CpGStatusForm->Caption(), "Gesamtstatus");
    EXPECT_EQ(CpDumpAnzwForm->Caption(), "Anzeigewörter");
    EXPECT_EQ(CpTStatusForm->Status.Caption(), "Status");
    MForm->MMenu_Deutsch.Click();
}

} // namespace
