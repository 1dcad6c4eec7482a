// The dashboard in Arabic: the window reads right to left, so the side bar stands on the right and
// the composer's send button on the left; switching back to English restores left to right at once,
// without rebuilding the pages.
#include "app/components/chat/custom_chat_box.h"
#include "app/components/dashboard/dashboard_drawer.h"
#include "app/components/dashboard/dashboard_layout.h"
#include "app/components/dashboard/thread_history_list.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/supported_locales.h"
#include "app/pages/dashboard/dashboard_shell.h"
#include "app/pages/dashboard/home/dashboard_home.h"
#include "kit/router/shell_navigation.h"
#include "tests/app/pages/dashboard/dashboard_backend_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

using namespace Qt::StringLiterals;
using dashboard_test::NamedPage;

namespace {

kit::RouteNode page(const QString& path) {
    return kit::RouteNode::route(path, [path](const kit::RouteState&) { return new NamedPage(path); }, kit::PageKind::Plain)
        .named(path);
}

class MirroredDashboardTest : public dashboard_test::DashboardBackendFixture {
protected:
    void TearDown() override {
        useLanguage(u"en"_s);
        DashboardBackendFixture::TearDown();
    }
    // As the root applies a language: the direction first, then the text table.
    static void useLanguage(const QString& code) {
        const AppLocale locale = resolveLocale(parseLocaleFromCode(code));
        QGuiApplication::setLayoutDirection(layoutDirectionFor(locale));
        LocalizationScope::instance().install(AppLocalizations::delegate.load(locale));
        QApplication::processEvents();
    }
    void start() {
        std::vector<std::vector<kit::RouteNode>> branches;
        branches.push_back({kit::RouteNode::route(u"/app"_s, [](const kit::RouteState&) { return new DashboardHome; },
                                                  kit::PageKind::Plain)
                                .named(u"/app"_s)});
        for (const QString& path : {u"/app/search"_s, u"/app/images"_s, u"/app/projects"_s, u"/app/settings/general"_s})
            branches.push_back({page(path)});
        std::vector<kit::RouteNode> routes;
        routes.push_back(page(u"/auth"_s));
        routes.push_back(kit::RouteNode::statefulShell(
            [](const kit::RouteState&, kit::ShellNavigation* n) -> QWidget* { return new DashboardShell(n); },
            std::move(branches)));
        open(std::move(routes), u"/app"_s, QSize(1100, 800));
        shell = window->findChild<DashboardShell*>();
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(spinUntil([&] { return (home = window->findChild<DashboardHome*>()) && home->isVisible(); }));
        ASSERT_TRUE(spinUntil([&] { return shell->frame()->drawer() && shell->frame()->drawer()->isVisible(); }));
    }
    QRect inWindow(const QWidget* w) const { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); }

    DashboardShell* shell = nullptr;
    DashboardHome* home = nullptr;
};

TEST_F(MirroredDashboardTest, ArabicPutsTheSideBarRightAndSendLeftAndEnglishPutsThemBack) {
    signInMember(u"ada@example.org"_s, u"Ada"_s);
    start();
    home->controller().setText(u"مرحبا"_s);   // the send button shows once there is text
    QAbstractButton* send = home->composer()->sendButton();
    ASSERT_TRUE(spinUntil([&] { return send->isVisible(); }));
    const int w = window->width();

    useLanguage(u"ar"_s);
    ASSERT_TRUE(window->isRightToLeft());
    const QRect side = inWindow(shell->frame()->drawer());
    EXPECT_EQ(side.right(), w - 1);
    EXPECT_EQ(side.width(), DashboardLayout::kExpandedWidth);
    EXPECT_LT(inWindow(home).right(), side.left());   // the page beside it, on the left
    const QRect box = inWindow(home->composer());
    EXPECT_LT(inWindow(send).center().x(), box.center().x());

    useLanguage(u"en"_s);
    EXPECT_FALSE(window->isRightToLeft());
    EXPECT_EQ(inWindow(shell->frame()->drawer()).left(), 0);
    EXPECT_GT(inWindow(home).left(), DashboardLayout::kExpandedWidth - 1);
    EXPECT_GT(inWindow(send).center().x(), inWindow(home->composer()).center().x());
}

}  // namespace

// The empty history's line is longer than the side bar is wide in some languages: it wraps inside the
// side bar instead of being cut at its edge.
TEST_F(MirroredDashboardTest, TheEmptyHistoryWrapsInsideTheSideBar) {
    useLanguage(u"fr"_s);
    signInMember(u"ada@example.org"_s, u"Ada"_s);
    start();
    ThreadHistoryList* history = shell->frame()->drawer()->history();
    ASSERT_TRUE(spinUntil([&] { return history->state() == ThreadHistoryList::State::Empty; }));
    spin(50);
    auto* text = history->findChild<QLabel*>(u"historyEmpty"_s);
    ASSERT_TRUE(text && text->isVisible());
    EXPECT_EQ(text->text(), u"Aucune discussion pour l’instant. Dites quelque chose !"_s);
    EXPECT_EQ(testsupport::widgetsOutside(history), QStringList());
    EXPECT_LE(text->mapTo(history->viewport(), QPoint(text->width(), 0)).x(), history->viewport()->width());
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every line of it shows";
}
