// The notebook import dialog against the embedded backend (the notebooks are seeded: nothing in the
// application writes them), and the rules of its list: dates, defaults and the order of the result.
#include "app/components/chat/chat_import.h"
#include "app/components/chat/chat_texts.h"
#include "app/components/chat/custom_chat_box.h"
#include "app/components/chat/import_vornbook_modal.h"
#include "app/components/form/custom_button.h"
#include "app/pages/dashboard/home/dashboard_home.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "kit/async/task.h"
#include "plugins/cloud_firestore/client/values.h"
#include "tests/app/pages/dashboard/dashboard_backend_fixture.h"
#include "tests/support/await.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using dashboard_test::NamedPage;

namespace {

// Fixed reference time, so the relative-date cases do not depend on the clock; they pass it to
// relativeDate as now.
const QDateTime kNow = QDateTime(QDate(2026, 4, 13), QTime(10, 0));

// Wraps a time as a Firestore Timestamp inside a QVariant, the stored form of updatedAt and
// createdAt.
QVariant at(const QDateTime& t) { return QVariant::fromValue(plugins::cloud_firestore::Timestamp::fromDateTime(t)); }

// One date row: a notebook's fields and the text relativeDate is expected to give for them.
struct DateCase {
    const char* name;
    QVariantMap notebook;
    QString text;
};
// Lets gtest print a failing DateCase by its name.
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }
class NotebookDates : public ::testing::TestWithParam<DateCase> {};

// The cases trace the rule: 5 hours back is "today" and 36 hours is "1 day ago"; updatedAt wins
// over createdAt; an ISO text date is read as well; a future time reads "today"; a missing or
// unreadable date reads "some time ago".
TEST_P(NotebookDates, RelativeToNow) { EXPECT_EQ(ImportVornbookModal::relativeDate(GetParam().notebook, kNow), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Cases, NotebookDates,
    ::testing::Values(DateCase{"hours_ago", {{u"updatedAt"_s, at(kNow.addSecs(-5 * 3600))}}, u"today"_s},
                      DateCase{"thirty_six_hours", {{u"updatedAt"_s, at(kNow.addSecs(-36 * 3600))}}, u"1 day ago"_s},
                      DateCase{"ten_days_from_created", {{u"createdAt"_s, at(kNow.addDays(-10))}}, u"10 days ago"_s},
                      DateCase{"updated_wins", {{u"updatedAt"_s, at(kNow.addDays(-2))}, {u"createdAt"_s, at(kNow.addDays(-9))}}, u"2 days ago"_s},
                      DateCase{"text_date", {{u"updatedAt"_s, kNow.addDays(-3).toString(Qt::ISODate)}}, u"3 days ago"_s},
                      DateCase{"future", {{u"updatedAt"_s, at(kNow.addDays(2))}}, u"today"_s},
                      DateCase{"no_date", {}, u"some time ago"_s},
                      DateCase{"not_a_date", {{u"updatedAt"_s, u"soon"_s}}, u"some time ago"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// A stored field replaces its default even when the stored value is null: the null title stays
// null, and "Untitled Source" appears only when the key is absent. A stored url comes back under
// pdfUrl, with type application/pdf.
TEST(NotebookSources, StoredFieldsReplaceTheDefaultsNullIncluded) {
    const QVariantMap s = ImportVornbookModal::sourceMap(u"s1"_s, {{u"title"_s, QVariant()}, {u"url"_s, u"https://x/a.pdf"_s}});
    EXPECT_TRUE(s.contains(u"title"_s));
    EXPECT_TRUE(s.value(u"title"_s).isNull());
    EXPECT_EQ(s.value(u"pdfUrl"_s).toString(), u"https://x/a.pdf"_s);
    EXPECT_EQ(s.value(u"type"_s).toString(), u"application/pdf"_s);
    EXPECT_EQ(ImportVornbookModal::sourceMap(u"s2"_s, {}).value(u"title"_s).toString(), u"Untitled Source"_s);
    EXPECT_EQ(ImportVornbookModal::notebookItem(u"n"_s, {}, {}, kNow).value(u"title"_s).toString(), u"Untitled Notebook"_s);
}

// Opens a bare /app page and shows the import dialog over it; the callback keeps the last list of
// chosen sources and counts how many times a list was handed over.
class NotebookImportTest : public dashboard_test::DashboardBackendFixture {
protected:
    void start() {
        std::vector<kit::RouteNode> routes;
        routes.push_back(kit::RouteNode::route(u"/app"_s, [](const kit::RouteState&) { return new NamedPage(u"/app"_s); },
                                               kit::PageKind::Plain));
        open(std::move(routes), u"/app"_s);
        // Lets the opened route settle before the dialog is shown on the root navigator.
        spin(20);
        // The dialog's task is not awaited here; the tests see its outcome only through chosen and
        // calls.
        kit::detach(ImportVornbookModal::show(router->rootNavigator(), [this](const QList<QVariantMap>& s) {
            chosen = s;
            ++calls;
        }));
    }
    // Returns the visible notebook rows sorted top to bottom by their position in the window, so
    // index 0 is the row shown first.
    QList<QWidget*> rows() {
        QList<QWidget*> out;
        for (QWidget* w : window->findChildren<QWidget*>(u"NotebookRow"_s))
            if (w->isVisible()) out << w;
        std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y(); });
        return out;
    }
    QList<QVariantMap> chosen;
    int calls = 0;
};

// With no notebooks seeded the dialog shows its empty label and the add button stays disabled.
TEST_F(NotebookImportTest, NothingToListSaysSo) {
    signInMember(u"ada@example.org"_s);
    start();
    EXPECT_NE(waitFor<QLabel>(u"NotebooksEmpty"_s), nullptr);
    auto* add = waitFor<CustomButton>(u"NotebookAdd"_s);
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isDisabled());
}

// Three notebooks of different ages are seeded; the one with no sources still lists as a row.
TEST_F(NotebookImportTest, ChosenNotebooksHandTheirSourcesNewestFirst) {
    const QString uid = signInMember(u"ada@example.org"_s);
    const QString base = u"users/%1/notebooks/"_s.arg(uid);
    const QDateTime now = QDateTime::currentDateTime();
    putDocument(base + u"old"_s, {{u"title"_s, u"Old notes"_s}, {u"updatedAt"_s, at(now.addDays(-5))}});
    putDocument(base + u"old/sources/a"_s, {{u"title"_s, u"A"_s}, {u"pdfUrl"_s, u"https://files.test/a.pdf"_s}});
    putDocument(base + u"new"_s, {{u"title"_s, u"New notes"_s}, {u"updatedAt"_s, at(now.addSecs(-3600))}});
    putDocument(base + u"new/sources/b"_s, {{u"title"_s, u"B"_s}, {u"url"_s, u"https://files.test/b.pdf"_s}});
    putDocument(base + u"empty"_s, {{u"title"_s, u"Empty"_s}, {u"updatedAt"_s, at(now.addDays(-9))}});
    start();
    ASSERT_TRUE(spinUntil([&] { return rows().size() == 3; }));
    auto* add = waitFor<CustomButton>(u"NotebookAdd"_s);
    ASSERT_NE(add, nullptr);
    // Nothing is selected yet, so adding is not possible.
    EXPECT_TRUE(add->isDisabled());
    // The older one is chosen first; the empty one contributes nothing.
    const QList<QWidget*> shown = rows();
    // Rows list the newest updatedAt first, so "new", an hour old, sits above "old" and "empty".
    EXPECT_EQ(shown[0]->property("notebookId").toString(), u"new"_s);
    QTest::mouseClick(shown[1], Qt::LeftButton);
    QTest::mouseClick(shown[2], Qt::LeftButton);
    QTest::mouseClick(shown[0], Qt::LeftButton);
    EXPECT_FALSE(add->isDisabled());
    add->click();
    ASSERT_TRUE(spinUntil([&] { return calls == 1; }));
    // Two sources, B from "new" before A from "old", although "old" was clicked first: the result
    // follows the list order, not the click order, and B's stored url arrives as pdfUrl.
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0].value(u"pdfUrl"_s).toString(), u"https://files.test/b.pdf"_s);
    EXPECT_EQ(chosen[1].value(u"title"_s).toString(), u"A"_s);
}

