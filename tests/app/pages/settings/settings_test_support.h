// The settings branch as the application routes it, inside a fixture of the dashboard's kind.
#pragma once

#include "app/pages/settings/dashboard_settings.h"
#include "tests/app/pages/dashboard/dashboard_backend_fixture.h"

#include <QTest>

#include <map>

namespace settings_test {

class SettingsFixture : public dashboard_test::DashboardBackendFixture {
protected:
    // The settings routes (the given builders by path, named pages for the others), "/auth" and
    // "/auth/login" as named pages.
    void openSettings(const QString& location, QSize size = QSize(1100, 800),
                      std::map<QString, kit::RouteNode::PageBuilder> pages = {});
    // Opens location with its page built by make, and answers that page.
    template <typename P>
    P* openPage(const QString& location, QSize size = QSize(1100, 900)) {
        openSettings(location, size, {{location, [](const kit::RouteState&) { return new P; }}});
        return window->findChild<P*>();
    }
    DashboardSettings* frame() const;
    QWidget* page() const;
    static void click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    QString uid;
};

}  // namespace settings_test
