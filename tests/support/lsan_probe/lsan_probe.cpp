// Leaks one block from inside Qt's event loop, as a slot of the console would,
// and ends: the sanitizer build's leak check must report it with the project's
// suppression file in force (lsan_suppressions_test.cpp).
#include <QCoreApplication>
#include <QTimer>

namespace {
char* volatile leaked;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, [&app] {
        leaked = new char[4242];
        leaked = nullptr;
        app.quit();
    });
    return app.exec();
}
