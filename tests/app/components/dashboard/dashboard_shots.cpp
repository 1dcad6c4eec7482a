// Offscreen pictures of the dashboard side bar, rail, menus, banner and cards in both looks.
//   dashboard_shots <output folder>
#include "../../core/app_test_support.h"

#include "app/components/dashboard/collapsed_sidebar_rail.h"
#include "app/components/dashboard/dashboard_drawer.h"
#include "app/components/chat/vorn_app_bar.h"
#include "app/components/dashboard/dashboard_layout.h"
#include "app/components/dashboard/group_chat_header_menu.h"
#include "app/components/dashboard/rotating_wheel.h"
#include "app/components/dashboard/suggestions.h"
#include "app/pages/dashboard/home/dashboard_home.h"
#include "app/utils/home_rules.h"
#include "app/pages/onboarding/onboarding_screen.h"
#include "app/pages/splash/splash_screen.h"
#include "kit/async/clock.h"

#include <QLabel>
#include <QVBoxLayout>
#include "app/components/dashboard/thread_history_list.h"
#include "app/components/dashboard/thread_item_menu.h"
#include "app/components/dashboard/thread_list_item.h"
#include "app/components/dashboard/user_info_ui.h"
#include "app/components/notifications/foreground_notification_banner.h"
#include "app/models/document_fields.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// Timestamps are counted back from the current time, so each run has the same spread of ages:
// today, yesterday, 5, 20, 40 and 70 days. The set also covers a pinned thread, a group, one named
// only by its first prompt and one with no text at all.
QList<ThreadDoc> sampleThreads() {
    const QDateTime now = QDateTime::currentDateTime();
    const auto ts = [&](int daysAgo) { return docfields::timestampFromDateTime(now.addDays(-daysAgo)); };
    return {
        {u"p"_s, {{u"title"_s, u"Yoruba proverbs for a wedding toast"_s}, {u"isPinned"_s, true}, {u"createdAt"_s, ts(40)}}},
        {u"a"_s, {{u"title"_s, u"Translate a letter into Twi"_s}, {u"createdAt"_s, ts(0)}}},
        {u"g"_s, {{u"title"_s, u"Family reunion planning"_s}, {u"isGroup"_s, true}, {u"createdAt"_s, ts(0)}}},
        {u"b"_s, {{u"firstPrompt"_s, u"History of the Ashanti kingdom"_s}, {u"createdAt"_s, ts(1)}}},
        {u"c"_s, {{u"title"_s, u"Jollof rice for twelve"_s}, {u"createdAt"_s, ts(5)}}},
        {u"d"_s, {{u"title"_s, u"Highlife rhythms explained"_s}, {u"createdAt"_s, ts(20)}}},
        {u"e"_s, {{u"createdAt"_s, ts(70)}}},
    };
}

