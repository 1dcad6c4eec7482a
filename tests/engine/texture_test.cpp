// Pictures shared in place across the engine boundary: the App leases the newest picture of a
// texture and reads the host's pixels where they lie, while the host goes on publishing.
#include "engine/abi_messenger.h"
#include "engine/engine.h"
#include "engine/texture_registry.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

QImage filled(QColor colour, QImage::Format format = QImage::Format_RGB32, QSize size = QSize(8, 4)) {
    QImage image(size, format);
    image.fill(colour);
    return image;
}

// The colour of the first pixel a lease shows.
QRgb firstPixel(const engine::TextureLease& lease) { return reinterpret_cast<const QRgb*>(lease.pixels)[0] | 0xFF000000u; }

class Textures : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::AbiMessenger app{eng.api()};
    engine::TextureRegistry& host = *eng.textures();
};

TEST_F(Textures, AHeldPictureStaysAsItIsWhileTheHostPublishesNewOnes) {
    const qint64 id = host.registerTexture();
    EXPECT_FALSE(app.acquireTexture(id).has_value());  // nothing published yet
    EXPECT_FALSE(app.acquireTexture(id + 100).has_value());

    const QImage red = filled(Qt::red);
    host.publish(id, red);
    std::optional<engine::TextureLease> shown = app.acquireTexture(id);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->pixels, red.constBits());  // read in place: not a copy
    EXPECT_EQ(shown->width, 8);
    EXPECT_EQ(shown->height, 4);
    EXPECT_EQ(shown->bytesPerLine, 32);

    // Frames go on while the App still paints the red one: its pixels must not be written over.
    host.publish(id, filled(Qt::green));
    host.publish(id, filled(Qt::blue));
    EXPECT_EQ(firstPixel(*shown), QColor(Qt::red).rgb());
    std::optional<engine::TextureLease> next = app.acquireTexture(id);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(firstPixel(*next), QColor(Qt::blue).rgb());
    EXPECT_GT(next->serial, shown->serial);
    EXPECT_EQ(host.leaseCount(), 2);

    // The texture goes while a picture is held: the picture stays readable; nothing new is leased.
    host.unregisterTexture(id);
    EXPECT_EQ(firstPixel(*shown), QColor(Qt::red).rgb());
    EXPECT_FALSE(app.acquireTexture(id).has_value());

    // Letting go gives every lease back: copies of a lease hold it until the last one goes.
    const std::shared_ptr<void> copy = shown->hold;
    shown.reset();
    next.reset();
    EXPECT_EQ(host.leaseCount(), 1);
}

TEST_F(Textures, PicturesArriveAsPremultipliedArgbWhateverTheirFormat) {
    const struct {
        QImage::Format format;
        QColor colour;
    } cases[] = {
        {QImage::Format_RGB32, Qt::red},
        {QImage::Format_ARGB32_Premultiplied, Qt::green},
        {QImage::Format_RGB888, Qt::blue},
        {QImage::Format_RGBA8888, Qt::yellow},
        {QImage::Format_ARGB32, QColor(255, 0, 0, 128)},
    };
    const qint64 id = host.registerTexture();
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        host.publish(id, filled(c.colour, c.format, QSize(5, 3)));
        const std::optional<engine::TextureLease> lease = app.acquireTexture(id);
        ASSERT_TRUE(lease.has_value());
        ASSERT_GE(lease->bytesPerLine, 4 * lease->width);
        const QImage read(lease->pixels, lease->width, lease->height, lease->bytesPerLine,
                          QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(read.pixelColor(4, 2).rgba(), c.colour.rgba());
    }
    host.publish(id, QImage());  // a null picture leaves the last one
    EXPECT_TRUE(app.acquireTexture(id).has_value());
}

}  // namespace
