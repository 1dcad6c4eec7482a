// The general media widgets: the network picture cache, the cached picture view with its
// placeholders, the shimmer, the progress ring and the zoom viewer.
#include "kit/async/clock.h"
#include "kit/async/error.h"
#include "kit/widgets/cached_network_image.h"
#include "kit/widgets/network_image_cache.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/shimmer.h"
#include "kit/widgets/zoom_viewer.h"
#include "tests/kit/widgets/test_media_server.h"
#include "tests/support/await.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using test_support::await;
using test_support::MediaServer;
using test_support::spinUntil;

namespace {

class CacheFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Asserting in SetUp ends the test before any request is made when the temporary directory
        // or the loopback server could not be set up.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.isListening());
        // The directory is set before any request, so every downloaded file lands in the temporary
        // folder that is removed with the fixture.
        cache.setDirectory(dir.path());
        server.putPicture(u"red.png"_s, QSize(64, 32), Qt::red);
        // This body is served with an image MIME type but is not a picture, so its failure comes
        // from decoding rather than from the download.
        server.put(u"text.png"_s, "image/png", "this is not a picture");
    }
    QTemporaryDir dir;
    MediaServer server;
    kit::NetworkImageCache cache;
};

// Runs f and returns the code of a thrown kit::ErrorException, or "none" when f returns normally;
// any other exception type is not caught and reaches the test.
QString errorCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const kit::ErrorException& e) {
        return e.error().code;
    }
    return u"none"_s;
}

}  // namespace

// Both requests are started before either is awaited, so the second arrives while the first
// download is still running; one server hit and one started download show that they were merged.
TEST_F(CacheFixture, ConcurrentRequestsShareOneDownloadAndLaterOnesUseTheFile) {
    const QString url = server.url(u"red.png"_s);
    auto first = cache.file(url);
    auto second = cache.file(url);
    const QString a = await(std::move(first));
    const QString b = await(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_EQ(server.hits(u"red.png"_s), 1);
    EXPECT_EQ(cache.downloadsStarted(), 1);

    // A new cache over the same folder (the next start of the application) does not download again.
    kit::NetworkImageCache again;
    // A second cache over the same folder finds the stored file, and the hit count staying at 1
    // shows that it did not fetch again.
    again.setDirectory(dir.path());
    EXPECT_EQ(await(again.file(url)), a);
    EXPECT_EQ(server.hits(u"red.png"_s), 1);
}

TEST_F(CacheFixture, DecodesPicturesAndKeepsThemInMemory) {
    const QString url = server.url(u"red.png"_s);
    // cachedImage looks in memory only and does not wait, so it gives a null image before any
    // load.
    EXPECT_TRUE(cache.cachedImage(url).isNull());
    const QImage image = await(cache.image(url));
    EXPECT_EQ(image.size(), QSize(64, 32));
    EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(Qt::red));
    // Once image() has resolved, the decoded picture can be read back from memory without waiting.
    EXPECT_EQ(cache.cachedImage(url).size(), QSize(64, 32));
}

// name becomes the suffix of the generated test name; code is the error code the load must throw.
struct BadSource {
    const char* name;
    QString source;  // "@name" is served by the fixture's server
    QString code;
};

class CacheFailures : public CacheFixture, public ::testing::WithParamInterface<BadSource> {};

