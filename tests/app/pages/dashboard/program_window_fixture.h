// The program's own window against the embedded backend: the host's main window, its view and the App's
// root placed in it as the program starts them (the stored look applied, the root's window-wide rules
// in force), for tests of what only that structure does.
#pragma once

#include "app/routes/app_router.h"
#include "app/theme/app_theme.h"
#include "app/vornix.h"
#include "engine/view_controller.h"
#include "host/main_window.h"
#include "kit/router/navigator.h"
#include "plugins/preferences/client/preferences.h"
#include "tests/app/pages/dashboard/dashboard_backend_fixture.h"
#include "tests/support/await.h"

#include <QApplication>

#include <memory>

namespace dashboard_test {

class ProgramWindowFixture : public DashboardBackendFixture {
protected:
    void TearDown() override {
        host.reset();
        AppTheme::apply(AppTheme::lightTheme());
        DashboardBackendFixture::TearDown();
    }

    // The program's window as the host makes it, the App's root placed in its view; returns once the
    // stored look is in force.
    bool startProgram(bool darkStored, QSize size = QSize(1024, 900)) {
        using namespace Qt::StringLiterals;
        test_support::await(plugins::preferences::Preferences::set(u"user_theme_mode"_s, qint64(darkStored ? 2 : 1)));
        host = std::make_unique<MainWindow>();
        auto* view = new engine::ViewController(QStringList{u"/nonexistent/libApp.so"_s}, host.get());
        host->setCentralWidget(view);
        host->resize(size);
        Vornix::placeIn(view);
        host->show();
        if (!spinUntil([&] { return AppTheme::isDark() == darkStored; })) return false;
        // The location's page is made in the look in force.
        ::router().rootNavigator()->setPages({});
        return true;
    }

    // The page on top of the innermost shown navigator.
    QWidget* shownPage() {
        kit::Navigator* nav = ::router().rootNavigator();
        while (nav->topShell() && nav->topShell()->currentNavigator()->depth() > 0) nav = nav->topShell()->currentNavigator();
        return nav->topPage();
    }

    std::unique_ptr<MainWindow> host;
};

}  // namespace dashboard_test
