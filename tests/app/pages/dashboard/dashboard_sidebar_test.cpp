// The dashboard's side bar against the embedded backend: the history follows the live query (a
// thread made elsewhere appears), and pin, rename and delete from the row menu reach the store; the
// narrow drawer closes before a row opens; log-out lands on the sign-in page at once.
#include "app/components/dashboard/chat_dialog_frame.h"
#include "app/components/dashboard/dashboard_drawer.h"
#include "app/components/dashboard/dashboard_layout.h"
#include "app/components/dashboard/thread_history_list.h"
#include "app/components/dashboard/thread_item_menu.h"
#include "app/components/dashboard/thread_list_item.h"
#include "app/components/dashboard/user_info_ui.h"
#include "app/components/dashboard/user_options.h"
#include "app/components/form/custom_button.h"
#include "app/components/form/custom_input.h"
#include "app/pages/auth/login_screen.h"
#include "app/pages/dashboard/dashboard_shell.h"
#include "app/pages/dashboard/own_session_watch.h"
#include "app/providers/providers.h"
#include "backend/analytics/analytics_log.h"
#include "backend/docstore/document_store.h"
#include "app/services/auth_service.h"
#include "app/services/chat_service.h"
#include "app/services/vornbook_service.h"
#include "backend/settings/deployment_settings.h"
#include "kit/overlay/modal_route.h"
#include "host/scripted_input.h"
#include "kit/router/shell_navigation.h"
#include "tests/app/pages/dashboard/dashboard_backend_fixture.h"
#include "tests/support/await.h"
#include "kit/widgets/elided_label.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using dashboard_test::NamedPage;
using test_support::await;

namespace {

kit::RouteNode page(const QString& path) {
    return kit::RouteNode::route(path, [path](const kit::RouteState&) { return new NamedPage(path); }, kit::PageKind::Plain)
        .named(path);
}

class SideBarTest : public dashboard_test::DashboardBackendFixture {
protected:
    void start(QSize size = QSize(1100, 800)) {
        std::vector<kit::RouteNode> routes;
        for (kit::RouteNode& extra : extraRoutes) routes.push_back(std::move(extra));   // first: they win
        extraRoutes.clear();
        routes.push_back(page(u"/auth"_s));
        routes.push_back(page(u"/app/threads/:threadId"_s));
        std::vector<std::vector<kit::RouteNode>> branches;
        for (const QString& path : {u"/app"_s, u"/app/search"_s, u"/app/images"_s, u"/app/projects"_s, u"/app/settings/general"_s})
            branches.push_back({page(path)});
        routes.push_back(kit::RouteNode::statefulShell(
            [](const kit::RouteState&, kit::ShellNavigation* n) -> QWidget* { return new DashboardShell(n); },
            std::move(branches)));
        open(std::move(routes), u"/app"_s, size);
        shell = window->findChild<DashboardShell*>();
        ASSERT_NE(shell, nullptr);
    }
    DashboardDrawer* drawer() {
        DashboardLayout* frame = shell->frame();
        return frame->isWide() ? frame->drawer() : frame->mobileDrawer();
    }
    ThreadHistoryList* history() { return drawer() ? drawer()->history() : nullptr; }
    std::vector<kit::RouteNode> extraRoutes;   // further routes the next start() adds
    // The rows' titles in display order.
    QStringList titles() {
        QStringList out;
        if (!history()) return out;
        auto items = history()->items();
        std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        for (ThreadListItem* item : items) out << item->title();
        return out;
    }
    bool showsTitles(const QStringList& expected) {
        return spinUntil([&] { return titles() == expected; });
    }
    // What the side bar shows, and for whom, for a failure's message.
    std::string sideBar() {
        if (!drawer()) return "no side bar";
        const QString text = drawer()->objectName() + u": state "_s + QString::number(int(history()->state())) +
                             u", titles "_s + titles().join(u'|');
        return text.toStdString();
    }
    ThreadListItem* row(const QString& title) {
        for (ThreadListItem* item : history()->items())
            if (item->title() == title) return item;
        return nullptr;
    }
    void chooseFromMenu(const QString& title, threadmenu::Action action) {
        ThreadListItem* item = row(title);
        ASSERT_NE(item, nullptr) << title.toStdString();
        QTest::mouseClick(item->menuButton(), Qt::LeftButton);
        ThreadItemMenu* menu = nullptr;   // the open one (a closed menu may still await its deletion)
        for (ThreadItemMenu* m : window->findChildren<ThreadItemMenu*>())
            if (m->isVisible()) menu = m;
        ASSERT_NE(menu, nullptr);
        menu->choose(action);
    }
    QString newThread(const QString& uid, const QString& prompt) { return await(ChatService::createThread(uid, prompt)); }

