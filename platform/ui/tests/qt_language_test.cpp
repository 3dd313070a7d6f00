// Qt's own file dialog in the program's language, as the user meets it: the file types, sizes and dates
// of its list in German after the program chose German, and in English after it switched back, whatever
// the desktop's locale.
#include "platform/fs/fs.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtRenderer.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <utime.h>

using namespace platform::ui;

namespace {

// Plays the user on the next dialog Qt shows: `step` runs once the dialog is up.
void onNextDialog(std::function<void(QWidget*)> step) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            step(modal);
        }
    });
    timer->start(10);
}

// The texts of the dialog's detail view in the row of `file`: name, size, type, date.
QStringList rowOf(QFileDialog* dialog, const QString& file) {
    auto* view = dialog->findChild<QTreeView*>("treeView");
    if (!view) return {};
    QAbstractItemModel* model = view->model();
    // The file system model reads the folder in the background: the row comes when it is read.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < model->rowCount(root); ++r) {
            if (model->index(r, 0, root).data().toString() != file) continue;
            QStringList texts;
            for (int c = 0; c < 4; ++c)
                texts << model->index(r, c, root).data().toString();
            return texts;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return {};
}

TEST(QtLanguage, FileDialogListsTypesSizesAndDatesInTheProgramsLanguage) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    qt::Renderer renderer(argc, argv);
    platform::fs::TempDir dir;
    const auto file = dir.path() / "anlage.txt";
    std::ofstream(file) << std::string(2048, 'x');
    // Modified on 2026-03-05 12:00 UTC: a day and a month that read differently in the two forms.
    utimbuf times{1772712000, 1772712000};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);

    struct Case {
        const char* language;
        QString type;  // the file type of a text file as Qt's catalogue of file types names it
        QString month; // the date's form: the month as it stands in the date text
        QString size;  // how the size begins: the decimal sign of the language
    } cases[] = {
        {"de", "Einfaches Textdokument", ".03.", "2,0"},
        {"en", "plain text document", "3/", "2.0"},
    };
    for (const auto& c : cases) {
        setDialogLanguage(c.language);
        QStringList row;
        onNextDialog([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) return;
            dialog->setViewMode(QFileDialog::Detail);
            row = rowOf(dialog, "anlage.txt");
            dialog->reject();
        });
        FileDialogRequest r;
        r.title = "Projekt";
        r.filter = "Text (*.txt)|*.txt";
        r.initialDir = dir.path().string();
        EXPECT_FALSE(application().fileDialogs().run(r).has_value());
        ASSERT_EQ(row.size(), 4) << c.language;
        EXPECT_TRUE(row[1].startsWith(c.size)) << c.language << ": " << row[1].toStdString();
        EXPECT_EQ(row[2], c.type) << c.language;
        EXPECT_TRUE(row[3].contains(c.month)) << c.language << ": " << row[3].toStdString();
        EXPECT_TRUE(row[3].contains("26")) << row[3].toStdString();
    }
    setDialogLanguage("en");
}

} // namespace
