/*
 * Drives the share sheet plugin end to end. Each test registers the plugin with an opener that
 * records URLs instead of launching anything, and saves a 64×48 picture to share. shareAndPress
 * starts a share, waits for the sheet window, presses one named button and returns the action
 * string the share answers with. The tests then check that action and its effect: the clipboard,
 * the recorded URLs, or a saved file. A parameterized suite checks that invalid content is refused
 * with "invalid-argument" before any sheet is shown.
 */
#include "plugin_test_fixture.h"
#include "plugins/share_sheet/client/share_sheet.h"
#include "plugins/share_sheet/host/share_sheet_plugin.h"
#include "plugins/share_sheet/protocol.h"

#include "engine/method_channel.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace plugins::share_sheet;
using vornix_test::run;

namespace {

class ShareSheetTest : public vornix_test::PluginFixture {
protected:
    void SetUp() override {
        // The opener appends each URL to `opened` and reports success, so the email and open
        // actions finish without starting another application.
        ShareSheetPlugin::registerWithRegistrar(registrar(QString::fromLatin1(kRegistrarName)), [this](const QUrl& url) {
            opened << url;
            return true;
        });
        // The picture lives in the fixture's temporary folder; its 64×48 size is what the copy
        // test expects to find on the clipboard.
        picture = folder.filePath(u"chart.png"_s);
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(picture));
    }

    // Shares `content`, presses the button named `button` in the sheet (after `inSheet`), and answers
    // the sheet's action.
    QString shareAndPress(ShareContent content, const QString& button,
                          const std::function<void(ShareSheetDialog*)>& inSheet = {},
                          const std::function<void()>& afterPress = {}) {
        // `start` fills these three: the action on success, the exception on failure, and `done`
        // once either has arrived.
        std::optional<QString> action;
        std::exception_ptr error;
        bool done = false;
        // Kept in a local so that what `start` returns lives until the share has answered and this
        // function returns.
        auto running = vornix_test::start(ShareSheet::share(std::move(content)), &action, &error, &done);
        auto* sheet = vornix_test::waitForWindow<ShareSheetDialog>();
        // Failures are thrown rather than asserted, because gtest's ASSERT macros only work in
        // functions that return void.
        if (!sheet) throw std::runtime_error("no share sheet appeared");
        if (inSheet) inSheet(sheet);
        auto* target = sheet->findChild<QPushButton*>(button);
        if (!target) throw std::runtime_error("the sheet has no " + button.toStdString());
        target->click();
        // Runs after the click, for windows the button itself opens, such as the save dialog.
        if (afterPress) afterPress();
        if (!vornix_test::waitUntil([&] { return done; })) throw std::runtime_error("the sheet did not answer");
        // A failed share is rethrown so that it fails the calling test instead of returning an
        // empty action.
        if (error) std::rethrow_exception(error);
        return *action;
    }

    QTemporaryDir folder;
    QString picture;
    QList<QUrl> opened;
};

TEST_F(ShareSheetTest, CopyPutsTheFileAndItsPictureOnTheClipboard) {
    // The content has only a title and the picture. Setting VORNIX_SCREENSHOT_DIR also saves an
    // image of the sheet, and the test passes either way.
    const QString action = shareAndPress({u"Share"_s, {}, {}, {picture}}, u"copyButton"_s, [](ShareSheetDialog* sheet) {
        if (const QByteArray dir = qgetenv("VORNIX_SCREENSHOT_DIR"); !dir.isEmpty())
            sheet->grab().save(QString::fromUtf8(dir) + u"/share_sheet_file.png"_s);
    });
    EXPECT_EQ(action, u"copied"_s);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->urls(), QList<QUrl>{QUrl::fromLocalFile(picture)});
    EXPECT_EQ(qvariant_cast<QImage>(mime->imageData()).size(), QSize(64, 48));
}

