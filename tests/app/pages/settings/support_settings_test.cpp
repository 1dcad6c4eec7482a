// The support page against the embedded backend: previews, times and attachment links (tables); the
// consent gate and the automatic agent's answer typed out only when it is new; sends that do nothing;
// a failed send that gives the text back; the summary and status of the other two views.
#include "app/pages/settings/support_settings.h"
#include "engine/method_channel.h"
#include "kit/markdown/markdown_view.h"
#include "plugins/cloud_functions/protocol.h"
#include "docstore/document_store.h"
#include "docstore/timestamp.h"
#include "tests/app/pages/settings/settings_test_support.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>

using namespace Qt::StringLiterals;
using support_rules::attachmentMarkdown;
using support_rules::formatRelativeTime;
using support_rules::preview;

namespace {

TEST(SupportRules, PreviewCutsAfterFiftyFiveCharacters) {
    const QString id = u"abc"_s;  // "Conversation ID: abc " takes 21 characters
    struct Case {
        QString newest;
        QString shown;
    };
    const QString exact34(34, u'x'), over35(35, u'y');
    const Case cases[] = {
        {u""_s, u"Conversation ID: abc"_s},
        {exact34, u"Conversation ID: abc "_s + exact34},                       // 55: whole
        {over35, u"Conversation ID: abc "_s + over35.left(31) + u"..."_s},     // 56: 52 and "..."
        {u"**Bold** answer"_s, u"Conversation ID: abc Bold answer"_s},
    };
    for (const Case& c : cases) EXPECT_EQ(preview(id, c.newest), c.shown) << c.newest.toStdString();
}

TEST(SupportRules, RelativeTimes) {
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    struct Case {
        std::optional<QDateTime> at;
        QString shown;
    };
    const Case cases[] = {
        {std::nullopt, u"Just now"_s},
        {now.addSecs(-30), u"Just now"_s},
        {now.addSecs(-59 * 60), u"59 mins"_s},
        {now.addSecs(-23 * 3600), u"23 hrs"_s},
        {now.addDays(-2), u"Mar 8"_s},
    };
    for (const Case& c : cases) EXPECT_EQ(formatRelativeTime(c.at, now), c.shown) << c.shown.toStdString();
    EXPECT_EQ(support_rules::formatHealthDate(std::nullopt), u"Updated just now"_s);
    EXPECT_EQ(support_rules::formatHealthDate(QDateTime(QDate(2026, 1, 5), QTime(9, 7))), u"Updated Jan 5, 09:07"_s);
}

TEST(SupportRules, AttachmentLinksSurviveAnyFileName) {
    const QString url = u"http://127.0.0.1:5000/o/x?token=t"_s;
    struct Case {
        QString name;
        QString markdown;
    };
    const Case cases[] = {
        {u"PHOTO.HEIC"_s, u"\n![PHOTO.HEIC](http://127.0.0.1:5000/o/x?token=t)\n"_s},
        {u"report.pdf"_s, u"\n[report.pdf](http://127.0.0.1:5000/o/x?token=t)\n"_s},
        {u"a [draft] (1).png"_s, u"\n![a \\[draft\\] (1).png](http://127.0.0.1:5000/o/x?token=t)\n"_s},
    };
    for (const Case& c : cases) EXPECT_EQ(attachmentMarkdown(c.name, url), c.markdown) << c.name.toStdString();
    // A blank or a parenthesis in the address would end the link early.
    EXPECT_EQ(attachmentMarkdown(u"f.txt"_s, u"http://h/a b(1).txt"_s), u"\n[f.txt](http://h/a%20b%281%29.txt)\n"_s);
}

class SupportPage : public settings_test::SettingsFixture {
protected:
    void start() {
        uid = signInMember(u"ada@example.org"_s);
        putDocument(u"users/"_s + uid, {{u"name"_s, u"Ada"_s}});
        open_();
    }
    void open_() {
        openSettings(u"/app/settings/support"_s, QSize(1100, 900),
                     {{u"/app/settings/support"_s, [this](const kit::RouteState&) {
                           return new SupportSettings(nullptr, [this] { return backendNow(); });
                       }}});
        page = window->findChild<SupportSettings*>();
        ASSERT_NE(page, nullptr);
    }
    // The page's wall clock: the store stamps messages with the real time, so the page sees the real
    // time moved on by what the test let pass.
    QDateTime backendNow() { return QDateTime::currentDateTime().addMSecs(_passed); }
    void advanceBackend(qint64 ms) { _passed += ms; }
    qint64 _passed = 0;
    QList<QVariantMap> supportChats() {
        QList<QVariantMap> out;
        for (const auto& d : backend().documentStore().runQuery(
                 docstore::AuthContext::admin(),
                 docstore::Query::collection(u"users/"_s + uid + u"/threads/support/chats"_s).orderedBy(u"createdAt"_s)))
            out.append(d.data);
        return out;
    }
    template <typename W = QWidget>
    W* find(const QString& name) { return page->findChild<W*>(name); }
    void openChat() {
        page->showView(SupportSettings::SupportView::chat);
        spin(30);
    }
    void acceptAndWait() {
        openChat();
        page->_handleAccept();
        ASSERT_TRUE(spinUntil([&] { return page->hasConsent() && page->messages().size() == 2; }))
            << page->messages().size() << " messages shown, " << supportChats().size() << " stored; " << toastText().toStdString();
    }
    // Every function call fails as it would with the backend unreachable.
    void takeFunctionsDown() {
        _down = std::make_unique<engine::MethodChannel>(registrar(u"FunctionsDown"_s)->messenger(),
                                                        QString::fromLatin1(plugins::cloud_functions::kChannel));
        _down->setMethodCallHandler([](const engine::MethodCall&, const engine::MethodResult& r) {
            r.error(u"unavailable"_s, u"The service is currently unavailable."_s);
        });
    }

