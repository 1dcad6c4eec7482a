// The feedback page against the embedded backend: the document over the opt-in and the screenshot
// (every key), two screenshots of one name both kept, one submission per press, nothing without a
// profile or text, and the form reset only by the success dialog's "done".
#include "app/components/form/custom_button.h"
#include "app/pages/settings/feedback_settings.h"
#include "app/providers/providers.h"
#include "backend/storage/storage_service.h"
#include "docstore/document_store.h"
#include "tests/app/pages/settings/settings_test_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Fixture for the feedback page; each test calls start() first, because uid and page are set only
// there.
class FeedbackPage : public settings_test::SettingsFixture {
protected:
    void start() {
        // The profile document is keyed by the signed-in member's uid, so the page reads it as
        // that member's own profile.
        uid = signInMember(u"ada@example.org"_s);
        // A full profile: none of persona, organisation or the privacy choices may reach the feedback.
        putDocument(u"users/"_s + uid, {{u"id"_s, uid}, {u"name"_s, u"Ada"_s}, {u"email"_s, u"ada@example.org"_s},
                                        {u"language"_s, u"yo"_s}, {u"persona"_s, u"scholar"_s},
                                        {u"organisation"_s, u"Lovelace Ltd"_s}, {u"rememberChats"_s, false}});
        page = openPage<FeedbackSettings>(u"/app/settings/feedback"_s);
        ASSERT_NE(page, nullptr);
        // On timeout, the message prints the user-document stream's state kind and error text.
        ASSERT_TRUE(spinUntil([&] { return userLoaded(); }))
            << int(userDocStreamProvider().value().kind()) << " " << userDocStreamProvider().value().error().text().toStdString();
    }
    // True only when the stream holds a value and that value itself tests true; it is defined
    // after the class.
    bool userLoaded();
    // Writes the bytes to folder/shot.png in the fixture's temporary directory and returns the
    // path. Giving each call its own folder lets several pictures share one file name, and the
    // file closes when f leaves scope, before the path is used.
    QString picture(const QString& folder, const QByteArray& bytes) {
        QDir().mkpath(_files.filePath(folder));
        const QString path = _files.filePath(folder + u"/shot.png"_s);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Reads every feedback document with admin access and keeps only the data maps, so a test sees
    // all submissions whatever the member may read.
    QList<QVariantMap> feedbacks() {
        QList<QVariantMap> out;
        for (const auto& d : backend().documentStore().runQuery(docstore::AuthContext::admin(), docstore::Query::collection(u"feedbacks"_s)))
            out.append(d.data);
        return out;
    }
    // Presses send and waits for the success dialog; "done" closes it when asked.
    void sendAndConfirm(bool pressDone = true) {
        click(page->sendButton());
        // If the success dialog never appears, for example because the submission failed, the
        // toast text is printed to explain why.
        QWidget* done = waitFor(u"feedbackDone"_s);
        ASSERT_NE(done, nullptr) << toastText().toStdString();
        clock.advance(300);  // the dialog's entry
        if (pressDone) pressDoneAndWait(done);
    }
    void pressDoneAndWait(QWidget* done) {
        click(done);
        clock.advance(300);  // its exit
        // An empty text field is the sign that "done" reset the form.
        ASSERT_TRUE(spinUntil([&] { return page->textField()->toPlainText().isEmpty(); }));
        spin(20);
    }

    FeedbackSettings* page = nullptr;
    QTemporaryDir _files;
};

bool FeedbackPage::userLoaded() {
    const auto& value = userDocStreamProvider().value();
    return value.hasValue() && value.value();
}

TEST_F(FeedbackPage, TheDocumentHoldsOnlyWhatTheOptInAllows) {
    start();
    struct Case {
        bool optIn;
        bool screenshot;
    };
    // All four combinations are sent one after another on the same page, so n counts the documents
    // stored so far.
    const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opt-in " << c.optIn << ", screenshot " << c.screenshot);
        // Surrounding spaces are typed so that the stored "feedback" proves the text is trimmed.
        page->textField()->setPlainText(u"  The dark theme is lovely  "_s);
        page->accountDataBox()->setChecked(c.optIn);
        // A separate folder per case keeps each picture path distinct.
        if (c.screenshot) page->setScreenshot(picture(u"case%1"_s.arg(n), "png bytes"));
        sendAndConfirm();
        const QList<QVariantMap> all = feedbacks();
        // Each pass must add exactly one document, so after pass n there are n.
        ASSERT_EQ(all.size(), ++n);
        QVariantMap doc;
        // Documents pile up across passes, so this case's document is picked by its opt-in flag
        // and by whether image is null; the four cases differ in these, so only one matches.
        for (const QVariantMap& d : all)
            if (d.value(u"useAccountData"_s).toBool() == c.optIn && d.value(u"image"_s).isNull() != c.screenshot) doc = d;
        ASSERT_FALSE(doc.isEmpty());
        // The same six keys appear in every case, sorted as QVariantMap keeps them: image is
        // present even when null, and no persona, organisation or rememberChats appears.
        EXPECT_EQ(QStringList(doc.keys()), (QStringList{u"author"_s, u"authorId"_s, u"createdAt"_s, u"feedback"_s, u"image"_s, u"useAccountData"_s}));
        EXPECT_EQ(doc.value(u"authorId"_s).toString(), uid);
        EXPECT_EQ(doc.value(u"feedback"_s).toString(), u"The dark theme is lovely"_s);
        const QVariantMap author = doc.value(u"author"_s).toMap();
        if (c.optIn) {
            // With the opt-in, the author gets contact fields and a system map with only the app
            // version and OS, and still no persona or organisation.
            EXPECT_EQ(QStringList(author.keys()), (QStringList{u"email"_s, u"id"_s, u"language"_s, u"name"_s, u"system"_s}));
            EXPECT_EQ(author.value(u"language"_s).toString(), u"yo"_s);
            EXPECT_EQ(QStringList(author.value(u"system"_s).toMap().keys()), (QStringList{u"appVersion"_s, u"os"_s}));
        } else {
            // Without the opt-in, only the id is left in author.
            EXPECT_EQ(author, (QVariantMap{{u"id"_s, uid}}));
        }
        if (c.screenshot) {
            // A screenshot is uploaded and stored as a URL served by the embedded backend on the
            // loopback address.
            EXPECT_TRUE(doc.value(u"image"_s).toString().startsWith(u"http://127.0.0.1:"_s));
        }
    }
}