// Takes up to four pictures for one look and one account kind: the drawer and rail side by side,
// the thread menu, the notification banner, and, for a member, the account menu. Each is saved
// under a tag such as "dark_guest".
void shoot(const QString& dir, bool dark, bool member) {
    testsupport::RootView root(QSize(1024, 760), dark);
    auto* row = new QHBoxLayout(&root);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* drawer = new DashboardDrawer(u"me"_s, dark, [] {}, [] {}, &root);
    drawer->setFixedWidth(DashboardDrawer::kWidth);
    if (member)
        drawer->setAccount(AccountSnapshot{u"Adaeze Okafor"_s, u"adaeze.okafor@example.org"_s, std::nullopt, false});
    else
        drawer->setAccount(AccountSnapshot{std::nullopt, std::nullopt, std::nullopt, true});
    drawer->history()->setThreads(sampleThreads());
    drawer->history()->setActiveThreadId(u"a"_s);
    row->addWidget(drawer);
    auto* rail = new CollapsedSidebarRail(u"adaeze"_s, dark, [] {}, [] {}, &root);
    rail->setMember(member);
    row->addWidget(rail);
    row->addStretch(1);
    root.show();
    QApplication::processEvents();
    const QString tag = (dark ? u"dark"_s : u"light"_s) + (member ? u"_member"_s : u"_guest"_s);
    root.grab().save(dir + u"/sidebar_"_s + tag + u".png"_s);

    auto items = drawer->history()->items();
    if (!items.isEmpty()) {
        // The menu is opened on the second row of the history list, with the values that row
        // shows.
        auto* menu = ThreadItemMenu::open(items[1]->menuButton(), {u"me"_s, items[1]->thread().id, items[1]->title(), false,
                                                                  threadhistory::isGroup(items[1]->thread().data)}, dark);
        QApplication::processEvents();
        menu->choose(threadmenu::Action::More);
        // No manual clock is used in this function, so the menu's change after More is given real
        // time to run: events are pumped, then 300 ms of sleep, then more pumping.
        for (int i = 0; i < 30; ++i) QApplication::processEvents();
        QThread::msleep(300);
        for (int i = 0; i < 30; ++i) QApplication::processEvents();
        root.grab().save(dir + u"/menu_"_s + tag + u".png"_s);
        menu->close();
    }
    ForegroundNotificationBanner::showIn(root.overlay(), u"Kofi replied in Family reunion planning"_s,
                                         u"Sounds good! I'll bring the drums and the speakers, and ask Ama about the hall."_s,
                                         {}, [] {}, [] {});
    // About 600 ms of pumping and sleeping lets the banner's entry motion play out in real time
    // before the grab.
    for (int i = 0; i < 40; ++i) {
        QApplication::processEvents();
        QThread::msleep(15);
    }
    root.grab().save(dir + u"/banner_"_s + tag + u".png"_s);
    // The account card may be absent, so the menu picture is skipped rather than dereferencing
    // null.
    if (member && drawer->accountCard()) {
        drawer->accountCard()->showMenu();
        for (int i = 0; i < 30; ++i) {
            QApplication::processEvents();
            QThread::msleep(15);
        }
        root.grab().save(dir + u"/account_menu_"_s + tag + u".png"_s);
    }
}

// The frame: wide collapsed (rail) and narrow with the drawer open, with the home page's wheel and chips.
void shootFrame(const QString& dir, bool dark) {
    // Shoots the frame at two widths, 1100 and 600. A manual clock per pass means animations move
    // only by the explicit 400 ms advances, so each grab shows a finished state.
    for (bool narrow : {false, true}) {
        kit::ScopedManualClock clock;
        testsupport::RootView root(narrow ? QSize(600, 760) : QSize(1100, 760), dark);
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->addStretch(1);
        col->addWidget(new RotatingWheel(body), 0, Qt::AlignHCenter);
        col->addSpacing(24);
        auto* hello = new QLabel(homerules::greeting(u""_s, u"Adaeze Okafor"_s, u""_s).value_or(QString()), body);
        QFont f = hello->font();
        f.setPixelSize(narrow ? 22 : 26);
        f.setWeight(QFont::DemiBold);
        hello->setFont(f);
        hello->setAlignment(Qt::AlignCenter);
        hello->setWordWrap(true);
        col->addWidget(hello);
        col->addSpacing(24);
        QStringList labels = {u"Write an email"_s, u"Summarize document"_s, u"Write code"_s,
                              u"Edit image"_s, u"Translate language"_s, u"Random tip for you"_s};
        auto* chips = new Suggestions(labels, dark, body);
        col->addWidget(chips);
        col->addStretch(2);
        auto* bar = new QWidget;
        bar->setFixedHeight(48);
        // The 48-pixel bar is given to the layout only in the narrow pass. The wide pass passes
        // null.
        auto* layout = new DashboardLayout(narrow ? bar : nullptr, body, &root);
        layout->setGeometry(root.rect());
        layout->setUser(u"me"_s, AccountSnapshot{u"Adaeze Okafor"_s, u"adaeze@example.org"_s, std::nullopt, false});
        // drawer() may be null, so threads are set only when the layout has one. In the narrow
        // pass the mobile drawer gets them after it opens.
        if (layout->drawer()) layout->drawer()->history()->setThreads(sampleThreads());
        root.show();
        QApplication::processEvents();
        const QString tag = (dark ? u"dark"_s : u"light"_s);
        if (narrow) {
            layout->openDrawer();
            clock.advance(400);
            layout->mobileDrawer()->history()->setThreads(sampleThreads());
            QApplication::processEvents();
            root.grab().save(dir + u"/frame_narrow_drawer_"_s + tag + u".png"_s);
            layout->closeDrawer();
            clock.advance(400);
            QApplication::processEvents();
            root.grab().save(dir + u"/frame_narrow_"_s + tag + u".png"_s);
        } else {
            root.grab().save(dir + u"/frame_wide_"_s + tag + u".png"_s);
            layout->setCollapsed(true);
            clock.advance(400);
            QApplication::processEvents();
            root.grab().save(dir + u"/frame_wide_collapsed_"_s + tag + u".png"_s);
        }
    }
}