    QString supportThread() const { return u"users/"_s + uid + u"/threads/support"_s; }
    // A conversation of count messages a day old, the first the user's "Accept", then the agent's and
    // the user's in turn; long texts wrap over several lines.
    void writeConversation(int count, bool longTexts) {
        QList<docstore::Write> writes{docstore::Write::set(supportThread(), {{u"conversationId"_s, u"c1"_s}})};
        const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-1);
        for (int i = 0; i < count; ++i) {
            const QString text =
                i == 0 ? u"Accept"_s
                       : (longTexts ? u"Message %1, long enough to wrap over a few lines of the bubble it is shown in, "
                                      u"so that the list is taller than its view."_s
                                    : u"Message %1"_s)
                             .arg(i);
            writes.append(docstore::Write::set(
                supportThread() + u"/chats/m%1"_s.arg(i, 3, 10, QLatin1Char('0')),
                {{u"text"_s, text}, {u"sender"_s, i % 2 == 0 ? uid : u"vornix_support"_s},
                 {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromDateTime(first.addSecs(i)))}}));
        }
        backend().documentStore().commit(docstore::AuthContext::admin(), writes);
    }
    static QString textOf(QWidget* bubble) {
        if (auto* label = bubble->findChild<QLabel*>()) return label->text();
        auto* view = bubble->findChild<kit::MarkdownView*>();
        return view ? view->markdown() : QString();
    }
    // Every bubble made shows its own message, in the conversation's order.
    bool bubblesInOrder() const {
        const QList<QWidget*> bubbles = page->bubbles();
        for (qsizetype i = 0; i < bubbles.size(); ++i)
            if (textOf(bubbles[i]) != page->messages().at(page->firstBubbleIndex() + i).text) return false;
        return true;
    }
    // The page's scroll to the end, and what follows it, is over.
    void settleScrolling() {
        for (int i = 0; i < 5; ++i) {
            spin(20);
            clock.advance(SupportSettings::kScrollWaitMs + SupportSettings::kScrollMs + 50);
        }
        spin(20);
    }

    SupportSettings* page = nullptr;
    std::unique_ptr<engine::MethodChannel> _down;
};

