// The settings frame: redirect, the active tab, taps (the active tab, another, log-out), centring the
// active tab on a narrow window, and the content's width.
#include "app/pages/settings/account_settings.h"
#include "app/pages/settings/ai_prefs_settings.h"
#include "app/pages/settings/feedback_settings.h"
#include "app/pages/settings/general_settings.h"
#include "app/pages/settings/language_settings.h"
#include "app/pages/settings/privacy_settings.h"
#include "app/pages/settings/settings_controls.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "kit/router/navigator.h"
#include "tests/app/pages/settings/settings_test_support.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using dashboard_test::NamedPage;

namespace settings_test {

// Builds the route tree for the settings frame and opens it at location. A redirect sends the bare
// /app/settings to the general tab. Each tab under /app/settings/ gets a plain route that builds a
// NamedPage carrying its own path, unless the caller's map supplies a builder for that path. All
// of these routes sit inside a shell, and routes for /auth and /auth/login are added so that
// signing out has somewhere to land.
void SettingsFixture::openSettings(const QString& location, QSize size, std::map<QString, kit::RouteNode::PageBuilder> pages) {
    using kit::RouteNode;
    std::vector<RouteNode> settings;
    settings.push_back(RouteNode::redirectRoute(u"/app/settings"_s, [](const kit::RouteState&) {
        return std::optional<QString>(u"/app/settings/general"_s);
    }));
    for (const SettingsTabInfo& tab : SettingsTab::tabs()) {
        // Tab entries whose path lies outside /app/settings/ get no route here, so tapping them
        // has to be handled by the strip rather than by navigation.
        if (!tab.path.startsWith(u"/app/settings/"_s)) continue;
        // The lambda captures the path by value, because tab is only a loop reference and does not
        // outlive this iteration.
        RouteNode::PageBuilder builder = [name = tab.path](const kit::RouteState&) { return new NamedPage(name); };
        // count is checked before operator[], because on a missing key operator[] would insert an
        // empty builder. pages is this function's own copy, so the caller's map is untouched.
        if (pages.count(tab.path)) builder = pages[tab.path];
        settings.push_back(RouteNode::route(tab.path, builder, kit::PageKind::Plain).named(tab.path));
    }
    std::vector<RouteNode> routes;
    // The shell wraps whichever tab page is current in a DashboardSettings, which is the widget
    // that frame() looks up.
    routes.push_back(RouteNode::shell([](const kit::RouteState&, QWidget* child) { return new DashboardSettings(child); },
                                      std::move(settings)));
    // Both auth paths are routable, so the log-out test can tell which of the two the router
    // actually passed through.
    for (const QString& path : {u"/auth"_s, u"/auth/login"_s})
        routes.push_back(RouteNode::route(path, [path](const kit::RouteState&) { return new NamedPage(path); },
                                          kit::PageKind::Plain)
                             .named(path));
    open(std::move(routes), location, size);
    // Gives the redirect and the first layout a chance to run before callers inspect the frame.
    spin(30);
}

// Takes the first DashboardSettings under the window, and is null if the shell has not been built.
DashboardSettings* SettingsFixture::frame() const { return window->findChild<DashboardSettings*>(); }

// Returns the first visible widget under the content area whose object name starts with
// /app/settings/. For the default builders this is a NamedPage, whose name the active-tab test
// compares with the tab path. If no such widget is visible, it returns nullptr.
QWidget* SettingsFixture::page() const {
    for (QWidget* w : frame()->content()->findChildren<QWidget*>())
        if (w->isVisible() && w->objectName().startsWith(u"/app/settings/"_s))
            return w;
    return nullptr;
}

}  // namespace settings_test