// The start pages on their own (no host: the onboarding pager shows once its flag read has failed).
void shootStart(const QString& dir) {
    kit::ScopedManualClock clock;
    // Both pages are built before the loop. Each is then moved into its own root by the layout and
    // destroyed with that root at the end of its pass.
    for (const auto& [name, page] : {std::pair<QString, QWidget*>{u"splash"_s, new SplashScreen},
                                     std::pair<QString, QWidget*>{u"onboarding"_s, new OnboardingScreen}}) {
        testsupport::RootView root(QSize(1024, 760), false);
        auto* l = new QVBoxLayout(&root);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(page);
        root.show();
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        // After 20 event pumps, a 300 ms clock advance moves each start page on before it is
        // grabbed.
        clock.advance(300);
        root.grab().save(dir + u"/start_"_s + name + u".png"_s);
    }
    for (bool dark : {false, true}) {
        testsupport::RootView root(QSize(900, 700), dark);
        auto* l = new QVBoxLayout(&root);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new DashboardHome);
        root.show();
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        root.grab().save(dir + u"/home_"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s);
    }
}

// The conversation app bar with its menu open: a one-to-one thread of the viewer's own and a group of
// someone else's.
void shootHeaderMenu(const QString& dir) {
    // install runs once, before any VornAppBar here is built. Each bar's menu button is then
    // looked up as a GroupChatHeaderMenu child.
    GroupChatHeaderMenu::install();
    for (bool dark : {false, true})
        for (bool group : {false, true}) {
            testsupport::RootView root(QSize(1024, 560), dark);
            auto* l = new QVBoxLayout(&root);
            l->setContentsMargins(0, 0, 0, 0);
            VornAppBar::Fields fields;
            fields.isThreadView = true;
            fields.threadId = u"t1"_s;
            fields.title = group ? u"Family reunion planning"_s : u"Translate a letter into Twi"_s;
            fields.isGroup = group;
            // The one-to-one thread is the viewer's own. The group belongs to "kofi", so the two
            // menus show for different owners.
            fields.isOwner = !group;
            if (group) fields.authorId = u"kofi"_s;
            auto* bar = new VornAppBar(fields, &root);
            l->addWidget(bar);
            l->addStretch(1);
            root.show();
            for (int i = 0; i < 20; ++i) QApplication::processEvents();
            // If the bar has no such child, the picture is still saved, with the menu closed.
            if (auto* button = bar->findChild<GroupChatHeaderMenu*>()) button->open();
            for (int i = 0; i < 20; ++i) QApplication::processEvents();
            root.grab().save(dir + u"/header_menu_"_s + (group ? u"group_"_s : u"own_"_s) + (dark ? u"dark"_s : u"light"_s) +
                             u".png"_s);
        }
}

}  // namespace

void shootLanguages(const QString& dir, const QStringList& codes);   // language_shots.cpp

// Writes to the folder given as the first argument, or to /tmp/dashboard_shots by default. The
// second argument "--languages" turns the run into a language-shots-only run for the codes that
// follow.
int main(int argc, char** argv) {
    // The offscreen platform is set before QApplication is built, because the platform is chosen
    // when the application is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"/tmp/dashboard_shots"_s;
    QDir().mkpath(dir);
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == u"--languages"_s) {
        testsupport::loadResources();
        QStringList codes;
        for (int i = 3; i < argc; ++i) codes << QString::fromLocal8Bit(argv[i]);
        shootLanguages(dir, codes);
        return 0;
    }
    // Resources are loaded only after the side bar and frame shots, just before the start pages
    // and header menus that follow.
    for (bool dark : {false, true})
        for (bool member : {false, true}) shoot(dir, dark, member);
    for (bool dark : {false, true}) shootFrame(dir, dark);
    testsupport::loadResources();
    shootStart(dir);
    shootHeaderMenu(dir);
    return 0;
}
