// A conversation's exports and its files list against the embedded backend: the PDF is read back
// by an independent reader (poppler's pdftotext and pdfinfo), success is said only after the share
// sheet did something, the Docs export stops without a Google token, and the files dialog follows
// the conversation live and saves a document into a private folder.
#include "app/components/chat/cards/generated_file_download.h"
#include "app/components/dashboard/chat_export.h"
#include "app/components/dashboard/files_in_chat_modal.h"
#include "app/components/dashboard/group_chat_header_menu.h"
#include "app/components/dashboard/thread_menu_actions.h"
#include "app/services/modal_service.h"
#include "kit/async/task.h"
#include "plugins/cloud_firestore/client/values.h"
#include "tests/app/pages/dashboard/dashboard_backend_fixture.h"
#include "tests/support/await.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using dashboard_test::NamedPage;
using test_support::await;

namespace {

// Runs an external tool and waits up to 20 seconds. A timeout or non-zero exit adds a non-fatal
// failure with the tool's stderr and returns an empty string, so the caller's later contains
// checks fail instead of the test stopping here.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Message times are minutes after a fixed morning. Minute 0 sorts before minute 1, which the
// out-of-order check relies on.
QVariant at(int minute) {
    return QVariant::fromValue(
        plugins::cloud_firestore::Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 1), QTime(9, 0)).addSecs(60 * minute)));
}

// Swaps the export code's platform hooks for recorders. PDF and file sharing capture bytes, names
// and content, then reply with whatever action holds; clipboard writes are captured; and the
// temporary folder is temp. The fake is installed before sign-in and before the route opens, and
// removed before the base fixture tears down.
class ChatExportTest : public dashboard_test::DashboardBackendFixture {
protected:
    void SetUp() override {
        DashboardBackendFixture::SetUp();
        fake = answer_cards::platform();
        // The reply string decides whether the export counts as done. Tests set action to
        // dismissed or saved before they trigger an export.
        fake.sharePdf = [this](QByteArray bytes, QString name, QString) -> QCoro::Task<QString> {
            sharedBytes = bytes;
            sharedName = name;
            co_return action;
        };
        fake.share = [this](plugins::share_sheet::ShareContent content) -> QCoro::Task<QString> {
            shared = content;
            // Reads each shared file back while it still exists. If several paths are shared, the
            // last readable one is what sharedBytes holds.
            for (const QString& path : content.paths) {
                QFile f(path);
                if (f.open(QIODevice::ReadOnly)) sharedBytes = f.readAll();
            }
            co_return action;
        };
        fake.setClipboard = [this](QString text) -> QCoro::Task<> {
            clipboard = text;
            co_return;
        };
        // Reads temp.path() on every call. A test may replace this hook with one that returns an
        // empty path.
        fake.temporaryFolder = [this] { return temp.path(); };
        answer_cards::setPlatform(&fake);
        owner = signInMember(u"ada@example.org"_s, u"Ada"_s);
        std::vector<kit::RouteNode> routes;
        routes.push_back(kit::RouteNode::route(u"/app"_s, [](const kit::RouteState&) { return new NamedPage(u"/app"_s); },
                                               kit::PageKind::Plain));
        open(std::move(routes), u"/app"_s);
        spin(20);
    }
    void TearDown() override {
        answer_cards::setPlatform(nullptr);
        DashboardBackendFixture::TearDown();
    }
    // createdAt is always overwritten with at(minute), so a createdAt passed in fields is ignored.
    // The document is stored under the owner's thread.
    void message(const QString& id, int minute, const QVariantMap& fields) {
        QVariantMap data = fields;
        data.insert(u"createdAt"_s, at(minute));
        putDocument(u"users/%1/threads/%2/chats/%3"_s.arg(owner, thread, id), data);
    }
    // Writes the last shared bytes to read.pdf in temp, replacing any earlier copy, so pdfinfo and
    // pdftotext can open them as a file.
    QString writePdf() {
        const QString path = temp.filePath(u"read.pdf"_s);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sharedBytes);
        return path;
    }
    QWidget* context() { return router->rootNavigator(); }

    answer_cards::Platform fake;
    QTemporaryDir temp;
    QString action = u"saved"_s;
    QByteArray sharedBytes;
    QString sharedName;
    plugins::share_sheet::ShareContent shared;
    QString clipboard;
    QString owner;
    QString thread = u"t1"_s;
};

