// The application delegate: answers the application object's questions and loads the main window
// from its interface file.
#pragma once

#include <QObject>

class QApplication;
class MainWindow;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QApplication& app);

    // The process ends when its last window closes.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    // Session restore may bring the window back; we add nothing of our own to it.
    static bool applicationSupportsSecureRestorableState() { return true; }

    // Creates the main window from its interface file and wakes it.
    MainWindow* loadMainInterface();
};
