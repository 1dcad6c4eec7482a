// A theme switched while the dashboard stands: every text the user reads (the account card's name,
// the composer's hint, the search field's hint, the search page's heading and its empty line) is at
// once readable on its new background, both ways.
#include "app/components/chat/chat_text_field.h"
#include "app/components/chat/custom_chat_box.h"
#include "app/components/dashboard/dashboard_layout.h"
#include "app/components/dashboard/dashboard_drawer.h"
#include "app/components/dashboard/user_info_ui.h"
#include "app/pages/dashboard/dashboard_shell.h"
#include "app/pages/dashboard/home/dashboard_home.h"
#include "app/pages/dashboard/search/dashboard_search.h"
#include "kit/router/shell_navigation.h"
#include "tests/app/pages/dashboard/dashboard_backend_fixture.h"
#include "tests/app/pages/dashboard/text_contrast.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The contrast of the strongest text pixel against the area's background.
double textContrast(const QImage& shot, QRect area) {
    // Clipping keeps every pixel read inside the image. An area wholly outside the window returns
    // 0, which then fails the 3.0 check.
    area = area.intersected(shot.rect());
    if (area.isEmpty()) return 0;
    const QRgb background = look_test::commonest(shot, area);
    // Starting at 1.0 means an area with no pixel unlike the background yields 1.0, still below
    // the required 3.0.
    double best = 1.0;
    // OR-ing in full alpha compares each pixel as an opaque colour, so a translucent pixel in the
    // grab is not skewed by its alpha.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, look_test::contrast(shot.pixel(x, y) | 0xFF000000, background));
    return best;
}

// The name labels the gtest instance, and the location is the route the window opens on before the
// text is measured.
struct TextCase {
    const char* name;
    const char* location;
    // The widget whose text is looked at (its area on the window).
    std::function<QWidget*(QWidget* window)> find;
    // Makes gtest print the case's name in failure messages instead of raw struct bytes.
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class ThemeSwitch : public dashboard_test::DashboardBackendFixture, public ::testing::WithParamInterface<TextCase> {
protected:
    void start() {
        std::vector<kit::RouteNode> routes;
        std::vector<std::vector<kit::RouteNode>> branches;
        // Each branch holds one plain page, and the stateful shell below wraps both.
        branches.push_back({kit::RouteNode::route(u"/app"_s, [](const kit::RouteState&) { return new DashboardHome; },
                                                  kit::PageKind::Plain)});
        branches.push_back({kit::RouteNode::route(u"/app/search"_s, [](const kit::RouteState&) {
                                // The thread loader co_returns an empty list, so the search page
                                // has no threads to show.
                                return new DashboardSearch(nullptr, nullptr, []() -> QCoro::Task<QList<Thread>> { co_return {}; });
                            }, kit::PageKind::Plain)});
        routes.push_back(kit::RouteNode::statefulShell(
            [](const kit::RouteState&, kit::ShellNavigation* n) -> QWidget* { return new DashboardShell(n); },
            std::move(branches)));
        open(std::move(routes), QString::fromUtf8(GetParam().location), QSize(1100, 800));
    }
    double contrastNow() {
        // No blinking text cursor in the picture: only the texts count.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        // Lets pending events run before the grab, so a just-switched theme is painted.
        spin(50);
        QWidget* target = GetParam().find(window.get());
        EXPECT_NE(target, nullptr);
        // EXPECT_NE does not stop the test, so a missing widget returns 0, which also fails the
        // contrast checks.
        if (!target) return 0;
        const QImage shot = window->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        // A text cursor left at the start of a field is not a text: the first pixels stay out.
        const QRect area = QRect(target->mapTo(window.get(), QPoint(0, 0)) * dpr, target->size() * dpr).adjusted(int(4 * dpr), 0, 0, 0);
        return textContrast(shot, area);
    }
};

TEST_P(ThemeSwitch, TextsStayReadableWhenTheThemeChangesLive) {
    signInMember(u"ada@example.org"_s, u"Ada Lovelace"_s);
    start();
    // Measuring light, dark, then light again shows whether the switch works both ways and whether
    // returning to light restores readable text.
    const double light = contrastNow();
    window->setDark(true);
    const double dark = contrastNow();
    window->setDark(false);
    const double lightAgain = contrastNow();
    EXPECT_GE(light, 3.0);
    EXPECT_GE(dark, 3.0) << "after switching to dark";
    EXPECT_GE(lightAgain, 3.0) << "after switching back to light";
}

// Each finder returns the first visible match, so hidden copies of a widget are skipped.
QWidget* accountName(QWidget* window) {
    // Only the label starting with the signed-in member's name, "Ada", counts.
    for (UserInfoUI* card : window->findChildren<UserInfoUI*>())
        if (card->isVisible())
            for (QLabel* l : card->findChildren<QLabel*>())
                if (l->text().startsWith(u"Ada"_s)) return l;
    return nullptr;
}

QWidget* composerField(QWidget* window) {
    for (DashboardHome* home : window->findChildren<DashboardHome*>())
        if (home->isVisible()) return home->composer()->textField();
    return nullptr;
}

QWidget* searchField(QWidget* window) {
    for (DashboardSearch* page : window->findChildren<DashboardSearch*>())
        if (page->isVisible()) return page->field();
    return nullptr;
}

// The lookup is by objectName, and only a visible label counts.
QWidget* named(QWidget* window, const QString& name) {
    for (QLabel* l : window->findChildren<QLabel*>(name))
        if (l->isVisible()) return l;
    return nullptr;
}

// The last lambda names each instance after TextCase::name, such as searchHeading.
INSTANTIATE_TEST_SUITE_P(
    Texts, ThemeSwitch,
    ::testing::Values(TextCase{"accountCardName", "/app", accountName},
                      TextCase{"composerHint", "/app", composerField},
                      TextCase{"searchHint", "/app/search", searchField},
                      TextCase{"searchHeading", "/app/search", [](QWidget* w) { return named(w, u"SearchHeading"_s); }},
                      TextCase{"searchEmptyLine", "/app/search", [](QWidget* w) { return named(w, u"SearchEmpty"_s); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