// The picked screenshot's name is drawn in the text colour of the theme in force: light on the dark
// page, dark on the light one.
TEST_F(FeedbackPage, TheScreenshotNameIsReadableInBothThemes) {
    start();
    for (bool dark : {false, true}) {
        window->setDark(dark);
        spin(30);
        // Switching the theme may put a new page in place, so the page is looked up again after
        // each switch.
        page = window->findChild<FeedbackSettings*>();
        ASSERT_NE(page, nullptr);
        page->setScreenshot(u"/tmp/screenshot 1.png"_s);
        spin(30);
        auto* name = page->findChild<QLabel*>(u"feedbackScreenshotName"_s);
        ASSERT_TRUE(name && name->isVisible());
        // As the window shows it, over the page's own background.
        const QImage drawn = window->grab(QRect(name->mapTo(window.get(), QPoint()), name->size())).toImage();
        // Lightness runs from 0 to 255; only the extremes matter: above 180 counts as light text,
        // below 80 as dark.
        int lightest = 0, darkest = 255;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const int l = QColor(drawn.pixel(x, y)).lightness();
                lightest = std::max(lightest, l);
                darkest = std::min(darkest, l);
            }
        if (dark)
            EXPECT_GT(lightest, 180) << "light text on the dark page";
        else
            EXPECT_LT(darkest, 80) << "dark text on the light page";
    }
}

