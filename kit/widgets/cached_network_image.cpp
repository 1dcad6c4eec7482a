/*
 * Shows one picture per source string through four states. setSource calls load, which takes a
 * whole picture from NetworkImageCache or, with decode-at-view-size on, hands over to
 * loadAtViewSize, which asks SizedImageCache for a picture decoded for the view's box in device
 * pixels. Every load bumps _generation, and an asynchronous job stores its picture only if the
 * widget is still alive and its generation is still the current one, so a late result for an older
 * source or size is dropped. setState swaps the shimmer or ring child in or out and repaints.
 * paintEvent draws the broken-picture mark or a cached rounded pixmap built by roundedPicture, and
 * resize and show events decode again when the box no longer matches _decodedFor.
 */
#include "kit/widgets/cached_network_image.h"

#include "kit/async/alive.h"
#include "kit/async/task.h"
#include "kit/widgets/network_image_cache.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/shimmer.h"
#include "kit/widgets/sized_image_cache.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kit {

CachedNetworkImage::CachedNetworkImage(QWidget* parent) : QWidget(parent) {}

CachedNetworkImage::~CachedNetworkImage() = default;

QSize CachedNetworkImage::sizeHint() const {
    // Only a contained picture asks for its own size, capped at 1600×1600; a covering one, or one
    // with no picture yet, asks for 50×50.
    if (!_image.isNull() && _fit == Fit::Contain) return _image.size().boundedTo(QSize(1600, 1600));
    return QSize(50, 50);
}

void CachedNetworkImage::setSource(const QString& source) {
    // The same source is ignored once it has left Empty. From the initial Empty state,
    // setSource("") still reaches load and ends in Failed.
    if (source == _source && _state != State::Empty) return;
    _source = source;
    load();
}

void CachedNetworkImage::setFit(Fit fit) {
    const bool changed = fit != _fit;
    _fit = fit;
    // The cached rounded pixmap depends on fit, so it is always dropped here.
    _rounded = {};
    // A picture decoded to cover its box may not fill it when fitted inside, and the other way round.
    if (changed && _atViewSize && _state != State::Empty && !_source.trimmed().isEmpty()) {
        _decodedFor = {};
        // While Ready, keepShown leaves the current picture on screen until the newly fitted
        // decode lands.
        loadAtViewSize(_state == State::Ready);
    }
    update();
}

void CachedNetworkImage::setRadius(qreal radius) {
    // The rounded pixmap is rebuilt only when the radius really changes.
    if (radius != _radius) _rounded = {};
    _radius = radius;
    if (_shimmer) _shimmer->setRadius(radius);
    update();
}

void CachedNetworkImage::setPlaceholder(Placeholder placeholder) {
    _placeholder = placeholder;
    syncPlaceholder();
}

void CachedNetworkImage::setShimmerColors(const QColor& base, const QColor& highlight) {
    _shimmerBase = base;
    _shimmerHighlight = highlight;
    if (_shimmer) _shimmer->setColors(base, highlight);
}

void CachedNetworkImage::setSpinnerColor(const QColor& color) {
    _spinnerColor = color;
    if (_ring) _ring->setColor(color);
}

void CachedNetworkImage::setErrorLook(const QColor& background, const QColor& icon, int iconSize) {
    _errorBackground = background;
    _errorIcon = icon;
    _errorIconSize = iconSize;
    update();
}