    DashboardShell* shell = nullptr;
};

TEST_F(SideBarTest, HistoryFollowsTheLiveQuery) {
    const QString uid = signInMember(u"ada@example.org"_s, u"Ada Lovelace"_s);
    start();
    ASSERT_TRUE(spinUntil([&] { return history() && history()->state() == ThreadHistoryList::State::Empty; }));
    // Threads made elsewhere (the home page, another window) appear without any action here.
    newThread(uid, u"Plan a trip to Accra"_s);
    EXPECT_TRUE(showsTitles({u"Plan a trip to Accra"_s}));
    newThread(uid, u"Jollof rice for twelve"_s);
    EXPECT_TRUE(showsTitles({u"Jollof rice for twelve"_s, u"Plan a trip to Accra"_s})) << titles().join(u'|').toStdString();
    EXPECT_EQ(history()->headings(), QStringList{u"Today"_s});
    // A row draws its title: it says it to assistive technology (and is found by it), beside its menu button.
    ThreadListItem* item = row(u"Plan a trip to Accra"_s);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->menuButton()->isVisible());
    EXPECT_EQ(shownText(item), u"Plan a trip to Accra"_s);
}

TEST_F(SideBarTest, PinRenameAndDeleteFromTheRowMenu) {
    const QString uid = signInMember(u"ada@example.org"_s);
    const QString first = newThread(uid, u"Plan a trip to Accra"_s);
    newThread(uid, u"Jollof rice for twelve"_s);
    start();
    ASSERT_TRUE(showsTitles({u"Jollof rice for twelve"_s, u"Plan a trip to Accra"_s}));

    // Pin: the older thread moves to the top, with the toast saying so.
    chooseFromMenu(u"Plan a trip to Accra"_s, threadmenu::Action::TogglePin);
    EXPECT_TRUE(showsTitles({u"Plan a trip to Accra"_s, u"Jollof rice for twelve"_s})) << titles().join(u'|').toStdString();
    EXPECT_TRUE(document(u"users/%1/threads/%2"_s.arg(uid, first)).value(u"isPinned"_s).toBool());
    EXPECT_TRUE(spinUntil([&] { return toastText() == u"Thread pinned"_s; })) << toastText().toStdString();

    // Rename through its dialog.
    chooseFromMenu(u"Jollof rice for twelve"_s, threadmenu::Action::Rename);
    auto* dialog = waitFor<ChatDialogFrame>(u"RenameChatModal"_s);
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<CustomInput*>(u"RenameChatField"_s);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), u"Jollof rice for twelve"_s);
    field->lineEdit()->setText(u"  Jollof for the reunion  "_s);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);   // submitting the field saves
    EXPECT_TRUE(showsTitles({u"Plan a trip to Accra"_s, u"Jollof for the reunion"_s})) << titles().join(u'|').toStdString();
    EXPECT_TRUE(spinUntil([&] { return toastText() == u"Chat Renamed"_s; })) << toastText().toStdString();

    // Delete through its dialog: the row goes and the dashboard is shown.
    chooseFromMenu(u"Plan a trip to Accra"_s, threadmenu::Action::Delete);
    auto* confirm = waitFor<ChatDialogFrame>(u"DeleteChatModal"_s);
    ASSERT_NE(confirm, nullptr);
    confirm->primaryButton()->click();
    EXPECT_TRUE(showsTitles({u"Jollof for the reunion"_s})) << titles().join(u'|').toStdString();
    EXPECT_TRUE(document(u"users/%1/threads/%2"_s.arg(uid, first)).isEmpty());
    EXPECT_EQ(router->location(), u"/app"_s);
}

