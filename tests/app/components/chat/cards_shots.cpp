// Offscreen pictures of the answer cards, their dialogs and the review card in both looks, for
// looking at (run by hand):   cards_shots <folder>
#include "components/chat/cards/code_block_card.h"
#include "components/chat/cards/email_card.h"
#include "components/chat/cards/excel_document_card.h"
#include "components/chat/cards/pdf_document_card.h"
#include "components/chat/cards/sensitive_review_card.h"
#include "components/chat/cards/slide_deck_card.h"
#include "components/chat/cards/word_document_card.h"
#include "components/chat/custom_chat_box.h"
#include "components/chat/feedback_modal.h"
#include "kit/widgets/text_controller.h"
#include "components/chat/report_issue_modal.h"
#include "kit/async/task.h"
#include "utils/generated_files.h"
#include "utils/slide_deck.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPlainTextEdit>
#include "tests/app/core/app_test_support.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Runs a local event loop for the given time instead of a single processEvents call, so timers,
// animations and deferred layouts have fired before the window is grabbed.
void settle(int ms = 350) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The deck has a title with a symbol, bullets with markup characters, one long bullet that wraps,
// and a last slide with no title whose bullets are a number and a boolean, so the picture shows
// how the card copes with each.
const QString kDeck =
    uR"({"title":"Mon Deck ☀ Launch","slides":[{"title":"Why now","bullets":["Demand grew 40% in a year","Use <div> & friends without fear","A long bullet that wraps over more than one line to show the line height of the slide text in the dialog"]},{"title":"Plan","bullets":["Hire","Build","Ship"]},{"bullets":[42,true]}]})"_s;
const QString kHtml = u"<h1>Q3 Report: Sales &amp; Costs</h1><p>Revenue grew by 12%.</p><p>R&amp;D costs fell.</p>"_s;
// The second body row has one cell fewer than the header row, so the picture shows how a short row
// is drawn.
const QString kTable =
    u"<h1>Budget 2025</h1><table><tr><th>Item</th><th>Q1</th><th>Q2</th></tr><tr><td>Rent</td><td>1,200</td><td>1,200</td></tr>"
    "<tr><td>R&amp;D</td><td>900</td></tr><tr><td>Travel</td><td>300</td><td>450</td></tr></table>"_s;
// Header lines come first, then a blank line, then the body, which holds a line that only looks
// like a header.
const QString kEmail =
    u"Subject: Meeting next week about the launch plan and the budget\nTo: ana@example.org\n\nDear Ana,\nThanks for the notes. "
    "Reply to: Ana works for me.\nCould we meet on Tuesday?\nBest regards,\nBo"_s;
const QString kCode = u"SELECT name, SUM(total) AS spent FROM orders JOIN customers ON customers.id = orders.customer_id GROUP BY name ORDER BY spent DESC;\n-- top customers\n"_s;

// Stacks every answer card in one column at the given width and look, saves that picture, then
// opens a deck card's preview and saves a second picture with the dialog over the window.
void cards(const QString& dir, bool dark, int width) {
    testsupport::RootView root(QSize(width, 1100), dark);
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(new SlideDeckCard(kDeck, dark, &root));
    // Slides given as plain strings instead of objects, beside the full deck above.
    column->addWidget(new SlideDeckCard(u"{\"slides\":[\"one\",\"two\"]}"_s, dark, &root));
    column->addWidget(new PDFDocumentCard(kHtml, dark, &root));
    column->addWidget(new WordDocumentCard(kHtml, dark, &root));
    column->addWidget(new ExcelDocumentCard(kTable, dark, &root));
    column->addWidget(new EmailCard(kEmail, dark, &root));
    column->addWidget(new CodeBlockCard(kCode, u"sql"_s, dark, &root));
    column->addStretch(1);
    root.show();
    settle();
    // The tag is, for example, "dark_600", so each of the four rounds in main writes its own
    // files.
    const QString tag = u"%1_%2"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width);
    root.grab().save(dir + u"/cards_"_s + tag + u".png"_s);

    auto* deck = root.findChild<SlideDeckCard*>();
    deck->openPreview();
    settle(400);
    root.grab().save(dir + u"/slide_dialog_"_s + tag + u".png"_s);
}