// From the home page's composer, as a user gets there: the "+" menu's notebook entry opens the
// dialog, and the chosen notebook's sources arrive as finished documents, once each.
struct ImportAccount {
    // Names the account kind; guest selects anonymous sign-in.
    const char* name;
    bool guest;
    friend void PrintTo(const ImportAccount& c, std::ostream* os) { *os << c.name; }
};
class ComposerNotebookImport : public NotebookImportTest, public ::testing::WithParamInterface<ImportAccount> {
protected:
    // Signs in a member, or for a guest signs in anonymously and waits until the auth state
    // provider reports that same uid, so the pages built next see the guest as signed in.
    QString signIn() {
        if (!GetParam().guest) return signInMember(u"ada@example.org"_s);
        test_support::await(AuthService::anonymousAuth());
        const QString uid = AuthService::getUser()->uid;
        EXPECT_TRUE(spinUntil([&] {
            const auto& s = authStateProvider().value();
            return s.hasValue() && s.value() && s.value()->uid == uid;
        })) << "the providers never saw the guest signed in";
        return uid;
    }
    // Opens the home page at /app and takes it from the top of the root navigator; home is null if
    // the top page is not a DashboardHome.
    void openHome() {
        std::vector<kit::RouteNode> routes;
        routes.push_back(kit::RouteNode::route(u"/app"_s, [](const kit::RouteState&) { return new DashboardHome; },
                                               kit::PageKind::Plain));
        open(std::move(routes), u"/app"_s);
        home = qobject_cast<DashboardHome*>(router->rootNavigator()->topPage());
    }
    // Clicks the composer's "+" button, lets the menu's transition run, then waits for the
    // ChatImport menu, which may be null if none appears.
    ChatImport* openMenu() {
        QTest::mouseClick(home->composer()->addButton(), Qt::LeftButton);
        settle();
        return waitFor<ChatImport>({});
    }
    // Lets the menus' and dialogs' transitions run on the test clock.
    void settle() {
        // Three 300 ms steps on the test clock with short spins between, so transitions that start
        // one after another each get time to finish.
        for (int i = 0; i < 3; ++i) {
            clock.advance(300);
            spin(10);
        }
    }
    DashboardHome* home = nullptr;
};