// Six messages: a user line with HTML tags, an answer with a style block and image markdown, a
// whitespace-only answer, a 160-line user message, Ethiopic and Chinese text, and c0, stored last
// but timed first.
TEST_F(ChatExportTest, PdfOfASeededConversationReadsBackInOrderOnNumberedPages) {
    putDocument(u"users/%1/threads/%2"_s.arg(owner, thread), {{u"title"_s, u"My Chat 2"_s}, {u"userId"_s, owner}});
    QStringList lines;
    for (int i = 1; i <= 160; ++i) lines << u"Line%1 of the long itinerary with stops and times."_s.arg(i);
    message(u"c1"_s, 1, {{u"role"_s, u"User"_s}, {u"text"_s, u"Plan a trip to <b>Accra</b>"_s}});
    message(u"c2"_s, 2, {{u"role"_s, u"model"_s},
                         {u"text"_s, u"<style>.x { color: red }</style>Sure! ![map](https://x.test/m.png) Here it is."_s}});
    message(u"c3"_s, 3, {{u"role"_s, u"model"_s}, {u"text"_s, u"   "_s}});
    message(u"c4"_s, 4, {{u"role"_s, u"User"_s}, {u"text"_s, lines.join(u'\n')}});
    message(u"c5"_s, 5, {{u"role"_s, u"model"_s}, {u"text"_s, u"\u1230\u120B\u121D \u4F60\u597D"_s}});
    // Stored out of order: the export follows createdAt.
    message(u"c0"_s, 0, {{u"role"_s, u"model"_s}, {u"text"_s, u"Welcome back."_s}});

    // The expected name shows how the title becomes a file name: lower-cased, with spaces turned
    // into underscores, so My Chat 2 becomes my_chat_2 behind the fixed prefix.
    await(chat_export::downloadPdf(context(), {owner, thread, u"My Chat 2"_s, false, true}));
    EXPECT_EQ(sharedName, u"Vornix_my_chat_2.pdf"_s);
    ASSERT_TRUE(sharedBytes.startsWith("%PDF"));
    EXPECT_TRUE(spinUntil([] { return toastText() == u"PDF downloaded successfully"_s; })) << toastText().toStdString();

    const QString path = writePdf();
    // pdfinfo prints a Pages line, and the count is captured from it. Without a match the test
    // stops, since the page loop needs that count.
    const auto pagesMatch = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(run(u"pdfinfo"_s, {path}));
    ASSERT_TRUE(pagesMatch.hasMatch());
    const int pages = pagesMatch.captured(1).toInt();
    EXPECT_GE(pages, 2);   // the long message goes on over the next page
    QString all;
    // Each page is extracted on its own to check that every page repeats the title, the header and
    // a Page n of m footer. The pages are then joined for the order check.
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const QString text = run(u"pdftotext"_s, {u"-f"_s, QString::number(page), u"-l"_s, QString::number(page), path, u"-"_s});
        EXPECT_TRUE(text.contains(u"My Chat 2"_s));
        EXPECT_TRUE(text.contains(u"Vornix AI"_s));
        EXPECT_TRUE(text.contains(u"Page %1 of %2"_s.arg(page).arg(pages)));
        all += text;
    }
    QStringList expected{u"Welcome back."_s, u"Plan a trip to Accra"_s, u"Sure!"_s, u"Here it is."_s};
    // The trailing space keeps Line1 from matching inside Line10 or Line100, so each line is found
    // on its own.
    for (int i = 1; i <= 160; ++i) expected << u"Line%1 "_s.arg(i);
    expected << u"\u1230\u120B\u121D"_s << u"\u4F60\u597D"_s;
    // Each piece must be found after the end of the previous match, so one pass checks both
    // presence and order. This also proves c0's text comes before c1's.
    qsizetype from = 0;
    for (const QString& piece : expected) {
        const qsizetype found = all.indexOf(piece, from);
        ASSERT_GE(found, 0) << "missing or out of order: " << piece.toStdString();
        from = found + piece.size();
    }
    // A line printed twice across a page break would be counted twice here.
    EXPECT_EQ(all.count(u"Line100 "_s), 1);   // nothing doubled at a page break
    // Tags, CSS, image syntax and the image host from the raw texts must not survive into the PDF.
    for (const QString& gone : {u"<b>"_s, u"color: red"_s, u"![map]"_s, u"x.test"_s})
        EXPECT_FALSE(all.contains(gone)) << gone.toStdString();
    // Speakers: the user's messages and the assistant's, one name a message with text (not c3).
    EXPECT_EQ(all.count(QRegularExpression(u"^User$"_s, QRegularExpression::MultilineOption)), 2);
    // Three answers have text left after trimming: c0, c2 and c5. c3 is whitespace only and gets
    // no speaker line. The two user lines are c1 and c4.
    EXPECT_EQ(all.count(QRegularExpression(u"^Vornix$"_s, QRegularExpression::MultilineOption)), 3);
}

