// Stand-ins for a program with an info window that closes by itself, built under the name of the program
// they stand in for ("qevano"), so that the desktop memcheck run can be shown what it must notice. Each
// shows its main window, titled by its first argument ("Qevano" without one), and ends when that window is
// closed. Built with STAND_IN_LATE_INFO it also shows its info window "Qevano-Version 1.13", as the program
// does, but a few seconds after its main window (as a program slowed by memcheck on a busy machine shows
// it), and closes it by itself three seconds later; built without, its info window never appears.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace {
// The main window, which tells when it is first on the screen.
class MainWindow : public QWidget {
public:
    std::function<void()> onFirstPaint;

protected:
    void paintEvent(QPaintEvent*) override {
        if (auto first = std::exchange(onFirstPaint, nullptr)) first();
    }
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MainWindow window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Qevano"));
    window.resize(320, 200);
    window.show();
#ifdef STAND_IN_LATE_INFO
    QLabel info(QStringLiteral("Qevano-Version 1.13"), nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    info.setWindowTitle(QStringLiteral("Qevano-Version 1.13"));
    info.resize(368, 227);
    // Seconds after the main window is on the screen: later than a run that looks right after the main
    // window came would look for it.
    window.onFirstPaint = [&info] {
        QTimer::singleShot(3000, &info, [&info] {
            info.show();
            QTimer::singleShot(3000, &info, [&info] { info.hide(); });
        });
    };
#endif
    return app.exec();
}
