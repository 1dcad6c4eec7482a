// The process entry of the desktop host.
#include "engine/view_controller.h"
#include "host/app_delegate.h"
#include "host/main_window.h"
#include "plugins/deep_links/host/deep_links_plugin.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vornix"));
    QApplication::setOrganizationName(QStringLiteral("vornix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vornix"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vornix"));

    // A second launch hands its link to the instance already running and ends.
    if (plugins::deep_links::DeepLinksPlugin::forwardToRunningInstance(QApplication::arguments())) return 0;

    AppDelegate delegate(app);
    MainWindow* window = delegate.loadMainInterface();
    if (!window->viewController()->isLoaded()) {
        std::fprintf(stderr, "%s\n", qPrintable(window->viewController()->loadError()));
        delete window;
        return 1;
    }
    window->show();
    std::exit(app.exec());
}