// Runs the same export twice with different share-sheet replies. The PDF is produced both times,
// but the success toast appears only for saved. With no title, the default chat file name is used.
TEST_F(ChatExportTest, SuccessIsSaidOnlyAfterTheShareSheetDidSomething) {
    message(u"c1"_s, 1, {{u"role"_s, u"User"_s}, {u"text"_s, u"Hello"_s}});
    for (const auto& [answer, success] : {std::pair{u"dismissed"_s, false}, std::pair{u"saved"_s, true}}) {
        SCOPED_TRACE(answer.toStdString());
        action = answer;
        sharedBytes.clear();
        await(chat_export::downloadPdf(context(), {owner, thread, {}, false, false}));
        EXPECT_TRUE(sharedBytes.startsWith("%PDF"));
        EXPECT_EQ(sharedName, u"Vornix_chat.pdf"_s);
        // Gives a toast time to appear before the check, so a missing toast for dismissed really
        // means none was shown.
        spin(20);
        EXPECT_EQ(toastText() == u"PDF downloaded successfully"_s, success) << toastText().toStdString();
    }
}

TEST_F(ChatExportTest, AFailedReadSaysWhyAndSharesNothing) {
    // With the store down the read fails: nothing reaches the share hook, and the toast is a fixed
    // prefix followed by the reason.
    takeStoreDown();
    await(chat_export::downloadPdf(context(), {owner, thread, u"x"_s, false, false}));
    EXPECT_TRUE(sharedBytes.isEmpty());
    EXPECT_TRUE(toastText().startsWith(u"Failed to download PDF: "_s)) << toastText().toStdString();
}

TEST_F(ChatExportTest, DocsWithoutAGoogleTokenStopsBeforeTheBackend) {
    message(u"c1"_s, 1, {{u"role"_s, u"User"_s}, {u"text"_s, u"Hello"_s}});
    await(chat_export::exportToDocs(context(), {owner, thread, u"Plan"_s, false, false}));
    // Had the backend been called, its refusal would read "Failed to export to Google Docs" or
    // "Failed to open in Docs: ...".
    EXPECT_EQ(toastText(), u"Please authenticate with Google to export to Docs"_s);
}