namespace {

using settings_test::SettingsFixture;

// Lists, in the order of SettingsTab::tabs(), every tab item whose dynamic "active" property is
// true. A correct strip yields exactly one path, so a second entry shows up as a mismatch with the
// expected list.
QStringList activeTabs(SettingsTab* strip) {
    QStringList active;
    for (const SettingsTabInfo& t : SettingsTab::tabs())
        if (strip->item(t.path)->property("active").toBool()) active << t.path;
    return active;
}

struct ActiveCase {
    const char* name;
    const char* location;
    const char* active;   // "" for none
    // Makes gtest print the case name in failures instead of the raw pointers.
    friend void PrintTo(const ActiveCase& c, std::ostream* os) { *os << c.name; }
};
// Each instantiated case opens a fresh fixture, so the cases share no window or router.
class SettingsActiveTab : public SettingsFixture, public ::testing::WithParamInterface<ActiveCase> {};

TEST_P(SettingsActiveTab, MarksTheTabOfTheLocation) {
    // A location carrying a query, such as ?from=menu, must still mark the tab of its path alone.
    openSettings(QString::fromUtf8(GetParam().location));
    SettingsTab* strip = frame()->tabStrip();
    const QString expected = QString::fromUtf8(GetParam().active);
    EXPECT_EQ(activeTabs(strip), expected.isEmpty() ? QStringList() : QStringList{expected});
    // The page name equals the tab path, so this also checks that the redirect case shows the
    // general page and not something else.
    EXPECT_EQ(page()->objectName(), expected);
}

// The name lambda turns each case's name into the test suffix, for example
// Locations/SettingsActiveTab.language/….
INSTANTIATE_TEST_SUITE_P(
    Locations, SettingsActiveTab,
    ::testing::Values(ActiveCase{"settingsRedirectsToGeneral", "/app/settings", "/app/settings/general"},
                      ActiveCase{"language", "/app/settings/language", "/app/settings/language"},
                      ActiveCase{"queryKeepsTheTab", "/app/settings/privacy?from=menu", "/app/settings/privacy"},
                      ActiveCase{"feedback", "/app/settings/feedback", "/app/settings/feedback"}),
    [](const auto& info) { return std::string(info.param.name); });

// Tapping the tab that is already active must neither navigate nor rebuild the page. Comparing
// widget pointers proves the same page instance is still shown. A tap on a different tab must then
// move both the location and the active mark.
TEST_F(SettingsFixture, TappingTheActiveTabKeepsThePage) {
    openSettings(u"/app/settings/account"_s);
    QWidget* before = page();
    click(frame()->tabStrip()->item(u"/app/settings/account"_s));
    spin(30);
    EXPECT_EQ(router->location(), u"/app/settings/account"_s);
    EXPECT_EQ(page(), before);

    click(frame()->tabStrip()->item(u"/app/settings/ai-preference"_s));
    // Navigation to another tab is not assumed to finish within a fixed spin, so the test waits
    // for the location instead.
    EXPECT_TRUE(spinUntil([&] { return router->location() == u"/app/settings/ai-preference"_s; }));
    EXPECT_EQ(activeTabs(frame()->tabStrip()), QStringList{u"/app/settings/ai-preference"_s});
}

// The sign-out entry must clear the signed-in user and end at /auth without ever passing through
// /auth/login.
TEST_F(SettingsFixture, LogOutSignsOutAndOpensTheSignInStartNotItsMarker) {
    signInMember(u"ada@example.org"_s);
    openSettings(u"/app/settings/general"_s);
    QStringList seen;
    // The connection is made after openSettings, so the locations reached while opening settings
    // are not recorded. Only the moves caused by the tap are collected.
    QObject::connect(router.get(), &kit::Router::locationChanged, [&](const QString& l) { seen << l; });
    click(frame()->tabStrip()->item(QString::fromLatin1(SettingsTab::kLogOutPath)));
    EXPECT_TRUE(spinUntil([&] { return router->location() == u"/auth"_s; }));
    EXPECT_FALSE(AuthService::getUser().has_value());
    EXPECT_FALSE(seen.contains(u"/auth/login"_s));
}

// At 420 wide the strip overflows, and opening on the feedback tab makes the strip scroll toward
// it over kScrollMs on the test clock. Sampling halfway checks that the scroll is animated rather
// than a jump. The target is the tab's centre minus half the viewport, clamped to the scroll
// range. For example, a centre at 700 with a 400 viewport gives 500, which becomes bar->maximum()
// if the range ends sooner.
TEST_F(SettingsFixture, CentresTheActiveTabOnANarrowWindow) {
    openSettings(u"/app/settings/feedback"_s, QSize(420, 800));
    SettingsTab* strip = frame()->tabStrip();
    QScrollBar* bar = strip->scrollArea()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the strip must overflow for this case";
    spin(30);
    // The clock is fake, so advancing it by half the duration leaves the animation midway and the
    // value strictly between its start and its end.
    clock.advance(SettingsTab::kScrollMs / 2);
    const int halfway = bar->value();
    clock.advance(SettingsTab::kScrollMs);
    spin(10);
    QWidget* feedback = strip->item(u"/app/settings/feedback"_s);
    // centre is the tab's centre in viewport coordinates: its x inside the scrolled widget minus
    // the scroll offset.
    const int centre = feedback->geometry().center().x() - bar->value();
    const int wanted = std::clamp(feedback->geometry().center().x() - strip->scrollArea()->viewport()->width() / 2,
                                  0, bar->maximum());
    EXPECT_EQ(bar->value(), wanted);
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, wanted);
    // When the target is clamped to the end of the range, the tab cannot sit in the middle of the
    // view, so centring is only checked when the target is not at the maximum.
    if (wanted < bar->maximum()) {
        EXPECT_NEAR(centre, strip->scrollArea()->viewport()->width() / 2, 1);
    }
}

