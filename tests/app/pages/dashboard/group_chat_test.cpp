// Group chats against the embedded backend: a new group opens under its link dialog; the dialog shows
// the link as stored, resets and deletes it only when the store took the write; a second account joins
// through the link and a stale code is refused; the owner deletes while a member leaves.
#include "app/components/chat/import_vornbook_modal.h"
#include "app/components/chat/vorn_app_bar.h"
#include "app/pages/dashboard/search/dashboard_search.h"
#include "docstore/timestamp.h"
#include "app/components/dashboard/chat_dialog_frame.h"
#include "app/components/dashboard/chat_export.h"
#include "app/components/dashboard/files_in_chat_modal.h"
#include "app/components/dashboard/group_chat_link_modal.h"
#include "app/components/dashboard/group_members_modal.h"
#include "app/components/dashboard/invite_chat_modal.h"
#include "app/components/dashboard/leave_group_modal.h"
#include "app/components/dashboard/new_chat_modals.h"
#include "app/components/dashboard/share_chat.h"
#include "app/components/dashboard/social_share.h"
#include "app/services/chat_service.h"
#include "app/services/modal_service.h"
#include "app/components/form/custom_button.h"
#include "app/pages/dashboard/join_group_page.h"
#include "app/services/auth_service.h"
#include "app/services/deep_link_service.h"
#include "app/services/group_chat_service.h"
#include "plugins/deep_links/host/deep_links_plugin.h"
#include "plugins/deep_links/protocol.h"
#include "app/services/storage_service.h"
#include "app/services/toast_service.h"
#include "app/utils/invite_links.h"
#include "kit/async/task.h"
#include "plugins/clipboard/client/clipboard.h"
#include "plugins/clipboard/host/clipboard_plugin.h"
#include "tests/app/pages/dashboard/dashboard_backend_fixture.h"
#include "tests/support/await.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include "backend/runtime/backend.h"
#include "backend/storage/storage_service.h"
#include "kit/widgets/cached_network_image.h"
#include "tests/support/counting_server.h"
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <future>

using namespace Qt::StringLiterals;
using dashboard_test::NamedPage;
using test_support::await;

namespace {

// Each test gets the backend fixture plus a clipboard plugin registered under its own registrar
// name, so copy actions can be read back through Clipboard::getText. The app bar's hooks are
// copied before ShareChat::install runs and copied back in TearDown, so whatever install puts
// there does not reach the next test.
class GroupChatTest : public dashboard_test::DashboardBackendFixture {
protected:
    void SetUp() override {
        // The base SetUp runs first because registrar() and the store it prepares are used by the
        // lines after it.
        DashboardBackendFixture::SetUp();
        plugins::clipboard::ClipboardPlugin::registerWithRegistrar(registrar(u"GroupClipboard"_s));
        // The copy is taken before ShareChat::install, so it holds the hooks as they stood before
        // this test changed them.
        saved = VornAppBar::hooks();
        ShareChat::install();
    }
    void TearDown() override {
        // Hooks are restored before the base TearDown, undoing SetUp in reverse order.
        VornAppBar::hooks() = saved;
        DashboardBackendFixture::TearDown();
    }
    // The app bar hooks as they were before SetUp; written once in SetUp and read once in
    // TearDown.
    VornAppBar::Hooks saved;
    // Opens a router with three routes at the given location, "/app" when none is given.
    // Conversations render as a NamedPage, so a test checks where the router went without loading
    // a real chat. The invitation route is the only one with a real page.
    void start(const QString& location = u"/app"_s) {
        std::vector<kit::RouteNode> routes;
        routes.push_back(kit::RouteNode::route(u"/app"_s, [](const kit::RouteState&) { return new NamedPage(u"/app"_s); },
                                               kit::PageKind::Plain));
        routes.push_back(kit::RouteNode::route(u"/app/threads/:threadId"_s,
                                               [](const kit::RouteState&) { return new NamedPage(u"conversation"_s); },
                                               kit::PageKind::Plain));
        // The join page gets the code from the path and the author from the query. A link without
        // authorId passes an empty string, not a missing value.
        routes.push_back(kit::RouteNode::route(u"/gc/u/:code"_s,
                                               [](const kit::RouteState& s) {
                                                   return new JoinGroupPage(s.pathParameter(u"code"_s),
                                                                            s.query(u"authorId"_s).value_or(QString()));
                                               },
                                               kit::PageKind::Plain));
        // The route list is moved into open(), so it is not used again here.
        open(std::move(routes), location);
        spin(20);
    }
    // Waits for the group link panel and a visible link box, then returns the full link. The link
    // is read from the tooltip of GroupLinkText, not from any shown text. If the wait runs out,
    // the empty string set at the start is returned.
    QString linkText(ChatDialogFrame* dialog) {
        QString text;
        (void)spinUntil([&] {   // the caller checks what it got ("" when no link showed)
            auto* panel = dialog->findChild<QWidget*>(u"GroupChatLinkPanel"_s);
            auto* box = dialog->findChild<QWidget*>(u"GroupLinkBox"_s);
            // A hidden box is how the dialog shows a deleted link, so the wait goes on rather than
            // reading stale text.
            if (!panel || !box || !box->isVisible()) return false;
            text = box->findChild<QWidget*>(u"GroupLinkText"_s)->toolTip();
            return true;
        });
        return text;
    }
    // Triggers every action in GroupLinkMenu whose objectName equals the given name. A name that
    // matches nothing triggers nothing and fails no check. The ASSERT only ends this helper, not
    // the calling test.
    void chooseMore(ChatDialogFrame* dialog, const QString& action) {
        auto* menu = dialog->findChild<QMenu*>(u"GroupLinkMenu"_s);
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->objectName() == action) a->trigger();
    }
    // Reads one field of the owner's copy of the thread as a string. A missing field reads as the
    // empty string, which the reset checks below rely on.
    QString stored(const QString& owner, const QString& thread, const QString& field) {
        return document(u"users/%1/threads/%2"_s.arg(owner, thread)).value(field).toString();
    }
};