void CachedNetworkImage::setClickable(bool clickable) {
    _clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CachedNetworkImage::setDecodeAtViewSize(bool on) { _atViewSize = on; }

void CachedNetworkImage::load() {
    // Bumping the generation first makes any job still running for an earlier source discard its
    // result.
    const quint64 generation = ++_generation;
    _image = {};
    _rounded = {};
    _decodedFor = {};
    // A blank or whitespace-only source fails at once, without a request, so the mark shows.
    if (_source.trimmed().isEmpty()) {
        setState(State::Failed);
        return;
    }
    if (_atViewSize) {
        loadAtViewSize(false);
        return;
    }
    NetworkImageCache& cache = NetworkImageCache::instance();
    // A picture already in memory goes straight to Ready, so no placeholder flickers up.
    if (QImage hit = cache.cachedImage(_source.trimmed()); !hit.isNull()) {
        _image = std::move(hit);
        setState(State::Ready);
        return;
    }
    setState(State::Loading);
    // The lambda captures nothing and takes source and generation by value. The coroutine frame
    // therefore keeps its own copies while it waits, whatever the widget's members become.
    auto job = [](CachedNetworkImage* self, QString source, quint64 generation) -> QCoro::Task<> {
        auto guard = alive(self);
        QImage image;
        bool failed = false;
        try {
            image = co_await NetworkImageCache::instance().image(source);
        } catch (...) {
            failed = true;
        }
        // A newer source may have replaced this one while we waited.
        if (!guard || self->_generation != generation) co_return;
        self->_image = std::move(image);
        // On failure the image stays null, and the state is Failed even if a picture was shown
        // before.
        self->setState(failed ? State::Failed : State::Ready);
    };
    detach(job(this, _source, generation));
}

// A 200×100 view at dpr 1.5 gives a 300×150 box.
QSize CachedNetworkImage::decodeBox() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

void CachedNetworkImage::loadAtViewSize(bool keepShown) {
    const QSize box = decodeBox();
    // Until the view is shown its size is not the one it will have: decoding now would be wasted.
    if (!isVisible() || box.isEmpty()) {
        // Nothing starts and the generation is not bumped here. showEvent or resizeEvent retry
        // later because _decodedFor is empty and differs from the real box.
        if (!keepShown) setState(State::Loading);
        return;
    }
    // This bump supersedes both a pending whole-picture load and a decode for an earlier size.
    const quint64 generation = ++_generation;
    // Recording the box before the decode finishes stops a resize to the same box from starting a
    // second decode.
    _decodedFor = box;
    // Cover decodes large enough to fill the box in both directions, and Contain decodes to fit
    // inside it.
    const Qt::AspectRatioMode mode = _fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
    if (QImage hit = SizedImageCache::instance().cachedImage(_source, box, mode); !hit.isNull()) {
        _image = std::move(hit);
        _rounded = {};
        setState(State::Ready);
        return;
    }
    if (!keepShown) setState(State::Loading);
    auto job = [](CachedNetworkImage* self, QString source, QSize box, Qt::AspectRatioMode mode,
                  quint64 generation) -> QCoro::Task<> {
        auto guard = alive(self);
        QImage image;
        bool failed = false;
        try {
            auto decoded = SizedImageCache::instance().image(source, box, mode);
            image = co_await decoded;
        } catch (...) {
            failed = true;
        }
        if (!guard || self->_generation != generation) co_return;
        self->_image = std::move(image);
        self->_rounded = {};
        // A failed re-decode replaces even a picture that was shown, and the state becomes Failed.
        self->setState(failed ? State::Failed : State::Ready);
    };
    detach(job(this, _source, box, mode, generation));
}

void CachedNetworkImage::setState(State state) {
    // The placeholder sync and repaint run even when the state does not change, because Ready to
    // Ready brings a new picture. Only the signal depends on a change.
    const bool changed = state != _state;
    _state = state;
    syncPlaceholder();
    update();
    // A contained view's size hint follows its picture, so layouts must ask again.
    if (_fit == Fit::Contain) updateGeometry();
    if (changed) Q_EMIT stateChanged(state);
}

void CachedNetworkImage::syncPlaceholder() {
    const bool loading = _state == State::Loading;
    const bool wantShimmer = loading && _placeholder == Placeholder::Shimmer;
    const bool wantRing = loading && _placeholder == Placeholder::Spinner;
    if (wantShimmer && !_shimmer) {
        // The shimmer covers the whole view and lets mouse events through, so clicks still reach
        // this widget.
        _shimmer = new Shimmer(_shimmerBase, _shimmerHighlight, _radius, this);
        _shimmer->setAttribute(Qt::WA_TransparentForMouseEvents);
        _shimmer->setGeometry(rect());
        _shimmer->show();
    } else if (!wantShimmer && _shimmer) {
        // Deleting through the QPointer nulls it, so the next Loading state builds a fresh
        // placeholder.
        delete _shimmer;
    }
    if (wantRing && !_ring) {
        // The ring is a third of the shorter side, clamped to 12..32. A 60×90 view gives 20, and a
        // 300×300 view gives 100, clamped to 32.
        const int d = qBound(12, qMin(width(), height()) / 3, 32);
        _ring = new ProgressRing(d, 2, _spinnerColor, this);
        _ring->move((width() - d) / 2, (height() - d) / 2);
        _ring->show();
    } else if (!wantRing && _ring) {
        delete _ring;
    }
}

void CachedNetworkImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _rounded = {};
    if (_shimmer) _shimmer->setGeometry(rect());
    if (_ring) _ring->move((width() - _ring->width()) / 2, (height() - _ring->height()) / 2);
    // A new decode starts only when the device-pixel box really differs from the one already
    // decoded or awaited.
    if (_atViewSize && _state != State::Empty && !_source.trimmed().isEmpty() && decodeBox() != _decodedFor)
        loadAtViewSize(_state == State::Ready);
}

void CachedNetworkImage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_atViewSize && _state != State::Empty && !_source.trimmed().isEmpty() && decodeBox() != _decodedFor)
        loadAtViewSize(_state == State::Ready);
}

