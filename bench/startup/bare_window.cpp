// The floor of the start-up benchmark: a bare Qt window with one label in it, built with the program's
// own flags, that reports its first frames exactly as the program does.
#include "host/first_frame_probe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setCentralWidget(new QLabel(QStringLiteral("Hello")));
    window.resize(1024, 900);  // the program's starting size
    FirstFrameProbe::installIfAsked(&window);
    window.show();
    return app.exec();
}
