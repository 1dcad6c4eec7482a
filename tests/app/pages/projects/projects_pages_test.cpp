// The project pages against the embedded backend: the list with its filter and grid, the editor and
// the delete dialog, and a project's workspace (its states, layout, new conversations, context files,
// instructions and memory).
#include "app/components/chat/custom_chat_box.h"
#include "app/components/form/custom_button.h"
#include "app/components/projects/delete_project_modal.h"
#include "app/components/projects/new_project_modal.h"
#include "app/pages/projects/project_card.h"
#include "kit/router/freed_memory.h"
#include "app/pages/projects/project_details_page.h"
#include "app/pages/projects/project_grid.h"
#include "app/pages/projects/project_modals.h"
#include "app/pages/projects/projects_page.h"
#include "app/services/auth_service.h"
#include "app/services/modal_service.h"
#include "app/services/project_service.h"
#include "app/services/toast_service.h"
#include "backend/docstore/document_store.h"
#include "kit/async/task.h"
#include "kit/widgets/svg_icon.h"
#include "backend/docstore/timestamp.h"
#include "backend/storage/storage_service.h"
#include "plugins/file_selector/host/file_selector_plugin.h"
#include "plugins/file_selector/protocol.h"
#include "tests/app/pages/dashboard/dashboard_backend_fixture.h"
#include "tests/support/await.h"
#include "tests/support/tool_tip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using test_support::await;

namespace {

using dashboard_test::NamedPage;

// Wraps milliseconds since the epoch as a document-store Timestamp inside a QVariant, the form in
// which the seeded createdAt fields are written.
QVariant at(qint64 ms) { return QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(ms)); }

// The dashboard backend fixture plus the file selector plugin, with helpers that open the project
// routes, fetch the top page, seed project documents and answer the open-file dialog.
class ProjectsTest : public dashboard_test::DashboardBackendFixture {
protected:
    void SetUp() override {
        DashboardBackendFixture::SetUp();
        // The plugin is registered with the registrar named by its protocol constant, after the
        // base set-up and before any page is opened.
        plugins::file_selector::FileSelectorPlugin::registerWithRegistrar(
            registrar(QString::fromLatin1(plugins::file_selector::kRegistrarName)));
    }
    // Builds two routes: the project list, with the workspace as its ":id" child, and a thread
    // route showing a placeholder page named "Thread", so a started conversation shows up as a
    // location. The window defaults to 1280 by 800.
    void start(const QString& location, QSize size = QSize(1280, 800)) {
        std::vector<kit::RouteNode> routes;
        routes.push_back(
            kit::RouteNode::route(u"/app/projects"_s, [](const kit::RouteState&) { return new ProjectsPage; },
                                  kit::PageKind::Plain,
                                  {kit::RouteNode::route(
                                       u":id"_s,
                                       [](const kit::RouteState& s) { return new ProjectDetailsPage(s.pathParameter(u"id"_s)); },
                                       kit::PageKind::Plain)
                                       .named(u":id"_s)})
                .named(u"/app/projects"_s));
        // Named "thread" so the router can resolve the workspace's conversation location to this
        // placeholder.
        routes.push_back(kit::RouteNode::route(u"/app/threads/:threadId"_s,
                                               [](const kit::RouteState&) { return new NamedPage(u"Thread"_s); },
                                               kit::PageKind::Plain)
                             .named(u"thread"_s));
        open(std::move(routes), location, size);
    }
    template <typename P>
    P* page() {
        P* p = nullptr;
        // The caller checks what it got.
        (void)spinUntil([&] { return (p = qobject_cast<P*>(router->rootNavigator()->topPage())) != nullptr; });
        return p;
    }
    // Seeds users/<uid>/projects/<id>. userId defaults to uid unless the data names another owner,
    // as for projects shared by others. createdAt is always overwritten from created, which lets a
    // test fix the newest-first order. Returns the id.
    QString project(const QString& uid, const QString& id, QVariantMap data, qint64 created = 1700000000000) {
        data.insert(u"userId"_s, data.value(u"userId"_s, uid));
        data.insert(u"createdAt"_s, at(created));
        putDocument(u"users/%1/projects/%2"_s.arg(uid, id), data);
        return id;
    }
    QString signIn() { return signInMember(u"ada@example.org"_s, u"Ada"_s); }
    // True when the storage blobs hold an object at path.
    bool objectExists(const QString& path) { return backend().storage().blobs().find(path).has_value(); }
    // Plays the user in the open dialog: the file's path typed into the name field, then accepted.
    bool answerFileDialog(const QString& path) {
        QFileDialog* dialog = nullptr;
        // The dialog reads its folder first, slowly on a busy machine. No dialog answers false.
        (void)spinUntil([&] {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(t); d && d->isVisible()) dialog = d;
            return dialog != nullptr;
        });
        // The name field is looked up by its object name; with no dialog, or no such field, the
        // helper returns false and the dialog is left as it is.
        auto* field = dialog ? dialog->findChild<QLineEdit*>(u"fileNameEdit"_s) : nullptr;
        if (!field) return false;
        field->setText(path);
        static_cast<QDialog*>(dialog)->accept();
        return true;
    }
};

// ---- the list ---------------------------------------------------------------------------------------------