// The thread is a group with no title. The row menu falls back to the generic chat name, while the
// group header falls back to the group chat name, both in the file name and in the PDF text.
TEST_F(ChatExportTest, BothMenusExportWithTheirOwnNames) {
    putDocument(u"users/%1/threads/%2"_s.arg(owner, thread), {{u"userId"_s, owner}, {u"isGroup"_s, true}});
    message(u"c1"_s, 1, {{u"role"_s, u"User"_s}, {u"text"_s, u"Hello"_s}});
    // The side bar's row menu.
    threadmenu::runAction(context(), threadmenu::Action::DownloadPdf, {owner, thread, {}, false, true}, false);
    // runAction is not awaited, so the test spins until a share has been recorded.
    ASSERT_TRUE(spinUntil([&] { return !sharedName.isEmpty(); }));
    EXPECT_EQ(sharedName, u"Vornix_chat.pdf"_s);
    EXPECT_TRUE(run(u"pdftotext"_s, {writePdf(), u"-"_s}).contains(u"Vornix Conversation"_s));
    // The app bar of an untitled group.
    sharedName.clear();
    GroupChatHeaderMenu::Fields fields;
    fields.threadId = thread;
    fields.ownerId = owner;
    fields.isGroup = true;
    GroupChatHeaderMenu::runAction(context(), threadmenu::Action::DownloadPdf, fields, owner);
    ASSERT_TRUE(spinUntil([&] { return !sharedName.isEmpty(); }));
    EXPECT_EQ(sharedName, u"Vornix_group_chat.pdf"_s);
    EXPECT_TRUE(run(u"pdftotext"_s, {writePdf(), u"-"_s}).contains(u"Vornix Group Chat"_s));
    // Files opens its dialog.
    GroupChatHeaderMenu::runAction(context(), threadmenu::Action::Files, fields, owner);
    EXPECT_NE(waitFor(u"FilesInChatModal"_s), nullptr);
}

// ---- files in a chat --------------------------------------------------------------------------

class FilesInChatTest : public ChatExportTest {
protected:
    // Lists only visible cards, each as type then name read from the card's properties. Sorting
    // makes the comparisons independent of layout order.
    QStringList cards() {
        QStringList names;
        for (QWidget* card : window->findChildren<QWidget*>(u"FileCard"_s))
            if (card->isVisible()) names << card->property("fileType").toString() + u' ' + card->property("fileName").toString();
        names.sort();
        return names;
    }
    QWidget* card(const QString& name) {
        for (QWidget* c : window->findChildren<QWidget*>(u"FileCard"_s))
            if (c->isVisible() && c->property("fileName").toString() == name) return c;
        return nullptr;
    }
};

