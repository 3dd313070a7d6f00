// A stand-in for a program whose info window never appears: it shows only its main window, titled by its
// first argument ("Qevano" without one), and ends when that window is closed. Built under the name of the
// program it stands in for, it lets the desktop memcheck run show that it notices the missing window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Qevano"));
    window.resize(320, 200);
    window.show();
    return app.exec();
}
