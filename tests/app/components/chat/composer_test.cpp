// The composer driven with real key and mouse events: the send rule, Enter and Shift+Enter, the
// trailing control, attachments and their removal, notebook sources, and giving back what a failed
// send took.
#include "app/services/toast_service.h"
#include "components/chat/chat_text_field.h"
#include "components/chat/custom_chat_box.h"
#include "kit/widgets/text_controller.h"
#include "tests/app/core/app_test_support.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One call of the send callback as the fixture records it: the text, the intent passed with it,
// and the file URLs in the order the composer gave them.
struct Sent {
    QString text;
    std::optional<QString> intent;
    QStringList files;
};

// Each test gets a fresh CustomChatBox, a child of a 900x700 root, wired to the fixture's
// controller and intent notifier. Its send callback only appends to `sent`, so a test checks what
// was sent by reading that vector, and sees no page reaction. imageMode is passed straight through
// to the box.
class ComposerFixture : public ::testing::Test {
protected:
    explicit ComposerFixture(bool imageMode = false) : root(QSize(900, 700)) {
        box = new CustomChatBox(&controller, false, false, &intent,
                                [this](const QString& t, const std::optional<QString>& i, const QStringList& f) {
                                    sent.push_back({t, i, f});
                                },
                                imageMode, &root);
        // The root is shown so that the isVisible checks on the send button and the "Clear all"
        // label can come out true, since Qt counts a widget visible only when its ancestors are
        // shown.
        box->setGeometry(20, 400, 860, 260);
        root.show();
    }
    // Keys go to the text field itself, so the composer's own key handling decides between sending
    // and inserting a line break. Setting the controller directly would skip that handling.
    void type(const QString& text) { QTest::keyClicks(box->textField(), text); }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(box->textField(), key, mods); }
    // Gives the accessible name of the toast now showing, or an empty string when ToastService
    // reports none.
    QString toastText() const {
        QWidget* toast = ToastService::currentToast();
        return toast ? toast->accessibleName() : QString();
    }

    // Members are built in this order, so root, controller and intent all exist before the
    // constructor body hands their addresses to the box. The box is parented to root.
    testsupport::RootView root;
    kit::TextController controller;
    // The notifier starts with no intent, which is why selectedIntent reads nullopt until a test
    // sets one.
    IntentNotifier intent{std::nullopt};
    CustomChatBox* box;
    std::vector<Sent> sent;
};

}  // namespace

// One row of the Enter table: the key, its modifiers, and whether it should send (true) or insert
// a newline (false).
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool sends;
};

class ComposerKeys : public ComposerFixture, public ::testing::WithParamInterface<KeyCase> {};

// When a key sends, exactly one send of "hello" is recorded and the field keeps its text. When it
// does not, nothing is sent and the text gains a trailing "\n".
TEST_P(ComposerKeys, EnterSendsShiftEnterBreaksTheLine) {
    type(u"hello"_s);
    press(GetParam().key, GetParam().modifiers);
    if (GetParam().sends) {
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].text, u"hello"_s);
        // The page owns the text: the composer leaves it to the page to clear.
        EXPECT_EQ(controller.text(), u"hello"_s);
    } else {
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(controller.text(), u"hello\n"_s);
    }
}