TEST_F(SupportPage, ConsentGatesTheComposerAndTheNewAnswerIsTypedOut) {
    start();
    advanceBackend(1000);  // the backend's answers come after the page opened
    openChat();
    ASSERT_NE(waitFor(u"supportAccept"_s), nullptr);
    EXPECT_TRUE(find(u"supportDisclaimer"_s)->isVisible());
    EXPECT_FALSE(find(u"supportComposer"_s)->isVisible());

    click(find(u"supportAccept"_s));
    ASSERT_TRUE(spinUntil([&] { return page->messages().size() == 2; }));
    EXPECT_EQ(supportChats().first().value(u"text"_s).toString(), u"Accept"_s) << "the button sends exactly Accept";
    EXPECT_TRUE(page->hasConsent());
    EXPECT_FALSE(find(u"supportDisclaimer"_s)->isVisible());
    EXPECT_TRUE(find(u"supportComposer"_s)->isVisible());
    const QList<QWidget*> bubbles = page->bubbles();
    ASSERT_EQ(bubbles.size(), 2);
    EXPECT_EQ(bubbles[0]->property("side").toString(), u"user"_s);
    EXPECT_EQ(bubbles[1]->property("side").toString(), u"agent"_s);

    auto* typewriter = bubbles[1]->findChild<TypewriterText*>();
    ASSERT_NE(typewriter, nullptr) << "an answer newer than the opening time is typed out";
    EXPECT_TRUE(typewriter->fullText().contains(u"automatic"_s));
    EXPECT_TRUE(typewriter->shownText().isEmpty());
    clock.advance(TypewriterText::kWordMs);
    EXPECT_EQ(typewriter->shownText(), u"Thank"_s);
    clock.advance(TypewriterText::kWordMs);
    EXPECT_EQ(typewriter->shownText(), u"Thank you"_s);
    clock.advance(TypewriterText::kWordMs * 400);
    EXPECT_EQ(typewriter->shownText(), typewriter->fullText());
    EXPECT_FALSE(typewriter->isRunning());
}

TEST_F(SupportPage, ReopeningShowsTheLatestAnswerAtOnce) {
    start();
    advanceBackend(1000);
    acceptAndWait();
    advanceBackend(60 * 1000);
    open_();  // a fresh page: its opening time is after the answer
    openChat();
    ASSERT_TRUE(spinUntil([&] { return page->bubbles().size() == 2; }));
    EXPECT_EQ(page->bubbles()[1]->findChild<TypewriterText*>(), nullptr);
    auto* view = page->bubbles()[1]->findChild<kit::MarkdownView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->markdown().contains(u"automatic"_s));
}

TEST_F(SupportPage, AnAgentWrittenAcceptStillShowsOnTheUsersSide) {
    start();
    const QString thread = u"users/"_s + uid + u"/threads/support"_s;
    putDocument(thread, {{u"conversationId"_s, u"c1"_s}});
    putDocument(thread + u"/chats/m1"_s, {{u"text"_s, u"Accept"_s}, {u"sender"_s, u"vornix_support"_s},
                                          {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc()))}});
    openChat();
    ASSERT_TRUE(spinUntil([&] { return page->bubbles().size() == 1; }));
    EXPECT_EQ(page->bubbles()[0]->property("side").toString(), u"user"_s);
    EXPECT_TRUE(page->hasConsent());
}

