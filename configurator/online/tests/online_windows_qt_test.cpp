// Topaxa's online windows under the real Qt widgets of the offscreen platform, driven by mouse clicks: the
// protocol window opens centred over the window whose Init opened it and shows its texts whole and
// uncovered; the texts the test, transfer and protocol windows show at run time follow a language switch.
#include "CpStationQtFixture.h"

#include "configurator/online/CPInitForm.h"
#include "configurator/online/CPModulForm.h"
#include "configurator/online/CpTestForm.h"
#include "platform/ui/qt/TextFit.h"

#include <QComboBox>
#include <QLabel>

namespace {

namespace fit = platform::ui::qt::testing;

class OnlineWindowsQt : public CpStationQt {
protected:
    bool TcpCp() const override { return false; }
    void CloseWindows() override {
        for (ui::Form* f : {static_cast<ui::Form*>(CpTestForm), static_cast<ui::Form*>(CPModulForm)})
            if (f && f->Visible()) f->Close();
    }
    // The texts of a window's labels that another of its widgets lies over (a sibling or a child drawn
    // above the label), as "name: text".
    static std::vector<std::string> coveredLabels(QWidget* window) {
        std::vector<std::string> out;
        for (auto* label : window->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(window) || label->text().isEmpty()) continue;
            const QRect text = label->style()->itemTextRect(label->fontMetrics(), label->contentsRect(),
                                                            static_cast<int>(label->alignment()), true,
                                                            fit::detail::shownText(label->text()));
            const QRect inParent = text.translated(label->pos());
            QList<QWidget*> over = label->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            bool below = true; // siblings made after the label lie above it
            for (QObject* o : label->parentWidget()->children()) {
                if (o == label) {
                    below = false;
                    continue;
                }
                auto* w = qobject_cast<QWidget*>(o);
                if (w && !below && !w->isWindow()) over.push_back(w);
            }
            for (QWidget* w : over) {
                const QRect r = w->parentWidget() == label ? w->geometry().intersected(text)
                                                           : w->geometry().intersected(inParent);
                if (w->isVisibleTo(window) && !r.isEmpty()) {
                    out.push_back(label->objectName().toStdString() + ": " + label->text().toStdString());
                    break;
                }
            }
        }
        return out;
    }
};

// Init in the test window and in the transfer window opens the protocol window centred over the window
// that opened it (wherever that stands), with one label for the remote MAC address and its panels' titles
// shown whole and uncovered, in German and in English.
TEST_F(OnlineWindowsQt, TheProtocolWindowOpensCentredOverItsOpenerWithItsTextsWhole) {
    newProject(1);
    ok();
    const struct {
        const char* opener;
        ui::MenuItem* menu;
        int left, top;
    } cases[] = {{"CpTestForm", &MForm->MMenu_Test_Cp, 300, 200},
                 {"CPModulForm", &MForm->MMenu_Transfer_Cp, 40, 380}};
    for (bool english : {false, true}) {
        if (english) MForm->MMenu_Englisch.Click();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.opener) + (english ? " English" : " German"));
            c.menu->Click();
            ui::Form* opener = ui::application().FindForm(c.opener);
            ASSERT_NE(opener, nullptr);
            opener->SetBounds(c.left, c.top, opener->Width(), opener->Height());
            QWidget* openerWindow = window(c.opener);
            ASSERT_NE(openerWindow, nullptr);
            bool ran = false;
            modal->script([&](ui::Form& f) {
                ran = true;
                ASSERT_EQ(f.Name(), "CPInitForm");
                QWidget* w = window("CPInitForm");
                ASSERT_NE(w, nullptr);
                const QPoint centre = w->frameGeometry().center(),
                             under = openerWindow->frameGeometry().center();
                EXPECT_LE(std::abs(centre.x() - under.x()), 2) << centre.x() << " " << under.x();
                EXPECT_LE(std::abs(centre.y() - under.y()), 2) << centre.y() << " " << under.y();
                int macLabels = 0;
                for (auto* label : w->findChildren<QLabel*>())
                    if (fit::detail::shownText(label->text()).toStdString() == LoadMessage(713)) ++macLabels;
                EXPECT_EQ(macLabels, 1);
                for (const char* title : {"LabelLokal", "LabelRemote"}) {
                    auto* label = w->findChild<QLabel*>(title);
                    ASSERT_NE(label, nullptr) << title;
                    EXPECT_EQ(label->text().toStdString(),
                              LoadMessage(std::string(title) == "LabelLokal" ? 707 : 712));
                }
                EXPECT_EQ(coveredLabels(w), std::vector<std::string>{});
                auto* client = w->findChild<QWidget*>("CPInitFormClient");
                ASSERT_NE(client, nullptr);
                std::vector<std::string> cut;
                for (const auto& t : fit::CutTexts(w, client, client->size()))
                    cut.push_back(t.line());
                EXPECT_EQ(cut, std::vector<std::string>{});
                click("CPInitForm", "BAbbruch");
            });
            click(c.opener, "BInit");
            EXPECT_TRUE(ran);
            opener->Close();
        }
    }
}

// Cancel in the protocol window goes back to the stored protocol also after a language switch, when the
// stored text is the other language's.
TEST_F(OnlineWindowsQt, CancelKeepsTheStoredProtocolAfterALanguageSwitch) {
    newProject(1);
    ok();
    MForm->MMenu_Test_Cp.Click();
    auto protocolBox = [this] { return window("CPInitForm")->findChild<QComboBox*>("Protokoll"); };
    modal->script([&](ui::Form&) {
        QComboBox* box = protocolBox();
        ASSERT_NE(box, nullptr);
        box->setFocus();
        while (box->currentIndex() < 2)
            QTest::keyClick(box, Qt::Key_Down);
        renderer->flush();
        click("CPInitForm", "BOK");
    });
    click("CpTestForm", "BInit");
    ASSERT_EQ(OnlineProtocol, 2);
    MForm->MMenu_Englisch.Click();
    std::string shownProtocol;
    modal->script([&](ui::Form&) {
        shownProtocol = protocolBox()->currentText().toStdString();
        click("CPInitForm", "BAbbruch");
    });
    click("CpTestForm", "BInit");
    EXPECT_EQ(shownProtocol, "Serial");
    EXPECT_EQ(OnlineProtocol, 2);
    EXPECT_EQ(CPInitForm->Protokoll.Text(), "Serial");
}

// The outcome of "&Ping" in the transfer window follows a language switch like the window's other texts:
// without the online library for IP the ping says so, in the language of the moment.
TEST_F(OnlineWindowsQt, APingsOutcomeFollowsALanguageSwitch) {
    newProject(1);
    ok();
    stdfs::remove(program.path() / "Sorvi.so");
    MForm->MMenu_Transfer_Cp.Click();
    click("CPModulForm", "BPing");
    ASSERT_EQ(shown("CPModulForm", "CPState").toStdString(),
              "Die benötigte Bibliothek (Online- oder Item-Bibliothek) ist nicht geladen.");
    MForm->MMenu_Englisch.Click();
    renderer->flush();
    EXPECT_EQ(shown("CPModulForm", "CPState").toStdString(),
              "The library needed (online or item library) is not loaded.");
}

} // namespace
