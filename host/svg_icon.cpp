/*
 * Builds a QIcon whose engine serves prebuilt pixel resources at the listed square sizes in the
 * normal look, and a lazily made QIcon of the SVG for everything else. pixmap() is the single
 * path: paint() scales the target rect by the device pixel ratio and asks it. Decoded pictures are
 * cached per side in _pictures, and the SVG icon is built only on the first request those pictures
 * cannot answer.
 */
#include "host/svg_icon.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QResource>

#include <cstring>
#include <optional>

namespace svg_icon {
namespace {

class DeferredSvgIconEngine final : public QIconEngine {
public:
    DeferredSvgIconEngine(const QString& svgPath, const QMap<int, QString>& drawnAhead)
        : _svgPath(svgPath), _drawnAhead(drawnAhead) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Only square, normal-look requests at a listed side use the resource: 32×32 Normal with
        // 32 in the map does, while 32×32 Disabled or 32×24 goes to the SVG.
        if (mode == QIcon::Normal && size.width() == size.height() && _drawnAhead.contains(size.width())) {
            QPixmap& picture = _pictures[size.width()];
            // A failed read leaves the cached entry null, so the read is tried again on the next
            // request at that size.
            if (picture.isNull()) picture = readPixels(_drawnAhead.value(size.width()), size.width());
            if (!picture.isNull()) return picture;
        }
        return svg().pixmap(size, 1.0, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * scale, mode, state));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return svg().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : _drawnAhead.keys()) sizes.append(QSize(side, side));
        return sizes;
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("svg-deferred"); }
    QIconEngine* clone() const override { return new DeferredSvgIconEngine(*this); }

private:
    // A null picture when the resource is not what it should be (then the SVG draws that size).
    static QPixmap readPixels(const QString& path, int side) {
        const QByteArray pixels = QResource(path).uncompressedData();
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // The resource must hold exactly side×side×4 bytes, with unpadded rows, to be copied
        // straight into the image; for side 32 that is 4096 bytes.
        if (pixels.size() != image.sizeInBytes() || image.bytesPerLine() != side * 4) return {};
        std::memcpy(image.bits(), pixels.constData(), size_t(pixels.size()));
        return QPixmap::fromImage(std::move(image));
    }
    QIcon& svg() {
        if (!_svg) _svg = QIcon(_svgPath);
        return *_svg;
    }

    QString _svgPath;
    QMap<int, QString> _drawnAhead;
    QMap<int, QPixmap> _pictures;
    std::optional<QIcon> _svg;
};

}  // namespace

QIcon deferred(const QString& svgPath, const QMap<int, QString>& drawnAhead) {
    return QIcon(new DeferredSvgIconEngine(svgPath, drawnAhead));
}

}  // namespace svg_icon
