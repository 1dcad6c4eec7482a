#include "kit/widgets/frosted_glass.h"

#include "kit/overlay/overlay.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <QWidget>

namespace kit {

QImage blurImage(const QImage& source, qreal radius) {
    if (source.isNull() || radius <= 0) return source;
    const qreal dpr = source.devicePixelRatio();
    const QSize full = source.size();
    // A wide blur loses nothing when it runs on a quarter-size picture, and costs a sixteenth.
    const qreal scale = radius * dpr >= 8 ? 0.25 : 1.0;
    QImage plain = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (scale < 1.0)
        plain = plain.scaled(qMax(1, qRound(full.width() * scale)), qMax(1, qRound(full.height() * scale)),
                             Qt::IgnoreAspectRatio, Qt::FastTransformation);   // the blur smooths it anyway
    plain.setDevicePixelRatio(1.0);
    radius *= scale;
    // The edges are stretched outwards first, so the blur does not fade the picture's border into
    // nothing (a panel at the window's edge keeps its colour there).
    const int pad = qCeil(radius * dpr * 2);
    const int w = plain.width(), h = plain.height();
    QImage padded(w + 2 * pad, h + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&padded);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRect(pad, pad, w, h), plain);
        p.drawImage(QRect(0, pad, pad, h), plain, QRect(0, 0, 1, h));
        p.drawImage(QRect(pad + w, pad, pad, h), plain, QRect(w - 1, 0, 1, h));
        p.drawImage(QRect(pad, 0, w, pad), plain, QRect(0, 0, w, 1));
        p.drawImage(QRect(pad, pad + h, w, pad), plain, QRect(0, h - 1, w, 1));
        p.fillRect(QRect(0, 0, pad, pad), QColor::fromRgba(plain.pixel(0, 0)));
        p.fillRect(QRect(pad + w, 0, pad, pad), QColor::fromRgba(plain.pixel(w - 1, 0)));
        p.fillRect(QRect(0, pad + h, pad, pad), QColor::fromRgba(plain.pixel(0, h - 1)));
        p.fillRect(QRect(pad + w, pad + h, pad, pad), QColor::fromRgba(plain.pixel(w - 1, h - 1)));
    }
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(padded));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(radius * dpr);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QImage out(plain.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        scene.render(&p, QRectF(out.rect()), QRectF(pad, pad, w, h));
    }
    if (scale < 1.0) out = out.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // What lies behind is opaque: keep it so, it draws faster.
    if (!source.hasAlphaChannel()) out = out.convertToFormat(QImage::Format_RGB32);
    out.setDevicePixelRatio(dpr);
    return out;
}

namespace {

QWidget* hostOf(const QWidget* widget) {
    if (Overlay* overlay = Overlay::of(widget)) return overlay->host();
    return widget->window();
}

}  // namespace