TEST_F(SideBarTest, AFailedPinChangesNothingAndSaysNothing) {
    const QString uid = signInMember(u"ada@example.org"_s);
    newThread(uid, u"Plan a trip to Accra"_s);
    start();
    ASSERT_TRUE(showsTitles({u"Plan a trip to Accra"_s}));
    const QString before = toastText();
    takeStoreDown();
    chooseFromMenu(u"Plan a trip to Accra"_s, threadmenu::Action::TogglePin);
    spin(100);
    EXPECT_EQ(toastText(), before);
    EXPECT_FALSE(threadhistory::isPinned(row(u"Plan a trip to Accra"_s)->thread().data));
}

TEST_F(SideBarTest, NarrowDrawerClosesBeforeARowOpens) {
    const QString uid = signInMember(u"ada@example.org"_s);
    const QString id = newThread(uid, u"Plan a trip to Accra"_s);
    start(QSize(800, 700));
    ASSERT_FALSE(shell->frame()->isWide());
    shell->frame()->openDrawer();
    ASSERT_TRUE(showsTitles({u"Plan a trip to Accra"_s})) << sideBar() << " for " << uid.toStdString();
    QTest::mouseClick(row(u"Plan a trip to Accra"_s), Qt::LeftButton);
    EXPECT_FALSE(shell->frame()->isDrawerOpen());
    EXPECT_TRUE(spinUntil([&] { return router->location() == u"/app/threads/"_s + id; }));
}

// From the narrow drawer a row's dialog opens as a bottom sheet over the dashboard: the drawer closes
// first, the sheet's content spans the sheet with its handle in the middle, and the sheet stays once
// the drawer has gone (and works: the rename is saved).
struct DrawerSheetCase {
    const char* name;
    threadmenu::Action action;
    const char* dialog;
    friend void PrintTo(const DrawerSheetCase& c, std::ostream* os) { *os << c.name; }
};
class DrawerSheet : public SideBarTest, public ::testing::WithParamInterface<DrawerSheetCase> {};

