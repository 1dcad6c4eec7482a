// Pictures decoded at the size they are shown at: the cache by (address, size, fit) and the picture
// view that asks for its own size.
#include "kit/async/error.h"
#include "kit/router/freed_memory.h"
#include "kit/widgets/cached_network_image.h"
#include "kit/widgets/network_image_cache.h"
#include "kit/widgets/sized_image_cache.h"
#include "tests/kit/widgets/test_media_server.h"
#include "tests/support/await.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;
using test_support::await;
using test_support::MediaServer;
using test_support::spinUntil;

namespace {

// Counts the decodes and notes whether any ran on the UI thread.
struct DecodeWatch {
    std::atomic<int> calls{0};
    std::atomic<bool> onUiThread{false};
    kit::SizedImageCache::Decoder decoder() {
        return [this](const QString& path, QSize box, Qt::AspectRatioMode mode) {
            ++calls;
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) onUiThread = true;
            return kit::SizedImageCache::decodeAtSize(path, box, mode);
        };
    }
};

class SizedCacheFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.isListening());
        files.setDirectory(dir.path());
        server.putPicture(u"large.png"_s, QSize(1200, 800), Qt::red);
        server.putPicture(u"small.png"_s, QSize(64, 32), Qt::blue);
        server.put(u"text.png"_s, "image/png", "this is not a picture");
        sized.setDecoder(watch.decoder());
    }
    QTemporaryDir dir;
    MediaServer server;
    kit::NetworkImageCache files;
    kit::SizedImageCache sized{files};
    DecodeWatch watch;
};

QString errorCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const kit::ErrorException& e) {
        return e.error().code;
    }
    return u"none"_s;
}

struct SizeCase {
    const char* name;
    const char* file;
    QSize box;
    Qt::AspectRatioMode mode;
    QSize expected;
};

