// The answer cards driven offscreen with a scripted share sheet and clipboard. The files they write
// are read back by independent readers: python3's html.parser and csv, and poppler's pdfinfo and
// pdftotext.
#include "app/services/toast_service.h"
#include "components/chat/cards/answer_cards.h"
#include "components/chat/cards/code_block_card.h"
#include "components/chat/cards/email_card.h"
#include "components/chat/cards/excel_document_card.h"
#include "components/chat/cards/generated_file_card.h"
#include "components/chat/cards/generated_file_download.h"
#include "components/chat/cards/pdf_document_card.h"
#include "components/chat/cards/sensitive_review_card.h"
#include "components/chat/cards/slide_deck_card.h"
#include "components/chat/cards/text_preview_dialog.h"
#include "components/chat/cards/word_document_card.h"
#include "components/chat/feedback_modal.h"
#include "components/chat/parsed_content_view.h"
#include "components/chat/report_issue_modal.h"
#include "components/form/custom_button.h"
#include "kit/async/clock.h"
#include "kit/async/completer.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/overlay/modal_route.h"
#include "tests/app/core/app_test_support.h"
#include "tests/support/await.h"
#include "utils/build_parsed_content.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs a helper program, feeding it input on stdin, and returns its stdout. A timeout after twenty
// seconds or a non-zero exit records a test failure and yields an empty string, so later
// comparisons fail visibly instead of hanging.
QString run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(20000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The share sheet, the PDF share operation and the clipboard, scripted.
struct ScriptedPlatform {
    // Returned by both share operations unless hold is set. Cards treat "dismissed" differently
    // from every other value.
    QString action = u"saved"_s;
    // When set, both share operations record their arguments and then throw, which drives the
    // clipboard fallback.
    bool shareFails = false;
    std::optional<kit::Completer<QString>> hold;   // when set, the sheet stays open until completed
    // Appended to before any failure, so a failed share still counts here.
    QStringList sharedPaths;
    QString subject;
    QByteArray pdfBytes;
    QString pdfName;
    QStringList clipboard;
    // Handed to the cards as the place for new download folders. A test can point it at a plain
    // file so that folder creation fails.
    QString temporaryFolder = QDir::tempPath();
    answer_cards::Platform platform;

    // Installs the scripted platform globally for the answer cards. The destructor uninstalls it,
    // so every test gets a fresh one.
    ScriptedPlatform() {
        platform.share = [this](plugins::share_sheet::ShareContent c) -> QCoro::Task<QString> {
            sharedPaths += c.paths;
            subject = c.subject;
            if (shareFails) throw std::runtime_error("no share sheet");
            // Suspends the share until the test completes the completer, which lets a test delete
            // the card while the sheet is still open.
            if (hold) co_return co_await hold->future();
            co_return action;
        };
        platform.sharePdf = [this](QByteArray bytes, QString name, QString subject) -> QCoro::Task<QString> {
            pdfBytes = bytes;
            pdfName = name;
            this->subject = subject;
            if (shareFails) throw std::runtime_error("no share sheet");
            co_return action;
        };
        platform.temporaryFolder = [this] { return temporaryFolder; };
        platform.setClipboard = [this](QString text) -> QCoro::Task<> {
            clipboard << text;
            co_return;
        };
        answer_cards::setPlatform(&platform);
    }
    ~ScriptedPlatform() { answer_cards::setPlatform(nullptr); }
};

// Fixture with a shown 1280×900 root window. Cards are parented to it, so the root deletes them
// when the test ends.
class Cards : public ::testing::Test {
protected:
    Cards() : root(QSize(1280, 900)) { root.show(); }
    ~Cards() override {
        // Deletes a toast left over from this test, so the next test's toast() starts empty.
        if (QWidget* t = ToastService::currentToast()) delete t;
    }
    template <class Card>
    Card* place(Card* card) {
        card->setParent(&root);
        // Uses height-for-width when the card supports it, so wrapping cards get their full height
        // at the fixed 700-pixel width.
        card->setGeometry(20, 20, 700, card->hasHeightForWidth() ? card->heightForWidth(700) : card->sizeHint().height());
        card->show();
        return card;
    }
    // Reads the toast's accessible name, which the tests treat as its visible text. Returns empty
    // when no toast is showing.
    static QString toast() {
        QWidget* t = ToastService::currentToast();
        return t ? t->accessibleName() : QString();
    }
    void clickDownload(GeneratedFileCard* card) { QTest::mouseClick(card->downloadButton(), Qt::LeftButton); }
    // Runs the event loop until the download has said something (or failed to).
    bool waitFor(const std::function<bool()>& done) { return test_support::spinUntil(done); }
    // Reads the most recently shared file as UTF-8, or returns empty when nothing was shared or
    // the file cannot be opened.
    QString readSharedFile() {
        if (script.sharedPaths.isEmpty()) return {};
        QFile f(script.sharedPaths.last());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    testsupport::RootView root;
    // Declared after root, so it is destroyed first. The platform is uninstalled before root
    // deletes the cards.
    ScriptedPlatform script;
};

// ---- The download road ----

struct ActionCase {
    const char* name;
    QString action;
    bool toast;
};
// Lets gtest print a parameter by its name rather than as raw bytes.
void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }
class DownloadActions : public Cards, public ::testing::WithParamInterface<ActionCase> {};

// Every sheet action except "dismissed" counts as shared and shows the success toast. Since the
// share never throws, the clipboard fallback stays unused in all five cases.
TEST_P(DownloadActions, SuccessToastUnlessDismissed) {
    script.action = GetParam().action;
    auto* card = place(new WordDocumentCard(u"<h1>Plan</h1><p>x</p>"_s, false));
    // The Download is built by an immediately invoked lambda. Its build step yields one byte,
    // because only the outcome and toast are under test here.
    const auto outcome = test_support::await(answer_cards::downloadGeneratedFile(card, [] {
        answer_cards::Download d;
        d.build = []() -> QCoro::Task<QByteArray> { co_return QByteArray("x"); };
        d.fileName = u"plan.doc"_s;
        d.successToast = u"Word document downloaded!"_s;
        d.fallbackText = u"fallback"_s;
        d.fallbackToast = u"Document copied to clipboard"_s;
        return d;
    }()));
    if (GetParam().toast) {
        EXPECT_EQ(outcome, answer_cards::DownloadOutcome::Shared);
        EXPECT_EQ(toast(), u"Word document downloaded!"_s);
    } else {
        EXPECT_EQ(outcome, answer_cards::DownloadOutcome::Dismissed);
        EXPECT_EQ(toast(), QString());
    }
    EXPECT_TRUE(script.clipboard.isEmpty());
}
INSTANTIATE_TEST_SUITE_P(Sheet, DownloadActions,
                         ::testing::Values(ActionCase{"saved", u"saved"_s, true}, ActionCase{"copied", u"copied"_s, true},
                                           ActionCase{"opened", u"opened"_s, true},
                                           ActionCase{"emailed", u"emailed"_s, true},
                                           ActionCase{"dismissed", u"dismissed"_s, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The title "Q3 Report: Sales & Costs" becomes the slug "q3_report_sales_costs". Each run of
// spaces and punctuation collapses to one underscore. The subject keeps the title unchanged.
TEST_F(Cards, FileGoesIntoANewOwnerOnlyFolderUnderItsSlug) {
    auto* card = place(new WordDocumentCard(u"<h1>Q3 Report: Sales & Costs</h1>"_s, false));
    clickDownload(card);
    ASSERT_TRUE(waitFor([&] { return !toast().isEmpty(); }));
    ASSERT_EQ(script.sharedPaths.size(), 1);
    const QFileInfo file(script.sharedPaths[0]);
    EXPECT_EQ(file.fileName(), u"q3_report_sales_costs.doc"_s);
    EXPECT_EQ(script.subject, u"Q3 Report: Sales & Costs"_s);
    const QFileInfo folder(file.absolutePath());
    // The file must sit in a fresh subfolder, not directly in the temporary folder.
    EXPECT_NE(folder.absoluteFilePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    // No group or other permission bit may be set on the folder, so only the owner can enter it.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    // A second download never reuses the folder (nobody can have placed anything there first).
    clickDownload(card);
    ASSERT_TRUE(waitFor([&] { return script.sharedPaths.size() == 2; }));
    EXPECT_NE(QFileInfo(script.sharedPaths[1]).absolutePath(), file.absolutePath());
}

// Covers two fallback paths. First the share throws; then the folder cannot be created. Each ends
// with the CSV text on the clipboard and the same toast.
TEST_F(Cards, FailedShareOrUnwritableFolderPutsTheTextOnTheClipboard) {
    auto* card = place(new ExcelDocumentCard(u"Name,Age\nAnn,3"_s, false));
    script.shareFails = true;
    clickDownload(card);
    ASSERT_TRUE(waitFor([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), u"Spreadsheet copied to clipboard"_s);
    EXPECT_EQ(script.clipboard, QStringList{u"Name,Age\nAnn,3"_s});   // the CSV, without byte-order mark

    script.shareFails = false;
    script.clipboard.clear();
    // Removes the first toast so the next wait only succeeds on a new one.
    delete ToastService::currentToast();
    QTemporaryDir scratch;
    QFile blocker(scratch.filePath(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    script.temporaryFolder = scratch.filePath(u"file"_s);   // a file: no folder can be made in it
    clickDownload(card);
    ASSERT_TRUE(waitFor([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), u"Spreadsheet copied to clipboard"_s);
    // Still one path: when folder creation fails, the share is never attempted.
    EXPECT_EQ(script.sharedPaths.size(), 1);   // only the first, failed share
    EXPECT_EQ(script.clipboard.size(), 1);
}

// Deletes the card while the share is suspended, then completes the share. The outcome must
// produce neither a toast nor a clipboard write.
TEST_F(Cards, CardGoneWhileTheSheetIsOpenSaysNothing) {
    script.hold.emplace();
    auto* card = place(new SlideDeckCard(u"{\"title\":\"T\",\"slides\":[{\"title\":\"A\"}]}"_s, false));
    clickDownload(card->fileCard());
    ASSERT_TRUE(waitFor([&] { return !script.sharedPaths.isEmpty(); }));
    delete card;
    script.hold->complete(u"saved"_s);
    // Gives the resumed share continuation time to run before the checks.
    QTest::qWait(50);
    EXPECT_EQ(toast(), QString());
    EXPECT_TRUE(script.clipboard.isEmpty());
}

// ---- The files, read by other programs ----

TEST_F(Cards, DeckPageReadsBackAsItsTitlesAndBulletsOnly) {
    // Markup in the title and in a bullet, a second slide without a title and a numeric bullet.
    // These test escaping, the "Slide 2" default and number-to-text conversion.
    const QString json =
        uR"({"title":"Use <div> & co","slides":[{"title":"Intro","bullets":["<script>alert(1)</script>","a & b"]},{"bullets":[42]}]})"_s;
    auto* card = place(new SlideDeckCard(json, false));
    clickDownload(card->fileCard());
    ASSERT_TRUE(waitFor([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), u"Presentation downloaded!"_s);
    EXPECT_EQ(QFileInfo(script.sharedPaths.value(0)).fileName(), u"use_div_co.html"_s);
    // Collects the text inside title, h1, each h2 and each li by tracking the open tag stack, and
    // counts script elements. A count of zero proves the bullet's markup was escaped, not emitted.
    const QString py = uR"(
import sys, html.parser, json
class P(html.parser.HTMLParser):
    def __init__(s):
        super().__init__(); s.stack=[]; s.out={"title":"","h1":"","h2":[],"li":[],"script":0}
    def handle_starttag(s,t,a):
        s.stack.append(t)
        if t=="script": s.out["script"]+=1
        if t in("h2","li"): s.out[t].append("")
    def handle_endtag(s,t): s.stack.pop()
    def handle_data(s,d):
        t=s.stack[-1] if s.stack else ""
        if t in("title","h1"): s.out[t]+=d
        if t in("h2","li"): s.out[t][-1]+=d
p=P(); p.feed(open(sys.argv[1],encoding="utf-8").read()); print(json.dumps(p.out))
)"_s;
    // The script goes through -c and the file path becomes sys.argv[1].
    const QString out = run(u"python3"_s, {u"-c"_s, py, script.sharedPaths.value(0)});
    EXPECT_EQ(out.trimmed().toStdString(),
              R"({"title": "Use <div> & co", "h1": "Use <div> & co", "h2": ["Intro", "Slide 2"], )"
              R"("li": ["<script>alert(1)</script>", "a & b", "42"], "script": 0})");
}

TEST_F(Cards, WordFileReadsBackAsHeadingAndTableCells) {
    // A fenced html block with an encoded ampersand. The card must strip the fence, and the title
    // must decode to "R&D Plan".
    const QString body = u"```html\n<h1>R&amp;D Plan</h1><table><tr><th>Item</th><th>Cost</th></tr><tr><td>Desk</td><td>300</td></tr></table>\n```"_s;
    auto* card = place(new WordDocumentCard(body, false));
    EXPECT_EQ(card->title(), u"R&D Plan"_s);
    clickDownload(card);
    ASSERT_TRUE(waitFor([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(QFileInfo(script.sharedPaths.value(0)).fileName(), u"r_d_plan.doc"_s);
    const QString py = uR"(
import sys, html.parser, json
class P(html.parser.HTMLParser):
    def __init__(s):
        super().__init__(); s.tag=None; s.out={"title":"","h1":"","cells":[]}
    def handle_starttag(s,t,a):
        s.tag=t
        if t in("td","th"): s.out["cells"].append("")
    def handle_endtag(s,t): s.tag=None
    def handle_data(s,d):
        if s.tag in("title","h1"): s.out[s.tag]+=d
        if s.tag in("td","th"): s.out["cells"][-1]+=d
p=P(); p.feed(open(sys.argv[1],encoding="utf-8").read()); print(json.dumps(p.out))
)"_s;
    // Both the title and h1 carry the decoded heading, and the table cells survive in order.
    EXPECT_EQ(run(u"python3"_s, {u"-c"_s, py, script.sharedPaths.value(0)}).trimmed().toStdString(),
              R"({"title": "R&D Plan", "h1": "R&D Plan", "cells": ["Item", "Cost", "Desk", "300"]})");
    EXPECT_FALSE(readSharedFile().contains(u"```"_s));
}

// The cells hold a comma, a quote, a newline and a doubly encoded entity. Each must come back
// through Python's csv reader exactly as the table text decodes once.
TEST_F(Cards, CsvFileReadsBackAsTheSourceCells) {
    const QString body =
        u"<table><tr><th>Firm</th><th>Note</th></tr><tr><td>A &amp; B, Ltd.</td><td>say \"hi\"</td></tr>"
        "<tr><td>&amp;lt;x&amp;gt;</td><td>line\nbreak</td></tr></table>"_s;
    auto* card = place(new ExcelDocumentCard(body, false));
    clickDownload(card);
    ASSERT_TRUE(waitFor([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), u"Excel spreadsheet downloaded!"_s);
    EXPECT_EQ(QFileInfo(script.sharedPaths.value(0)).fileName(), u"spreadsheet_xlsx_.csv"_s);
    // Opens with utf-8-sig so that a byte-order mark at the start of the file is tolerated and not
    // read as part of the first cell.
    const QString py = uR"(
import sys, csv, json
with open(sys.argv[1], encoding="utf-8-sig", newline="") as f: print(json.dumps(list(csv.reader(f))))
)"_s;
    EXPECT_EQ(run(u"python3"_s, {u"-c"_s, py, script.sharedPaths.value(0)}).trimmed().toStdString(),
              R"([["Firm", "Note"], ["A & B, Ltd.", "say \"hi\""], ["&lt;x&gt;", "line\nbreak"]])");
}

// Seventy paragraphs force at least three pages. Each page must carry the title, and the text
// "Page 2 of N" must appear on page 2 only, which shows that the footer numbers each page.
TEST_F(Cards, PdfHasTheTitleOnEveryPageAndNumberedFooters) {
    QString paragraphs;
    for (int i = 1; i <= 70; ++i) paragraphs += u"<p>Step %1: R&amp;D work goes on and on for a while.</p>"_s.arg(i);
    auto* card = place(new PDFDocumentCard(u"<h1>Launch Plan</h1>"_s + paragraphs, false));
    clickDownload(card);
    ASSERT_TRUE(waitFor([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), u"PDF downloaded successfully!"_s);
    // The PDF goes through sharePdf as bytes, not through a file path.
    EXPECT_EQ(script.pdfName, u"launch_plan.pdf"_s);
    // pdfinfo and pdftotext need a file, so the shared bytes are written to a temporary one.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"d.pdf"_s);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(script.pdfBytes);
    f.close();
    const auto pages = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(run(u"pdfinfo"_s, {path}));
    ASSERT_TRUE(pages.hasMatch());
    const int count = pages.captured(1).toInt();
    ASSERT_GE(count, 3);
    for (int page = 1; page <= count; ++page) {
        SCOPED_TRACE(page);
        const QString text = run(u"pdftotext"_s, {u"-f"_s, QString::number(page), u"-l"_s, QString::number(page), path, u"-"_s});
        EXPECT_TRUE(text.contains(u"Launch Plan"_s));
        EXPECT_EQ(text.contains(u"Page 2 of %1"_s.arg(count)), page == 2);
        if (page == 1) {
            EXPECT_TRUE(text.contains(u"Step 1: R&D work"_s));   // entities decoded
        }
    }
}

// ---- Cards and dialogs ----

TEST_F(Cards, SlideDialogMovesTheCardsIndexAndKeepsIt) {
    // Three slides: the first titled with bullets, the second titled only, the third untitled.
    // With no deck title, the file card shows "Presentation Deck".
    auto* card = place(new SlideDeckCard(
        u"{\"slides\":[{\"title\":\"One\",\"bullets\":[\"a\",\"b\"]},{\"title\":\"Two\"},{\"bullets\":[\"c\"]}]}"_s, false));
    EXPECT_EQ(card->fileCard()->title(), u"Presentation Deck"_s);
    auto* dialog = static_cast<SlideDeckDialog*>(card->openPreview());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->counterText(), u"SLIDE 1 OF 3"_s);
    EXPECT_FALSE(dialog->previousButton()->isEnabled());
    EXPECT_TRUE(dialog->nextButton()->isEnabled());
    EXPECT_EQ(dialog->findChild<QLabel*>(u"slidePosition"_s)->text(), u"Slide 1 of 3"_s);
    dialog->nextButton()->click();
    dialog->nextButton()->click();
    EXPECT_EQ(dialog->counterText(), u"SLIDE 3 OF 3"_s);
    EXPECT_FALSE(dialog->nextButton()->isEnabled());
    EXPECT_TRUE(dialog->previousButton()->isEnabled());
    EXPECT_EQ(dialog->findChild<QLabel*>(u"slideTitle"_s)->text(), QString());   // no title: empty
    dialog->previousButton()->click();
    kit::ModalRoute::of(dialog)->close();
    // After next, next and previous the index is 1. Reopening the preview must resume there, which
    // proves the card keeps the dialog's position.
    auto* again = static_cast<SlideDeckDialog*>(card->openPreview());
    EXPECT_EQ(again->counterText(), u"SLIDE 2 OF 3"_s);
    EXPECT_EQ(card->slideIndex(), 1);
}

struct DeckErrorCase {
    const char* name;
    QString json;
};
void PrintTo(const DeckErrorCase& c, std::ostream* os) { *os << c.name; }
class BrokenDecks : public Cards, public ::testing::WithParamInterface<DeckErrorCase> {};
// An empty slide list, non-object slides and unparsable text must all fail the card. In each case
// there is no preview, and the raw text is shown unchanged.
TEST_P(BrokenDecks, ShowTheErrorBoxWithTheRawText) {
    auto* card = place(new SlideDeckCard(GetParam().json, false));
    EXPECT_TRUE(card->hasFailed());
    EXPECT_EQ(card->openPreview(), nullptr);
    auto* raw = card->findChild<QLabel*>(u"rawText"_s);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->text(), GetParam().json);
}
INSTANTIATE_TEST_SUITE_P(Json, BrokenDecks,
                         ::testing::Values(DeckErrorCase{"empty", u"{\"slides\":[]}"_s},
                                           DeckErrorCase{"strings", u"{\"slides\":[\"a\",\"b\"]}"_s},
                                           DeckErrorCase{"numbers", u"{\"slides\":[1]}"_s},
                                           DeckErrorCase{"not_json", u"{slides"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

// The preview drops style content, decodes entities and separates paragraphs with a blank line.
// Cards without a heading fall back to a generic title per document type.
TEST_F(Cards, DocumentPreviewsShowTheTextWithEntitiesDecoded) {
    auto* card = place(new PDFDocumentCard(u"<style>p{}</style><p>R&amp;D</p><p>b</p>"_s, false));
    EXPECT_EQ(card->title(), u"Generated PDF Document"_s);
    QTest::mouseClick(card->previewButton(), Qt::LeftButton);
    auto* dialog = root.findChild<TextPreviewDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->text(), u"R&D\n\nb"_s);
    auto* word = place(new WordDocumentCard(u"<p>x</p>"_s, false));
    EXPECT_EQ(word->title(), u"Generated Word Document"_s);
}

TEST_F(Cards, SheetPreviewPadsRowsOrShowsTheText) {
    // A markdown table whose header sets three columns. A short row is padded with empty cells, an
    // extra fourth cell is dropped, and the separator row is not counted as data.
    auto* card = place(new ExcelDocumentCard(u"| A | B | C |\n|---|---|---|\n| 1 | 2 |\n| 3 | 4 | 5 | 6 |\n"_s, false));
    auto* dialog = static_cast<SheetPreviewDialog*>(card->openPreview());
    ASSERT_TRUE(dialog && dialog->table());
    auto* model = dialog->table()->model();
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), u"A"_s);
    EXPECT_EQ(model->index(0, 2).data().toString(), QString());
    EXPECT_EQ(model->index(1, 2).data().toString(), u"5"_s);
    // A csv fence that yields no cells gives a dialog without a table, which shows the text
    // instead.
    auto* plain = place(new ExcelDocumentCard(u"```csv\nno cells here\n```"_s, false));
    auto* text = static_cast<SheetPreviewDialog*>(plain->openPreview());
    EXPECT_EQ(text->table(), nullptr);
}

TEST_F(Cards, EmailCardCopiesTheBodyWithoutHeaderLines) {
    // Only the leading Subject and To lines are removed from the copy. A later line containing a
    // colon stays in the body.
    auto* card = place(new EmailCard(u"Subject: Trip\nTo: ana@x.org\nDear Ana,\nPut it into: the folder.\nBest regards,\nBo"_s, false));
    EXPECT_EQ(card->findChild<QWidget*>(u"emailSubject"_s)->accessibleName(), u"Subject: Trip"_s);
    EXPECT_EQ(card->findChild<QWidget*>(u"emailRecipient"_s)->accessibleName(), u"To: ana@x.org"_s);
    QTest::mouseClick(card->copyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), u"Email body copied!"_s);
    EXPECT_EQ(script.clipboard, QStringList{u"Dear Ana,\nPut it into: the folder.\nBest regards,\nBo"_s});
    // Without header lines, the card shows defaults for subject and recipient.
    auto* untitled = place(new EmailCard(u"Hello Bo,\nsee you"_s, false));
    EXPECT_EQ(untitled->findChild<QWidget*>(u"emailSubject"_s)->accessibleName(), u"Subject: Generated Email"_s);
    EXPECT_EQ(untitled->findChild<QWidget*>(u"emailRecipient"_s)->accessibleName(), u"To: Recipient"_s);
}

struct LabelCase {
    const char* name;
    QString tag, label;
};
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }
class CodeLabels : public Cards, public ::testing::WithParamInterface<LabelCase> {};
// The label is the fence tag in upper case, with any hyphen kept, or "code" when there is no tag.
TEST_P(CodeLabels, TagUpperCasedOrCode) {
    auto* card = place(new CodeBlockCard(u"x"_s, GetParam().tag, true));
    EXPECT_EQ(card->label(), GetParam().label);
}
INSTANTIATE_TEST_SUITE_P(Tags, CodeLabels,
                         ::testing::Values(LabelCase{"sql", u"sql"_s, u"SQL"_s}, LabelCase{"none", u""_s, u"code"_s},
                                           LabelCase{"hyphen", u"html-x"_s, u"HTML-X"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

// The copy keeps leading newlines and indentation. The "Copied" state lasts exactly kCopiedMs on
// the manual clock.
TEST_F(Cards, CodeCopyKeepsTheCodeAsReceivedAndSaysCopiedForTwoSeconds) {
    kit::ScopedManualClock clock;
    auto* card = place(new CodeBlockCard(u"\n  let a = 1;\n"_s, u"js"_s, true));
    QTest::mouseClick(card->copyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return card->isCopied(); }));
    EXPECT_EQ(script.clipboard, QStringList{u"\n  let a = 1;\n"_s});
    EXPECT_EQ(card->copyButton()->accessibleName(), u"Copied"_s);
    clock.advance(CodeBlockCard::kCopiedMs - 1);
    EXPECT_TRUE(card->isCopied());
    clock.advance(1);
    EXPECT_FALSE(card->isCopied());
    EXPECT_EQ(card->copyButton()->accessibleName(), u"Copy"_s);
    // Gone before the reset: nothing fires into a deleted card.
    QTest::mouseClick(card->copyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return card->isCopied(); }));
    delete card;
    clock.advance(CodeBlockCard::kCopiedMs);
}

TEST_F(Cards, LongCodeScrollsSidewaysInsteadOfWrapping) {
    // One line of 400 characters must produce a scrollable horizontal bar instead of wrapping.
    auto* card = place(new CodeBlockCard(QString(400, u'x') + u"\nshort"_s, u"txt"_s, false));
    QApplication::processEvents();
    EXPECT_TRUE(card->scrollArea()->horizontalScrollBar()->isVisible());
    EXPECT_GT(card->scrollArea()->horizontalScrollBar()->maximum(), 0);
}

// Registers the card factory, builds a view of text followed by a fence, and checks that changing
// the fence body or language replaces the card widget. Resetting the factory at the end keeps it
// from leaking into other tests.
TEST_F(Cards, AnswerViewMakesANewCardWhenTheFenceBodyChanges) {
    answer_cards::registerCards();
    std::unique_ptr<ParsedContentView> view(buildParsedContent(u"Here:\n```sql\nselect 1\n```"_s, root.font(), Qt::black,
                                                               false, false, {}, {}, &root));
    ASSERT_EQ(view->pieceCount(), 2);
    QWidget* first = view->pieceWidget(1);
    EXPECT_TRUE(qobject_cast<CodeBlockCard*>(first));
    QPointer<QWidget> watch(first);
    view->setAnswer(u"Here:\n```sql\nselect 2\n```"_s, false);
    EXPECT_NE(view->pieceWidget(1), first);
    view->setAnswer(u"Here:\n```csv\na,b\n```"_s, false);
    EXPECT_TRUE(qobject_cast<ExcelDocumentCard*>(view->pieceWidget(1)));
    ParsedContentView::setCardFactory({});
}

// ---- The human-review card ----

struct ProgressCase {
    const char* name;
    QString status;
    std::optional<qint64> started, created;
    double progress;
};
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }
class ReviewProgress : public ::testing::TestWithParam<ProgressCase> {};
// Calls the static progress function with a fixed now. The lambda turns "ago" offsets into
// absolute times, and nullopt stays absent.
TEST_P(ReviewProgress, ShareOfADayWithinBounds) {
    constexpr qint64 now = 1'700'000'000'000;
    const auto& c = GetParam();
    auto at = [](std::optional<qint64> ago) -> std::optional<qint64> {
        if (!ago) return std::nullopt;
        return now - *ago;
    };
    EXPECT_DOUBLE_EQ(SensitiveReviewCard::progress(c.status, at(c.started), at(c.created), now), c.progress);
}
// One hour in milliseconds.
constexpr qint64 kHour = 3'600'000;
INSTANTIATE_TEST_SUITE_P(
    States, ReviewProgress,
    ::testing::Values(ProgressCase{"six_hours", u"under_review"_s, 6 * kHour, std::nullopt, 0.25},
                      ProgressCase{"one_minute", u"under_review"_s, 60'000, std::nullopt, 0.08},
                      ProgressCase{"future", u"under_review"_s, -kHour, std::nullopt, 0.08},
                      ProgressCase{"thirty_hours", u"under_review"_s, 30 * kHour, std::nullopt, 0.95},
                      ProgressCase{"created_instead", u"under_review"_s, std::nullopt, 12 * kHour, 0.5},
                      ProgressCase{"started_wins", u"under_review"_s, 12 * kHour, 20 * kHour, 0.5},
                      ProgressCase{"no_times", u"under_review"_s, std::nullopt, std::nullopt, 0.08},
                      ProgressCase{"accepted", u"accepted"_s, 60'000, std::nullopt, 1.0},
                      ProgressCase{"declined", u"declined"_s, std::nullopt, std::nullopt, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

// A card under review rebuilds once per kRefreshMs. Deleting it leaves no pending timers, and an
// accepted card starts none.
TEST_F(Cards, ReviewCardRefreshesEveryTenSecondsWhileUnderReview) {
    kit::ScopedManualClock clock;
    Chat chat;
    chat.startedReviewAt = QVariant(QDateTime::currentDateTimeUtc().addSecs(-6 * 3600));
    auto* card = place(new SensitiveReviewCard(chat, u"under_review"_s, false));
    EXPECT_NEAR(card->progress(), 0.25, 0.001);
    EXPECT_EQ(card->title(), u"Under Human Review"_s);
    clock.advance(SensitiveReviewCard::kRefreshMs - 1);
    EXPECT_EQ(card->rebuilds(), 0);
    clock.advance(1);
    EXPECT_EQ(card->rebuilds(), 1);
    clock.advance(2 * SensitiveReviewCard::kRefreshMs);
    EXPECT_EQ(card->rebuilds(), 3);
    delete card;
    EXPECT_EQ(clock.pendingTimers(), 0);
    auto* done = place(new SensitiveReviewCard(chat, u"accepted"_s, false));
    EXPECT_EQ(done->title(), u"Review Complete"_s);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// ---- Feedback and report dialogs ----

struct FeedbackCase {
    const char* name;
    bool like;
    int tag;          // index in the drop-down, -1 for none
    QString typed;
    QString comment;
    std::optional<QStringList> tags;
};
void PrintTo(const FeedbackCase& c, std::ostream* os) { *os << c.name; }
class FeedbackPayloads : public Cards, public ::testing::WithParamInterface<FeedbackCase> {};

TEST_P(FeedbackPayloads, CommentTrimmedTagsForDislikesOnly) {
    const auto& c = GetParam();
    kit::ScopedManualClock clock;
    std::vector<FeedbackModal::Request> sent;
    auto old = FeedbackModal::sender();
    // Replaces the global sender to capture requests. The previous sender is restored at the end.
    FeedbackModal::sender() = [&](FeedbackModal::Request r) -> QCoro::Task<> {
        sent.push_back(r);
        co_return;
    };
    Chat message;
    message.id = u"c1"_s;
    message.threadId = u"t1"_s;
    FeedbackModal::open(&root, message, u"owner1"_s, c.like, false);
    auto* modal = root.findChild<FeedbackModal*>();
    ASSERT_TRUE(modal);
    // Only a dislike offers the tag drop-down.
    EXPECT_EQ(modal->tagBox() != nullptr, !c.like);
    if (modal->tagBox()) modal->tagBox()->setCurrentIndex(c.tag);
    modal->commentField()->setPlainText(c.typed);
    modal->submitButton()->click();
    ASSERT_TRUE(waitFor([&] { return modal->isSubmitted(); }));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].like, c.like);
    EXPECT_EQ(sent[0].chatId, u"c1"_s);
    EXPECT_EQ(sent[0].threadId, u"t1"_s);
    EXPECT_EQ(sent[0].owner, u"owner1"_s);
    // The comment is sent trimmed. Tags are absent for likes, hold the chosen tag for dislikes,
    // and are an empty list when no tag was chosen.
    EXPECT_EQ(sent[0].comment, c.comment);
    EXPECT_EQ(sent[0].tags, c.tags);
    auto* route = kit::ModalRoute::of(modal);
    // The modal begins closing exactly kCloseMs after the submission succeeds.
    clock.advance(FeedbackModal::kCloseMs - 1);
    EXPECT_FALSE(route->isClosing());
    clock.advance(1);
    EXPECT_TRUE(route->isClosing());
    FeedbackModal::sender() = old;
}
INSTANTIATE_TEST_SUITE_P(
    Forms, FeedbackPayloads,
    ::testing::Values(FeedbackCase{"like_trimmed", true, -1, u"  great answer \n"_s, u"great answer"_s, std::nullopt},
                      FeedbackCase{"dislike_too_slow", false, 4, u""_s, u""_s, QStringList{u"too_slow"_s}},
                      FeedbackCase{"dislike_no_tag", false, -1, u"meh"_s, u"meh"_s, QStringList{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cards, FeedbackFailureShowsTheRedSnackBarAndKeepsTheForm) {
    auto old = FeedbackModal::sender();
    // The sender throws a kit error. Its message must appear in the snack bar, and the form must
    // stay unsubmitted.
    FeedbackModal::sender() = [](FeedbackModal::Request) -> QCoro::Task<> {
        throw kit::ErrorException(kit::Error{u"permission-denied"_s, u"not allowed"_s});
        co_return;
    };
    FeedbackModal::open(&root, Chat{}, {}, true, false);
    auto* modal = root.findChild<FeedbackModal*>();
    ASSERT_TRUE(modal);
    modal->submitButton()->click();
    ASSERT_TRUE(waitFor([&] { return ToastService::currentSnackBar(&root) != nullptr; }));
    EXPECT_EQ(ToastService::currentSnackBar(&root)->accessibleName(), u"Failed to submit feedback: not allowed"_s);
    EXPECT_FALSE(modal->isSubmitted());
    FeedbackModal::sender() = old;
}

struct ReportCase {
    const char* name;
    QString media, reason, other;
    bool enabled;
    QString sentOther;
};
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }
class ReportForm : public Cards, public ::testing::WithParamInterface<ReportCase> {};

// Submitting needs both a media choice and a reason. The reason "other" also needs text that is
// not blank after trimming, and only that reason sends the text, trimmed.
TEST_P(ReportForm, SubmitRuleAndPayload) {
    const auto& c = GetParam();
    ReportIssueModal modal(std::nullopt, u"c1"_s, u"t1"_s, false, &root);
    if (!c.media.isEmpty()) modal.choice(c.media)->click();
    if (!c.reason.isEmpty()) modal.choice(c.reason)->click();
    EXPECT_EQ(modal.otherField()->isVisibleTo(&modal), c.reason == u"other"_s);
    modal.otherField()->setPlainText(c.other);
    EXPECT_EQ(modal.canSubmit(), c.enabled);
    EXPECT_EQ(modal.submitButton()->isEnabled(), c.enabled);
    if (!c.enabled) return;
    const QVariantMap p = modal.payload();
    EXPECT_EQ(p.value(u"mediaGenerated"_s).toString(), c.media);
    EXPECT_EQ(p.value(u"reason"_s).toString(), c.reason);
    EXPECT_EQ(p.value(u"other"_s).toString(), c.sentOther);
    EXPECT_EQ(p.value(u"chatId"_s).toString(), u"c1"_s);
    // The message here is nullopt, so there is no author, and the key must be left out rather than
    // sent empty.
    EXPECT_FALSE(p.contains(u"authorId"_s));   // none on the message: none sent
}
INSTANTIATE_TEST_SUITE_P(
    Choices, ReportForm,
    ::testing::Values(ReportCase{"nothing", u""_s, u""_s, u""_s, false, {}},
                      ReportCase{"media_only", u"yes"_s, u""_s, u""_s, false, {}},
                      ReportCase{"reason_only", u""_s, u"copyright"_s, u""_s, false, {}},
                      ReportCase{"copyright", u"no"_s, u"copyright"_s, u"left over"_s, true, u""_s},
                      ReportCase{"court_order", u"yes"_s, u"court_order"_s, u""_s, true, u""_s},
                      ReportCase{"other_blank", u"yes"_s, u"other"_s, u"   \n "_s, false, {}},
                      ReportCase{"other_trimmed", u"no"_s, u"other"_s, u"  spam  "_s, true, u"spam"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// The first submit fails and shows the snack bar, with the message's authorId already in the
// payload. The second submit succeeds, and the open() coroutine finally resolves true.
TEST_F(Cards, ReportClosesWithTrueAfterSuccessOrShowsTheSnackBar) {
    kit::ScopedManualClock clock;
    auto old = ReportIssueModal::sender();
    std::vector<QVariantMap> sent;
    bool fail = true;
    ReportIssueModal::sender() = [&](QVariantMap p) -> QCoro::Task<> {
        sent.push_back(p);
        if (fail) throw kit::ErrorException(kit::Error{u"permission-denied"_s, u"Only readers"_s});
        co_return;
    };
    Chat message;
    message.id = u"c1"_s;
    message.threadId = u"t1"_s;
    message.authorId = u"a1"_s;
    std::optional<bool> closed;
    // Runs open() detached and stores its result in closed, so the test can drive the modal while
    // awaiting it.
    kit::detach([](QWidget* root, Chat m, std::optional<bool>* out) -> QCoro::Task<> {
        *out = co_await ReportIssueModal::open(root, m, false);
    }(&root, message, &closed));
    auto* modal = root.findChild<ReportIssueModal*>();
    ASSERT_TRUE(modal);
    modal->choice(u"yes"_s)->click();
    modal->choice(u"copyright"_s)->click();
    modal->submitButton()->click();
    ASSERT_TRUE(waitFor([&] { return ToastService::currentSnackBar(&root) != nullptr; }));
    EXPECT_EQ(ToastService::currentSnackBar(&root)->accessibleName(), u"Error reporting issue: Only readers"_s);
    EXPECT_EQ(sent.at(0).value(u"authorId"_s).toString(), u"a1"_s);
    fail = false;
    clock.advance(400);   // the dialog has grown in
    kit::ModalRoute* route = kit::ModalRoute::of(modal);
    ASSERT_TRUE(route);
    const int formHeight = route->panel()->height();
    modal->submitButton()->click();
    ASSERT_TRUE(waitFor([&] { return modal->isSubmitted(); }));
    // The success view: the dialog closes round the badge and its line instead of keeping the form's
    // height, with the badge at its top and the line under it.
    clock.advance(300);
    // The success view must shrink the panel below half the form's height. It must also keep every
    // widget inside the panel and put the badge within 40 pixels of its top.
    EXPECT_TRUE(waitFor([&] { return route->panel()->height() < formHeight / 2; }))
        << route->panel()->height() << " of " << formHeight;
    EXPECT_EQ(testsupport::widgetsOutside(route->panel()), QStringList());
    QWidget* badge = modal->findChild<QWidget*>(u"badge"_s);
    ASSERT_TRUE(badge);
    EXPECT_LE(badge->mapTo(route->panel(), QPoint(0, 0)).y(), 40);
    // Waits kCloseMs and then the exit transition before the awaited open() can resolve.
    clock.advance(ReportIssueModal::kCloseMs);
    clock.advance(1000);   // the exit transition
    ASSERT_TRUE(waitFor([&] { return closed.has_value(); }));
    EXPECT_EQ(closed, true);
    ReportIssueModal::sender() = old;
}

}  // namespace