// Keypad Enter carries KeypadModifier, as a real keypad press would. Shift with either key must
// break the line.
INSTANTIATE_TEST_SUITE_P(Keys, ComposerKeys,
                         ::testing::Values(KeyCase{"return", Qt::Key_Return, {}, true},
                                           KeyCase{"keypad_enter", Qt::Key_Enter, Qt::KeypadModifier, true},
                                           KeyCase{"shift_return", Qt::Key_Return, Qt::ShiftModifier, false},
                                           KeyCase{"shift_enter", Qt::Key_Enter, Qt::ShiftModifier, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The trailing control has three states. It shows Voice with an empty field, Send once any
// character is typed (blanks included), and Spinner while setSending(true) holds, with the send
// button hidden.
TEST_F(ComposerFixture, TrailingControlFollowsTextAttachmentsAndSending) {
    EXPECT_EQ(box->trailing(), CustomChatBox::Trailing::Voice);
    EXPECT_FALSE(box->sendButton()->isVisible());
    type(u"  "_s);  // blanks count for the button ...
    EXPECT_EQ(box->trailing(), CustomChatBox::Trailing::Send);
    EXPECT_TRUE(box->sendButton()->isVisible());
    QTest::mouseClick(box->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(sent.empty());  // ... but the trimmed text is empty: nothing is sent
    // Sending is switched on from outside here, as the page does. The test shows it hides the
    // button but does not block the Enter key.
    box->setSending(true);
    EXPECT_EQ(box->trailing(), CustomChatBox::Trailing::Spinner);
    EXPECT_FALSE(box->sendButton()->isVisible());
    // Enter still sends while the page shows the spinner.
    type(u"next"_s);
    press(Qt::Key_Return);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, u"next"_s);
}

// The field height is read straight after pasteText with no event pumping, so the resize must
// happen within the paste.
TEST_F(ComposerFixture, APasteGrowsTheFieldAtOnceUpToFiveLines) {
    ChatTextField* field = box->textField();
    const int oneLine = field->height();
    const int line = field->fontMetrics().lineSpacing();
    // A long line pasted: the field is three lines high before any key is pressed.
    QGuiApplication::clipboard()->setText(QString(u"a long pasted line "_s).repeated(16));
    field->pasteText();
    // The number of lines is worked back from the height. For example, a height of oneLine +
    // 2*line gives (2*line)/line + 1 = 3. The 2 to 4 range leaves room for wrapping that differs
    // by font.
    const int lines = (field->height() - oneLine) / line + 1;
    EXPECT_GE(lines, 2) << field->height();
    EXPECT_LE(lines, 4) << field->height();
    EXPECT_EQ(field->height(), field->sizeHint().height());
    // Far more than five lines: five, and the rest scrolls.
    QGuiApplication::clipboard()->setText(QString(u"more pasted words "_s).repeated(400));
    field->pasteText();
    // Five lines is the cap. One line plus four more line spacings, whatever the length of the
    // pasted text.
    EXPECT_EQ(field->height(), oneLine + 4 * line);
    // Emptied: one line again.
    controller.setText(QString());
    // Emptying through the controller, not by keys, must still shrink the field back to one line.
    EXPECT_EQ(field->height(), oneLine);
}

// Typed line by line, the field grows to five lines; past them it keeps that height and its scroll bar
// shows; back within five lines the bar goes again.
TEST_F(ComposerFixture, PastFiveTypedLinesTheFieldScrollsWithItsBar) {
    ChatTextField* field = box->textField();
    const int line = field->fontMetrics().lineSpacing();
    const int oneLine = field->height();
    type(u"line 1"_s);
    // The loop checks each added line. At i = 3 the height is oneLine + 2*line. From i = 5 on it
    // stays at oneLine + 4*line, and the scroll bar shows only from i = 6.
    for (int i = 2; i <= 8; ++i) {
        press(Qt::Key_Return, Qt::ShiftModifier);
        type(u"line %1"_s.arg(i));
        // Events are pumped so the height and the scroll bar's visibility are settled before they
        // are read.
        QCoreApplication::processEvents();
        SCOPED_TRACE(i);
        EXPECT_EQ(field->height(), oneLine + (qMin(i, 5) - 1) * line);
        EXPECT_EQ(field->verticalScrollBar()->isVisible(), i > 5);
    }
    EXPECT_GT(field->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(field->verticalScrollBar()->sizeHint().width(), 8) << "the program's thin handle, not a stock bar";
    // testsupport::widgetsOutside must report nothing for the field once it has reached its
    // tallest.
    EXPECT_EQ(testsupport::widgetsOutside(field), QStringList());
    // Replacing eight lines with two through the controller must hide the bar and return the field
    // to two lines.
    controller.setText(u"one\ntwo"_s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(field->verticalScrollBar()->isVisible());
    EXPECT_EQ(field->height(), oneLine + line);
}

// Attachments added by URL are done from the start, at 100 percent. A send with no text carries
// them and the selected intent. After it, the attachments are gone and the intent is cleared in
// both the box and the notifier.
TEST_F(ComposerFixture, LinksAreSentAsThemselvesWithoutTextAndTheIntentIsReset) {
    intent.set(u"deep_research"_s);
    EXPECT_EQ(box->selectedIntent(), u"deep_research"_s);
    box->addAttachment(u"https://files.test/a.png"_s, u"a.png"_s);
    box->addAttachment(u"https://files.test/b.pdf"_s, u"b.pdf"_s);
    ASSERT_EQ(box->attachments().size(), 2);
    EXPECT_TRUE(box->attachments()[0].isDone);
    EXPECT_EQ(box->attachments()[0].progress, 100);
    EXPECT_EQ(box->trailing(), CustomChatBox::Trailing::Send);
    QTest::mouseClick(box->sendButton(), Qt::LeftButton);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, QString());
    EXPECT_EQ(sent[0].intent, u"deep_research"_s);
    // The URLs arrive in the order they were added.
    EXPECT_EQ(sent[0].files, (QStringList{u"https://files.test/a.png"_s, u"https://files.test/b.pdf"_s}));
    EXPECT_TRUE(box->attachments().isEmpty());
    EXPECT_EQ(box->selectedIntent(), std::nullopt);
    EXPECT_EQ(intent.value(), std::nullopt);
}

// The "Clear all" control is found by its label text among the box's QLabels. It stays hidden with
// one attachment and shows once there are three.
TEST_F(ComposerFixture, RemovingAndClearingAttachments) {
    box->addAttachment(u"https://files.test/1.png"_s, u"1.png"_s);
    QWidget* clearAll = nullptr;
    for (auto* label : box->findChildren<QLabel*>())
        if (label->text() == u"Clear all"_s) clearAll = label;
    ASSERT_NE(clearAll, nullptr);
    EXPECT_FALSE(clearAll->isVisible());  // only with two or more
    box->addAttachment(u"https://files.test/2.png"_s, u"2.png"_s);
    box->addAttachment(u"https://files.test/3.png"_s, u"3.png"_s);
    EXPECT_TRUE(clearAll->isVisible());
    // Removing index 1 of 1.png, 2.png, 3.png leaves 1.png and 3.png, so index 1 now names 3.png.
    box->removeAttachment(1);
    ASSERT_EQ(box->attachments().size(), 2);
    EXPECT_EQ(box->attachments()[1].name, u"3.png"_s);
    QTest::mouseClick(clearAll, Qt::LeftButton);
    EXPECT_TRUE(box->attachments().isEmpty());
}

// restoreLastSend puts back the text, the attachment and the intent that the last send took, after
// the page has cleared the field.
TEST_F(ComposerFixture, WhatAFailedSendTookComesBack) {
    intent.set(u"create_image"_s);
    box->addAttachment(u"https://files.test/x.png"_s, u"x.png"_s);
    type(u"a red kite"_s);
    press(Qt::Key_Return);
    ASSERT_EQ(sent.size(), 1u);
    controller.clear();  // the page clears the field when it starts sending
    box->restoreLastSend();
    EXPECT_EQ(controller.text(), u"a red kite"_s);
    ASSERT_EQ(box->attachments().size(), 1);
    EXPECT_EQ(box->attachments()[0].url, u"https://files.test/x.png"_s);
    EXPECT_EQ(box->selectedIntent(), u"create_image"_s);
    EXPECT_EQ(intent.value(), u"create_image"_s);
    // Given back once only; a new text typed meanwhile is never replaced.
    controller.setText(u"typed since"_s);
    box->restoreLastSend();
    EXPECT_EQ(controller.text(), u"typed since"_s);
    EXPECT_EQ(box->attachments().size(), 1);
}

// One batch of notebook sources (maps with title, url or pdfUrl keys) and the attachment names
// expected from it, in order.
struct SourcesCase {
    const char* name;
    QList<QVariantMap> sources;
    QStringList names;
};

class ComposerVornBook : public ComposerFixture, public ::testing::WithParamInterface<SourcesCase> {};

// Each source that is kept becomes an attachment marked as a document and already done.
TEST_P(ComposerVornBook, SourcesBecomeDocumentEntries) {
    box->addVornBookSources(GetParam().sources);
    QStringList names;
    for (const auto& a : box->attachments()) {
        names << a.name;
        EXPECT_TRUE(a.isDoc && a.isDone);
    }
    EXPECT_EQ(names, GetParam().names);
}

// The cases show the naming and dropping rules. A title ending in .pdf is kept. ".pdf" is added
// otherwise, and "Document.pdf" is used when there is no title. A source with neither url nor
// pdfUrl is dropped. A second source with the same URL, or with the same name after ".pdf" is
// added ("A" and "A.pdf"), is ignored in favour of the first.
INSTANTIATE_TEST_SUITE_P(
    Sources, ComposerVornBook,
    ::testing::Values(
        SourcesCase{"pdf_title_kept", {{{u"title"_s, u"Notes.pdf"_s}, {u"url"_s, u"https://n.test/1"_s}}}, {u"Notes.pdf"_s}},
        SourcesCase{"pdf_appended", {{{u"title"_s, u"Notes"_s}, {u"pdfUrl"_s, u"https://n.test/1.pdf"_s}}}, {u"Notes.pdf"_s}},
        SourcesCase{"untitled", {{{u"url"_s, u"https://n.test/2"_s}}}, {u"Document.pdf"_s}},
        SourcesCase{"no_address_dropped", {{{u"title"_s, u"Empty"_s}}}, {}},
        SourcesCase{"same_url_once",
                    {{{u"title"_s, u"A"_s}, {u"url"_s, u"https://n.test/s"_s}},
                     {{u"title"_s, u"B"_s}, {u"url"_s, u"https://n.test/s"_s}}},
                    {u"A.pdf"_s}},
        SourcesCase{"same_name_once",
                    {{{u"title"_s, u"A"_s}, {u"url"_s, u"https://n.test/1"_s}},
                     {{u"title"_s, u"A.pdf"_s}, {u"url"_s, u"https://n.test/2"_s}}},
                    {u"A.pdf"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds the same fixture with imageMode set to true.
class ImageModeComposer : public ComposerFixture {
protected:
    ImageModeComposer() : ComposerFixture(true) {}
};

// In image mode the intent is create_image before anything is typed, and it is create_image again
// after a send. There is also no add-menu button.
TEST_F(ImageModeComposer, StartsAndEndsEachSendWithCreateImage) {
    EXPECT_EQ(box->selectedIntent(), u"create_image"_s);
    EXPECT_EQ(box->addButton(), nullptr);  // a picture button instead of the add menu
    type(u"sunset"_s);
    press(Qt::Key_Return);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].intent, u"create_image"_s);
    EXPECT_EQ(box->selectedIntent(), u"create_image"_s);
}