TEST_F(ProjectsTest, TheCreateCardLeadsAndTheFilterNarrowsTheGrid) {
    // Each test signs in the same member and gets back its user id, under which the projects are
    // seeded.
    const QString uid = signIn();
    start(u"/app/projects"_s);
    auto* p = page<ProjectsPage>();
    ASSERT_NE(p, nullptr);
    // The create card shows even with no projects.
    EXPECT_TRUE(spinUntil([&] { return p->grid()->createCard()->isVisible(); }));
    // The create card is not one of cards(), so the list stays empty until projects exist.
    EXPECT_TRUE(p->grid()->cards().isEmpty()) << "no projects: only the create card";

    // Three projects with rising createdAt: an unshared one, one shared by this user, and one
    // shared by another owner.
    project(uid, u"apple"_s, {{u"title"_s, u"Fruit"_s}, {u"description"_s, u"Apple orchard"_s}}, 1000);
    project(uid, u"mine"_s, {{u"title"_s, u"Shared by me"_s}, {u"isShared"_s, true}}, 2000);
    project(uid, u"theirs"_s, {{u"title"_s, u"From Bo"_s}, {u"isShared"_s, true}, {u"userId"_s, u"bo"_s}}, 3000);
    // The grid follows the store on its own; the wait covers the listener's delivery.
    ASSERT_TRUE(spinUntil([&] { return p->grid()->projects().size() == 3; }));
    // Sorted newest first by createdAt, so the one at 3000 leads.
    EXPECT_EQ(p->grid()->projects().first().id, u"theirs"_s) << "newest first";

    // Filtering follows setText with no wait: "app" matches only the "Apple orchard" description.
    p->searchBar()->setText(u"app"_s);
    EXPECT_EQ(p->grid()->projects().size(), 1);
    // A blank query brings all three back.
    p->searchBar()->setText(u"   "_s);
    EXPECT_EQ(p->grid()->projects().size(), 3);
    // The shared chip keeps only the other owner's shared project; this user's own shared one is
    // left out.
    QTest::mouseClick(p->chips()->chip(projectrules::ProjectFilter::shared), Qt::LeftButton);
    ASSERT_EQ(p->grid()->projects().size(), 1);
    EXPECT_EQ(p->grid()->projects().first().id, u"theirs"_s);
    // The created chip keeps the unshared project and this user's shared one, but not the other
    // owner's.
    QTest::mouseClick(p->chips()->chip(projectrules::ProjectFilter::created), Qt::LeftButton);
    EXPECT_EQ(p->grid()->projects().size(), 2);
}

// The grid's cards share pictures of their bodies; handing memory back lets them go, and a card is
// drawn alike afterwards.
TEST_F(ProjectsTest, HandingMemoryBackDropsTheCardBodiesAndCardsDrawAlike) {
    // The releaser is set to a no-op for this test and cleared at the end with an empty function.
    kit::setFreedMemoryReleaser([] {});
    const QString uid = signIn();
    project(uid, u"g"_s, {{u"title"_s, u"Garden"_s}, {u"description"_s, u"Plants"_s}});
    start(u"/app/projects"_s);
    auto* p = page<ProjectsPage>();
    ASSERT_NE(p, nullptr);
    // Waits for the card to exist and be shown, so the grab below draws a laid-out card.
    ASSERT_TRUE(spinUntil([&] { return p->grid()->cardFor(u"g"_s) && p->grid()->cardFor(u"g"_s)->isVisible(); }));
    ProjectCard* card = p->grid()->cardFor(u"g"_s);
    // The picture before release, compared after the cache is emptied.
    const QImage drawn = card->grab().toImage();
    // cachedBodies is a count shared by all cards; drawing has cached at least one body.
    ASSERT_GE(ProjectCard::cachedBodies(), 1);

    // Release empties the body cache; the next grab must draw the same pixels and refill it.
    kit::releaseFreedMemory();
    EXPECT_EQ(ProjectCard::cachedBodies(), 0);
    EXPECT_EQ(card->grab().toImage(), drawn);
    EXPECT_GE(ProjectCard::cachedBodies(), 1);
    kit::setFreedMemoryReleaser({});
}

TEST_F(ProjectsTest, TheHeaderFollowsTheWidthAndTheGridItsColumns) {
    signIn();
    start(u"/app/projects"_s, QSize(600, 800));
    auto* p = page<ProjectsPage>();
    ASSERT_NE(p, nullptr);
    // Waits for the first layout so the widths read below are real.
    ASSERT_TRUE(spinUntil([&] { return p->grid()->width() > 0; })) << "the grid was never laid out";
    // At 600 wide the header is narrow: the search bar moves below the row holding the new-project
    // button.
    EXPECT_FALSE(p->isWideLayout());
    EXPECT_GT(p->searchBar()->y(), p->newProjectButton()->y()) << "narrow: the search under the title row";
    EXPECT_EQ(p->grid()->columns(), 2);   // 600 less 2 × 16 is above 550
    // At 1280 the header turns wide with a 280-wide search bar, and the grid's width, 1280 less
    // padding, is above 850, so it has three columns.
    window->resize(1280, 800);
    ASSERT_TRUE(spinUntil([&] { return p->isWideLayout() && p->grid()->columns() == 3; }));
    EXPECT_EQ(p->searchBar()->width(), 280);
}

TEST_F(ProjectsTest, OnlyRowsOnScreenHaveCardsAndAChangeKeepsTheOtherCards) {
    const QString uid = signIn();
    // Sixty projects, p00 to p59, with rising createdAt; newest first puts p59 first and p58
    // second. The ids are zero-padded to two digits.
    for (int i = 0; i < 60; ++i) project(uid, u"p%1"_s.arg(i, 2, 10, QChar(u'0')), {{u"title"_s, u"Project %1"_s.arg(i)}}, 1000 + i);
    start(u"/app/projects"_s, QSize(1280, 700));
    auto* p = page<ProjectsPage>();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(spinUntil([&] { return p->grid()->projects().size() == 60 && !p->grid()->cards().isEmpty(); }));
    const auto cards = p->grid()->cards();
    // Three per row makes 20 rows; a window 700 high shows only a few, so far fewer cards than
    // projects exist.
    EXPECT_LT(cards.size(), 20) << "20 rows of 3: only the few on screen are made";
    // QPointer turns null if the card is deleted, so a replaced card is caught instead of
    // dangling.
    QPointer<ProjectCard> second = p->grid()->cardFor(u"p58"_s);
    QPointer<ProjectCard> first = p->grid()->cardFor(u"p59"_s);
    ASSERT_TRUE(first && second);
    const QImage shownBefore = first->grab().toImage();
    // The rename goes through the service and reaches the grid through the store; only p59's card
    // should change.
    await(ProjectService::updateProject(u"new words"_s, {}, u"default"_s, u"p59"_s, u"Renamed"_s, uid));
    ASSERT_TRUE(spinUntil([&] { return first && first->project().title == u"Renamed"_s; }));
    // The card is drawn again with the new title rather than keeping its cached body picture.
    EXPECT_NE(first->grab().toImage(), shownBefore) << "the card shows the new title, not its kept picture";
    EXPECT_EQ(p->grid()->cardFor(u"p58"_s), second.data()) << "the other card was kept as it was";
    // Scrolling brings the last rows' cards.
    p->scrollArea()->verticalScrollBar()->setValue(p->scrollArea()->verticalScrollBar()->maximum());
    // p00, the oldest, sits in the last row, which is now on screen.
    EXPECT_NE(p->grid()->cardFor(u"p00"_s), nullptr);
    // p59, in the first row, has scrolled away, so its card is destroyed.
    EXPECT_EQ(p->grid()->cardFor(u"p59"_s), nullptr) << "a card scrolled away goes";
}

