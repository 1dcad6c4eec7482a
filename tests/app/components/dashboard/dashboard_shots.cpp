// Offscreen pictures of the dashboard side bar, rail, menus, banner and cards in both looks.
//   dashboard_shots <output folder>
#include "../../core/app_test_support.h"

#include "app/components/dashboard/collapsed_sidebar_rail.h"
#include "app/components/dashboard/dashboard_drawer.h"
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
        auto* menu = ThreadItemMenu::open(items[1]->menuButton(), {u"me"_s, items[1]->thread().id, items[1]->title(), false,
                                                                  threadhistory::isGroup(items[1]->thread().data)}, dark);
        QApplication::processEvents();
        menu->choose(threadmenu::Action::More);
        for (int i = 0; i < 30; ++i) QApplication::processEvents();
        QThread::msleep(300);
        for (int i = 0; i < 30; ++i) QApplication::processEvents();
        root.grab().save(dir + u"/menu_"_s + tag + u".png"_s);
        menu->close();
    }
    ForegroundNotificationBanner::showIn(root.overlay(), u"Kofi replied in Family reunion planning"_s,
                                         u"Sounds good! I'll bring the drums and the speakers, and ask Ama about the hall."_s,
                                         {}, [] {}, [] {});
    for (int i = 0; i < 40; ++i) {
        QApplication::processEvents();
        QThread::msleep(15);
    }
    root.grab().save(dir + u"/banner_"_s + tag + u".png"_s);
    if (member && drawer->accountCard()) {
        drawer->accountCard()->showMenu();
        for (int i = 0; i < 30; ++i) {
            QApplication::processEvents();
            QThread::msleep(15);
        }
        root.grab().save(dir + u"/account_menu_"_s + tag + u".png"_s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"/tmp/dashboard_shots"_s;
    QDir().mkpath(dir);
    for (bool dark : {false, true})
        for (bool member : {false, true}) shoot(dir, dark, member);
    return 0;
}