// A long conversation opens with its newest bubbles; scrolling up brings the older ones a batch at a
// time, in order, without moving what is on screen.
TEST_F(SupportPage, ALongConversationGrowsUpwardsAsItIsScrolled) {
    start();
    const int total = 95;
    writeConversation(total, true);
    openChat();
    ASSERT_TRUE(spinUntil([&] { return page->messages().size() == total && !page->bubbles().isEmpty(); }));
    settleScrolling();
    EXPECT_EQ(page->bubbles().size(), SupportSettings::kOpenBubbles);
    EXPECT_EQ(page->firstBubbleIndex(), total - SupportSettings::kOpenBubbles);
    EXPECT_TRUE(bubblesInOrder());
    QScrollBar* bar = page->chatScroll()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the page opens at the newest message";

    QWidget* viewport = page->chatScroll()->viewport();
    QWidget* oldestShown = page->bubbles().first();
    bar->setValue(0);
    const int before = oldestShown->mapTo(viewport, QPoint()).y();
    ASSERT_TRUE(spinUntil([&] {
        return page->firstBubbleIndex() == total - SupportSettings::kOpenBubbles - SupportSettings::kOlderBubbles;
    }));
    EXPECT_EQ(page->bubbles().size(), SupportSettings::kOpenBubbles + SupportSettings::kOlderBubbles);
    EXPECT_EQ(page->bubbles()[SupportSettings::kOlderBubbles], oldestShown) << "the bubbles made before stay";
    // The older rows are laid out on later turns of the event loop (later still on a busy machine), and
    // the list is moved as they land: once they stand above the view, what was on screen is where it was.
    EXPECT_TRUE(spinUntil([&] {
        return bar->value() > 0 && std::abs(oldestShown->mapTo(viewport, QPoint()).y() - before) <= 1;
    })) << "what was on screen stays in place: " << oldestShown->mapTo(viewport, QPoint()).y() << " against " << before
        << ", the list scrolled to " << bar->value();
    EXPECT_TRUE(bubblesInOrder());

    for (int i = 0; i < 3 && page->firstBubbleIndex() > 0; ++i) {
        bar->setValue(0);
        ASSERT_TRUE(spinUntil([&, first = page->firstBubbleIndex()] { return page->firstBubbleIndex() < first; }));
        ASSERT_TRUE(spinUntil([&] { return bar->value() > 0; })) << "the older batch settles in above the view";
    }
    EXPECT_EQ(page->firstBubbleIndex(), 0);
    EXPECT_EQ(page->bubbles().size(), total);
    EXPECT_TRUE(bubblesInOrder());

    // A new message after all that is one more bubble at the end; the others stay.
    const QList<QWidget*> made = page->bubbles();
    putDocument(supportThread() + u"/chats/m999"_s,
                {{u"text"_s, u"One more"_s}, {u"sender"_s, uid},
                 {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc()))}});
    ASSERT_TRUE(spinUntil([&] { return page->bubbles().size() == total + 1; }));
    EXPECT_EQ(page->bubbles().mid(0, total), made);
    EXPECT_EQ(textOf(page->bubbles().last()), u"One more"_s);
    settleScrolling();
    EXPECT_EQ(bar->value(), bar->maximum()) << "a new message takes the list to its end";
}

// Short messages in a tall window: the newest batch does not fill the view, so it cannot be scrolled
// up; the older messages come by themselves until it is full or none are left.
TEST_F(SupportPage, AShortListFillsItsViewWithOlderMessages) {
    start();
    const int few = SupportSettings::kOpenBubbles + 5;
    writeConversation(few, false);
    openSettings(u"/app/settings/support"_s, QSize(1100, 2600),
                 {{u"/app/settings/support"_s, [](const kit::RouteState&) { return new SupportSettings; }}});
    page = window->findChild<SupportSettings*>();
    ASSERT_NE(page, nullptr);
    openChat();
    ASSERT_TRUE(spinUntil([&] { return page->messages().size() == few && !page->bubbles().isEmpty(); }));
    settleScrolling();
    ASSERT_TRUE(spinUntil([&] { return page->firstBubbleIndex() == 0; })) << page->firstBubbleIndex();
    EXPECT_EQ(page->bubbles().size(), few);
    EXPECT_TRUE(bubblesInOrder());
}