// A window made narrower leaves the active tab where the strip's view no longer reaches: the strip
// scrolls it back into view, and shades the edge with tabs beyond it.
TEST_F(SettingsFixture, AfterAResizeTheActiveTabComesBackIntoView) {
    // Opened wide, the feedback tab is first brought fully into view. Each narrower width then has
    // to bring it back.
    openSettings(u"/app/settings/feedback"_s, QSize(1100, 800));
    SettingsTab* strip = frame()->tabStrip();
    spin(30);
    // Twice the scroll duration lets any running scroll animation finish before the tab's position
    // is read.
    clock.advance(SettingsTab::kScrollMs * 2);
    spin(10);
    QWidget* viewport = strip->scrollArea()->viewport();
    QWidget* active = strip->item(u"/app/settings/feedback"_s);
    // Maps the tab's top-left corner into viewport coordinates and requires the tab's whole
    // rectangle to lie inside the viewport, not just a part of it.
    auto shown = [&] { return viewport->rect().contains(QRect(active->mapTo(viewport, QPoint(0, 0)), active->size())); };
    ASSERT_TRUE(shown());
    // The widths shrink in turn within one window, so the second resize starts from the scroll
    // state the first one left. SCOPED_TRACE tags each failure with its width.
    for (const int width : {600, 450}) {
        SCOPED_TRACE(width);
        window->resize(width, 800);
        spin(30);
        ASSERT_GT(strip->scrollArea()->horizontalScrollBar()->maximum(), 0) << "the strip must overflow for this case";
        clock.advance(SettingsTab::kScrollMs * 2);
        spin(10);
        EXPECT_TRUE(shown()) << "tab at " << active->mapTo(viewport, QPoint(0, 0)).x() << " of " << viewport->width();
        // With the last tab in view on an overflowing strip, the other tabs lie before it, so the
        // left edge has to be shaded.
        EXPECT_TRUE(strip->leftFade()->isVisible());
        EXPECT_GT(strip->leftFade()->width(), 0);
    }
}

// Opened narrow, the strip shows at once that it scrolls: the edge with tabs beyond it is shaded.
TEST_F(SettingsFixture, ANarrowStripShowsAtOnceThatItScrolls) {
    openSettings(u"/app/settings/general"_s, QSize(600, 800));
    SettingsTab* strip = frame()->tabStrip();
    spin(30);
    // Without overflow there would be nothing beyond the edge, and the shade checks below would
    // not apply.
    ASSERT_GT(strip->scrollArea()->horizontalScrollBar()->maximum(), 0) << "the strip must overflow for this case";
    EXPECT_TRUE(strip->rightFade()->isVisible());
    EXPECT_GT(strip->rightFade()->width(), 0);
    // The shade must end exactly at the viewport's right edge, leaving no unshaded gap at the
    // border.
    EXPECT_EQ(strip->rightFade()->geometry().right(), strip->scrollArea()->viewport()->geometry().right());
    // It can be seen: the shade's outer edge is the page's own ground over the last visible tab.
    const QImage shot = strip->grab().toImage();
    // The fade's geometry is relative to the scroll area. Shifting it by the scroll area's
    // position inside the strip puts it in the coordinates of the grabbed image.
    const QRect fade = strip->rightFade()->geometry().translated(strip->scrollArea()->mapTo(strip, QPoint(0, 0)));
    // Samples one pixel just inside the shade's outer edge and one 20 pixels to the left of the
    // shade, on the same row. They differ only if the shade actually changes what is drawn.
    EXPECT_NE(shot.pixelColor(fade.right() - 1, fade.center().y()), shot.pixelColor(fade.left() - 20, fade.center().y()));
}