TEST_P(CacheFailures, ReportAnErrorAndLeaveNoFile) {
    QString source = GetParam().source;
    // "@nothing.png" becomes server.url("nothing.png"); other sources are passed on unchanged.
    if (source.startsWith(u'@')) source = server.url(source.mid(1));
    EXPECT_EQ(errorCode([&] { await(cache.image(source)); }), GetParam().code);
    // Only network addresses have a cache path. The not-a-picture case is skipped because its
    // download succeeded, so the test makes no claim about that file.
    if (kit::isNetworkAddress(source) && GetParam().code != u"not-a-picture"_s) {
        EXPECT_FALSE(QFile::exists(cache.cachePathFor(source)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CacheFailures,
    ::testing::Values(BadSource{"missing_on_server", u"@nothing.png"_s, u"download-failed"_s},
                      BadSource{"not_a_picture", u"@text.png"_s, u"not-a-picture"_s},
                      BadSource{"missing_local_file", u"/no/such/file.png"_s, u"not-found"_s},
                      BadSource{"relative_path", u"pictures/a.png"_s, u"invalid-source"_s},
                      BadSource{"empty", QString(), u"invalid-source"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CacheFixture, LocalPathsAndFileAddressesAreReadInPlace) {
    const QString path = dir.path() + u"/local.png"_s;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(MediaServer::picture(QSize(10, 20), Qt::blue));
    f.close();
    EXPECT_EQ(await(cache.file(path)), path);
    EXPECT_EQ(await(cache.file(QUrl::fromLocalFile(path).toString())), path);
    EXPECT_EQ(await(cache.image(path)).size(), QSize(10, 20));
    EXPECT_EQ(cache.downloadsStarted(), 0);
}

TEST(ShimmerTest, SweepsOnlyWhileShown) {
    // Time moves only through clock.advance here, so phase() can be checked at exact points.
    kit::ScopedManualClock clock;
    kit::Shimmer shimmer;
    shimmer.resize(100, 40);
    EXPECT_FALSE(shimmer.isSweeping());
    shimmer.show();
    EXPECT_TRUE(shimmer.isSweeping());
    // Half a period in, the sweep is near the middle of its cycle.
    clock.advance(kit::Shimmer::kPeriodMs / 2);
    EXPECT_NEAR(shimmer.phase(), 0.5, 0.05);
    // The total is now one full period plus 100 ms, so the phase has wrapped round to a small
    // value.
    clock.advance(kit::Shimmer::kPeriodMs / 2 + 100);
    EXPECT_LT(shimmer.phase(), 0.2);  // started over
    shimmer.hide();
    EXPECT_FALSE(shimmer.isSweeping());
    // Hiding must stop the sweep and leave no timer pending on the clock.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(ProgressRingTest, TurnsOnlyWhileShownAndIndeterminate) {
    kit::ScopedManualClock clock;
    kit::ProgressRing ring(24, 2);
    ring.show();
    EXPECT_TRUE(ring.isSpinning());
    // A set value makes the ring determinate, which stops the turning.
    ring.setValue(0.4);
    EXPECT_FALSE(ring.isSpinning());
    // Values above 1 are clamped, so 1.7 is read back as 1.0.
    ring.setValue(1.7);
    EXPECT_DOUBLE_EQ(*ring.value(), 1.0);
    // std::nullopt makes the ring indeterminate again, and it turns again while shown.
    ring.setValue(std::nullopt);
    EXPECT_TRUE(ring.isSpinning());
    ring.hide();
    EXPECT_FALSE(ring.isSpinning());
}

// The views use the shared cache instance. It is pointed at a subfolder of this test's directory
// and its memory is cleared, so a picture loaded by an earlier test cannot make a view Ready at
// once.
class CachedImageFixture : public CacheFixture {
protected:
    void SetUp() override {
        CacheFixture::SetUp();
        kit::NetworkImageCache::instance().setDirectory(dir.path() + u"/shared"_s);
        kit::NetworkImageCache::instance().clearMemory();
        view.resize(50, 50);
        view.show();
    }
    kit::CachedNetworkImage view;
};

TEST_F(CachedImageFixture, ShowsTheShimmerWhileLoadingThenThePicture) {
    view.setSource(server.url(u"red.png"_s));
    EXPECT_EQ(view.state(), kit::CachedNetworkImage::State::Loading);
    // While loading with the default placeholder, the view holds a Shimmer child, which is removed
    // once the picture is ready.
    EXPECT_NE(view.findChild<kit::Shimmer*>(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return view.state() == kit::CachedNetworkImage::State::Ready; }));
    EXPECT_EQ(view.findChild<kit::Shimmer*>(), nullptr);
    // Covering a 50 x 50 box: the picture's middle is red and the corners are filled too.
    const QImage shot = view.grab().toImage();
    // Pixel (2, 25) is on the left edge halfway down. It is red only if the 64 x 32 picture was
    // scaled to fill the whole 50 x 50 box.
    EXPECT_EQ(QColor(shot.pixel(2, 25)).red(), 255);

    // Already in memory: a second view shows it at once.
    kit::CachedNetworkImage other;
    other.setSource(server.url(u"red.png"_s));
    // The second view is never shown, yet it is Ready right after setSource because the decoded
    // picture is already in memory.
    EXPECT_EQ(other.state(), kit::CachedNetworkImage::State::Ready);
}

TEST_F(CachedImageFixture, ShowsTheSpinnerWhenAskedAndTheBrokenMarkOnFailure) {
    // The Spinner placeholder uses a ProgressRing instead of the Shimmer, and the ring is removed
    // once the load has failed.
    view.setPlaceholder(kit::CachedNetworkImage::Placeholder::Spinner);
    view.setErrorLook(QColor(0xEE, 0xEE, 0xEE), Qt::red, 20);
    view.setSource(server.url(u"nothing.png"_s));
    EXPECT_NE(view.findChild<kit::ProgressRing*>(), nullptr);
    EXPECT_EQ(view.findChild<kit::Shimmer*>(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return view.state() == kit::CachedNetworkImage::State::Failed; }));
    EXPECT_EQ(view.findChild<kit::ProgressRing*>(), nullptr);
    const QImage shot = view.grab().toImage();
    // A corner pixel shows the background colour passed to setErrorLook.
    EXPECT_EQ(QColor(shot.pixel(1, 1)), QColor(0xEE, 0xEE, 0xEE));
    bool red = false;
    // Scans the square from 15 to 34 on both axes in the middle of the 50 x 50 view, stopping at
    // the first strongly red pixel.
    for (int x = 15; x < 35 && !red; ++x)
        for (int y = 15; y < 35 && !red; ++y) red = QColor(shot.pixel(x, y)).red() > 200 && QColor(shot.pixel(x, y)).green() < 80;
    EXPECT_TRUE(red);
}

TEST_F(CachedImageFixture, ALaterSourceWinsOverAnEarlierOneStillLoading) {
    server.putPicture(u"blue.png"_s, QSize(8, 8), Qt::blue);
    view.setSource(server.url(u"red.png"_s));
    view.setSource(server.url(u"blue.png"_s));
    ASSERT_TRUE(spinUntil([&] { return view.state() == kit::CachedNetworkImage::State::Ready; }));
    // Waiting lets the red load finish after the blue one; the picture must still be blue, so a
    // late result for an earlier source does not replace the current one.
    QTest::qWait(50);  // let the first load finish too
    EXPECT_EQ(QColor(view.image().pixel(1, 1)), QColor(Qt::blue));
}

TEST_F(CachedImageFixture, ClickableViewsReportClicks) {
    view.setClickable(true);
    QSignalSpy clicks(&view, &kit::CachedNetworkImage::clicked);
    // The click is delivered at once, so the signal count can be checked on the next line.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 1);
}

// The picture keeps its corners rounded without a clip while painting: what a view shows must still
// be the background outside the rounded outline (also in a fitted picture's letterbox) and the
// picture inside it, after a resize or a new radius as well (a picture made for the old size must
// not linger).
TEST_F(CachedImageFixture, RoundedCornersShowTheBackgroundAndFollowResizes) {
    // The two colours differ clearly, so each sampled pixel tells outline from picture without
    // doubt.
    const QColor background(0x20, 0xA0, 0x60);
    const QColor colour(0xD0, 0x30, 0x40);
    // Format_RGB32 has no alpha channel, so any background seen at the corners comes from the
    // rounding. The file is saved locally so it is read in place.
    QImage solid(64, 32, QImage::Format_RGB32);
    solid.fill(colour);
    const QString path = dir.filePath(u"solid.png"_s);
    ASSERT_TRUE(solid.save(path));
    struct Case {
        const char* name;
        kit::CachedNetworkImage::Fit fit;
        qreal radius;
        QSize box;
        QSize resized;
        // Switches setDecodeAtViewSize on, so the picture is decoded for the view's size instead
        // of at its full size.
        bool atViewSize;
    };
    using Fit = kit::CachedNetworkImage::Fit;
    const Case cases[] = {
        {"cover, grown", Fit::Cover, 10, {50, 50}, {80, 70}, false},
        {"cover, shrunk", Fit::Cover, 8, {80, 60}, {40, 40}, false},
        {"cover, a large radius", Fit::Cover, 15, {40, 40}, {60, 60}, false},
        {"cover, decoded at the view's size", Fit::Cover, 14, {70, 56}, {90, 76}, true},
        {"contain, grown", Fit::Contain, 6, {50, 45}, {100, 90}, false},
    };
    // The shown picture's rectangle within a box (a fitted 2:1 picture is letterboxed top and bottom).
    const auto shown = [](const Case& c, QSize box) {
        if (c.fit == Fit::Cover) return QRect(QPoint(0, 0), box);
        // Contain case: the 2:1 picture takes the full width at half that height, centred. For a
        // 50 x 45 box, h = 25 and the rect is (0, 10, 50, 25); at 100 x 90 it is (0, 20, 100, 50).
        const int h = box.width() / 2;
        return QRect(0, (box.height() - h) / 2, box.width(), h);
    };
    const auto check = [&](const Case& c, QWidget& host, QSize box, qreal radius) {
        const QImage shot = host.grab().toImage();
        const QRect r = shown(c, box).translated(5, 5);   // the view sits at (5, 5)
        const auto at = [&](int x, int y) { return QColor(shot.pixel(x, y)); };
        // With a radius the outermost corner pixels must show the host's background; with radius 0
        // they belong to the picture.
        const QColor corner = radius > 0 ? background : colour;
        EXPECT_EQ(at(r.left(), r.top()), corner);
        EXPECT_EQ(at(r.right(), r.top()), corner);
        EXPECT_EQ(at(r.left(), r.bottom()), corner);
        EXPECT_EQ(at(r.right(), r.bottom()), corner);
        EXPECT_EQ(at(r.center().x(), r.center().y()), colour);
        // The straight edges' middles belong to the picture; the rounding eats only the corners.
        EXPECT_EQ(at(r.center().x(), r.top()), colour);
        EXPECT_EQ(at(r.right(), r.center().y()), colour);
        EXPECT_EQ(at(r.center().x(), r.bottom()), colour);
        if (c.fit == Fit::Contain) {
            // The top row of the view, in the middle, lies above the 2:1 picture, inside the
            // letterbox band.
            EXPECT_EQ(at(5 + box.width() / 2, 5), background);   // the letterbox
        }
        // Nothing outside the view.
        EXPECT_EQ(at(5 + box.width() + 1, 5 + box.height() / 2), background);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh host for each case keeps cases from sharing state; picture is declared later, so
        // it is destroyed first as a child of host.
        QWidget host;
        // Auto-filling with the Window palette colour paints the host in background, so anything
        // the picture leaves unpainted shows that colour.
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, background);
        host.setPalette(palette);
        host.resize(120, 110);
        kit::CachedNetworkImage picture(&host);
        picture.setGeometry(QRect(QPoint(5, 5), c.box));
        picture.setFit(c.fit);
        picture.setRadius(c.radius);
        picture.setDecodeAtViewSize(c.atViewSize);
        host.show();
        picture.setSource(path);
        ASSERT_TRUE(spinUntil([&] { return picture.state() == kit::CachedNetworkImage::State::Ready; }));
        check(c, host, c.box, c.radius);

        // After a resize the corners must follow the new box, so a picture prepared for the old
        // size must not be drawn.
        picture.resize(c.resized);
        check(c, host, c.resized, c.radius);

        // With radius 0 the same corners must now show the picture colour, so the rounded picture
        // must be prepared again.
        picture.setRadius(0);
        check(c, host, c.resized, 0);
    }
}

// The prepared picture itself: device pixels for the screen's ratio, transparent outside the outline.
TEST(RoundedPicture, IsTransparentOutsideItsOutlineAtAnyPixelRatio) {
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    struct Case {
        qreal dpr;
        kit::CachedNetworkImage::Fit fit;
        QSize box;
        QRect shown;   // in device pixels
    };
    using Fit = kit::CachedNetworkImage::Fit;
    // Rects are in device pixels: at ratio 2 a 30 x 30 box gives 60 x 60. The 40 x 20 picture
    // contained in it is 60 x 30 at y = 15.
    const Case cases[] = {
        {1, Fit::Cover, {30, 30}, {0, 0, 30, 30}},
        {2, Fit::Cover, {30, 30}, {0, 0, 60, 60}},
        {2, Fit::Contain, {30, 30}, {0, 15, 60, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpr);
        const QImage out = kit::CachedNetworkImage::roundedPicture(picture, c.box, c.dpr, c.fit, 6);
        // The output is in device pixels, box times ratio, and carries that ratio so it paints at
        // the box's logical size.
        ASSERT_EQ(out.size(), c.box * c.dpr);
        EXPECT_EQ(out.devicePixelRatio(), c.dpr);
        const QRect& r = c.shown;
        for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            EXPECT_EQ(qAlpha(out.pixel(corner)), 0) << corner.x() << "," << corner.y();
        EXPECT_EQ(QColor(out.pixel(r.center())), QColor(Qt::blue));
        EXPECT_EQ(QColor(out.pixel(r.center().x(), r.top())), QColor(Qt::blue));
        if (c.fit == Fit::Contain) {
            // Two pixels above the contained band lie in the letterbox, which must be transparent.
            EXPECT_EQ(qAlpha(out.pixel(r.center().x(), r.top() - 2)), 0);
        }
    }
    // A null input picture and a box with zero width both give a null result.
    EXPECT_TRUE(kit::CachedNetworkImage::roundedPicture(QImage(), {30, 30}, 1, Fit::Cover, 6).isNull());
    EXPECT_TRUE(kit::CachedNetworkImage::roundedPicture(picture, {0, 30}, 1, Fit::Cover, 6).isNull());
}

class ZoomFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A 2:1 picture in a square 400 x 400 viewer, so the fitted picture leaves empty bands
        // above and below.
        QImage image(200, 100, QImage::Format_ARGB32);
        image.fill(Qt::green);
        viewer.resize(400, 400);
        viewer.setImage(image);
        viewer.show();
    }
    kit::ZoomViewer viewer;
};

TEST_F(ZoomFixture, StartsFittedAndKeepsZoomWithinLimits) {
    // Fitted: width 400 gives height 200, centred at y = 100. The tests below treat scale 1 as
    // this fitted size, since zoom 2 makes the picture 400 high.
    EXPECT_EQ(viewer.pictureRect(), QRectF(0, 100, 400, 200));
    viewer.zoomBy(10, QPointF(200, 200));
    // A factor of 10 would exceed the upper limit, so the scale stops at kMaxScale; 0.01 likewise
    // stops at kMinScale.
    EXPECT_DOUBLE_EQ(viewer.scale(), kit::ZoomViewer::kMaxScale);
    viewer.zoomBy(0.01, QPointF(200, 200));
    EXPECT_DOUBLE_EQ(viewer.scale(), kit::ZoomViewer::kMinScale);
}

TEST_F(ZoomFixture, ZoomKeepsThePointUnderTheCursorAndPanStaysInsideThePicture) {
    // The point at (300, 200) is three quarters across the fitted picture; it stays under the cursor.
    viewer.zoomBy(2, QPointF(300, 200));
    const QRectF r = viewer.pictureRect();
    EXPECT_NEAR(r.left() + 0.75 * r.width(), 300, 0.5);
    // Dragging far right stops where the picture's left edge meets the box's.
    viewer.panBy(QPointF(5000, 5000));
    EXPECT_NEAR(viewer.pictureRect().left(), 0, 0.5);
    // 400 high at this zoom, as high as the box: no vertical movement at all.
    EXPECT_NEAR(viewer.pictureRect().top(), 0, 0.5);
    viewer.reset();
    // After reset the picture is fitted again and smaller than the box on both axes, so panning
    // leaves the offset at zero.
    viewer.panBy(QPointF(50, 50));  // fitted: nothing to pan
    EXPECT_EQ(viewer.offset(), QPointF());
}

TEST_F(ZoomFixture, WheelZoomsAndClicksOutsideThePictureAreReported) {
    QSignalSpy outside(&viewer, &kit::ZoomViewer::clickedOutside);
    // (200, 200) lies inside the fitted rect (0, 100, 400, 200); (200, 20) is above its top at y =
    // 100.
    QTest::mouseClick(&viewer, Qt::LeftButton, {}, QPoint(200, 200));  // on the picture
    EXPECT_EQ(outside.count(), 0);
    QTest::mouseClick(&viewer, Qt::LeftButton, {}, QPoint(200, 20));  // above it
    EXPECT_EQ(outside.count(), 1);
    // An angle delta of 120 is one wheel notch, which takes the scale from 1 to 1.2 about the
    // cursor point.
    QWheelEvent wheel(QPointF(200, 200), viewer.mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&viewer, &wheel);
    EXPECT_NEAR(viewer.scale(), 1.2, 1e-9);
}