class SizedDecode : public SizedCacheFixture, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizedDecode, ComesBackAtTheBoxSizeNeverLarger) {
    const SizeCase& c = GetParam();
    const QImage image = await(sized.image(server.url(QString::fromLatin1(c.file)), c.box, c.mode));
    EXPECT_EQ(image.size(), c.expected);
    // Still the picture, not a blank of the right size.
    const QColor middle = image.pixelColor(2, image.height() / 2);
    EXPECT_GT(middle.red() + middle.blue(), 200);
    EXPECT_LT(middle.green(), 60);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, SizedDecode,
    ::testing::Values(
        // A 3:2 picture in a 140 × 100 card: covering it takes 150 × 100; inside it, 140 × 93.
        SizeCase{"large_cover", "large.png", QSize(140, 100), Qt::KeepAspectRatioByExpanding, QSize(150, 100)},
        SizeCase{"large_inside", "large.png", QSize(140, 100), Qt::KeepAspectRatio, QSize(140, 93)},
        // A card on a screen of device-pixel ratio 2 asks for twice the pixels.
        SizeCase{"large_cover_hidpi", "large.png", QSize(280, 200), Qt::KeepAspectRatioByExpanding, QSize(300, 200)},
        // Larger than the picture: it stays as it is.
        SizeCase{"small_not_enlarged", "small.png", QSize(280, 200), Qt::KeepAspectRatioByExpanding, QSize(64, 32)},
        SizeCase{"small_shrunk", "small.png", QSize(16, 16), Qt::KeepAspectRatio, QSize(16, 8)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SizedCacheFixture, DecodesOffTheUiThreadOncePerSizeAndDownloadsOnce) {
    const QString url = server.url(u"large.png"_s);
    // Two views of one picture at one size, asking at once: one decode.
    auto a = sized.image(url, QSize(140, 100), Qt::KeepAspectRatioByExpanding);
    auto b = sized.image(url, QSize(140, 100), Qt::KeepAspectRatioByExpanding);
    EXPECT_EQ(await(std::move(a)).size(), QSize(150, 100));
    EXPECT_EQ(await(std::move(b)).size(), QSize(150, 100));
    EXPECT_EQ(watch.calls.load(), 1);
    EXPECT_FALSE(watch.onUiThread.load());
    // Later: from memory, no decode.
    EXPECT_EQ(sized.cachedImage(url, QSize(140, 100), Qt::KeepAspectRatioByExpanding).size(), QSize(150, 100));
    EXPECT_EQ(await(sized.image(url, QSize(140, 100), Qt::KeepAspectRatioByExpanding)).size(), QSize(150, 100));
    EXPECT_EQ(watch.calls.load(), 1);
    EXPECT_EQ(server.hits(u"large.png"_s), 1);
}

// When closed pages' memory is handed back, both caches let go of the pictures no view shows any more
// and keep the ones still on screen (a page that stays open does not decode them again).
TEST_F(SizedCacheFixture, HandingBackMemoryDropsThePicturesNoViewShows) {
    kit::setFreedMemoryReleaser([] {});
    const QString large = server.url(u"large.png"_s), small = server.url(u"small.png"_s);
    QImage shown = await(files.image(large));
    QImage shownSized = await(sized.image(small, QSize(16, 16), Qt::KeepAspectRatio));
    (void)await(files.image(small));
    (void)await(sized.image(large, QSize(140, 100), Qt::KeepAspectRatio));
    ASSERT_FALSE(files.cachedImage(small).isNull());
    ASSERT_FALSE(sized.cachedImage(large, QSize(140, 100), Qt::KeepAspectRatio).isNull());
    // A finished decode's task can still hold its result on the worker for a moment after the result
    // arrived (a picture in use, rightly kept): wait until the workers have let go. The watcher that
    // woke the waiting task holds the result too, until the event loop deletes it (on a busy machine
    // the wait can end before that turn): let that deletion run, as the program's loop would.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    kit::releaseFreedMemory();
    EXPECT_TRUE(files.cachedImage(small).isNull());
    EXPECT_TRUE(sized.cachedImage(large, QSize(140, 100), Qt::KeepAspectRatio).isNull());
    EXPECT_EQ(files.cachedImage(large).size(), QSize(1200, 800));
    EXPECT_EQ(sized.cachedImage(small, QSize(16, 16), Qt::KeepAspectRatio).size(), QSize(16, 8));

    // Once its view lets go, the picture goes at the next hand-back too.
    shown = QImage();
    kit::releaseFreedMemory();
    EXPECT_TRUE(files.cachedImage(large).isNull());
    EXPECT_FALSE(sized.cachedImage(small, QSize(16, 16), Qt::KeepAspectRatio).isNull());
    kit::setFreedMemoryReleaser({});
}

TEST_F(SizedCacheFixture, TwoSizesOfOneAddressDoNotMix) {
    const QString url = server.url(u"large.png"_s);
    const QImage small = await(sized.image(url, QSize(30, 20), Qt::KeepAspectRatio));
    const QImage large = await(sized.image(url, QSize(300, 200), Qt::KeepAspectRatio));
    const QImage covering = await(sized.image(url, QSize(30, 30), Qt::KeepAspectRatioByExpanding));
    EXPECT_EQ(small.size(), QSize(30, 20));
    EXPECT_EQ(large.size(), QSize(300, 200));
    EXPECT_EQ(covering.size(), QSize(45, 30));
    EXPECT_EQ(sized.cachedImage(url, QSize(30, 20), Qt::KeepAspectRatio).size(), QSize(30, 20));
    EXPECT_EQ(sized.cachedImage(url, QSize(300, 200), Qt::KeepAspectRatio).size(), QSize(300, 200));
    EXPECT_TRUE(sized.cachedImage(url, QSize(30, 30), Qt::KeepAspectRatio).isNull());
    EXPECT_EQ(watch.calls.load(), 3);
    // The whole-size cache of the same address is left to its own users, who still get the whole picture.
    EXPECT_TRUE(files.cachedImage(url).isNull());
    EXPECT_EQ(await(files.image(url)).size(), QSize(1200, 800));
    EXPECT_EQ(server.hits(u"large.png"_s), 1);
}

struct BadCase {
    const char* name;
    QString source;  // "@name" is served by the fixture's server
    QSize box;
    QString code;
    int decodes;  // decodes a try runs
};

class SizedFailures : public SizedCacheFixture, public ::testing::WithParamInterface<BadCase> {};

TEST_P(SizedFailures, ReportAnErrorAndKeepNothing) {
    const BadCase& c = GetParam();
    QString source = c.source;
    if (source.startsWith(u'@')) source = server.url(source.mid(1));
    EXPECT_EQ(errorCode([&] { await(sized.image(source, c.box, Qt::KeepAspectRatio)); }), c.code);
    EXPECT_TRUE(sized.cachedImage(source, c.box, Qt::KeepAspectRatio).isNull());
    // A failure is not remembered: the picture is tried again next time.
    const int before = watch.calls.load();
    EXPECT_EQ(errorCode([&] { await(sized.image(source, c.box, Qt::KeepAspectRatio)); }), c.code);
    EXPECT_EQ(watch.calls.load(), before + c.decodes);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SizedFailures,
    ::testing::Values(BadCase{"not_a_picture", u"@text.png"_s, QSize(40, 40), u"not-a-picture"_s, 1},
                      BadCase{"missing_on_server", u"@nothing.png"_s, QSize(40, 40), u"download-failed"_s, 0},
                      BadCase{"empty_box", u"@small.png"_s, QSize(0, 40), u"invalid-size"_s, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The picture view asking for its own size, through the shared caches.
class ViewSizeFixture : public SizedCacheFixture {
protected:
    void SetUp() override {
        SizedCacheFixture::SetUp();
        kit::NetworkImageCache::instance().setDirectory(dir.path() + u"/shared"_s);
        kit::NetworkImageCache::instance().clearMemory();
        kit::SizedImageCache::instance().clearMemory();
        kit::SizedImageCache::instance().setDecoder(watch.decoder());
        view.setDecodeAtViewSize(true);
        view.resize(50, 40);
    }
    void TearDown() override { kit::SizedImageCache::instance().setDecoder({}); }
    kit::CachedNetworkImage view;
};

TEST_F(ViewSizeFixture, WaitsUntilShownThenShowsThePictureAtItsSizeAndDecodesAgainWhenResized) {
    view.setSource(server.url(u"large.png"_s));
    EXPECT_EQ(view.state(), kit::CachedNetworkImage::State::Loading);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.hits(u"large.png"_s), 0);   // hidden: nothing fetched or decoded yet
    view.show();
    ASSERT_TRUE(spinUntil([&] { return view.state() == kit::CachedNetworkImage::State::Ready; }));
    const qreal dpr = view.devicePixelRatioF();
    EXPECT_EQ(view.image().size(), (QSizeF(60, 40) * dpr).toSize());
    EXPECT_FALSE(watch.onUiThread.load());
    EXPECT_EQ(QColor(view.grab().toImage().pixel(2, 20)).red(), 255);

    // Resized: the old picture stays while the new size decodes.
    view.resize(100, 80);
    EXPECT_EQ(view.state(), kit::CachedNetworkImage::State::Ready);
    ASSERT_TRUE(spinUntil([&] { return view.image().size() == (QSizeF(120, 80) * dpr).toSize(); }));
    EXPECT_EQ(watch.calls.load(), 2);

    // Another view of that size takes the picture from memory at once.
    kit::CachedNetworkImage other;
    other.setDecodeAtViewSize(true);
    other.resize(100, 80);
    other.show();
    other.setSource(server.url(u"large.png"_s));
    EXPECT_EQ(other.state(), kit::CachedNetworkImage::State::Ready);
    EXPECT_EQ(watch.calls.load(), 2);
}

TEST_F(ViewSizeFixture, AFailedDecodeShowsTheFailureLook) {
    view.setErrorLook(QColor(0xEE, 0xEE, 0xEE), Qt::red, 20);
    view.show();
    view.setSource(server.url(u"text.png"_s));
    ASSERT_TRUE(spinUntil([&] { return view.state() == kit::CachedNetworkImage::State::Failed; }));
    EXPECT_TRUE(view.image().isNull());
    EXPECT_EQ(QColor(view.grab().toImage().pixel(1, 1)), QColor(0xEE, 0xEE, 0xEE));
}

}  // namespace
