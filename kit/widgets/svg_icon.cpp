#include "kit/widgets/svg_icon.h"

#include "kit/router/freed_memory.h"

#include <QCache>
#include <QPainter>
#include <QSvgRenderer>

namespace kit {

SvgIcon::SvgIcon(QString path, QColor tint, int size, QWidget* parent)
    : QWidget(parent), _path(std::move(path)), _tint(std::move(tint)), _size(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SvgIcon::setPath(const QString& path) {
    if (path == _path) return;
    _path = path;
    update();
}

void SvgIcon::setTint(const QColor& tint) {
    if (tint == _tint) return;
    _tint = tint;
    update();
}

void SvgIcon::setIconSize(int size) {
    _size = size;
    setFixedSize(size, size);
    update();
}

namespace {
// Costs in KiB, so that the budget fits the cache's int. When closed pages' memory is handed back,
// the icons only the cache holds go (a shown page draws its own again at its next paint, once); those
// a label or button still holds stay, so that drawing them again does not make a second copy.
struct IconCache final : MemoryHolder {
    QCache<QString, QPixmap> cache{int(SvgIcon::kCacheBudgetBytes / 1024)};
    void dropUnused() override {
        for (const QString& key : cache.keys())
            if (const QPixmap* pixmap = cache.object(key); pixmap && pixmap->isDetached()) cache.remove(key);
    }
};
QCache<QString, QPixmap>& iconCache() {
    static IconCache icons;
    return icons.cache;
}
int costOf(const QPixmap& pixmap) {
    return int(std::max<qint64>(1, qint64(pixmap.width()) * pixmap.height() * pixmap.depth() / 8 / 1024));
}
}  // namespace

qint64 SvgIcon::cachedBytes() { return qint64(iconCache().totalCost()) * 1024; }

QPixmap SvgIcon::render(const QString& path, QSize size, const QColor& tint, qreal dpr) {
    QCache<QString, QPixmap>& cache = iconCache();
    const QString key = path + u'|' + QString::number(size.width()) + u'x' + QString::number(size.height()) + u'|' +
                        (tint.isValid() ? tint.name(QColor::HexArgb) : QStringLiteral("-")) + u'|' + QString::number(dpr);
    if (QPixmap* hit = cache.object(key)) return *hit;

    QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (renderer.isValid()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(QPointF(), QSizeF(image.size())));
        if (tint.isValid()) {
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), tint);
        }
    }
    // A picture that was painted on keeps its paint engine (tens of KiB, more than a small icon's
    // pixels) for as long as it lives; what the cache keeps is a plain copy of the pixels.
    auto* pixmap = new QPixmap(QPixmap::fromImage(image.copy()));
    pixmap->setDevicePixelRatio(dpr);
    const QPixmap result = *pixmap;
    cache.insert(key, pixmap, costOf(result));   // one larger than the whole budget is not kept
    return result;
}

void SvgIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPixmap pix = render(_path, QSize(_size, _size), _tint, devicePixelRatioF());
    p.drawPixmap(QRect(0, 0, _size, _size), pix);
}

}  // namespace kit