// The active tab of a narrow strip is in view once the strip has scrolled to it, in either reading
// direction (right to left, the first tabs lie at the right end, where the strip starts).
struct InViewCase {
    const char* name;
    // Set as the application-wide direction before the settings open, so the strip lays out with
    // it from the start.
    Qt::LayoutDirection direction;
    const char* location;
    friend void PrintTo(const InViewCase& c, std::ostream* os) { *os << c.name; }
};
class SettingsTabInView : public SettingsFixture, public ::testing::WithParamInterface<InViewCase> {
protected:
    // The layout direction belongs to the whole application, so it is put back to left-to-right
    // before the base teardown. Otherwise a right-to-left case would leak into later tests.
    void TearDown() override {
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        SettingsFixture::TearDown();
    }
};

TEST_P(SettingsTabInView, TheActiveTabIsShown) {
    // Set before openSettings, because the strip takes its direction when it is built.
    QGuiApplication::setLayoutDirection(GetParam().direction);
    const QString location = QString::fromLatin1(GetParam().location);
    openSettings(location, QSize(420, 800));
    SettingsTab* strip = frame()->tabStrip();
    ASSERT_GT(strip->scrollArea()->horizontalScrollBar()->maximum(), 0) << "the strip must overflow for this case";
    spin(30);
    clock.advance(SettingsTab::kScrollMs * 2);
    spin(10);
    QWidget* viewport = strip->scrollArea()->viewport();
    QWidget* active = strip->item(location);
    // The tab's rectangle in viewport coordinates. Right to left, the first tab starts at the
    // right end, so this checks the mirrored scroll too.
    const QRect shown(active->mapTo(viewport, QPoint(0, 0)), active->size());
    EXPECT_TRUE(viewport->rect().contains(shown)) << "tab at " << shown.x() << ".." << shown.right() << " of "
                                                  << viewport->width();
}