TEST_F(ShareSheetTest, EmailCarriesSubjectAndBodyEncoded) {
    // The subject and body contain &, =, ?, % and #, which all have meaning inside a query, so
    // they come back intact only if the mailto URL encodes them.
    const ShareContent content{u"Vornix Response PDF"_s, u"Q&A = fun? 100%"_s, u"Hello,\nsee below & enjoy #1"_s, {picture}};
    const QString action = shareAndPress(content, u"emailButton"_s, [](ShareSheetDialog* sheet) {
        if (const QByteArray dir = qgetenv("VORNIX_SCREENSHOT_DIR"); !dir.isEmpty())
            sheet->grab().save(QString::fromUtf8(dir) + u"/share_sheet_text.png"_s);
    });
    EXPECT_EQ(action, u"emailed"_s);
    ASSERT_EQ(opened.size(), 1);
    const QUrl mail = opened.front();
    EXPECT_EQ(mail.scheme(), u"mailto"_s);
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItemValue(u"subject"_s, QUrl::FullyDecoded), u"Q&A = fun? 100%"_s);
    // The body is the text, then a blank line, then the shared file's path.
    EXPECT_EQ(query.queryItemValue(u"body"_s, QUrl::FullyDecoded), u"Hello,\nsee below & enjoy #1\n\n"_s + picture);
}

TEST_F(ShareSheetTest, OpenHandsTheLocalFileToItsApplication) {
    EXPECT_EQ(shareAndPress({{}, {}, {}, {picture}}, u"openButton"_s), u"opened"_s);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(picture)});
}

TEST_F(ShareSheetTest, SaveACopyWritesWhereTheUserChose) {
    QTemporaryDir target;
    // The save dialog appears only after the button is pressed, so it is answered in afterPress
    // with a name inside `target`.
    const QString action = shareAndPress({{}, {}, {}, {picture}}, u"saveCopyButton"_s, {}, [&] {
        auto* dialog = vornix_test::waitForWindow<QFileDialog>();
        ASSERT_TRUE(dialog);
        dialog->setDirectory(target.path());
        vornix_test::answerFileDialog(dialog, {u"copy of chart.png"_s});
    });
    EXPECT_EQ(action, u"saved"_s);
    QFile a(picture), b(target.filePath(u"copy of chart.png"_s));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The copy must match the picture byte for byte.
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST_F(ShareSheetTest, ClosingIsDismissedAndTextOnlyHasNoOpen) {
    // The content is a link with no files, so the sheet must offer no open button, and closing it
    // must open nothing.
    const QString action = shareAndPress({{}, {}, u"https://vornix.app/app/projects/p1"_s, {}}, u"closeButton"_s,
                                         [](ShareSheetDialog* sheet) {
                                             EXPECT_FALSE(sheet->findChild<QPushButton*>(u"openButton"_s));
                                         });
    EXPECT_EQ(action, u"dismissed"_s);
    EXPECT_TRUE(opened.isEmpty());
}

struct BadShare {
    const char* label;
    ShareContent content;
    // gtest prints a failing case by its label instead of dumping its raw bytes.
    friend void PrintTo(const BadShare& c, std::ostream* os) { *os << c.label; }
};

class ShareSheetRefuses : public ShareSheetTest, public ::testing::WithParamInterface<BadShare> {};

TEST_P(ShareSheetRefuses, WithoutShowingASheet) {
    try {
        // The share must throw before any sheet appears. Reaching FAIL means the content was
        // accepted.
        run(ShareSheet::share(GetParam().content));
        FAIL() << "shared";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code, u"invalid-argument"_s);
    }
    // A short 50 ms wait for a sheet window confirms that none was shown.
    EXPECT_FALSE(vornix_test::waitForWindow<ShareSheetDialog>(50));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShareSheetRefuses,
                         ::testing::Values(BadShare{"Nothing", {u"Share"_s, u"Subject"_s, {}, {}}},
                                           BadShare{"RelativePath", {{}, {}, {}, {u"chart.png"_s}}},
                                           BadShare{"MissingFile", {{}, {}, {}, {u"/nonexistent/x.pdf"_s}}},
                                           BadShare{"Folder", {{}, {}, {}, {u"/tmp"_s}}}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