TEST_P(ComposerNotebookImport, TheAddMenuOffersNotebooksAndAddsTheirSourcesAsFinishedDocuments) {
    // A notebook host makes the menu offer the notebook entry, as the test below shows; it is
    // cleared at the end.
    setNotebookHost(u"book.example.org"_s);
    const QString uid = signIn();
    const QString base = u"users/%1/notebooks/"_s.arg(uid);
    putDocument(base + u"trip"_s, {{u"title"_s, u"Trip"_s}, {u"updatedAt"_s, at(QDateTime::currentDateTime())}});
    putDocument(base + u"trip/sources/a"_s, {{u"title"_s, u"Budget"_s}, {u"pdfUrl"_s, u"https://files.test/budget.pdf"_s}});
    putDocument(base + u"trip/sources/b"_s, {{u"title"_s, u"Map.pdf"_s}, {u"url"_s, u"https://files.test/map.pdf"_s}});
    // A source with no address is not attached: only two attachments are expected.
    putDocument(base + u"trip/sources/c"_s, {{u"title"_s, u"No address"_s}});
    openHome();
    ASSERT_NE(home, nullptr);

    ChatImport* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList expected;
    // The camera entry is there only where the platform lists a camera.
    const bool camera = !QMediaDevices::videoInputs().isEmpty();
    // Expected labels in menu order, built from the menu's own texts so the check holds in any
    // language.
    for (const char* key : {"add_photos", "add_files", "take_photo_camera", "add_from_drive", "add_from_photos", "add_from_vornbook"})
        if (camera || qstrcmp(key, "take_photo_camera") != 0) expected << chatText(menu, QString::fromLatin1(key));
    ASSERT_EQ(menu->labels(), expected);

    // Twice: the second import of the same notebook adds nothing new.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) menu = openMenu();
        ASSERT_NE(menu, nullptr);
        // The notebook entry is last in the menu, so its index is the label count minus one.
        menu->trigger(int(expected.size()) - 1);
        settle();
        ASSERT_TRUE(spinUntil([&] { return rows().size() == 1; }));
        QTest::mouseClick(rows().first(), Qt::LeftButton);
        auto* add = waitFor<CustomButton>(u"NotebookAdd"_s);
        ASSERT_NE(add, nullptr);
        add->click();
        ASSERT_TRUE(spinUntil([&] { return !home->composer()->attachments().isEmpty(); }));
        settle();
        EXPECT_TRUE(rows().isEmpty()) << "the dialog closes once the sources are handed over";
        const auto& attached = home->composer()->attachments();
        ASSERT_EQ(attached.size(), 2);
        // "Budget" has no extension and gets ".pdf" added, while "Map.pdf" keeps its name as
        // stored.
        EXPECT_EQ(attached[0].name, u"Budget.pdf"_s);
        EXPECT_EQ(attached[0].url, u"https://files.test/budget.pdf"_s);
        EXPECT_EQ(attached[1].name, u"Map.pdf"_s);
        EXPECT_EQ(attached[1].url, u"https://files.test/map.pdf"_s);
        // Imported sources arrive already finished: a document, done, at 100 percent.
        for (const auto& a : attached) {
            EXPECT_TRUE(a.isDoc);
            EXPECT_TRUE(a.isDone);
            EXPECT_EQ(a.progress, 100);
        }
    }
    // Cleared so the host does not carry over into later tests.
    setNotebookHost({});
}

// Without a notebook address (a fresh install) the "+" menu leaves the notebook out, as the side bar
// does: its dialog could only say there are no notebooks.
TEST_P(ComposerNotebookImport, WithoutANotebookAddressTheAddMenuLeavesTheNotebookOut) {
    // Set empty explicitly, so the entry is absent whatever an earlier test left behind.
    setNotebookHost({});
    signIn();
    openHome();
    ASSERT_NE(home, nullptr);
    ChatImport* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // The menu still has other entries, so the missing notebook label is not just an empty menu.
    EXPECT_FALSE(menu->labels().isEmpty());
    EXPECT_FALSE(menu->labels().contains(chatText(menu, u"add_from_vornbook"_s)));
}

// Runs every ComposerNotebookImport test twice, as a member and as a guest, each named by its
// account kind.
INSTANTIATE_TEST_SUITE_P(Accounts, ComposerNotebookImport,
                         ::testing::Values(ImportAccount{"member", false}, ImportAccount{"guest", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