// ---- the editor and the delete dialog ----------------------------------------------------------------------

TEST_F(ProjectsTest, TheEditorCreatesWithMirroredGoalsAndIsInactiveForABlankTitle) {
    const QString uid = signIn();
    start(u"/app/projects"_s);
    auto* p = page<ProjectsPage>();
    ASSERT_NE(p, nullptr);
    // Clicking the create card opens the editor, found by its object name.
    QTest::mouseClick(p->grid()->createCard(), Qt::LeftButton);
    auto* editor = waitFor<NewProjectModal>(u"NewProjectModal"_s);
    ASSERT_NE(editor, nullptr);
    // With an empty title the submit button starts disabled.
    EXPECT_TRUE(editor->submitButton()->isDisabled());
    QTest::keyClicks(editor->titleField(), u"   "_s);
    EXPECT_TRUE(editor->submitButton()->isDisabled()) << "blanks are no title";
    // keyClicks appends, so the title reads "   Garden " and is saved trimmed as "Garden".
    QTest::keyClicks(editor->titleField(), u"Garden "_s);
    EXPECT_FALSE(editor->submitButton()->isDisabled());
    // The goals are stored trimmed, both as goals and as description.
    editor->goalsField()->setPlainText(u"  Grow food "_s);
    // Clicking the memory row shows the memory options; the mode is then set directly.
    QTest::mouseClick(editor->memoryRow(), Qt::LeftButton);
    EXPECT_TRUE(editor->memoryOptionsShown());
    editor->setMemoryMode(u"project_only"_s);
    // The dialog may be deleted when it closes, so the final check goes through a QPointer.
    QPointer<NewProjectModal> guard = editor;
    QTest::mouseClick(editor->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return p->grid()->projects().size() == 1; }));
    const Project created = p->grid()->projects().first();
    EXPECT_EQ(created.title, u"Garden"_s);
    const QVariantMap doc = document(u"users/%1/projects/%2"_s.arg(uid, created.id));
    EXPECT_EQ(doc.value(u"description"_s).toString(), u"Grow food"_s);
    EXPECT_EQ(doc.value(u"goals"_s).toString(), u"Grow food"_s);
    EXPECT_EQ(doc.value(u"memoryMode"_s).toString(), u"project_only"_s);
    // authorName comes from the signed-in member's name.
    EXPECT_EQ(doc.value(u"authorName"_s).toString(), u"Ada"_s);
    EXPECT_EQ(toastText(), u"Project created successfully"_s);
    EXPECT_TRUE(spinUntil([&] {
        clock.advance(50);   // the dialog's exit runs on the test's clock
        return !guard || !guard->isVisible();
    })) << "the editor closes";
}

TEST_F(ProjectsTest, EditingEmptyGoalsSavesTheDescriptionToBothAndAFailureKeepsTheDialog) {
    const QString uid = signIn();
    // Goals are stored empty and only the description is set.
    project(uid, u"g"_s, {{u"title"_s, u"Garden"_s}, {u"description"_s, u"Only a description"_s}, {u"goals"_s, u""_s}});
    start(u"/app/projects"_s);
    auto* p = page<ProjectsPage>();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(spinUntil([&] { return p->grid()->cardFor(u"g"_s) != nullptr; }));
    Q_EMIT p->grid()->cardFor(u"g"_s)->editRequested(p->grid()->cardFor(u"g"_s)->project());
    auto* editor = waitFor<NewProjectModal>(u"NewProjectModal"_s);
    ASSERT_NE(editor, nullptr);
    // With empty goals the editor fills the goals field from the description.
    EXPECT_EQ(editor->goalsField()->toPlainText(), u"Only a description"_s);

    // With the store down the save fails: the editor stops being busy and shows a toast, and it
    // stays open with its button enabled for another try.
    takeStoreDown();
    QTest::mouseClick(editor->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !editor->isBusy() && !toastText().isEmpty(); }));
    EXPECT_TRUE(editor->isVisible()) << "the dialog stays for another try";
    EXPECT_FALSE(editor->submitButton()->isDisabled());
}