QImage renderBehind(const QWidget* widget, const QRect& area) {
    QWidget* host = hostOf(widget);
    if (!host) return {};
    const qreal dpr = widget->devicePixelRatioF();
    QImage out(host->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(host->palette().window().color());
    // The layer that holds the widget: the host's child it lies in (or the widget itself).
    const QWidget* layer = widget;
    while (layer->parentWidget() && layer->parentWidget() != host) layer = layer->parentWidget();
    QPainter p(&out);
    for (QObject* o : host->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child) continue;
        if (child == layer) break;   // children are stacked in order: what follows lies above
        if (!child->isVisible() || child->isWindow()) continue;
        if (!area.isValid()) {
            child->render(&p, child->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
            continue;
        }
        // The part of the child inside the area; its top left lands at the given offset.
        const QRect part = area.intersected(child->geometry()).translated(-child->pos());
        if (part.isEmpty()) continue;
        child->render(&p, child->pos() + part.topLeft(), QRegion(part),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return out;
}

FrostedBackdrop::FrostedBackdrop(QWidget* owner, qreal radius) : QObject(owner), _owner(owner), _radius(radius) {
    owner->installEventFilter(this);
}

bool FrostedBackdrop::liesBehind(const QWidget* widget) const {
    if (!_host || !_owner) return false;
    if (widget == _host) return true;
    const QWidget* layer = widget;
    while (layer && layer->parentWidget() != _host) layer = layer->parentWidget();
    if (!layer) return false;   // another window
    const QWidget* ownLayer = _owner;
    while (ownLayer->parentWidget() && ownLayer->parentWidget() != _host) ownLayer = ownLayer->parentWidget();
    if (layer == ownLayer) return false;
    const QObjectList& stack = _host->children();
    return stack.indexOf(layer) < stack.indexOf(ownLayer);
}

QImage FrostedBackdrop::pictureBehind() {
    // Painting what lies behind sends those widgets paint events of our own: they are no change.
    _rendering = true;
    QImage out = renderBehind(_owner);
    _rendering = false;
    return out;
}

void FrostedBackdrop::refresh() {
    if (!_owner || !_host || _picture.isNull()) return;   // the next paint makes a new one anyway
    // Only what lies under the panel, and as far around it as the blur reaches, can change its look.
    const int reach = qCeil(_radius * 3);
    const QRect area = QRect(_owner->mapTo(_host, QPoint(0, 0)), _owner->size())
                           .adjusted(-reach, -reach, reach, reach)
                           .intersected(_host->rect());
    if (area.isEmpty()) return;
    _rendering = true;
    const QImage now = renderBehind(_owner, area);
    _rendering = false;
    if (now.size() != _source.size()) {   // a size change on its way: the settling wait redoes it all
        invalidate();
        _owner->update();
        return;
    }
    const qreal dpr = _source.devicePixelRatio();
    const QRect pixels((QPointF(area.topLeft()) * dpr).toPoint(), (QSizeF(area.size()) * dpr).toSize());
    const QImage part = now.copy(pixels);
    if (part == _source.copy(pixels)) return;   // a repaint that changed nothing (the panel's own, seen through)
    {
        QPainter p(&_source);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRectF(area), part);
    }
    // Only the panel's own rectangle is ever shown: blur the changed area (which holds all the blur
    // reaches into the panel from) and put back the panel's part of it.
    QImage region = _source.copy(pixels);
    region.setDevicePixelRatio(dpr);
    const QImage blurred = blurImage(region, _radius);
    const QRect panel = QRect(_owner->mapTo(_host, QPoint(0, 0)), _owner->size()).intersected(area);
    const QRect panelPixels((QPointF(panel.topLeft()) * dpr).toPoint(), (QSizeF(panel.size()) * dpr).toSize());
    {
        QPainter p(&_picture);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRectF(panel), blurred, QRectF(panelPixels.translated(-pixels.topLeft())));
    }
    _owner->update();
}

bool FrostedBackdrop::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        if (!_rendering && !_refreshing.isActive() && !_picture.isNull() && watched->isWidgetType() &&
            liesBehind(static_cast<QWidget*>(watched)))
            _refreshing.start(kRefreshMs, [this] { refresh(); });
        return false;
    }
    if (watched == _owner && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        const bool shown = event->type() == QEvent::Show;
        if (shown != _watching) {
            _watching = shown;
            // Paints reach no single widget's filter: the application's sees them all.
            if (shown) QCoreApplication::instance()->installEventFilter(this);
            else QCoreApplication::instance()->removeEventFilter(this);
        }
        if (!shown) _refreshing.stop();
    }
    const bool resized = (watched == _owner || watched == _host) && event->type() == QEvent::Resize;
    if (watched == _owner && event->type() == QEvent::Show) invalidate();   // a new place to stand
    if (resized && !_picture.isNull()) {
        // What lies behind is pictured again on the first paint after the size has held.
        _settling.start(kSettleMs, [this] {
            invalidate();
            if (_owner) _owner->update();
        });
    }
    return false;
}

void FrostedBackdrop::paint(QPainter& p, const QPainterPath& clip) {
    if (!_owner) return;
    QWidget* host = hostOf(_owner);
    if (!host) return;
    if (host != _host) {
        if (_host) _host->removeEventFilter(this);
        _host = host;
        _host->installEventFilter(this);
        invalidate();
    }
    if (_picture.isNull()) {
        _source = pictureBehind();
        _picture = blurImage(_source, _radius);
    }
    if (_picture.isNull()) return;
    const QPoint at = _owner->mapTo(host, QPoint(0, 0));
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    p.drawImage(QPointF(-at), _picture);
    p.restore();
}

}  // namespace kit