// Follows one group through creation, two link resets, a delete, a new link and a copy. The dialog
// is reopened after each stage, so each state is checked both live and as read back from the
// store.
TEST_F(GroupChatTest, ANewGroupOpensUnderItsLinkWhichResetsDeletesAndComesBack) {
    const QString owner = signInMember(u"ada@example.org"_s, u"Ada"_s);
    start();
    // The modal's task is detached, not awaited, so the test keeps control while the dialog is
    // open.
    kit::detach(NewGroupChatModal::show(router->rootNavigator(), false));
    auto* create = waitFor<ChatDialogFrame>(u"NewGroupChatModal"_s);
    ASSERT_NE(create, nullptr);
    // Confirming the new group dialog creates the group and moves on to its link dialog.
    create->primaryButton()->click();
    auto* dialog = waitFor<ChatDialogFrame>(u"GroupChatLinkModal"_s);
    ASSERT_NE(dialog, nullptr);
    const QString location = router->location();
    // The thread id is everything before the first "?". For example
    // "/app/threads/t1?authorId=u1&isGroup=true" gives t1 and u1.
    const QRegularExpressionMatch m = QRegularExpression(u"^/app/threads/([^?]+)\\?authorId=(.+)&isGroup=true$"_s).match(location);
    ASSERT_TRUE(m.hasMatch()) << location.toStdString();
    const QString thread = m.captured(1);
    EXPECT_EQ(m.captured(2), owner);
    const QVariantMap doc = document(u"users/%1/threads/%2"_s.arg(owner, thread));
    // A new group has the owner as its only member, and the owner's details carry the name given
    // at sign-in.
    EXPECT_EQ(doc.value(u"members"_s).toList(), QVariantList{owner});
    EXPECT_EQ(doc.value(u"memberDetails"_s).toList().value(0).toMap().value(u"name"_s).toString(), u"Ada"_s);
    EXPECT_EQ(linkText(dialog), groupInviteLink(thread, owner));   // the code is the thread id at first

    // Two resets: the stored code is the last one and the dialog shows it; reopening shows it too.
    chooseMore(dialog, u"reset"_s);
    // Before the first reset the stored inviteCode reads empty, so waiting for a non-empty value
    // waits for the first reset's write.
    ASSERT_TRUE(spinUntil([&] { return !stored(owner, thread, u"inviteCode"_s).isEmpty(); }));
    const QString first = stored(owner, thread, u"inviteCode"_s);
    chooseMore(dialog, u"reset"_s);
    // The second wait is for a value different from the first, so it cannot pass on the code the
    // first reset left.
    ASSERT_TRUE(spinUntil([&] { return stored(owner, thread, u"inviteCode"_s) != first; }));
    const QString second = stored(owner, thread, u"inviteCode"_s);
    // A reset code is ten characters, each a lowercase letter or a digit.
    EXPECT_TRUE(QRegularExpression(u"^[a-z0-9]{10}$"_s).match(second).hasMatch()) << second.toStdString();
    // The open dialog picks up the new code without being reopened.
    EXPECT_TRUE(spinUntil([&] { return linkText(dialog) == groupInviteLink(second, owner); }));
    dialog->cancelButton()->click();
    // Gives the closing dialog time to go before another dialog with the same object name is
    // looked for.
    spin(400);
    // Reopened with the window as parent, the dialog must show the link from the store.
    kit::detach(GroupChatLinkModal::show(window.get(), thread, owner, false));
    dialog = waitFor<ChatDialogFrame>(u"GroupChatLinkModal"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(linkText(dialog), groupInviteLink(second, owner));

    // Deleted: no link to copy, only a new one to make; reopened, still deleted.
    chooseMore(dialog, u"delete"_s);
    // A delete is recorded as linkDeleted on the thread document.
    ASSERT_TRUE(spinUntil([&] { return document(u"users/%1/threads/%2"_s.arg(owner, thread)).value(u"linkDeleted"_s).toBool(); }));
    // With the link deleted the box hides, and the primary button offers a new link instead of
    // copying.
    EXPECT_TRUE(spinUntil([&] { return !dialog->findChild<QWidget*>(u"GroupLinkBox"_s)->isVisible(); }));
    EXPECT_EQ(dialog->primaryButton()->label(), u"Create new group chat link"_s);
    dialog->cancelButton()->click();
    spin(400);
    kit::detach(GroupChatLinkModal::show(window.get(), thread, owner, false));
    dialog = waitFor<ChatDialogFrame>(u"GroupChatLinkModal"_s);
    ASSERT_NE(dialog, nullptr);
    // The reopened dialog reads its state after it opens, so the label is waited for and not read
    // at once.
    ASSERT_TRUE(spinUntil([&] { return dialog->primaryButton()->label() == u"Create new group chat link"_s; }));
    EXPECT_FALSE(dialog->findChild<QWidget*>(u"GroupLinkBox"_s)->isVisible());
    // Making a new link writes a new code and clears linkDeleted.
    dialog->primaryButton()->click();
    // The new code is not known in advance, so the shown link is compared with whatever code is
    // stored.
    EXPECT_TRUE(spinUntil([&] { return linkText(dialog) == groupInviteLink(stored(owner, thread, u"inviteCode"_s), owner); }));
    EXPECT_FALSE(document(u"users/%1/threads/%2"_s.arg(owner, thread)).value(u"linkDeleted"_s).toBool());

    // Copy puts the shown link on the clipboard and closes.
    const QString shown = linkText(dialog);
    // With a link shown, the primary button copies it.
    dialog->primaryButton()->click();
    EXPECT_TRUE(spinUntil([&] { return toastText() == u"Group chat link copied"_s; }));
    EXPECT_EQ(await(plugins::clipboard::Clipboard::getText()), shown);
}

// Takes the store down after the dialog has shown its link. The reset then fails with a toast and
// the shown link stays as it was. A delete also fails and leaves the link box visible.
TEST_F(GroupChatTest, AFailedResetKeepsTheStoredLinkAndSaysSo) {
    const QString owner = signInMember(u"ada@example.org"_s);
    const QString thread = await(GroupChatService::createGroupChat(owner));
    start();
    kit::detach(GroupChatLinkModal::show(window.get(), thread, owner, false));
    auto* dialog = waitFor<ChatDialogFrame>(u"GroupChatLinkModal"_s);
    ASSERT_NE(dialog, nullptr);
    // Captured while the store is still up, as the link both failed writes must leave in place.
    const QString before = linkText(dialog);
    takeStoreDown();
    chooseMore(dialog, u"reset"_s);
    EXPECT_TRUE(spinUntil([&] { return toastText().contains(u"unavailable"_s); })) << toastText().toStdString();
    EXPECT_EQ(linkText(dialog), before);
    chooseMore(dialog, u"delete"_s);
    // A fixed wait, as the check is that nothing changes and there is no condition to wait for.
    spin(100);
    EXPECT_TRUE(dialog->findChild<QWidget*>(u"GroupLinkBox"_s)->isVisible()) << "a failed delete leaves the link";
}

// The owner resets the link before the guest signs in. The guest then tries the old link, whose
// code is the thread id, and then the new one. The guest also visits again and finally leaves.
TEST_F(GroupChatTest, ASecondAccountJoinsThroughTheLinkAndAStaleCodeIsRefused) {
    const QString owner = signInMember(u"ada@example.org"_s);
    const QString thread = await(GroupChatService::createGroupChat(owner));
    // After the reset, the thread id no longer works as a code.
    const QString code = await(GroupChatService::resetLink(owner, thread));
    const QString guest = signInMember(u"kofi@example.org"_s, u"Kofi"_s);

    // The link from before the reset names nothing any more.
    start(u"/gc/u/%1?authorId=%2"_s.arg(thread, owner));
    EXPECT_TRUE(spinUntil([&] { return router->location() == u"/app"_s; })) << router->location().toStdString();
    EXPECT_EQ(toastText(), QString::fromLatin1(JoinGroupPage::kRefusedText));
    EXPECT_EQ(document(u"users/%1/threads/%2"_s.arg(owner, thread)).value(u"members"_s).toList(), QVariantList{owner});

    // The current code opens the group under its owner, and the guest is added after the owner
    // along with the guest's name.
    router->go(u"/gc/u/%1?authorId=%2"_s.arg(code, owner));
    EXPECT_TRUE(spinUntil([&] { return router->location() == groupThreadLocation(thread, owner); }))
        << router->location().toStdString();
    const QVariantMap doc = document(u"users/%1/threads/%2"_s.arg(owner, thread));
    EXPECT_EQ(doc.value(u"members"_s).toList(), (QVariantList{owner, guest}));
    EXPECT_EQ(doc.value(u"memberDetails"_s).toList().last().toMap().value(u"name"_s).toString(), u"Kofi"_s);

    // A second visit of the same link lets the member straight in.
    router->go(u"/app"_s);
    router->go(u"/gc/u/%1?authorId=%2"_s.arg(code, owner));
    EXPECT_TRUE(spinUntil([&] { return router->location() == groupThreadLocation(thread, owner); }));
    // A second visit with the same link keeps two member entries; the guest is not added twice.
    EXPECT_EQ(document(u"users/%1/threads/%2"_s.arg(owner, thread)).value(u"memberDetails"_s).toList().size(), 2);

    // The member leaves; the group stays for its owner.
    kit::detach(LeaveGroupModal::show(router->rootNavigator(), thread, owner, false));
    auto* leave = waitFor<ChatDialogFrame>(u"LeaveGroupModal"_s);
    ASSERT_NE(leave, nullptr);
    leave->primaryButton()->click();
    EXPECT_TRUE(spinUntil([&] { return router->location() == u"/app"_s; }));
    EXPECT_EQ(toastText(), u"Left group chat"_s);
    // After the guest leaves, the owner is again the only member and the thread document still
    // exists.
    EXPECT_EQ(document(u"users/%1/threads/%2"_s.arg(owner, thread)).value(u"members"_s).toList(), QVariantList{owner});
}

// The link is the owner's: a member copies it while it is open, is offered neither reset nor delete,
// is refused a reset all the same, and cannot open again what the owner closed.
TEST_F(GroupChatTest, AMemberCopiesTheLinkButNeitherResetsNorReopensIt) {
    // The owner makes the group and resets its link. The guest then joins through that link before
    // the dialog is opened as a member.
    const QString owner = signInMember(u"ada@example.org"_s);
    const QString thread = await(GroupChatService::createGroupChat(owner));
    const QString code = await(GroupChatService::resetLink(owner, thread));
    signInMember(u"kofi@example.org"_s, u"Kofi"_s);
    start(u"/gc/u/%1?authorId=%2"_s.arg(code, owner));
    ASSERT_TRUE(spinUntil([&] { return router->location() == groupThreadLocation(thread, owner); }));

    kit::detach(GroupChatLinkModal::show(window.get(), thread, owner, false));
    auto* dialog = waitFor<ChatDialogFrame>(u"GroupChatLinkModal"_s);
    ASSERT_NE(dialog, nullptr);
    // A member sees the owner's current code in the link.
    EXPECT_EQ(linkText(dialog), groupInviteLink(code, owner));
    // The more menu that holds reset and delete is hidden for a member.
    EXPECT_FALSE(dialog->findChild<QWidget*>(u"GroupLinkMore"_s)->isVisible());
    // Called directly, without the hidden menu, both reset and delete still throw. The refusal
    // therefore does not rest on the dialog alone.
    EXPECT_THROW(await(GroupChatService::resetLink(owner, thread)), std::exception);
    EXPECT_THROW(await(GroupChatService::deleteLink(owner, thread)), std::exception);
    // The failed calls left the owner's code as it was.
    EXPECT_EQ(stored(owner, thread, u"inviteCode"_s), code);
    dialog->primaryButton()->click();
    EXPECT_TRUE(spinUntil([&] { return toastText() == u"Group chat link copied"_s; }));
    EXPECT_EQ(await(plugins::clipboard::Clipboard::getText()), groupInviteLink(code, owner));
    // Lets the dialog closed by the copy go before the next one is opened.
    spin(400);

    // The owner closed the link: the member's dialog has nothing to copy and makes no new link.
    QVariantMap closed = document(u"users/%1/threads/%2"_s.arg(owner, thread));
    closed.insert(u"linkDeleted"_s, true);
    closed.insert(u"isPublic"_s, false);
    closed.insert(u"permission"_s, u"private"_s);
    putDocument(u"users/%1/threads/%2"_s.arg(owner, thread), closed);
    kit::detach(GroupChatLinkModal::show(window.get(), thread, owner, false));
    dialog = waitFor<ChatDialogFrame>(u"GroupChatLinkModal"_s);
    ASSERT_NE(dialog, nullptr);
    // (the stored link is read once the dialog is open; its text is set then)
    ASSERT_TRUE(spinUntil([&] { return !dialog->findChild<QWidget*>(u"GroupLinkText"_s)->toolTip().isEmpty(); }));
    // The primary button keeps its copy label but is disabled, so a member is never offered a new
    // link.
    EXPECT_EQ(dialog->primaryButton()->label(), u"Copy Link"_s);
    EXPECT_FALSE(dialog->findChild<QWidget*>(u"GroupLinkBox"_s)->isVisible());
    EXPECT_FALSE(dialog->primaryButton()->isEnabled());
    // The disabled button has its reason beside it.
    auto* off = dialog->findChild<QLabel*>(u"GroupLinkOff"_s);
    ASSERT_NE(off, nullptr);
    EXPECT_TRUE(off->isVisible());
    EXPECT_EQ(off->text(), u"The owner turned this link off."_s);
    // Clicking the disabled button changes nothing: the link stays deleted and the code stays the
    // same.
    dialog->primaryButton()->click();
    spin(100);
    EXPECT_TRUE(document(u"users/%1/threads/%2"_s.arg(owner, thread)).value(u"linkDeleted"_s).toBool());
    EXPECT_EQ(stored(owner, thread, u"inviteCode"_s), code);
}

// A group joined through its link is the member's on the search page too: among the recents, found
// by a word of its title, and opened under its owner as the side bar opens it.
TEST_F(GroupChatTest, AJoinedGroupIsFoundBySearchAndOpensUnderItsOwner) {
    const QString owner = signInMember(u"ada@example.org"_s);
    const QString thread = await(GroupChatService::createGroupChat(owner));
    // The title gives the search a word to match.
    await(ChatService::renameThread(owner, thread, u"Lagos food crawl"_s));
    signInMember(u"kofi@example.org"_s);
    await(GroupChatService::join(thread, owner));
    std::vector<kit::RouteNode> routes;
    routes.push_back(kit::RouteNode::route(u"/app/search"_s, [](const kit::RouteState&) { return new DashboardSearch(); },
                                           kit::PageKind::Plain));
    routes.push_back(kit::RouteNode::route(u"/app/threads/:threadId"_s,
                                           [](const kit::RouteState&) { return new NamedPage(u"conversation"_s); },
                                           kit::PageKind::Plain));
    open(std::move(routes), u"/app/search"_s);
    DashboardSearch* search = nullptr;
    // The search page is looked up inside the wait, because it exists only after the router has
    // built it. Its recents load after that.
    ASSERT_TRUE(spinUntil([&] { return (search = window->findChild<DashboardSearch*>()) && !search->recent().isEmpty(); }));
    EXPECT_EQ(search->recent().value(0).title, u"Lagos food crawl"_s);
    search->field()->setText(u"food"_s);
    // The debounce runs on the fixture's manual clock, so advancing by kDebounceMs fires the query
    // without real waiting.
    clock.advance(DashboardSearch::kDebounceMs);
    ASSERT_TRUE(spinUntil([&] { return search->activeQuery() == u"food"_s && !search->results().isEmpty(); }));
    EXPECT_EQ(search->results().value(0).title, u"Lagos food crawl"_s);
    QWidget* row = nullptr;
    // The loop keeps the last visible SearchRow it finds, and the wait ends once there is one.
    ASSERT_TRUE(spinUntil([&] {
        for (QWidget* w : search->findChildren<QWidget*>(u"SearchRow"_s))
            if (w->isVisible()) row = w;
        return row != nullptr;
    }));
    QTest::mouseClick(row, Qt::LeftButton);
    // The row opens the group under its owner's id, not the guest's.
    EXPECT_TRUE(spinUntil([&] { return router->location() == groupThreadLocation(thread, owner); }))
        << router->location().toStdString();
}

// Signs the owner out and starts the program with an invitation link as its launch argument. The
// join leaves a new guest account signed in as a member. A second launch then hands over a code
// that names no group, and that code is refused.
TEST_F(GroupChatTest, AnInvitationGivenOnTheCommandLineOfAFreshStartJoinsAsAGuest) {
    const QString owner = signInMember(u"ada@example.org"_s);
    const QString thread = await(GroupChatService::createGroupChat(owner));
    const QString code = await(GroupChatService::resetLink(owner, thread));
    // With nobody signed in, the join has no account to use but the one it makes.
    await(AuthService::signOut());
    ASSERT_FALSE(AuthService::getUser().has_value());

    // The program starts with the web link as its argument, nobody signed in on this device.
    QTemporaryDir runtime;
    // The handover address for the running instance lives in a temporary directory, removed when
    // the directory goes.
    const QString server = runtime.filePath(u"vornix-links"_s);
    // The argument list is the program name followed by the web link, as a launch from a shell
    // would give it.
    plugins::deep_links::DeepLinksPlugin::registerWithRegistrar(
        registrar(QString::fromLatin1(plugins::deep_links::kRegistrarName)), {u"vornix"_s, groupInviteLink(code, owner)},
        server);
    start();
    // Initializing the deep link service hands the launch link to the router.
    await(DeepLinkService::initialize(*router));
    EXPECT_TRUE(spinUntil([&] { return router->location() == groupThreadLocation(thread, owner); }))
        << router->location().toStdString();
    ASSERT_TRUE(AuthService::getUser().has_value());
    const QString guest = AuthService::getUser()->uid;
    // The join made a new account, different from the owner's.
    EXPECT_NE(guest, owner);
    EXPECT_EQ(document(u"users/%1/threads/%2"_s.arg(owner, thread)).value(u"members"_s).toList(), (QVariantList{owner, guest}));

    // A second launch hands its link (a code that names no group) to this instance, which refuses
    // it and goes home.
    router->go(u"/app"_s);
    // The handover runs on its own thread while this one spins the event loop, so the running
    // instance can answer it.
    auto later = std::async(std::launch::async, [&] {
        // The code has the ten-character shape of a reset code.
        return plugins::deep_links::DeepLinksPlugin::forwardToRunningInstance({u"vornix"_s, groupInviteLink(u"zz00zz00zz"_s, owner)},
                                                                              server);
    });
    ASSERT_TRUE(spinUntil([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // HandedOver means the running instance took the link.
    EXPECT_EQ(later.get(), plugins::deep_links::DeepLinksPlugin::Launch::HandedOver);
    EXPECT_TRUE(spinUntil([&] { return toastText() == QString::fromLatin1(JoinGroupPage::kRefusedText); }))
        << toastText().toStdString();
    EXPECT_EQ(router->location(), u"/app"_s);
    // Paired with the initialize call earlier in this test.
    DeepLinkService::dispose();
}

// Lists the owner and an id with no profile. The owner's name comes from the profile, written
// after the group was made. The id with no profile shows as "Member". Only the owner's row shows
// the "You • Admin" labels.
TEST_F(GroupChatTest, MembersAreListedFromTheirProfilesWithYouAndAdmin) {
    const QString owner = signInMember(u"ada@example.org"_s, u"Ada"_s);
    const QString thread = await(GroupChatService::createGroupChat(owner));
    // The profile name differs from the sign-in name kept in memberDetails, so the check shows
    // which of the two the list uses.
    putDocument(u"users/"_s + owner, {{u"displayName"_s, u"Ada Owusu"_s}});
    start();
    kit::detach(GroupMembersModal::show(window.get(), thread, owner, {owner, u"nobody"_s}, false));
    auto* dialog = waitFor<ChatDialogFrame>(u"GroupMembersModal"_s);
    ASSERT_NE(dialog, nullptr);
    QStringList names, labels;
    ASSERT_TRUE(spinUntil([&] {
        names.clear();
        labels.clear();
        for (auto* l : dialog->findChildren<QLabel*>(u"MemberName"_s)) names << l->text();
        // Hidden label rows are recorded as empty strings, so the labels list lines up with the
        // names list row by row.
        for (auto* l : dialog->findChildren<QLabel*>(u"MemberLabels"_s)) labels << (l->isVisibleTo(dialog) ? l->text() : QString());
        // The wait is for the profile name, not just for rows, because rows can show before the
        // profile is read.
        return names.value(0) == u"Ada Owusu"_s;
    }));
    EXPECT_EQ(names, (QStringList{u"Ada Owusu"_s, u"Member"_s}));
    EXPECT_EQ(labels, (QStringList{u"You • Admin"_s, QString()}));
}

// A member's picture is the member's own choice of address: it is loaded only from this
// installation's storage, as a message's media is. An outside address (here a local service that
// counts who calls it), a file: address and a path of the viewer's disk are never loaded.
TEST_F(GroupChatTest, MemberPicturesLoadOnlyFromThisInstallationsStorage) {
    const QString owner = signInMember(u"ada@example.org"_s, u"Ada"_s);
    const QString thread = await(GroupChatService::createGroupChat(owner));
    // Learning the download prefix is what lets isOwnDownloadUrl recognize the stored address
    // below.
    await(StorageService::learnDownloadUrlPrefix());
    QTemporaryDir dir;
    // A small red PNG is written to disk, then uploaded, so the stored and on-disk pictures hold
    // the same bytes.
    QImage face(8, 8, QImage::Format_RGB32);
    face.fill(Qt::red);
    ASSERT_TRUE(face.save(dir.filePath(u"red.png"_s)));
    QFile png(dir.filePath(u"red.png"_s));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    // Uploaded under the owner's path, the upload returns the download address the first member
    // uses.
    const QString stored = backend().storage().putBytesAsAdmin(u"users/%1/face.png"_s.arg(owner), png.readAll(), u"image/png"_s, owner);
    ASSERT_TRUE(StorageService::isOwnDownloadUrl(stored)) << stored.toStdString();
    test_support::CountingServer tracker;
    ASSERT_TRUE(tracker.isListening());
    // Each member's id doubles as its display name, so rows can be found by the ids "stored",
    // "outside", "file" and "path".
    const struct {
        const char* id;
        QString url;
    } members[] = {{"stored", stored},
                   {"outside", tracker.url(u"/face.png"_s)},
                   {"file", u"file://"_s + dir.filePath(u"red.png"_s)},
                   {"path", dir.filePath(u"red.png"_s)}};
    QStringList ids{owner};
    for (const auto& m : members) {
        const QString id = QString::fromLatin1(m.id);
        putDocument(u"users/"_s + id, {{u"displayName"_s, id}, {u"photoURL"_s, m.url}});
        ids << id;
    }
    start();
    kit::detach(GroupMembersModal::show(window.get(), thread, owner, ids, false));
    auto* dialog = waitFor<ChatDialogFrame>(u"GroupMembersModal"_s);
    ASSERT_NE(dialog, nullptr);
    // Waits for the first and last of these members by name, so the whole list has been built
    // before images are checked.
    ASSERT_TRUE(spinUntil([&] {
        QStringList names;
        for (auto* l : dialog->findChildren<QLabel*>(u"MemberName"_s)) names << l->text();
        return names.contains(u"path"_s) && names.contains(u"stored"_s);
    }));
    QStringList loaded;
    kit::CachedNetworkImage* storedPicture = nullptr;
    // An image with an empty source loads nothing. Every other source is collected, and the stored
    // one is kept to watch.
    for (auto* image : dialog->findChildren<kit::CachedNetworkImage*>()) {
        if (image->source().isEmpty()) continue;
        loaded << image->source();
        if (image->source() == stored) storedPicture = image;
    }
    EXPECT_EQ(loaded, QStringList{stored});
    ASSERT_NE(storedPicture, nullptr);
    // The stored picture reaching Ready shows loading works at all, so the empty list of other
    // sources is not a general failure.
    EXPECT_TRUE(spinUntil([&] { return storedPicture->state() == kit::CachedNetworkImage::State::Ready; }));
    // The extra wait leaves time for a late fetch to reach the counting server before its calls
    // are read.
    test_support::spinFor(300);
    EXPECT_EQ(tracker.calls(), 0) << "a member's outside address was fetched";
}

// ---- sharing a conversation ----------------------------------------------------------------------

TEST_F(GroupChatTest, SharingMakesTheConversationPublicAndCopiesOnlyOnceThatWorked) {
    const QString owner = signInMember(u"ada@example.org"_s);
    const QString thread = await(ChatService::createThread(owner, u"Plan a trip"_s));
    start();
    ASSERT_TRUE(VornAppBar::openShareChat(window.get(), thread, owner, false));
    auto* share = waitFor<ShareChat>(u"ShareChat"_s);
    ASSERT_NE(share, nullptr);
    // The public flag is written when the dialog opens, before anything is clicked.
    EXPECT_TRUE(spinUntil([&] { return document(u"users/%1/threads/%2"_s.arg(owner, thread)).value(u"isPublic"_s).toBool(); }));
    share->findChild<CustomButton*>(u"ShareChatCopy"_s)->click();
    EXPECT_TRUE(spinUntil([&] { return toastText() == u"Chat Link Copied"_s; }));
    EXPECT_EQ(await(plugins::clipboard::Clipboard::getText()), sharedConversationLink(thread, owner));
    EXPECT_TRUE(share->isVisible()) << "the dialog stays open";
    // A network without a share address copies the link too.
    await(plugins::clipboard::Clipboard::setText(u"something else"_s));
    // Instagram has no share address, so its button copies the link.
    share->findChild<QAbstractButton*>(u"share_instagram"_s)->click();
    EXPECT_TRUE(spinUntil([&] { return await(plugins::clipboard::Clipboard::getText()) == sharedConversationLink(thread, owner); }));
}

// With the store down before the dialog opens, making the chat public fails. The copy shows the
// failure and leaves the earlier clipboard text in place.
TEST_F(GroupChatTest, AFailedMakePublicCopiesNothingAndSaysSo) {
    const QString owner = signInMember(u"ada@example.org"_s);
    const QString thread = await(ChatService::createThread(owner, u"Plan a trip"_s));
    start();
    await(plugins::clipboard::Clipboard::setText(u"before"_s));
    takeStoreDown();
    ASSERT_TRUE(VornAppBar::openShareChat(window.get(), thread, owner, false));
    auto* share = waitFor<ShareChat>(u"ShareChat"_s);
    ASSERT_NE(share, nullptr);
    share->findChild<CustomButton*>(u"ShareChatCopy"_s)->click();
    EXPECT_TRUE(spinUntil([&] { return toastText().contains(u"unavailable"_s); })) << toastText().toStdString();
    EXPECT_EQ(await(plugins::clipboard::Clipboard::getText()), u"before"_s);
}

// One social target and its expected share address; nullopt marks a target with none.
struct AddressCase {
    const char* target;
    std::optional<QString> address;
};
// Parameterized over AddressCase, one case per social target.
class ShareAddresses : public ::testing::TestWithParam<AddressCase> {};

// The whole link reaches the network as one query value, "&" and "?" included.
TEST_P(ShareAddresses, CarryTheLinkAsOneEncodedValue) {
    // The link holds "&" and "?" in both its path and its query. A share address that did not
    // encode the whole link would split it into several parameters.
    const QString link = u"https://vornix.app/app/threads/a&b?authorId=o&x=1"_s;
    EXPECT_EQ(SocialShare::shareAddress(QString::fromLatin1(GetParam().target), link), GetParam().address);
}

// Each case's test name is its target, for example
// "Targets/ShareAddresses.CarryTheLinkAsOneEncodedValue/x".
INSTANTIATE_TEST_SUITE_P(
    Targets, ShareAddresses,
    ::testing::Values(
        AddressCase{"x", u"https://x.com/intent/tweet?url=https%3A%2F%2Fvornix.app%2Fapp%2Fthreads%2Fa%26b%3FauthorId%3Do%26x%3D1"_s},
        AddressCase{"facebook",
                    u"https://www.facebook.com/sharer/sharer.php?u=https%3A%2F%2Fvornix.app%2Fapp%2Fthreads%2Fa%26b%3FauthorId%3Do%26x%3D1"_s},
        AddressCase{"linkedin",
                    u"https://www.linkedin.com/sharing/share-offsite/?url=https%3A%2F%2Fvornix.app%2Fapp%2Fthreads%2Fa%26b%3FauthorId%3Do%26x%3D1"_s},
        AddressCase{"instagram", std::nullopt}, AddressCase{"tiktok", std::nullopt}),
    [](const auto& info) { return std::string(info.param.target); });

}  // namespace

// ---- pictures (run by hand: --gtest_also_run_disabled_tests --gtest_filter=*Shots*) ------------------

namespace {

// Renders each dialog into PNG files, parameterized by dark mode and window width. Names look like
// "link_dark_700.png".
class GroupChatShots : public GroupChatTest, public ::testing::WithParamInterface<std::pair<bool, int>> {
protected:
    // Spins, then advances the manual clock ten times by 50, 500 units in all, so an entry
    // animation can finish. The window is then grabbed and saved under the name, theme and width.
    void shot(const QString& name) {
        spin(100);
        for (int i = 0; i < 10; ++i) {
            clock.advance(50);   // the dialog's entry runs on the manual clock
            spin(5);
        }
        // First is the dark flag, second the window width.
        const auto [dark, width] = GetParam();
        QDir().mkpath(u"/tmp/i17shots"_s);
        window->grab().save(u"/tmp/i17shots/%1_%2_%3.png"_s.arg(name, dark ? u"dark"_s : u"light"_s).arg(width));
    }
    // Closes the named widget of type W if waitFor finds one, then advances the clock the same 500
    // units so its exit can run.
    template <typename W>
    void closeDialog(const QString& name) {
        if (W* w = waitFor<W>(name)) ModalService::close(w);
        for (int i = 0; i < 10; ++i) {
            clock.advance(50);
            spin(5);
        }
    }
};

// Opens each dialog in turn on one owner, with a group and a single thread. Each is shot and
// closed before the next. The light 1280 run also writes a conversation PDF.
TEST_P(GroupChatShots, DISABLED_Dialogs) {
    const auto [dark, width] = GetParam();
    const QString owner = signInMember(u"ada@example.org"_s, u"Ada Owusu"_s);
    const QString thread = await(GroupChatService::createGroupChat(owner));
    const QString single = await(ChatService::createThread(owner, u"Plan a trip to Accra"_s));
    std::vector<kit::RouteNode> routes;
    routes.push_back(kit::RouteNode::route(u"/app"_s, [](const kit::RouteState&) { return new NamedPage(u"/app"_s); },
                                           kit::PageKind::Plain));
    // The window is the parameter's width and 800 high.
    open(std::move(routes), u"/app"_s, QSize(width, 800));
    window->setDark(dark);
    spin(50);
    QWidget* ctx = router->rootNavigator();
    kit::detach(NewGroupChatModal::show(ctx, dark));
    shot(u"new_group"_s);
    closeDialog<ChatDialogFrame>(u"NewGroupChatModal"_s);
    kit::detach(NewPrivateChatModal::show(ctx, dark));
    shot(u"new_private"_s);
    closeDialog<ChatDialogFrame>(u"NewPrivateChatModal"_s);
    kit::detach(GroupChatLinkModal::show(ctx, thread, owner, dark));
    auto* link = waitFor<ChatDialogFrame>(u"GroupChatLinkModal"_s);
    // Called only for its wait, so the shot shows the link and not the loading state.
    linkText(link);
    shot(u"link"_s);
    chooseMore(link, u"delete"_s);
    shot(u"link_deleted"_s);
    closeDialog<ChatDialogFrame>(u"GroupChatLinkModal"_s);
    kit::detach(InviteChatModal::show(ctx, single, owner, dark));
    shot(u"invite"_s);
    // Confirming the invite dialog converts the thread and opens a second dialog with its own
    // object name.
    waitFor<ChatDialogFrame>(u"InviteChatModal"_s)->primaryButton()->click();
    waitFor<ChatDialogFrame>(u"InviteChatModalConverted"_s);
    shot(u"invite_converted"_s);
    closeDialog<ChatDialogFrame>(u"InviteChatModalConverted"_s);
    kit::detach(GroupMembersModal::show(ctx, thread, owner, {owner, u"someone"_s}, dark));
    shot(u"members"_s);
    closeDialog<ChatDialogFrame>(u"GroupMembersModal"_s);
    kit::detach(LeaveGroupModal::show(ctx, thread, owner, dark));
    shot(u"leave"_s);
    closeDialog<ChatDialogFrame>(u"LeaveGroupModal"_s);
    VornAppBar::openShareChat(ctx, single, owner, dark);
    shot(u"share"_s);
    closeDialog<ShareChat>(u"ShareChat"_s);

    // Files in a chat: both sections filled, then a conversation without files.
    putDocument(u"users/%1/threads/%2/chats/m1"_s.arg(owner, single),
                {{u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromDateTime(QDateTime::currentDateTime()))},
                 {u"role"_s, u"model"_s},
                 {u"generatedImage"_s, u"https://files.test/accra.png"_s},
                 {u"text"_s, u"```html-doc\n<h1>Packing List for a Week in Accra and Cape Coast</h1>\n```\n"
                             "```csv\nday,place\n1,Accra\n```"_s},
                 {u"files"_s, QVariantList{QVariantMap{{u"name"_s, u"passport.final.PDF"_s},
                                                       {u"url"_s, u"https://files.test/p"_s},
                                                       {u"size"_s, 245760}}}}});
    kit::detach(FilesInChatModal::show(ctx, owner, single, u"Plan a trip to Accra"_s, dark));
    ASSERT_TRUE(spinUntil([&] { return window->findChildren<QWidget*>(u"FileCard"_s).size() == 4; }));
    shot(u"files"_s);
    closeDialog<QWidget>(u"FilesInChatModal"_s);
    // The group thread has no messages, so its files dialog shows the empty uploaded section.
    kit::detach(FilesInChatModal::show(ctx, owner, thread, {}, dark));
    waitFor(u"UploadedSectionEmpty"_s);
    shot(u"files_empty"_s);
    closeDialog<QWidget>(u"FilesInChatModal"_s);
    // The PDF does not depend on the window, so it is written on one of the four runs only.
    if (!dark && width == 1280) {
        QList<chat_export::Message> messages{{u"User"_s, u"Plan a week in Accra with a day in Cape Coast."_s},
                                             {u"model"_s, u"Here is a plan: \u1230\u120B\u121D \u0645\u0631\u062D\u0628\u0627 "
                                                          "\u4F60\u597D\n\nDay 1: Jamestown and the lighthouse."_s}};
        QStringList lines;
        // Seventy lines joined into one message give the export a long body.
        for (int i = 1; i <= 70; ++i) lines << u"Day %1 note: markets, food and the coast road."_s.arg(i);
        messages.append({u"User"_s, lines.join(u'\n')});
        const kit::pdf::Result pdf =
            kit::pdf::build(chat_export::conversationPdf({owner, single, u"Plan a trip to Accra"_s, false, true}, messages));
        QFile out(u"/tmp/i17shots/conversation.pdf"_s);
        // The PDF is written only if the file opens; if not, nothing is saved and the test does
        // not fail.
        if (out.open(QIODevice::WriteOnly)) out.write(pdf.bytes);
    }

    // Notebook import: nothing yet, then two notebooks with one chosen.
    kit::detach(ImportVornbookModal::show(ctx, [](const QList<QVariantMap>&) {}));
    shot(u"notebooks_empty"_s);
    closeDialog<QWidget>(u"ImportVornbookModal"_s);
    const QString books = u"users/%1/notebooks/"_s.arg(owner);
    // The first notebook has a date two days back and one source. The second has only a title.
    putDocument(books + u"n1"_s, {{u"title"_s, u"Ghana history reading"_s},
                                  {u"updatedAt"_s, QVariant::fromValue(docstore::Timestamp::fromDateTime(QDateTime::currentDateTime().addDays(-2)))}});
    putDocument(books + u"n1/sources/s1"_s, {{u"title"_s, u"Chapter 1"_s}, {u"pdfUrl"_s, u"https://files.test/1.pdf"_s}});
    putDocument(books + u"n2"_s, {{u"title"_s, u"Recipes"_s}});
    kit::detach(ImportVornbookModal::show(ctx, [](const QList<QVariantMap>&) {}));
    // Shot right after opening, so the picture may show loading or the list.
    shot(u"notebooks_loading_or_list"_s);
    ASSERT_TRUE(spinUntil([&] { return !window->findChildren<QWidget*>(u"NotebookRow"_s).isEmpty(); }));
    // The first row is clicked so the next shot shows a chosen notebook.
    if (auto rows = window->findChildren<QWidget*>(u"NotebookRow"_s); !rows.isEmpty()) QTest::mouseClick(rows.first(), Qt::LeftButton);
    shot(u"notebooks_chosen"_s);
    closeDialog<QWidget>(u"ImportVornbookModal"_s);

    // The search page: recents, results for "plan", none for "zzz".
    auto* search = new DashboardSearch(window.get());
    search->setGeometry(window->rect());
    search->show();
    search->raise();
    ASSERT_TRUE(spinUntil([&] { return !search->recent().isEmpty(); }));
    shot(u"search_recents"_s);
    search->field()->setText(u"plan"_s);
    clock.advance(DashboardSearch::kDebounceMs);
    ASSERT_TRUE(spinUntil([&] { return !search->activeQuery().isEmpty(); }));
    shot(u"search_results"_s);
    search->field()->setText(u"zzz"_s);
    clock.advance(DashboardSearch::kDebounceMs);
    // "zzz" matches no thread, so this shot shows the empty result.
    ASSERT_TRUE(spinUntil([&] { return search->activeQuery() == u"zzz"_s; }));
    shot(u"search_none"_s);
}

// Light and dark at a width of 1280, then at a width of 700.
INSTANTIATE_TEST_SUITE_P(Looks, GroupChatShots,
                         ::testing::Values(std::pair{false, 1280}, std::pair{true, 1280}, std::pair{false, 700},
                                           std::pair{true, 700}));

}  // namespace