void CachedNetworkImage::mousePressEvent(QMouseEvent* event) {
    if (_clickable && event->button() == Qt::LeftButton) {
        // The press is remembered so that a release counts only if the press began on this view.
        _pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CachedNetworkImage::mouseReleaseEvent(QMouseEvent* event) {
    if (_clickable && _pressed && event->button() == Qt::LeftButton) {
        _pressed = false;
        // Releasing outside the view cancels the click.
        if (rect().contains(event->position().toPoint())) Q_EMIT clicked();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CachedNetworkImage::paintBrokenPicture(QPainter& p, const QRectF& rect, const QColor& color) {
    // A picture frame with a mountain, split by a jagged crack.
    const qreal s = qMin(rect.width(), rect.height());
    const QRectF box(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    // The mark is laid out on a 24-unit grid inside a centred square. A 48-pixel square gives u =
    // 2 and a pen width of 4.
    const qreal u = s / 24.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, qMax<qreal>(1.2, 2 * u));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF o = box.topLeft();
    auto pt = [&](qreal x, qreal y) { return o + QPointF(x * u, y * u); };
    QPainterPath left;
    // The frame is two open halves with gaps at the top (x 11 to 14) and bottom (x 10 to 13), and
    // the crack runs through them.
    left.moveTo(pt(11, 3));
    left.lineTo(pt(4, 3));
    left.quadTo(pt(3, 3), pt(3, 4));
    left.lineTo(pt(3, 20));
    left.quadTo(pt(3, 21), pt(4, 21));
    left.lineTo(pt(10, 21));
    p.drawPath(left);
    QPainterPath right;
    right.moveTo(pt(14, 3));
    right.lineTo(pt(20, 3));
    right.quadTo(pt(21, 3), pt(21, 4));
    right.lineTo(pt(21, 20));
    right.quadTo(pt(21, 21), pt(20, 21));
    right.lineTo(pt(13, 21));
    p.drawPath(right);
    QPainterPath crack;
    crack.moveTo(pt(12.5, 2));
    crack.lineTo(pt(10.5, 8));
    crack.lineTo(pt(13.5, 12));
    crack.lineTo(pt(10.5, 16));
    crack.lineTo(pt(12, 22));
    p.drawPath(crack);
    QPainterPath hill;
    hill.moveTo(pt(4, 17));
    hill.lineTo(pt(8, 12.5));
    hill.lineTo(pt(10.5, 15));
    hill.moveTo(pt(14, 15.5));
    hill.lineTo(pt(16, 13));
    hill.lineTo(pt(20, 17.5));
    p.drawPath(hill);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // A filled dot in the upper right of the frame.
    p.drawEllipse(pt(17, 7.5), 1.6 * u, 1.6 * u);
    p.restore();
}

void CachedNetworkImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (_state == State::Failed) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), _radius, _radius);
        if (_errorBackground.alpha() > 0) p.fillPath(outline, _errorBackground);
        // The mark is never larger than the shorter side. In a 100×60 view with iconSize 20, s is
        // 20, and the rect is inset by 40 and 20 to a centred 20×20.
        const qreal s = qMin<qreal>(_errorIconSize, qMin(width(), height()));
        paintBrokenPicture(p, QRectF(QPointF(0, 0), QSizeF(width(), height())).adjusted(
                                  (width() - s) / 2, (height() - s) / 2, -(width() - s) / 2, -(height() - s) / 2),
                           _errorIcon);
        return;
    }
    // Empty, Loading and a null picture draw nothing, leaving any placeholder child to show.
    if (_state != State::Ready || _image.isNull()) return;
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    // The pixmap is rebuilt only on a new pixel size or dpr, or after a setter cleared it;
    // otherwise a paint is one copy.
    if (_rounded.isNull() || _rounded.size() != pixels || _rounded.devicePixelRatio() != dpr)
        _rounded = QPixmap::fromImage(roundedPicture(_image, size(), dpr, _fit, _radius));
    p.drawPixmap(QPointF(0, 0), _rounded);
}

// A 400×200 picture in a 100×100 box with Cover is drawn at 200×100 with target x = -50. With
// Contain it is drawn at 100×50 with target y = 25.
QImage CachedNetworkImage::roundedPicture(const QImage& image, QSize box, qreal dpr, Fit fit, qreal radius) {
    const QSize pixels = (QSizeF(box) * dpr).toSize();
    // A null picture or an empty box yields a null image, which paintEvent turns into an empty
    // pixmap.
    if (image.isNull() || pixels.isEmpty()) return {};
    const QSizeF drawn =
        QSizeF(image.size()).scaled(QSizeF(box), fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2, drawn.width(),
                        drawn.height());
    // Scaled to the drawn size first (a picture decoded at the view's size is already there), then
    // placed through the rounded outline: covering, the outline is the box's; fitted, the picture's.
    const QSize scaledPixels = (drawn * dpr).toSize();
    if (scaledPixels.isEmpty()) return {};
    // The rescale is skipped when the picture already has the drawn pixel size, as one decoded at
    // the view's size does.
    QImage scaled = image.size() == scaledPixels
                        ? image
                        : image.scaled(scaledPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(dpr);
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath outline;
    // Covering clips to the box. Fitting clips to the picture's own rect, so its corners round
    // rather than the empty bands beside it.
    outline.addRoundedRect(fit == Fit::Cover ? QRectF(QPointF(0, 0), QSizeF(box)) : target, radius, radius);
    p.setClipPath(outline);
    // Half a pixel over rounds up, as it did when the picture was drawn straight into its window, so
    // that the picture keeps its place to the pixel.
    const QPointF at(std::floor(target.x() * dpr + 0.5) / dpr, std::floor(target.y() * dpr + 0.5) / dpr);
    p.drawImage(at, scaled);
    p.end();
    return out;
}

}  // namespace kit