TEST_P(DrawerSheet, TheDrawerClosesAndTheSheetSpansTheWindow) {
    const QString uid = signInMember(u"ada@example.org"_s);
    const QString id = newThread(uid, u"Plan a trip to Accra"_s);
    start(QSize(600, 800));
    ASSERT_FALSE(shell->frame()->isWide());
    shell->frame()->openDrawer();
    clock.advance(400);
    ASSERT_TRUE(showsTitles({u"Plan a trip to Accra"_s}));
    chooseFromMenu(u"Plan a trip to Accra"_s, GetParam().action);
    EXPECT_FALSE(shell->frame()->isDrawerOpen());
    auto* frame = waitFor<ChatDialogFrame>(QString::fromUtf8(GetParam().dialog));
    ASSERT_NE(frame, nullptr);
    clock.advance(600);
    spin(50);
    EXPECT_EQ(shell->frame()->mobileDrawer(), nullptr) << "the drawer is gone, not open behind the sheet";
    kit::ModalRoute* route = kit::ModalRoute::of(frame);
    ASSERT_NE(route, nullptr) << "the sheet stays when the drawer goes";
    ASSERT_EQ(route->options().kind, kit::ModalOptions::Kind::BottomSheet);
    QWidget* panel = route->panel();
    EXPECT_EQ(panel->width(), window->width());
    EXPECT_EQ(frame->mapTo(panel, QPoint(0, 0)).x(), 0);
    EXPECT_EQ(frame->width(), panel->width());
    QWidget* handle = nullptr;
    for (QWidget* w : frame->findChildren<QWidget*>())
        if (w->size() == QSize(36, 4)) handle = w;
    ASSERT_NE(handle, nullptr);
    EXPECT_NEAR(handle->mapTo(panel, QPoint(18, 0)).x(), panel->width() / 2, 1);
    if (GetParam().action == threadmenu::Action::Rename) {
        auto* field = frame->findChild<CustomInput*>(u"RenameChatField"_s);
        ASSERT_NE(field, nullptr);
        field->lineEdit()->setText(u"Accra in May"_s);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        EXPECT_TRUE(spinUntil([&] { return document(u"users/%1/threads/%2"_s.arg(uid, id)).value(u"title"_s) == u"Accra in May"_s; }));
    } else {
        frame->cancelButton()->click();
        clock.advance(400);
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, DrawerSheet,
                         ::testing::Values(DrawerSheetCase{"rename", threadmenu::Action::Rename, "RenameChatModal"},
                                           DrawerSheetCase{"delete", threadmenu::Action::Delete, "DeleteChatModal"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SideBarTest, ResizingAcross840SwitchesBetweenSideBarAndDrawer) {
    signInMember(u"ada@example.org"_s);
    start(QSize(1100, 800));
    EXPECT_TRUE(shell->frame()->isWide());
    EXPECT_NE(shell->frame()->drawer(), nullptr);
    window->resize(839, 800);
    ASSERT_TRUE(spinUntil([&] { return !shell->frame()->isWide(); }));
    EXPECT_EQ(shell->frame()->drawer(), nullptr);
    window->resize(840, 800);
    ASSERT_TRUE(spinUntil([&] { return shell->frame()->isWide(); }));
    EXPECT_NE(shell->frame()->drawer(), nullptr);
}

// The notebook is offered only by a deployment that names its address: without one (a fresh install)
// neither the side bar nor its collapsed rail shows the entry, whose every use would fail, and no token
// is fetched for it.
TEST_F(SideBarTest, TheNotebookIsOfferedOnlyWhenItsAddressIsConfigured) {
    const QString uid = signInMember(u"ada@example.org"_s);
    for (const bool configured : {false, true}) {
        SCOPED_TRACE(configured ? "with an address" : "without an address");
        VornBookService::cache().clear();
        setNotebookHost(configured ? u"book.example.org"_s : QString());
        start();
        ASSERT_TRUE(spinUntil([&] { return drawer() && drawer()->isVisible(); }));
        EXPECT_EQ(drawer()->entryWidget(DashboardDrawer::Entry::VornBook)->isVisible(), configured);
        shell->frame()->setCollapsed(true);
        clock.advance(DashboardLayout::kAnimationMs + 50);
        ASSERT_TRUE(spinUntil([&] { return shell->frame()->rail() && shell->frame()->rail()->isVisible(); }));
        auto* book = shell->frame()->rail()->findChild<QWidget*>(u"railVornBook"_s);
        ASSERT_NE(book, nullptr);
        EXPECT_EQ(book->isVisible(), configured);
        // A token is fetched for a configured notebook (as soon as the call comes back), none otherwise.
        const auto hasToken = [&] { return VornBookService::cache().freshToken(uid, clock.nowMs()).has_value(); };
        if (configured)
            EXPECT_TRUE(spinUntil(hasToken)) << "no token for a configured notebook";
        else
            EXPECT_TRUE(staysFalse(hasToken, 100)) << "a token was fetched for a notebook that is not there";
        EXPECT_EQ(hasToken(), configured);
        window.reset();
        router.reset();
    }
    setNotebookHost({});
}

TEST_F(SideBarTest, AShownSideBarFetchesTheNotebookTokenAheadForMembersOnly) {
    setNotebookHost(u"book.example.org"_s);
    VornBookService::cache().clear();
    await(AuthService::auth().signInAnonymously());
    start();
    spin(100);
    EXPECT_FALSE(VornBookService::cache().freshToken(AuthService::getUser()->uid, clock.nowMs())) << "a guest gets none";
    window.reset();
    router.reset();
    const QString uid = signInMember(u"ada@example.org"_s);
    start();
    EXPECT_TRUE(spinUntil([&] { return VornBookService::cache().freshToken(uid, clock.nowMs()).has_value(); }));
    setNotebookHost({});
}

TEST_F(SideBarTest, LogOutLandsOnSignInAtOnceWhileTheSignOutRuns) {
    signInMember(u"ada@example.org"_s, u"Ada Lovelace"_s);
    start();
    ASSERT_TRUE(spinUntil([&] { return drawer() && drawer()->accountCard(); }));
    int logOut = -1;
    for (int i = 0; i < UserOptions::entries().size(); ++i)
        if (UserOptions::entries()[i].labelKey == u"log_out"_s) logOut = i;
    ASSERT_GE(logOut, 0);
    Q_EMIT drawer()->accountCard()->menuEntryChosen(logOut);
    EXPECT_EQ(router->location(), u"/auth"_s);
    EXPECT_TRUE(spinUntil([] { return !AuthService::getUser().has_value(); }));
}

// A hovered entry of the dark side bar is one rounded box behind its icon and label: the label draws
// no box of its own inside it.
TEST_F(SideBarTest, AHoveredEntryIsOneBoxBehindItsIconAndLabel) {
    signInMember(u"ada@example.org"_s, u"Ada Lovelace"_s);
    start();
    window->setDark(true);
    spin(30);
    QWidget* entry = drawer()->entryWidget(DashboardDrawer::Entry::Search);
    auto* label = entry->findChild<kit::ElidedLabel*>();
    ASSERT_NE(label, nullptr);
    QHoverEvent enter(QEvent::HoverEnter, QPointF(10, 10), QPointF(10, 10), QPointF(-1, -1));
    QCoreApplication::sendEvent(entry, &enter);
    spin(30);
    const QImage shot = window->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    const auto at = [&](QWidget* w, QPoint p) { return QColor(shot.pixel((QPointF(w->mapTo(window.get(), p)) * dpr).toPoint())); };
    const QColor beforeLabel = at(entry, QPoint(label->x() - 3, entry->height() / 2));
    const QColor inLabel = at(label, QPoint(label->width() - 4, label->height() / 2));
    const QColor outside = at(entry, QPoint(entry->width() / 2, -3));
    EXPECT_NE(beforeLabel, outside) << "the hovered entry shows no box";
    EXPECT_EQ(inLabel, beforeLabel) << "the label draws a box of its own";
}

}  // namespace

namespace {

// The watch of this device's own session, as the shell keeps it.
class OwnSessionTest : public SideBarTest {
protected:
    static constexpr const char* kPassword = "correct horse 9";
    // The sign-in pages come in as the program's do: animated over what they cover.
    void startWithAuthPages() {
        extraRoutes.push_back(kit::RouteNode::route(u"/auth/login"_s, [](const kit::RouteState&) { return new LoginScreen; }));
        extraRoutes.push_back(kit::RouteNode::route(u"/auth"_s, [](const kit::RouteState&) { return new NamedPage(u"/auth"_s); }));
        start();
    }
    OwnSessionWatch* watch() { return shell ? shell->findChild<OwnSessionWatch*>() : nullptr; }
    int signOuts() {
        int n = 0;
        for (const QVariantMap& e : backend().analytics().entries()) n += e.value(u"name"_s) == u"sign_out"_s;
        return n;
    }
    QString sessionOf(const QString& uid) {
        const auto docs = backend().documentStore().runQuery(docstore::AuthContext::admin(),
                                                             docstore::Query::collection(u"users/%1/sessions"_s.arg(uid)));
        for (const auto& doc : docs)
            if (doc.data.value(u"isActive"_s) == QVariant(true)) return doc.id();
        return {};
    }
};

TEST_F(OwnSessionTest, LogOutSignsOutOnce) {
    await(AuthService::signUp(u"ada@example.org"_s, QString::fromLatin1(kPassword), u"Ada"_s));
    const QString ada = AuthService::getUser()->uid;
    ASSERT_TRUE(spinUntil([&] { return !sessionOf(ada).isEmpty(); }));
    startWithAuthPages();
    ASSERT_TRUE(spinUntil([&] { return watch() && watch()->isFollowing(); }));
    ASSERT_TRUE(spinUntil([&] { return drawer() && drawer()->accountCard(); }));
    int logOut = -1;
    for (int i = 0; i < UserOptions::entries().size(); ++i)
        if (UserOptions::entries()[i].labelKey == u"log_out"_s) logOut = i;
    Q_EMIT drawer()->accountCard()->menuEntryChosen(logOut);
    ASSERT_TRUE(spinUntil([] { return !AuthService::getUser().has_value(); }));
    // The sign-out ends the session record the shell followed; that end is the sign-out's own.
    ASSERT_TRUE(spinUntil([&] { return sessionOf(ada).isEmpty(); }));
    spin(300);
    EXPECT_EQ(signOuts(), 1);
}

// A guest opens the sign-in page over the dashboard and signs in to an account of theirs: the sign-in
// ends the guest's session record, which the covered dashboard no longer follows; shown again, the
// dashboard follows the account's own session.
TEST_F(OwnSessionTest, AGuestSignsInToAnExistingAccountWithTheDashboardBeneath) {
    await(AuthService::signUp(u"ada@example.org"_s, QString::fromLatin1(kPassword), u"Ada"_s));
    const QString ada = AuthService::getUser()->uid;
    await(AuthService::signOut());
    await(AuthService::anonymousAuth());
    const QString guest = AuthService::getUser()->uid;
    ASSERT_TRUE(spinUntil([&] { return !sessionOf(guest).isEmpty(); }));
    ASSERT_TRUE(spinUntil([&] {
        const auto& s = authStateProvider().value();
        return s.hasValue() && s.value() && s.value()->uid == guest;
    }));
    startWithAuthPages();
    ASSERT_TRUE(spinUntil([&] { return watch() && watch()->isFollowing(); }));
    const int signOutsBefore = signOuts();

    router->push(u"/auth/login"_s);
    clock.advance(400);   // the page has come in
    auto* login = waitFor<LoginScreen>(u"LoginScreen"_s);
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !watch()->isFollowing(); })) << "the covered dashboard follows nothing";
    QList<CustomInput*> inputs = login->findChildren<CustomInput*>();
    ASSERT_GE(inputs.size(), 2);
    inputs[0]->lineEdit()->setText(u"ada@example.org"_s);
    inputs[1]->lineEdit()->setText(QString::fromLatin1(kPassword));
    auto* go = login->findChild<CustomButton*>(u"LoginContinue"_s);
    ASSERT_NE(go, nullptr);
    QTest::mouseClick(go, Qt::LeftButton);

    ASSERT_TRUE(spinUntil([&] { return router->location() == u"/app"_s; })) << toastText().toStdString();
    clock.advance(400);   // the sign-in page has gone
    ASSERT_TRUE(spinUntil([&] { return !sessionOf(ada).isEmpty(); }));
    spin(300);
    ASSERT_TRUE(AuthService::getUser().has_value()) << toastText().toStdString();
    EXPECT_EQ(AuthService::getUser()->uid, ada);
    EXPECT_EQ(signOuts(), signOutsBefore);
    EXPECT_EQ(router->location(), u"/app"_s);

    // Handed over: the account's own session, ended elsewhere, signs this device out.
    ASSERT_TRUE(spinUntil([&] { return watch()->isFollowing(); }));
    const QString session = sessionOf(ada);
    putDocument(u"users/%1/sessions/%2"_s.arg(ada, session), {{u"isActive"_s, false}});
    EXPECT_TRUE(spinUntil([&] { return router->location() == u"/auth"_s; }));
    EXPECT_TRUE(spinUntil([] { return !AuthService::getUser().has_value(); }));
}

}  // namespace