TEST_F(ProjectsTest, SavingAfterEditingStoresTheDescriptionAsBoth) {
    const QString uid = signIn();
    // The same seed as the previous test, but saved with the store up.
    project(uid, u"g"_s, {{u"title"_s, u"Garden"_s}, {u"description"_s, u"Only a description"_s}, {u"goals"_s, u""_s}});
    start(u"/app/projects"_s);
    auto* p = page<ProjectsPage>();
    ASSERT_TRUE(spinUntil([&] { return p->grid()->cardFor(u"g"_s) != nullptr; }));
    Q_EMIT p->grid()->cardFor(u"g"_s)->editRequested(p->grid()->cardFor(u"g"_s)->project());
    auto* editor = waitFor<NewProjectModal>(u"NewProjectModal"_s);
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor->submitButton(), Qt::LeftButton);
    // Saving unchanged writes the description into goals as well, leaving description as it was.
    ASSERT_TRUE(spinUntil([&] { return document(u"users/%1/projects/g"_s.arg(uid)).value(u"goals"_s) == u"Only a description"_s; }));
    EXPECT_EQ(document(u"users/%1/projects/g"_s.arg(uid)).value(u"description"_s).toString(), u"Only a description"_s);
}

TEST_F(ProjectsTest, DeletingRemovesTheProjectAndItsFilesButNotItsConversations) {
    const QString uid = signIn();
    project(uid, u"g"_s, {{u"title"_s, u"Garden"_s}});
    // A context blob under the project's context folder and a thread that points at the project.
    const QString file = u"users/%1/projects/g/context/1_a.txt"_s.arg(uid);
    backend().storage().putBytesAsAdmin(file, "notes", u"text/plain"_s, uid);
    putDocument(u"users/%1/threads/t"_s.arg(uid), {{u"title"_s, u"T"_s}, {u"projectId"_s, u"g"_s}});
    start(u"/app/projects/g"_s);
    auto* w = page<ProjectDetailsPage>();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(spinUntil([&] { return w->state() == ProjectDetailsPage::State::Workspace; }));
    // Opens the delete dialog, found by object name.
    w->deleteProject();
    auto* dialog = waitFor<DeleteProjectModal>(u"DeleteProjectModal"_s);
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
    // After deletion the still-open workspace switches to NotFound.
    ASSERT_TRUE(spinUntil([&] { return w->state() == ProjectDetailsPage::State::NotFound; }));
    // The project's context blob is removed with it.
    EXPECT_FALSE(objectExists(file));
    // The thread is left in place, still holding the deleted project's id.
    EXPECT_EQ(document(u"users/%1/threads/t"_s.arg(uid)).value(u"projectId"_s).toString(), u"g"_s);
    EXPECT_EQ(toastText(), u"Project deleted successfully"_s);
}

// ---- the workspace ------------------------------------------------------------------------------------------

struct RouteIdCase {
    const char* name;
    const char* location;
};
class WorkspaceRouteIds : public ProjectsTest, public ::testing::WithParamInterface<RouteIdCase> {};

