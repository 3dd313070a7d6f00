// Leaks of our own that Qt calls: one in a timer's handler (4321 bytes), one in a slot (1234 bytes), one in
// an event handler (2345 bytes), in an application with a window shown, so that Qt and the libraries below
// it make their own allocations too. The leak check of the sanitizer build must report exactly these three.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {

// The block is written and forgotten: nothing of ours points at it any longer.
[[gnu::noinline]] void Leak(std::size_t size) {
    auto* block = static_cast<volatile char*>(std::malloc(size));
    if (block) block[0] = 1;
}

class Window : public QWidget {
protected:
    void customEvent(QEvent*) override { Leak(2345); }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    window.resize(200, 100);
    window.show();
    QMetaObject::invokeMethod(&window, [] { Leak(1234); }, Qt::QueuedConnection);
    QCoreApplication::postEvent(&window, new QEvent(QEvent::User));
    QTimer::singleShot(1, &window, [&] {
        Leak(4321);
        QTimer::singleShot(1, &app, &QCoreApplication::quit);
    });
    return app.exec();
}