TEST_F(SupportPage, TheEmojiPanelOpensWithTheWholeSetAndAppendsToTheField) {
    start();
    acceptAndWait();
    auto* panel = find<QScrollArea>(u"supportEmojiPanel"_s);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    click(find(u"supportEmojiToggle"_s));
    ASSERT_TRUE(panel->isVisible());
    ASSERT_NE(panel->widget(), nullptr);
    const QList<QPushButton*> keys = panel->widget()->findChildren<QPushButton*>();
    ASSERT_EQ(keys.size(), SupportSettings::emojiSet().size());
    page->field()->setPlainText(u"Hi "_s);
    click(keys[2]);
    EXPECT_EQ(page->field()->toPlainText(), u"Hi 😄"_s);
    click(find(u"supportEmojiToggle"_s));
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(SupportPage, BlankTextOrASecondPressSendsNothing) {
    start();
    acceptAndWait();
    page->field()->setPlainText(u"   "_s);
    page->_handleSend();
    EXPECT_FALSE(page->isSending());
    EXPECT_EQ(page->field()->toPlainText(), u"   "_s);

    page->field()->setPlainText(u"I forgot my password"_s);
    page->_handleSend();
    EXPECT_TRUE(page->isSending());
    EXPECT_TRUE(page->field()->toPlainText().isEmpty());
    EXPECT_TRUE(page->isTypingShown());
    page->field()->setPlainText(u"again"_s);
    page->_handleSend();  // while the first is under way
    ASSERT_TRUE(spinUntil([&] { return !page->isSending() && page->messages().size() == 4; }));
    spin(50);
    EXPECT_EQ(supportChats().size(), 4);
    EXPECT_EQ(page->field()->toPlainText(), u"again"_s);
    EXPECT_FALSE(page->isTypingShown()) << "the answer arrived";
}

TEST_F(SupportPage, AFailedSendGivesTheTextBackWithTheError) {
    start();
    acceptAndWait();
    takeFunctionsDown();
    const QString text = u"See this\n[report.pdf](http://127.0.0.1/o/r)\n"_s;
    page->field()->setPlainText(text);
    page->_handleSend();
    ASSERT_TRUE(spinUntil([&] { return !page->isSending(); }));
    EXPECT_EQ(page->field()->toPlainText(), text);
    EXPECT_EQ(toastText(), u"The service is currently unavailable."_s);
    EXPECT_EQ(supportChats().size(), 2);
}

TEST_F(SupportPage, MessagesViewSummarisesTheNewestMessage) {
    start();
    page->showView(SupportSettings::SupportView::messages);
    ASSERT_NE(waitFor(u"supportNoConversation"_s), nullptr);

    acceptAndWait();
    advanceBackend(5 * 60 * 1000);
    page->showView(SupportSettings::SupportView::messages);
    auto* previewLabel = waitFor<QLabel>(u"supportPreview"_s);
    ASSERT_NE(previewLabel, nullptr);
    const QString conversation = document(u"users/"_s + uid + u"/threads/support"_s).value(u"conversationId"_s).toString();
    EXPECT_TRUE(previewLabel->text().startsWith(u"Conversation ID: "_s + conversation + u" Thank you"_s))
        << previewLabel->text().toStdString();
    EXPECT_FALSE(previewLabel->text().contains(u"**"_s));
    EXPECT_TRUE(previewLabel->text().endsWith(u"..."_s));
    EXPECT_EQ(find<QLabel>(u"supportTime"_s)->text(), u"5 mins"_s);
}

// A user's text that fits on one line of the bubble's room stays on one line; a longer one wraps
// within the bubble's limit.
TEST_F(SupportPage, AUsersTextWrapsOnlyWhereTheBubbleEnds) {
    start();
    const struct {
        QString text;
        bool oneLine;
    } cases[] = {{u"The app crashed when I exported my data"_s, true},
                 {u"A longer report: "_s + QString(u"the export stopped halfway and the window closed. "_s).repeated(6), false}};
    QList<docstore::Write> writes{docstore::Write::set(supportThread(), {{u"conversationId"_s, u"c1"_s}})};
    const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 0; i < 2; ++i)
        writes.append(docstore::Write::set(supportThread() + u"/chats/m%1"_s.arg(i),
                                           {{u"text"_s, cases[i].text}, {u"sender"_s, uid},
                                            {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromDateTime(first.addSecs(i)))}}));
    backend().documentStore().commit(docstore::AuthContext::admin(), writes);
    openChat();
    ASSERT_TRUE(spinUntil([&] { return page->bubbles().size() == 2; }));
    spin(50);
    const int limit = int(window->width() * 0.8);
    for (int i = 0; i < 2; ++i) {
        auto* text = page->bubbles()[i]->findChild<QLabel*>();
        ASSERT_NE(text, nullptr);
        const int lines = text->height() / QFontMetrics(text->font()).lineSpacing();
        EXPECT_EQ(lines == 1, cases[i].oneLine) << lines << " lines: " << cases[i].text.toStdString();
        EXPECT_LE(page->bubbles()[i]->width(), limit);
    }
}