// Project "a" exists, so only the route decides. The locations name either an id that is not one
// plain segment once decoded, or an id with no stored project; both end in NotFound.
TEST_P(WorkspaceRouteIds, AnIdThatIsNotOneSegmentIsNotFound) {
    const QString uid = signIn();
    project(uid, u"a"_s, {{u"title"_s, u"A"_s}});
    start(QString::fromLatin1(GetParam().location));
    auto* w = page<ProjectDetailsPage>();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(spinUntil([&] { return w->state() == ProjectDetailsPage::State::NotFound; }));
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkspaceRouteIds,
                         ::testing::Values(RouteIdCase{"EncodedSlash", "/app/projects/a%2Fb"},
                                           RouteIdCase{"EncodedParent", "/app/projects/%2E%2E"},
                                           RouteIdCase{"Missing", "/app/projects/nope"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectsTest, TheWorkspaceWaitsForAUserAndSplitsAbove800) {
    start(u"/app/projects/g"_s, QSize(864, 800));   // 864 less 2 × 32 leaves exactly 800
    auto* w = page<ProjectDetailsPage>();
    ASSERT_NE(w, nullptr);
    // With no user signed in the workspace waits instead of loading.
    EXPECT_EQ(w->state(), ProjectDetailsPage::State::Waiting);
    // Signing in and seeding after the page opened moves it on to Workspace.
    const QString uid = signIn();
    project(uid, u"g"_s, {{u"title"_s, u"Garden"_s}, {u"description"_s, u"Plants"_s}});
    ASSERT_TRUE(spinUntil([&] { return w->state() == ProjectDetailsPage::State::Workspace; }));
    // Exactly 800 available does not split; 865 wide leaves 801, which does.
    EXPECT_FALSE(w->isTwoColumns());
    window->resize(865, 800);
    ASSERT_TRUE(spinUntil([&] { return w->isTwoColumns(); }));
    // In two columns the side column holding the context card is fixed at kSideWidth.
    EXPECT_EQ(w->contextCard()->parentWidget()->width(), ProjectDetailsPage::kSideWidth);
}

// Above 800 the side column keeps its width whatever it lists: context files (a long name among them)
// do not shrink it.
class WorkspaceSideColumn : public ProjectsTest, public ::testing::WithParamInterface<int> {};

TEST_P(WorkspaceSideColumn, KeepsItsWidthWithContextFiles) {
    const QString uid = signIn();
    // Two entries, the second with a long name that would widen the column if its width followed
    // the content.
    const QVariantList files{
        QVariantMap{{u"name"_s, u"plan.pdf"_s}, {u"format"_s, u"pdf"_s}, {u"url"_s, u"https://files.test/plan.pdf"_s}},
        QVariantMap{{u"name"_s, u"a-rather-long-name-for-the-garden-survey-of-the-whole-year.xlsx"_s}, {u"format"_s, u"xlsx"_s},
                    {u"url"_s, u"https://files.test/survey.xlsx"_s}}};
    project(uid, u"g"_s, {{u"title"_s, u"Garden"_s}, {u"contextFiles"_s, files}});
    start(u"/app/projects/g"_s, QSize(GetParam(), 800));
    auto* w = page<ProjectDetailsPage>();
    ASSERT_TRUE(spinUntil([&] { return w->contextRows().size() == 2; }));
    // Lets the layout settle after the rows appear, before measuring.
    spin(50);
    ASSERT_TRUE(w->isTwoColumns());
    EXPECT_EQ(w->contextCard()->parentWidget()->width(), ProjectDetailsPage::kSideWidth);
}

// From just above the break up to the full default width.
INSTANTIATE_TEST_SUITE_P(Widths, WorkspaceSideColumn, ::testing::Values(865, 1024, 1280));

TEST_F(ProjectsTest, AConversationStartsInTheProjectOnceAndShowsInRecents) {
    const QString uid = signIn();
    project(uid, u"g"_s, {{u"title"_s, u"Garden"_s}});
    start(u"/app/projects/g"_s);
    auto* w = page<ProjectDetailsPage>();
    ASSERT_TRUE(spinUntil([&] { return w->state() == ProjectDetailsPage::State::Workspace; }));
    // Recents stay hidden while the project has no conversations.
    EXPECT_FALSE(w->recents()->isVisible());
    w->composer()->addAttachment(u"https://files.test/a.png"_s, u"a.png"_s);
    w->controller().setText(u"Plan the beds"_s);
    w->composer()->handleSend();
    // The second send happens while the first start is still in flight and must start nothing.
    w->controller().setText(u"Plan the beds"_s);   // typed again while the first is on its way
    w->composer()->handleSend();
    // The workspace navigates to the thread route once the thread is created.
    ASSERT_TRUE(spinUntil([&] { return router->location().startsWith(u"/app/threads/"_s); }));
    const QString threadId = router->currentState().pathParameter(u"threadId"_s);
    // The query carries the project, the prompt and the attachment's URL.
    EXPECT_EQ(router->currentState().query(u"projectId"_s), u"g"_s);
    EXPECT_EQ(router->currentState().query(u"initialPrompt"_s), u"Plan the beds"_s);
    EXPECT_EQ(router->currentState().query(u"mediaUrl"_s), u"https://files.test/a.png"_s);
    // The thread document stores the project's id and title.
    const QVariantMap thread = document(u"users/%1/threads/%2"_s.arg(uid, threadId));
    EXPECT_EQ(thread.value(u"projectId"_s).toString(), u"g"_s);
    EXPECT_EQ(thread.value(u"projectTitle"_s).toString(), u"Garden"_s);
    // Gives a second send time to write its thread before all threads are counted.
    spin(100);
    // An admin query over all of the user's thread documents.
    const auto all = backend().documentStore().runQuery(docstore::AuthContext::admin(),
                                                        docstore::Query::collection(u"users/%1/threads"_s.arg(uid)));
    EXPECT_EQ(all.size(), 1) << "a second Enter under the spinner starts nothing";
    // Popping back to the workspace, the new thread appears in its recents.
    router->pop();
    ASSERT_TRUE(spinUntil([&] { return w->recentRows().size() == 1 && w->recents()->isVisible(); }));
}

// Stored text is shown as it is written on every label of the workspace: a title, a file name, a
// conversation's title or the project's goals with tags in them show the tags, never apply them.
TEST_F(ProjectsTest, StoredTextIsShownAsWrittenNeverAsMarkup) {
    const QString uid = signIn();
    const QVariantMap file{{u"name"_s, u"<u>list.txt"_s}, {u"format"_s, u"txt"_s}, {u"url"_s, u"https://files.test/list.txt"_s}};
    // Title, goals, instructions, file name and thread title each hold tags that rich text would
    // render.
    project(uid, u"g"_s, {{u"title"_s, u"Tour <b>2026</b>"_s}, {u"goals"_s, u"<i>See</i> the coast"_s},
                          {u"instructions"_s, u"<h1>Loud</h1>"_s}, {u"contextFiles"_s, QVariantList{file}}});
    putDocument(u"users/%1/threads/t1"_s.arg(uid), {{u"title"_s, u"<s>Plan</s> the route"_s}, {u"projectId"_s, u"g"_s},
                                                    {u"userId"_s, uid}, {u"createdAt"_s, at(1700000000000)}});
    start(u"/app/projects/g"_s);
    auto* w = page<ProjectDetailsPage>();
    ASSERT_TRUE(spinUntil([&] {
        return w->state() == ProjectDetailsPage::State::Workspace && w->contextRows().size() == 1 && w->recentRows().size() == 1;
    }));
    spin(50);
    // Every QLabel whose text equals one of these must use plain text.
    const QStringList outside{u"Tour <b>2026</b>"_s, u"<u>list.txt"_s, u"<s>Plan</s> the route"_s, u"<i>See</i> the coast"_s,
                              u"<h1>Loud</h1>"_s};
    QStringList seen;
    for (QLabel* label : w->findChildren<QLabel*>()) {
        if (!outside.contains(label->text())) continue;
        seen << label->text();
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    // Each text must also appear whole on some label; a cut or rendered label would not match.
    for (const QString& text : outside) EXPECT_TRUE(seen.contains(text)) << text.toStdString() << " is not shown whole";
    // Their tool tips (the whole text of a cut line) show it as written too.
    QStringList tipped;
    for (QWidget* shown : w->findChildren<QWidget*>()) {
        // shownAsToolTip gives what a tool tip displays for the given string.
        const QString shows = test_support::shownAsToolTip(shown->toolTip());
        for (const QString& text : outside) {
            // The tip of this text: shown as written, or read as markup.
            if (shows != text && shows != test_support::shownAsToolTip(text)) continue;
            tipped << text;
            // A tip that matches either form must show the raw text, not the markup's rendering.
            EXPECT_EQ(shows.toStdString(), text.toStdString()) << "the tip of a label";
        }
    }
    // At least the title carries a tip.
    EXPECT_TRUE(tipped.contains(u"Tour <b>2026</b>"_s)) << "the title has no tool tip";
}

TEST_F(ProjectsTest, AFailedStartGivesTextToolAndAttachmentsBack) {
    const QString uid = signIn();
    project(uid, u"g"_s, {{u"title"_s, u"Garden"_s}});
    start(u"/app/projects/g"_s);
    auto* w = page<ProjectDetailsPage>();
    ASSERT_TRUE(spinUntil([&] { return w->state() == ProjectDetailsPage::State::Workspace; }));
    w->composer()->addAttachment(u"https://files.test/a.png"_s, u"a.png"_s);
    // The store goes down after the attachment is added, so starting the chat fails.
    takeStoreDown();
    w->controller().setText(u"Plan the beds"_s);
    w->composer()->handleSend();
    // Waits until the send has finished, failed.
    ASSERT_TRUE(spinUntil([&] { return !w->isSending(); }));
    EXPECT_TRUE(toastText().startsWith(u"Failed to start chat: "_s)) << toastText().toStdString();
    // The typed text and the attachment are given back, and the page stays on the workspace.
    EXPECT_EQ(w->controller().text(), u"Plan the beds"_s);
    EXPECT_EQ(w->composer()->attachments().size(), 1);
    EXPECT_EQ(router->location(), u"/app/projects/g"_s);
}

TEST_F(ProjectsTest, AContextFileIsUploadedListedAndRemovedWithItsCopy) {
    const QString uid = signIn();
    project(uid, u"g"_s, {{u"title"_s, u"Garden"_s}});
    start(u"/app/projects/g"_s);
    auto* w = page<ProjectDetailsPage>();
    ASSERT_TRUE(spinUntil([&] { return w->state() == ProjectDetailsPage::State::Workspace; }));
    QTemporaryDir dir;
    const QString local = dir.filePath(u"notes.final.PDF"_s);
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 13 bytes, the size the stored entry must record.
    f.write("%PDF-1.4 tiny");
    f.close();

    // The upload is started detached because it waits on the open-file dialog, which
    // answerFileDialog then fills in.
    kit::detach(w->_uploadContextFile());
    ASSERT_TRUE(answerFileDialog(local));
    ASSERT_TRUE(spinUntil([&] { return w->contextRows().size() == 1; }));
    EXPECT_EQ(toastText(), u"Context file added"_s);
    // The first entry of the project's contextFiles list.
    const QVariantMap entry = document(u"users/%1/projects/g"_s.arg(uid)).value(u"contextFiles"_s).toList().value(0).toMap();
    EXPECT_EQ(entry.value(u"name"_s).toString(), u"notes.final.PDF"_s);
    // The format is the suffix as written, upper case included.
    EXPECT_EQ(entry.value(u"format"_s).toString(), u"PDF"_s);
    EXPECT_EQ(entry.value(u"size"_s).toLongLong(), 13);
    // The row shows the format on its "contextFormat" label and the PDF icon on "fileTypeIcon".
    EXPECT_EQ(w->contextRows().first()->findChild<QLabel*>(u"contextFormat"_s)->text(), u"PDF"_s);
    EXPECT_EQ(w->contextRows().first()->findChild<kit::SvgIcon*>(u"fileTypeIcon"_s)->path(), u":/svgs/projects/file_pdf.svg"_s);
    // Exactly one blob under the context folder; its name is a prefix, an underscore and the local
    // file name.
    const QStringList stored = backend().storage().blobs().pathsUnder(u"users/%1/projects/g/context/"_s.arg(uid));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.first().endsWith(u"_notes.final.PDF"_s));

    // Removal takes the stored entry; both the row and the blob go.
    kit::detach(w->_removeContextFile(entry));
    ASSERT_TRUE(spinUntil([&] { return w->contextRows().isEmpty() && toastText() == u"File removed"_s; }));
    EXPECT_FALSE(objectExists(stored.first())) << "the copy goes with the entry";
}

// One file added or removed makes or drops only that file's row: the other rows stay as they are,
// in the entries' order.
TEST_F(ProjectsTest, AFileAddedOrRemovedLeavesTheOtherRows) {
    const QString uid = signIn();
    // An entry whose format is the name's suffix after the last dot.
    const auto file = [](const QString& name) -> QVariant {
        return QVariantMap{{u"name"_s, name}, {u"format"_s, name.section(u'.', -1)}, {u"url"_s, QString(u"https://files.test/"_s + name)}};
    };
    // Reads each row's whole name from the tool tip of its "contextName" label.
    const auto names = [](const QList<QWidget*>& rows) {
        QStringList out;
        for (QWidget* r : rows) out << r->findChild<QLabel*>(u"contextName"_s)->toolTip();
        return out;
    };
    // Rewrites the whole project document; the workspace follows the store.
    const auto setFiles = [&](const QVariantList& files) {
        project(uid, u"g"_s, {{u"title"_s, u"Garden"_s}, {u"contextFiles"_s, files}});
    };
    setFiles(QVariantList{file(u"a.pdf"_s), file(u"b.txt"_s)});
    start(u"/app/projects/g"_s);
    auto* w = page<ProjectDetailsPage>();
    ASSERT_TRUE(spinUntil([&] { return w->contextRows().size() == 2; }));
    // The row widgets themselves, so later checks can tell kept rows from new ones.
    const QList<QWidget*> first = w->contextRows();

    setFiles(QVariantList{file(u"a.pdf"_s), file(u"b.txt"_s), file(u"c.csv"_s)});
    ASSERT_TRUE(spinUntil([&] { return w->contextRows().size() == 3; }));
    // Adding c keeps the widgets of a and b.
    EXPECT_EQ(w->contextRows().mid(0, 2), first);
    setFiles(QVariantList{file(u"b.txt"_s), file(u"c.csv"_s)});
    ASSERT_TRUE(spinUntil([&] { return w->contextRows().size() == 2; }));
    // Removing a keeps b's widget, which is now first.
    EXPECT_EQ(w->contextRows().first(), first[1]);
    EXPECT_EQ(names(w->contextRows()), (QStringList{u"b.txt"_s, u"c.csv"_s}));
    // The same two entries in the other order reorder the rows.
    setFiles(QVariantList{file(u"c.csv"_s), file(u"b.txt"_s)});
    ASSERT_TRUE(spinUntil([&] { return names(w->contextRows()) == QStringList{u"c.csv"_s, u"b.txt"_s}; }));
    // A new order moves the rows on screen too.
    ASSERT_TRUE(spinUntil([&] { return w->contextRows()[0]->y() < w->contextRows()[1]->y(); }));
}

TEST_F(ProjectsTest, AFailedUploadLeavesNoEntryAndNoCopy) {
    const QString uid = signIn();
    project(uid, u"g"_s, {{u"title"_s, u"Garden"_s}});
    start(u"/app/projects/g"_s);
    auto* w = page<ProjectDetailsPage>();
    ASSERT_TRUE(spinUntil([&] { return w->state() == ProjectDetailsPage::State::Workspace; }));
    QTemporaryDir dir;
    const QString local = dir.filePath(u"a.txt"_s);
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    takeStoreDown();   // the copy is stored, the entry cannot be written
    kit::detach(w->_uploadContextFile());
    ASSERT_TRUE(answerFileDialog(local));
    ASSERT_TRUE(spinUntil([&] { return toastText().startsWith(u"Upload failed: "_s); }));
    // The stored copy is removed after the failed entry write; the wait covers that clean-up.
    ASSERT_TRUE(spinUntil([&] { return backend().storage().blobs().pathsUnder(u"users/%1/projects/g/"_s.arg(uid)).isEmpty(); }));
    EXPECT_TRUE(document(u"users/%1/projects/g"_s.arg(uid)).value(u"contextFiles"_s).toList().isEmpty());
    // The workspace is no longer in its uploading state.
    EXPECT_FALSE(w->isUploading());
}

TEST_F(ProjectsTest, BlankInstructionsCannotBeSaved) {
    const QString uid = signIn();
    // The Project handed to the dialog holds only the id and the title; the document is seeded
    // separately.
    Project p;
    p.id = u"g"_s;
    p.title = u"Garden"_s;
    project(uid, u"g"_s, {{u"title"_s, u"Garden"_s}});
    start(u"/app/projects/g"_s);
    kit::detach(ProjectInstructionsModal::show(page<ProjectDetailsPage>(), p));
    auto* dialog = waitFor<ProjectInstructionsModal>(u"ProjectInstructionsModal"_s);
    ASSERT_NE(dialog, nullptr);
    // The save button stays disabled for empty text and for text of only spaces and newlines.
    EXPECT_TRUE(dialog->saveButton()->isDisabled());
    dialog->field()->setPlainText(u"  \n "_s);
    EXPECT_TRUE(dialog->saveButton()->isDisabled());
    // Saved trimmed.
    dialog->field()->setPlainText(u" Be brief "_s);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return document(u"users/%1/projects/g"_s.arg(uid)).value(u"instructions"_s) == u"Be brief"_s; }));
}

