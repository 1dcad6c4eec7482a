#include "host/svg_icon.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <optional>

namespace svg_icon {
namespace {

class DeferredSvgIconEngine final : public QIconEngine {
public:
    DeferredSvgIconEngine(const QString& svgPath, const QMap<int, QString>& drawnAhead)
        : _svgPath(svgPath), _drawnAhead(drawnAhead) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (mode == QIcon::Normal && size.width() == size.height() && _drawnAhead.contains(size.width())) {
            QPixmap& picture = _pictures[size.width()];
            if (picture.isNull()) picture = readPng(_drawnAhead.value(size.width()));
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
    static QPixmap readPng(const QString& path) {
        // Named as what it is: left to guess, the reader would load and ask every image-format plugin.
        QImageReader reader(path, "png");
        reader.setAutoDetectImageFormat(false);
        return QPixmap::fromImage(reader.read());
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