// Each dialog gets its own root view inside its own block, so no picture holds the window of the
// one before.
void dialogs(const QString& dir, bool dark, int width) {
    const QString tag = u"%1_%2"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width);
    {
        testsupport::RootView root(QSize(width, 800), dark);
        auto* card = new ExcelDocumentCard(kTable, dark, &root);
        root.show();
        card->openPreview();
        settle(400);
        root.grab().save(dir + u"/sheet_preview_"_s + tag + u".png"_s);
    }
    {
        testsupport::RootView root(QSize(width, 800), dark);
        auto* card = new PDFDocumentCard(kHtml, dark, &root);
        root.show();
        card->previewRequested();
        settle(400);
        root.grab().save(dir + u"/pdf_preview_"_s + tag + u".png"_s);
    }
    {
        testsupport::RootView root(QSize(width, 700), dark);
        auto* column = new QVBoxLayout(&root);
        Chat chat;
        // Review started six hours before now, so the cards have an elapsed time to show.
        chat.startedReviewAt = QVariant(QDateTime::currentDateTimeUtc().addSecs(-6 * 3600));
        for (const QString& s : {u"under_review"_s, u"accepted"_s, u"declined"_s})
            column->addWidget(new SensitiveReviewCard(chat, s, dark, &root));
        column->addStretch(1);
        root.show();
        settle();
        root.grab().save(dir + u"/review_"_s + tag + u".png"_s);
    }
}

void feedback(const QString& dir, bool dark, int width) {
    const QString tag = u"%1_%2"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width);
    {
        testsupport::RootView root(QSize(width, 800), dark);
        root.show();
        FeedbackModal::open(&root, Chat{}, {}, false, dark);
        settle(400);
        root.grab().save(dir + u"/feedback_"_s + tag + u".png"_s);
    }
    {
        testsupport::RootView root(QSize(width, 900), dark);
        root.show();
        // The modal is awaited inside a detached coroutine so this function carries on while it
        // waits for an answer. Root and look are passed as parameters, which are copied into the
        // coroutine frame; captures would live in the temporary lambda, which ends with this
        // statement.
        kit::detach([](QWidget* r, bool d) -> QCoro::Task<> {
            const Chat message;
            co_await ReportIssueModal::open(r, message, d);
        }(&root, dark));
        // The short wait lets the modal appear before findChild looks for it.
        settle(100);
        auto* modal = root.findChild<ReportIssueModal*>();
        // Picks two answers so the picture shows the modal in the state those choices lead to.
        modal->choice(u"yes"_s)->click();
        modal->choice(u"other"_s)->click();
        settle(400);
        root.grab().save(dir + u"/report_"_s + tag + u".png"_s);
    }
}

// Typing "/" makes the chat box show its suggestions.
void suggestions(const QString& dir, bool dark, int width) {
    testsupport::RootView root(QSize(width, 520), dark);
    kit::TextController text;
    IntentNotifier intent{std::nullopt};
    auto* box = new CustomChatBox(&text, false, dark, &intent, {}, false, &root);
    box->setGeometry(20, 40, width - 40, 460);
    root.show();
    text.setText(u"/"_s);
    settle(800);
    // Puts the box's bottom at y = 500 at the height it asks for; if heightForWidth gives 300, the
    // box runs from 200 to 500.
    box->setGeometry(20, 500 - box->heightForWidth(width - 40), width - 40, box->heightForWidth(width - 40));
    settle(100);
    root.grab().save(dir + u"/suggestions_%1_%2.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width));
}

// Writes three files to open outside the program: a PDF of a heading and sixty paragraphs, the
// deck as HTML, and a report as office HTML with a .doc name.
void files(const QString& dir) {
    QString paragraphs;
    for (int i = 1; i <= 60; ++i)
        paragraphs += u"<p>Step %1: R&amp;D work on the launch goes on, with costs and risks for each market.</p>"_s.arg(i);
    const QString html = u"<h1>Launch Plan</h1>"_s + paragraphs;
    QFile pdf(dir + u"/launch_plan.pdf"_s);
    pdf.open(QIODevice::WriteOnly);
    // The HTML is reduced to plain text before the PDF document is built from it.
    pdf.write(kit::pdf::build(PDFDocumentCard::document(u"Launch Plan"_s, generated_files::htmlToText(html))).bytes);
    QFile deck(dir + u"/deck.html"_s);
    deck.open(QIODevice::WriteOnly);
    deck.write(SlideDeck::decode(kDeck)->html().toUtf8());
    QFile doc(dir + u"/report.doc"_s);
    doc.open(QIODevice::WriteOnly);
    doc.write(generated_files::officeHtml(u"Q3 Report"_s, kHtml + kTable).toUtf8());
}

}  // namespace

// The offscreen platform is set before QApplication is built, since the platform is picked when
// the application starts. Two looks times two widths give four rounds of pictures, and the files
// are written once at the end.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"/tmp/cards_shots"_s;
    QDir().mkpath(dir);
    for (bool dark : {false, true})
        for (int width : {1280, 600}) {
            cards(dir, dark, width);
            dialogs(dir, dark, width);
            feedback(dir, dark, width);
            suggestions(dir, dark, width);
        }
    files(dir);
    return 0;
}