struct MemoryCase {
    const char* name;
    QString memory;
    bool edit;        // press edit_memory and save; else send the note
    QString note;
    QString stored;   // what the project holds afterwards ("<summary>" for the generated one)
};
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }
class MemoryDialog : public ProjectsTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(MemoryDialog, StoresWhatTheUserChose) {
    const QString uid = signIn();
    // The same memory is seeded in the document and set on the Project handed to the dialog.
    project(uid, u"g"_s, {{u"title"_s, u"Garden"_s}, {u"memory"_s, GetParam().memory}, {u"authorName"_s, u"Ada"_s}});
    Project p;
    p.id = u"g"_s;
    p.title = u"Garden"_s;
    p.authorName = u"Ada"_s;
    p.memory = GetParam().memory;
    start(u"/app/projects/g"_s);
    kit::detach(ProjectMemoryModal::show(page<ProjectDetailsPage>(), p));
    auto* dialog = waitFor<ProjectMemoryModal>(u"ProjectMemoryModal"_s);
    ASSERT_NE(dialog, nullptr);
    // The shown memory is read before any action; it is what the "<summary>" case expects to be
    // stored.
    const QString summary = dialog->displayedMemory();
    if (GetParam().edit) {
        QTest::mouseClick(dialog->editButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog->isEditing());
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    } else {
        // Sending a note is disabled until the note field has text.
        EXPECT_FALSE(dialog->sendNoteButton()->isEnabled());
        dialog->noteField()->setText(GetParam().note);
        EXPECT_TRUE(dialog->sendNoteButton()->isEnabled());
        QTest::mouseClick(dialog->sendNoteButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(spinUntil([&] { return !dialog->isBusy() && toastText() == u"Memory Updated"_s; }));
    // "<summary>" stands for the text the dialog showed at open.
    const QString expected = GetParam().stored == u"<summary>"_s ? summary : GetParam().stored;
    EXPECT_TRUE(spinUntil([&] { return document(u"users/%1/projects/g"_s.arg(uid)).value(u"memory"_s).toString() == expected; }))
        << document(u"users/%1/projects/g"_s.arg(uid)).value(u"memory"_s).toString().toStdString();
    // After saving, the dialog leaves editing mode.
    EXPECT_FALSE(dialog->isEditing());
}

// Saving an empty memory unedited stores the generated summary. A note is trimmed and, on an empty
// memory, stored alone; otherwise it is added after the stored memory.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryDialog,
    ::testing::Values(MemoryCase{"EmptyEditSaveStoresTheSummary", QString(), true, {}, u"<summary>"_s},
                      MemoryCase{"EmptyNoteStoresTheNoteSectionOnly", QString(), false, u" no nuts "_s,
                                 u"Custom preferences & notes:\n• no nuts"_s},
                      MemoryCase{"NoteFollowsWhatIsStored", u"x"_s, false, u"no nuts"_s,
                                 u"x\n\nCustom preferences & notes:\n• no nuts"_s}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Pictures of the project pages for looking at (run by hand with --gtest_also_run_disabled_tests):
// light and dark, 1280 and 600 wide, into /tmp/vornix-project-shots.
class ProjectShots : public ProjectsTest {
protected:
    // Advances the test clock by 50 ms thirty times, with short spins between, so the pages' timed
    // transitions end before the grab.
    void shoot(QWidget* w, const QString& name) {
        for (int i = 0; i < 30; ++i) {
            clock.advance(50);
            spin(5);
        }
        QDir().mkpath(u"/tmp/vornix-project-shots"_s);
        w->grab().save(u"/tmp/vornix-project-shots/%1.png"_s.arg(name));
    }
    // Returns the first open dialog among the known object names, trying each name in turn, or
    // nullptr.
    QWidget* dialog() {
        for (const char* n : {"NewProjectModal", "DeleteProjectModal", "ProjectFilesModal", "ProjectInstructionsModal",
                              "ProjectMemoryModal"})
            if (auto* d = waitFor<QWidget>(QString::fromLatin1(n))) return d;
        return nullptr;
    }
};

// For each theme and width, opens a fresh list, seeds seven projects and photographs the list, the
// workspace and every dialog. The list is also photographed before the projects are seeded, while
// still empty.
TEST_F(ProjectShots, DISABLED_Shots) {
    const QString uid = signIn();
    for (const bool dark : {false, true}) {
        for (const int width : {1280, 600}) {
            const QString tag = u"%1-%2"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width);
            start(u"/app/projects"_s, QSize(width, 800));
            window->setDark(dark);
            shoot(window.get(), u"projects-empty-"_s + tag);
            const char* titles[] = {"Garden", "Launch plan for the autumn fair", "Yoruba lessons", "Thesis",
                                    "Kitchen renovation", "Quarterly report", "Trip to Accra"};
            for (int i = 0; i < 7; ++i)
                project(uid, u"p%1"_s.arg(i), {{u"title"_s, QString::fromLatin1(titles[i])},
                                               {u"description"_s, i % 2 ? u"Plans, notes and drafts for the work ahead"_s : QString()},
                                               {u"memory"_s, i == 0 ? u"Prefers organic methods."_s : QString()},
                                               {u"instructions"_s, i == 0 ? u"Answer in short bullet points."_s : QString()},
                                               {u"authorName"_s, u"Ada"_s}},
                        1700000000000 + i * 86400000LL);
            spin(300);
            shoot(window.get(), u"projects-seven-"_s + tag);
            kit::detach(NewProjectModal::show(page<ProjectsPage>()));
            shoot(window.get(), u"dialog-editor-"_s + tag);
            ModalService::close(dialog());
            // Grabs after each close so the closing runs out; these grabs all overwrite the same
            // "x" picture.
            shoot(window.get(), u"x"_s);

            router->push(u"/app/projects/p0"_s);
            auto* w = page<ProjectDetailsPage>();
            ASSERT_TRUE(spinUntil([&] { return w->state() == ProjectDetailsPage::State::Workspace; }))
                << "the project never loaded";
            // Two context files are added through the service so the workspace and the files
            // dialog list them.
            await(ProjectService::addProjectContextFile({{u"name"_s, u"notes.final.PDF"_s}, {u"size"_s, 1200}, {u"format"_s, u"PDF"_s},
                                                         {u"url"_s, u"https://files.test/a"_s}, {u"uploadedAt"_s, u"x"_s}},
                                                        u"p0"_s, uid));
            await(ProjectService::addProjectContextFile({{u"name"_s, u"budget.xlsx"_s}, {u"size"_s, 300}, {u"format"_s, u"xlsx"_s},
                                                         {u"url"_s, u"https://files.test/b"_s}, {u"uploadedAt"_s, u"x"_s}},
                                                        u"p0"_s, uid));
            // Three threads in p0 fill its recents.
            for (int i = 0; i < 3; ++i)
                putDocument(u"users/%1/threads/r%2"_s.arg(uid).arg(i),
                            {{u"title"_s, u"Conversation %1 about the beds"_s.arg(i)}, {u"projectId"_s, u"p0"_s},
                             {u"createdAt"_s, at(1700000000000 + i * 1000)}});
            spin(300);
            shoot(window.get(), u"workspace-"_s + tag);
            kit::detach(ProjectFilesModal::show(w, *w->project()));
            auto* files = qobject_cast<ProjectFilesModal*>(dialog());
            shoot(window.get(), u"dialog-files-generated-"_s + tag);
            if (files) QTest::mouseClick(files->uploadedTab(), Qt::LeftButton);
            shoot(window.get(), u"dialog-files-uploaded-"_s + tag);
            ModalService::close(dialog());
            shoot(window.get(), u"x"_s);
            kit::detach(ProjectInstructionsModal::show(w, *w->project()));
            shoot(window.get(), u"dialog-instructions-"_s + tag);
            ModalService::close(dialog());
            shoot(window.get(), u"x"_s);
            // A copy with the memory cleared, so the memory dialog shows its generated summary.
            Project empty = *w->project();
            empty.memory = QString();
            kit::detach(ProjectMemoryModal::show(w, empty));
            auto* memory = qobject_cast<ProjectMemoryModal*>(dialog());
            shoot(window.get(), u"dialog-memory-view-"_s + tag);
            if (memory) memory->startEditing();
            shoot(window.get(), u"dialog-memory-edit-"_s + tag);
            ModalService::close(dialog());
            shoot(window.get(), u"x"_s);
            w->deleteProject();
            shoot(window.get(), u"dialog-delete-"_s + tag);
            ModalService::close(dialog());
            shoot(window.get(), u"x"_s);
            // Deletes the seven projects and drops the window and router, so the next pass starts
            // from an empty list in a new window.
            for (int i = 0; i < 7; ++i) await(ProjectService::deleteProject(u"p%1"_s.arg(i), uid));
            window.reset();
            router.reset();
        }
    }
}

}  // namespace
