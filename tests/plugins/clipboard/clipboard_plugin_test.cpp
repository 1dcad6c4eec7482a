/*
 * Registers the clipboard host plugin on the test engine and drives it through the App-side
 * client, awaiting each call with run(). SetUp empties the clipboard first, so each test starts
 * with no text, image or files. The tests check three things: an image written as JPEG reads back
 * as a PNG of the same size and close colour; text and absolute file paths survive a round trip;
 * and which error codes bad input gets.
 */
#include "plugin_test_fixture.h"
#include "plugins/clipboard/client/clipboard.h"
#include "plugins/clipboard/host/clipboard_plugin.h"
#include "plugins/clipboard/protocol.h"

#include "engine/method_channel.h"

#include <QBuffer>
#include <QImage>

using namespace Qt::StringLiterals;
using plugins::clipboard::Clipboard;
using vornix_test::run;

namespace {

class ClipboardTest : public vornix_test::PluginFixture {
protected:
    void SetUp() override {
        plugins::clipboard::ClipboardPlugin::registerWithRegistrar(
            registrar(QString::fromLatin1(plugins::clipboard::kRegistrarName)));
        // The clipboard outlives a single test, so it is cleared here; each test's first checks
        // expect it empty.
        run(Clipboard::clear());
    }
};

// Serializes an image in the named format into bytes through an in-memory buffer, because the
// client takes encoded bytes rather than a QImage.
QByteArray encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST_F(ClipboardTest, PictureGoesInAsJpegAndComesOutAsPng) {
    EXPECT_FALSE(run(Clipboard::hasImage()));
    EXPECT_TRUE(run(Clipboard::getImage()).isEmpty());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    run(Clipboard::setImage(encode(image, "JPEG")));
    EXPECT_TRUE(run(Clipboard::hasImage()));
    const QByteArray png = run(Clipboard::getImage());
    // The tolerance of 8 on the red channel leaves room for JPEG's lossy colour, so a red of 200
    // may come back as, say, 195.
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    const QImage back = QImage::fromData(png);
    EXPECT_EQ(back.size(), image.size());
    EXPECT_NEAR(back.pixelColor(20, 15).red(), 200, 8);

    try {
        run(Clipboard::setImage(QByteArray("not a picture")));
        FAIL() << "accepted";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code, u"invalid-image"_s);
    }
}

TEST_F(ClipboardTest, TextAndFilesRoundTrip) {
    EXPECT_TRUE(run(Clipboard::getText()).isNull());
    run(Clipboard::setText(u"Grüße 👋"_s));
    EXPECT_EQ(run(Clipboard::getText()), u"Grüße 👋"_s);
    EXPECT_TRUE(run(Clipboard::getFiles()).isEmpty());

    const QStringList files{u"/tmp/a report.pdf"_s, u"/tmp/ü/b.png"_s};
    run(Clipboard::setFiles(files));
    EXPECT_EQ(run(Clipboard::getFiles()), files);
    try {
        // Only absolute paths are accepted; a relative one is refused with invalid-argument.
        run(Clipboard::setFiles({u"relative/c.txt"_s}));
        FAIL() << "accepted";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code, u"invalid-argument"_s);
    }
}

}  // namespace