// A long user message (an attachment's link) fits the room beside the scroll bar: when the list grows
// long enough to scroll, the bar narrows the view and every bubble narrows with it.
TEST_F(SupportPage, BubblesStayBesideTheScrollBarOnceTheListScrolls) {
    start();
    const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-1);
    auto message = [&](int i, const QString& text, bool fromUser) {
        return docstore::Write::set(supportThread() + u"/chats/m%1"_s.arg(i, 3, 10, QLatin1Char('0')),
                                    {{u"text"_s, text}, {u"sender"_s, fromUser ? uid : u"vornix_support"_s},
                                     {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromDateTime(first.addSecs(i)))}});
    };
    const QString link = u"https://storage.example.org/support/attachments/"_s + QString(u"export-report-"_s).repeated(8) + u".pdf"_s;
    backend().documentStore().commit(docstore::AuthContext::admin(),
                                     {docstore::Write::set(supportThread(), {{u"conversationId"_s, u"c1"_s}}),
                                      message(0, u"Accept"_s, true), message(1, link, true)});
    openChat();
    ASSERT_TRUE(spinUntil([&] { return page->bubbles().size() == 2; }));
    spin(50);
    QScrollBar* bar = page->chatScroll()->verticalScrollBar();
    ASSERT_FALSE(bar->isVisible()) << "the first two fit without scrolling";

    QList<docstore::Write> more;
    for (int i = 2; i < 14; ++i) more.append(message(i, i % 2 ? u"Thanks, noted."_s : u"Still waiting"_s, i % 2 == 0));
    backend().documentStore().commit(docstore::AuthContext::admin(), more);
    ASSERT_TRUE(spinUntil([&] { return page->bubbles().size() == 14; }));
    // The new rows are laid out on a later turn of the event loop (later still on a busy machine): the
    // bar shows, and the list narrows to the view beside it.
    EXPECT_TRUE(spinUntil([&] { return bar->isVisible() && testsupport::widgetsOutside(page->chatScroll()).isEmpty(); }))
        << testsupport::widgetsOutside(page->chatScroll()).join(u", "_s).toStdString();
    ASSERT_TRUE(bar->isVisible());
    QWidget* viewport = page->chatScroll()->viewport();
    for (QWidget* bubble : page->bubbles())
        EXPECT_LE(bubble->mapTo(viewport, QPoint(bubble->width(), 0)).x(), viewport->width()) << textOf(bubble).toStdString();
}

// The agent's picture sits in a square: drawn from a square picture, not a squeezed word mark.
TEST_F(SupportPage, TheAgentPictureIsSquareInTheChatAndTheConversationCard) {
    start();
    acceptAndWait();
    auto squarePictures = [&] {
        int seen = 0;
        for (QLabel* picture : page->findChildren<QLabel*>(u"supportAgentPicture"_s)) {
            if (!picture->isVisible()) continue;  // of the view going away
            QFile svg(picture->property("source").toString());
            if (!svg.open(QIODevice::ReadOnly)) return -1;
            const QRegularExpressionMatch box =
                QRegularExpression(uR"re(viewBox="[-\d.]+ [-\d.]+ ([\d.]+) ([\d.]+)")re"_s).match(QString::fromUtf8(svg.readAll()));
            if (!box.hasMatch() || box.captured(1).toDouble() != box.captured(2).toDouble()) return -1;
            ++seen;
        }
        return seen;
    };
    EXPECT_EQ(squarePictures(), 1) << "the chat's header";
    page->showView(SupportSettings::SupportView::messages);
    ASSERT_NE(waitFor(u"supportConversationCard"_s), nullptr);
    EXPECT_EQ(squarePictures(), 1) << "the conversation card";
}

TEST_F(SupportPage, HomeShowsTheCheckTimeAndOffersWhatIsThere) {
    start();
    ASSERT_NE(waitFor(u"supportHome"_s), nullptr);
    auto* date = find<QLabel>(u"supportHealthDate"_s);
    EXPECT_EQ(date->text(), u"Updated just now"_s);
    const QDateTime checked(QDate(2026, 4, 2), QTime(14, 5));
    putDocument(u"Analytics/Vornix"_s, {{u"checkedAt"_s, QVariant::fromValue(docstore::Timestamp::fromDateTime(checked))}});
    ASSERT_TRUE(spinUntil([&] { return date->text() == u"Updated Apr 2, 14:05"_s; })) << date->text().toStdString();

    auto rows = [&] {
        QStringList names;
        for (QWidget* w : page->findChildren<QWidget*>(u"supportOption"_s))
            if (w->isVisible()) names.append(w->accessibleName());
        return names;
    };
    EXPECT_FALSE(rows().contains(u"View Previous Conversations"_s));
    acceptAndWait();
    page->showView(SupportSettings::SupportView::home);
    ASSERT_TRUE(spinUntil([&] { return rows().contains(u"View Previous Conversations"_s); }));

    // No support address in this installation's settings: a warning, not a made-up address.
    for (QWidget* w : page->findChildren<QWidget*>(u"supportOption"_s))
        if (w->accessibleName() == u"Send us an email"_s) click(w);
    ASSERT_TRUE(spinUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), u"The support e-mail address is not set for this installation."_s);
}

}  // namespace
