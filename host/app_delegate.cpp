#include "host/app_delegate.h"

#include "host/desktop_integration.h"
#include "host/main_window.h"
#include "host/program_style.h"

#include <QApplication>

AppDelegate::AppDelegate(QApplication& app) : QObject(&app) {
    // Before any widget: the menu bar asks the style for its icons when it is made.
    if (!dynamic_cast<ProgramStyle*>(QApplication::style())) QApplication::setStyle(new ProgramStyle);
    app.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    // Every window and the notifications' tray entry take the program's icon from here.
    QApplication::setWindowIcon(desktop_integration::programIcon());
    if (applicationSupportsSecureRestorableState())
        QObject::connect(&app, &QGuiApplication::saveStateRequest, this, [](QSessionManager&) {});
}

MainWindow* AppDelegate::loadMainInterface() {
    auto* window = new MainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->awakeFromNib();
    return window;
}