// m00 carries an uploaded PDF of 1536 bytes, and m01 carries an html-doc block and a docker block.
// Of those two blocks only the html-doc one becomes a card, as DOCX, named by its heading text
// with the tags removed.
TEST_F(FilesInChatTest, ListsTheFirstFiftyMessagesLiveAndSavesADocumentPrivately) {
    putDocument(u"users/%1/threads/%2"_s.arg(owner, thread), {{u"title"_s, u"Trip"_s}, {u"userId"_s, owner}});
    message(u"m00"_s, 0, {{u"role"_s, u"User"_s},
                          {u"files"_s, QVariantList{QVariantMap{{u"name"_s, u"visa.final.PDF"_s},
                                                                {u"url"_s, u"https://files.test/visa"_s},
                                                                {u"size"_s, 1536}}}}});
    message(u"m01"_s, 1, {{u"role"_s, u"model"_s},
                          {u"text"_s, u"```html-doc\n<h1>Packing <b>List</b></h1><p>Hat &amp; shoes</p>\n```\n"
                                      "```docker\nFROM debian\n```"_s}});
    // Fills m02 to m49 at minutes 2 to 49, so exactly fifty messages come before m50.
    for (int i = 2; i < 50; ++i) message(u"m%1"_s.arg(i, 2, 10, QChar(u'0')), i, {{u"role"_s, u"User"_s}, {u"text"_s, u"hi"_s}});
    // The 51st message is past what the list reads.
    message(u"m50"_s, 50, {{u"role"_s, u"model"_s}, {u"generatedImage"_s, u"https://files.test/late.png"_s}});

    kit::detach(FilesInChatModal::show(context(), owner, thread, u"Trip"_s, false));
    ASSERT_TRUE(spinUntil([&] { return cards().size() == 2; })) << cards().join(u", "_s).toStdString();
    EXPECT_EQ(cards(), (QStringList{u"DOCX Packing List"_s, u"PDF visa.final.PDF"_s}));
    // 1536 bytes are shown as 1.5 KB, that is 1536 / 1024 to one decimal.
    EXPECT_EQ(card(u"visa.final.PDF"_s)->property("fileSize").toString(), u"1.5 KB"_s);
    // Names are shown as written, markup included (the heading's own tags are gone already).
    for (QLabel* name : window->findChildren<QLabel*>(u"FileName"_s)) EXPECT_EQ(name->textFormat(), Qt::PlainText);

    // Live: an answer among the first fifty gains a picture.
    message(u"m02"_s, 2, {{u"role"_s, u"model"_s}, {u"generatedImage"_s, u"https://files.test/sun.png"_s}});
    ASSERT_TRUE(spinUntil([&] { return cards().size() == 3; }));
    // The generated picture's card name is built from the message id and the thread title.
    EXPECT_TRUE(cards().contains(u"PNG Vornix_m02_Trip"_s));

    // The Word document: written into a new folder only the user may enter, opened by a reader.
    action = u"dismissed"_s;
    card(u"Packing List"_s)->findChild<QAbstractButton*>(u"FileDownload"_s)->click();
    ASSERT_TRUE(spinUntil([&] { return !shared.paths.isEmpty(); }));
    spin(20);
    EXPECT_NE(toastText(), u"Packing List Download File"_s);   // closed unused: no success
    const QFileInfo file(shared.paths.value(0));
    EXPECT_EQ(file.fileName(), u"packing_list.doc"_s);
    // The file lies in a fresh folder under temp whose name starts with a fixed prefix. The mask
    // check requires no read for group or others and no execute for others.
    EXPECT_EQ(file.absoluteDir().dirName().left(12), u"vornix-file-"_s);
    EXPECT_TRUE(file.absolutePath().startsWith(temp.path()));
    EXPECT_EQ(QFile::permissions(file.absolutePath()) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    EXPECT_EQ(shared.subject, u"Packing List"_s);
    QTextDocument read;
    // The exported document is HTML. Reading it back checks the title metadata and that &amp;
    // decodes to a plain ampersand.
    read.setHtml(QString::fromUtf8(sharedBytes));
    EXPECT_EQ(read.metaInformation(QTextDocument::DocumentTitle), u"Packing List"_s);
    EXPECT_TRUE(read.toPlainText().contains(u"Hat & shoes"_s));

    // Reset so the second download's path can be compared with the first, proving each download
    // gets a new folder.
    shared = {};
    action = u"saved"_s;
    card(u"Packing List"_s)->findChild<QAbstractButton*>(u"FileDownload"_s)->click();
    EXPECT_TRUE(spinUntil([&] { return toastText() == u"Packing List Download File"_s; })) << toastText().toStdString();
    EXPECT_NE(shared.paths.value(0), file.absoluteFilePath());   // a fresh folder every time
}

// Attachments stored by older versions carry the encoded tail of the download address as their
// name, token included: the dialog shows the file's own name and type, never the token, and a long
// type line is cut instead of pushing the download button out of the card.
TEST_F(FilesInChatTest, AnAttachmentIsShownByItsOwnNameAndTheButtonStaysInside) {
    // The name is an encoded storage path followed by a query with a token. The expected card
    // name, photo.png, drops the encoded folders, the identifier before the underscore and the
    // query.
    const QString tail = u"uploads%2Fu1%2F0f8fad5b-d9cb-469f-a165-70867728950e_photo.png?alt=media&token=SECRET123"_s;
    // The part after the dot is 160 characters long, so the type line would be far wider than the
    // card.
    const QString longType = QString(u"notes."_s + QString(u"x"_s).repeated(160));
    QVariantMap uploaded, longOne;
    uploaded.insert(u"name"_s, tail);
    uploaded.insert(u"url"_s, QString(u"http://127.0.0.1:1/v0/b/b/o/"_s + tail));
    longOne.insert(u"name"_s, longType);
    longOne.insert(u"url"_s, u"https://files.test/notes"_s);
    message(u"m1"_s, 1, {{u"role"_s, u"User"_s}, {u"files"_s, QVariantList{uploaded, longOne}}});
    kit::detach(FilesInChatModal::show(context(), owner, thread, u"Trip"_s, false));
    ASSERT_TRUE(spinUntil([&] { return cards().size() == 2; })) << cards().join(u", "_s).toStdString();
    EXPECT_TRUE(cards().contains(u"PNG photo.png"_s)) << cards().join(u", "_s).toStdString();
    spin(20);
    // Every visible label in the window is checked, not only the name labels, so the token must
    // appear nowhere.
    for (QLabel* label : window->findChildren<QLabel*>())
        EXPECT_FALSE(label->isVisible() && label->text().contains(u"SECRET123"_s)) << label->text().toStdString();
    for (QWidget* c : window->findChildren<QWidget*>(u"FileCard"_s)) {
        if (!c->isVisible()) continue;
        auto* button = c->findChild<QAbstractButton*>(u"FileDownload"_s);
        ASSERT_TRUE(button);
        // The button must lie inside its card, and the card inside the window, even with the long
        // type line.
        EXPECT_TRUE(c->rect().contains(button->geometry())) << c->property("fileName").toString().toStdString();
        const QRect inWindow(c->mapTo(window.get(), QPoint()), c->size());
        EXPECT_TRUE(window->rect().contains(inWindow)) << c->property("fileName").toString().toStdString();
    }
}

TEST_F(FilesInChatTest, ADocumentThatCannotBeWrittenGoesToTheClipboard) {
    message(u"m1"_s, 1, {{u"role"_s, u"model"_s}, {u"text"_s, u"```css\nbody { margin: 0 }\n```"_s}});
    // An empty folder leaves nowhere to write, so the download falls back to the clipboard. The
    // text copied is the block's body without its fences.
    fake.temporaryFolder = [] { return QString(); };   // nowhere to write
    kit::detach(FilesInChatModal::show(context(), owner, thread, u"Trip"_s, false));
    ASSERT_TRUE(spinUntil([&] { return card(u"Stylesheet"_s) != nullptr; }));
    card(u"Stylesheet"_s)->findChild<QAbstractButton*>(u"FileDownload"_s)->click();
    EXPECT_TRUE(spinUntil([&] { return toastText() == u"Content copied to clipboard"_s; })) << toastText().toStdString();
    EXPECT_EQ(clipboard, u"body { margin: 0 }"_s);
    EXPECT_TRUE(shared.paths.isEmpty());
}

TEST_F(FilesInChatTest, EmptySectionsAndAFailedRead) {
    message(u"m1"_s, 1, {{u"role"_s, u"User"_s}, {u"text"_s, u"hi"_s}});
    kit::detach(FilesInChatModal::show(context(), owner, thread, u"Trip"_s, true));
    EXPECT_NE(waitFor(u"GeneratedSectionEmpty"_s), nullptr);
    EXPECT_NE(waitFor(u"UploadedSectionEmpty"_s), nullptr);
    // Closes the first dialog so later lookups find only the one opened after the store goes down.
    if (QWidget* open = waitFor(u"FilesInChatModal"_s)) ModalService::close(open);
    spin(20);

    // Once the store is down, the dialog shows its error widget and no file cards.
    takeStoreDown();
    kit::detach(FilesInChatModal::show(context(), owner, thread, u"Trip"_s, false));
    EXPECT_NE(waitFor(u"FilesError"_s), nullptr);
    EXPECT_TRUE(cards().isEmpty());
}

}  // namespace