// Right to left, the first, second, middle and last tabs are each checked, because a mirrored
// offset can be right at one end and wrong elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Directions, SettingsTabInView,
    ::testing::Values(InViewCase{"leftToRightFirst", Qt::LeftToRight, "/app/settings/general"},
                      InViewCase{"leftToRightSecond", Qt::LeftToRight, "/app/settings/account"},
                      InViewCase{"leftToRightLast", Qt::LeftToRight, "/app/settings/feedback"},
                      InViewCase{"rightToLeftFirst", Qt::RightToLeft, "/app/settings/general"},
                      InViewCase{"rightToLeftSecond", Qt::RightToLeft, "/app/settings/account"},
                      InViewCase{"rightToLeftMiddle", Qt::RightToLeft, "/app/settings/privacy"},
                      InViewCase{"rightToLeftLast", Qt::RightToLeft, "/app/settings/feedback"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where more tabs lie beyond an edge of a narrow strip, that edge is shaded, so a label the edge cuts reads
// as a tab further along; an edge with nothing beyond it is clear. Right to left the strip starts at the right.
struct FadeCase {
    const char* name;
    Qt::LayoutDirection direction;
    const char* location;
    // Whether the left shade is expected to be visible. right is the same for the right shade.
    bool left;
    bool right;
    friend void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }
};
// Restores the application-wide layout direction for the same reason as SettingsTabInView does.
class SettingsTabFades : public SettingsFixture, public ::testing::WithParamInterface<FadeCase> {
protected:
    void TearDown() override {
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        SettingsFixture::TearDown();
    }
};

TEST_P(SettingsTabFades, ShadeTheEdgesWithTabsBeyond) {
    QGuiApplication::setLayoutDirection(GetParam().direction);
    openSettings(QString::fromLatin1(GetParam().location), QSize(420, 800));
    SettingsTab* strip = frame()->tabStrip();
    ASSERT_GT(strip->scrollArea()->horizontalScrollBar()->maximum(), 0) << "the strip must overflow for this case";
    spin(30);
    clock.advance(SettingsTab::kScrollMs * 2);
    spin(10);
    EXPECT_EQ(strip->leftFade()->isVisible(), GetParam().left);
    EXPECT_EQ(strip->rightFade()->isVisible(), GetParam().right);
    const QRect view = strip->scrollArea()->viewport()->geometry();   // the shades lie over the view's edges
    EXPECT_EQ(strip->leftFade()->geometry().left(), view.left());
    EXPECT_EQ(strip->rightFade()->geometry().right(), view.right());
    // Both shades must stay inside the view even when they are hidden, so a shade never spills
    // over neighbouring widgets.
    for (QWidget* fade : {strip->leftFade(), strip->rightFade()}) EXPECT_TRUE(view.contains(fade->geometry()));
}

// Right to left, general is at the right end with the other tabs to its left, so only the left
// edge is shaded. Feedback is the mirror case.
INSTANTIATE_TEST_SUITE_P(
    Edges, SettingsTabFades,
    ::testing::Values(FadeCase{"leftToRightFirst", Qt::LeftToRight, "/app/settings/general", false, true},
                      FadeCase{"leftToRightMiddle", Qt::LeftToRight, "/app/settings/privacy", true, true},
                      FadeCase{"leftToRightLast", Qt::LeftToRight, "/app/settings/feedback", true, false},
                      FadeCase{"rightToLeftFirst", Qt::RightToLeft, "/app/settings/general", true, false},
                      FadeCase{"rightToLeftLast", Qt::RightToLeft, "/app/settings/feedback", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// On a window wider than the cap, the content is exactly kMaxContentWidth wide and horizontally
// centred in the frame.
TEST_F(SettingsFixture, ContentIsAtMost860Wide) {
    openSettings(u"/app/settings/general"_s, QSize(1400, 800));
    EXPECT_EQ(frame()->content()->width(), DashboardSettings::kMaxContentWidth);
    EXPECT_EQ(frame()->content()->geometry().center().x(), frame()->rect().center().x());
}

// The mouse wheel over any control of a settings page scrolls the page; it never steps a value (a
// drop-down used to save every step of a scroll that merely passed over it).
struct WheelCase {
    const char* name;
    const char* path;
    friend void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name; }
};
class SettingsWheel : public SettingsFixture, public ::testing::WithParamInterface<WheelCase> {
protected:
    // Sends a synthetic vertical wheel event at the widget's centre. The angle delta is 120 per
    // notch, the standard size of one wheel step. A negative count rotates toward the user, which
    // scrolls down. sendEvent delivers it at once, so no spin is needed to process it.
    static void wheel(QWidget* w, int notches) {
        const QPointF at = QRectF(w->rect()).center();
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }
    // A page counts as loaded once none of its SettingsSkeleton placeholders is visible. A page
    // that has none is loaded at once.
    static bool isLoaded(QWidget* page) {
        for (SettingsSkeleton* s : page->findChildren<SettingsSkeleton*>())
            if (s->isVisible()) return false;
        return true;
    }
};

TEST_P(SettingsWheel, ScrollsThePageAndChangesNothing) {
    // Seeds the profile with values, so the drop-downs and fields have real selections that a
    // stray wheel step could change.
    uid = signInMember(u"ada@example.org"_s, u"Ada"_s);
    putDocument(u"users/"_s + uid, {{u"name"_s, u"Ada"_s}, {u"workType"_s, u"other"_s}, {u"work"_s, u"Beekeeper"_s},
                                    {u"otherWork"_s, u"Beekeeper"_s}, {u"persona"_s, u"friendly"_s}});
    // The real page classes replace the NamedPage placeholders, so the controls under test are the
    // ones users see.
    std::map<QString, kit::RouteNode::PageBuilder> pages{
        {u"/app/settings/general"_s, [](const kit::RouteState&) -> QWidget* { return new GeneralSettings; }},
        {u"/app/settings/account"_s, [](const kit::RouteState&) -> QWidget* { return new AccountSettings; }},
        {u"/app/settings/ai-preference"_s, [](const kit::RouteState&) -> QWidget* { return new AIPrefsSettings; }},
        {u"/app/settings/language"_s, [](const kit::RouteState&) -> QWidget* { return new LanguageSettings; }},
        {u"/app/settings/privacy"_s, [](const kit::RouteState&) -> QWidget* { return new PrivacySettings; }},
        {u"/app/settings/feedback"_s, [](const kit::RouteState&) -> QWidget* { return new FeedbackSettings; }}};
    // A short window, so that every page has something to scroll.
    openSettings(QString::fromUtf8(GetParam().path), QSize(1024, 480), pages);
    // The frame's navigator holds the tab pages. topPage is the one currently shown, which is more
    // direct than the visibility scan page() uses.
    auto* pagesNavigator = frame()->findChild<kit::Navigator*>();
    ASSERT_NE(pagesNavigator, nullptr);
    QWidget* shown = pagesNavigator->topPage();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(spinUntil([&] { return isLoaded(shown); }));
    spin(50);
    // A snapshot of the stored profile before any wheel event, to compare against after any
    // delayed save could have run.
    const QVariantMap before = document(u"users/"_s + uid);

    QList<QComboBox*> menus = shown->findChildren<QComboBox*>();
    QList<int> indexes;
    for (QComboBox* m : menus) indexes << m->currentIndex();
    // Picks the first visible scroll area that can actually scroll vertically. bar stays null if
    // none can, and the drop-down check at the end is then skipped.
    QScrollBar* bar = nullptr;
    for (QScrollArea* area : shown->findChildren<QScrollArea*>())
        if (area->isVisible() && area->verticalScrollBar()->maximum() > 0 && !bar) bar = area->verticalScrollBar();

    int controls = 0;
    // A widget is wheeled if it is a type that Qt lets the wheel step (a combo box, a spin box, or
    // a slider other than a scroll bar) or if it takes focus in any way. Hidden widgets are
    // skipped.
    for (QWidget* w : shown->findChildren<QWidget*>()) {
        const bool wheelStepped = qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                                  (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w));
        if (!w->isVisible() || !(wheelStepped || w->focusPolicy() != Qt::NoFocus)) continue;
        ++controls;
        // The notches mix both directions and net two steps down, so a control that steps on the
        // wheel ends on a different value.
        for (int notch : {-1, -1, -1, 1, 1, -1}) wheel(w, notch);
    }
    ASSERT_GT(controls, 0);
    // Moving the clock past twice the save delay lets any debounced save triggered by the wheel
    // fire before the document is compared.
    clock.advance(GeneralSettings::kSaveDelayMs * 2);
    spin(100);
    EXPECT_EQ(document(u"users/"_s + uid), before) << "the profile changed under the wheel";
    for (qsizetype i = 0; i < menus.size(); ++i) EXPECT_EQ(menus[i]->currentIndex(), indexes[i]) << menus[i]->objectName().toStdString();

    // Over a drop-down the wheel moves the page instead.
    if (!menus.isEmpty() && bar) {
        QComboBox* menu = menus.first();
        // Starting at the top means any positive value afterwards can only come from the wheel
        // scrolling down.
        bar->setValue(0);
        const int index = menu->currentIndex();
        wheel(menu, -2);
        EXPECT_GT(bar->value(), 0);
        EXPECT_EQ(menu->currentIndex(), index);
    }
}

// One case per real settings page, each checked in its own short window.
INSTANTIATE_TEST_SUITE_P(Pages, SettingsWheel,
                         ::testing::Values(WheelCase{"general", "/app/settings/general"},
                                           WheelCase{"account", "/app/settings/account"},
                                           WheelCase{"aiPreferences", "/app/settings/ai-preference"},
                                           WheelCase{"language", "/app/settings/language"},
                                           WheelCase{"privacy", "/app/settings/privacy"},
                                           WheelCase{"feedback", "/app/settings/feedback"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