// The opt-in box as the window shows it: on, a brand-blue square with a light tick inside; off, an
// outline that stands out from the page and no blue.
TEST_F(FeedbackPage, TheOptInBoxShowsATickWhenOnInBothThemes) {
    start();
    // Each channel must be within 40 of the reference, which tolerates antialiased edges.
    const auto isBlue = [](QColor c) {
        return std::abs(c.red() - 0x32) < 40 && std::abs(c.green() - 0x7E) < 40 && std::abs(c.blue() - 0xFA) < 40;
    };
    for (bool dark : {false, true}) {
        window->setDark(dark);
        spin(30);
        page = window->findChild<FeedbackSettings*>();
        ASSERT_NE(page, nullptr);
        for (bool on : {true, false}) {
            SCOPED_TRACE(testing::Message() << (dark ? "dark" : "light") << (on ? ", on" : ", off"));
            page->accountDataBox()->setChecked(on);
            spin(20);
            QWidget* box = page->accountDataBox();
            const QImage drawn =
                window->grab(QRect(box->mapTo(window.get(), QPoint()), box->size()).adjusted(-3, -3, 3, 3)).toImage();
            const QColor ground = QColor(drawn.pixel(0, 0));
            QRect blue;
            int contrasting = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor c = QColor(drawn.pixel(x, y));
                    // blue grows into the bounding rectangle of every blue pixel; it stays invalid
                    // when there is none.
                    if (isBlue(c)) blue |= QRect(x, y, 1, 1);
                    // Pixels differing from the ground by more than 50 in lightness count as the
                    // visible outline.
                    if (std::abs(c.lightness() - ground.lightness()) > 50) ++contrasting;
                }
            if (!on) {
                EXPECT_FALSE(blue.isValid());
                EXPECT_GT(contrasting, 20) << "the empty box is not visible";
                continue;
            }
            // The blue area must be at least 10 by 10 before its inside is searched for a tick.
            ASSERT_GE(blue.width(), 10);
            ASSERT_GE(blue.height(), 10);
            int tick = 0;
            // The area is shrunk by 3 px so the box's edge is not counted as tick.
            const QRect inside = blue.adjusted(3, 3, -3, -3);
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    if (QColor(drawn.pixel(x, y)).lightness() > 200 && !isBlue(QColor(drawn.pixel(x, y)))) ++tick;
            EXPECT_GE(tick, 8) << "no tick inside the blue box";
        }
    }
}

TEST_F(FeedbackPage, TwoScreenshotsOfOneNameAreBothKept) {
    start();
    QStringList urls;
    // Both pictures are named shot.png, in the folders "first" and "secon" taken from the first
    // five bytes.
    for (const QByteArray& bytes : {QByteArray("first picture"), QByteArray("second picture")}) {
        page->textField()->setPlainText(u"look"_s);
        page->setScreenshot(picture(QString::fromLatin1(bytes.left(5)), bytes));
        sendAndConfirm();
    }
    // Two stored objects means the second upload did not replace the first despite the shared
    // name; each stored name ends in "_shot.png", after whatever comes before it.
    const auto objects = backend().storage().listAll(uid, u"users/"_s + uid + u"/feedbacks"_s).value(u"items"_s).toList();
    ASSERT_EQ(objects.size(), 2);
    for (const QVariant& o : objects) EXPECT_TRUE(o.toString().endsWith(u"_shot.png"_s)) << o.toString().toStdString();
    QSet<QString> images;
    for (const QVariantMap& d : feedbacks()) images.insert(d.value(u"image"_s).toString());
    // The two documents must also point at different image URLs.
    EXPECT_EQ(images.size(), 2);
}

TEST_F(FeedbackPage, OnePressOneDocumentAndOnlyDoneResets) {
    start();
    page->textField()->setPlainText(u"twice?"_s);
    page->accountDataBox()->setChecked(true);
    page->setScreenshot(picture(u"p"_s, "bytes"));
    click(page->sendButton());
    // The second press comes before any clock advance or spin, while the first submission is still
    // running.
    click(page->sendButton());  // while the first submission runs
    ASSERT_NE(waitFor(u"feedbackDone"_s), nullptr);
    spin(50);
    EXPECT_EQ(feedbacks().size(), 1);
    // The success dialog is up, yet the form keeps its contents until "done".
    EXPECT_EQ(page->textField()->toPlainText(), u"twice?"_s) << "the form stays until done";
    clock.advance(300);
    pressDoneAndWait(waitFor(u"feedbackDone"_s));
    // After "done" the screenshot, opt-in and screenshot chip are all cleared, not just the text.
    EXPECT_TRUE(page->screenshot().isEmpty());
    EXPECT_FALSE(page->accountDataBox()->isChecked());
    EXPECT_TRUE(page->findChild<QWidget*>(u"feedbackScreenshotChip"_s)->isHidden());
}

TEST_F(FeedbackPage, BlankTextOrNoProfileSendsNothing) {
    start();
    page->textField()->setPlainText(u"   "_s);
    // Text made only of spaces leaves the send button disabled.
    EXPECT_TRUE(page->sendButton()->isDisabled());
    page->textField()->setPlainText(u"real text"_s);
    EXPECT_FALSE(page->sendButton()->isDisabled());
    // The submission is called directly with no profile, bypassing the button; it must store
    // nothing and leave the typed text in place.
    auto noProfile = page->_submitFeedback(std::nullopt);
    wait(std::move(noProfile));
    spin(30);
    EXPECT_TRUE(feedbacks().isEmpty());
    EXPECT_EQ(page->textField()->toPlainText(), u"real text"_s);
}

}  // namespace
