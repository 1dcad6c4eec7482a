/*
 * Animates a tagged widget from its place in one page to its place in another. `Hero::find`
 * collects the first visible widget per tag under a page. A `HeroFlight` child of the navigator
 * hides both ends with a zero-opacity effect and paints a snapshot of the target along a rectangle
 * interpolated by `setProgress`. Destroying the flight removes the effects, so both widgets show
 * again.
 */
#include "kit/router/hero.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace kit {

namespace {
const char* const kTagProperty = "kitHeroTag";
const char* const kConcealedProperty = "kitHeroConcealed";
}  // namespace

void Hero::tag(QWidget* widget, const QString& tag) { widget->setProperty(kTagProperty, tag); }

QString Hero::tagOf(const QWidget* widget) { return widget->property(kTagProperty).toString(); }

QHash<QString, QWidget*> Hero::find(const QWidget* root) {
    QHash<QString, QWidget*> out;
    if (!root) return out;
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        const QString tag = tagOf(w);
        // The first visible widget met for a tag is kept; later ones with the same tag are
        // skipped.
        if (tag.isEmpty() || out.contains(tag) || !w->isVisibleTo(root)) continue;
        // A widget that already wears an effect of its own is left alone (it cannot be concealed).
        if (w->graphicsEffect() && !w->property(kConcealedProperty).toBool()) continue;
        out.insert(tag, w);
    }
    return out;
}

HeroFlight::HeroFlight(QWidget* navigator, QWidget* from, QWidget* fromPage, QWidget* to, QWidget* toPage)
    : QWidget(navigator), _from(from), _fromPage(fromPage), _to(to), _toPage(toPage) {
    setObjectName(QStringLiteral("heroFlight:") + Hero::tagOf(to));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // The picture is the look the hero lands with.
    _picture = to->grab();
    conceal(from);
    conceal(to);
    setProgress(0);
    show();
    raise();
}

HeroFlight::~HeroFlight() {
    reveal(_from);
    reveal(_to);
}

// Hiding through opacity keeps the widget's place in its layout. The property lets `reveal` remove
// only effects set here, and lets `find` accept the widget.
void HeroFlight::conceal(QWidget* w) {
    if (!w || w->property(kConcealedProperty).toBool()) return;
    auto* none = new QGraphicsOpacityEffect(w);
    none->setOpacity(0.0);
    w->setGraphicsEffect(none);
    w->setProperty(kConcealedProperty, true);
}

void HeroFlight::reveal(QWidget* w) {
    if (!w || !w->property(kConcealedProperty).toBool()) return;
    // Setting a null effect deletes the opacity effect that `conceal` installed.
    w->setGraphicsEffect(nullptr);
    w->setProperty(kConcealedProperty, false);
}

// Returns a null rectangle when either widget is missing; `flightRect` then uses the other end
// alone.
QRectF HeroFlight::restingRect(const QWidget* w, const QWidget* page) const {
    if (!w || !page) return {};
    // The page rests over the whole navigator: where the hero sits in the page is where it sits here.
    return QRectF(QPointF(w->mapTo(page, QPoint(0, 0))), QSizeF(w->size()));
}

QRectF HeroFlight::fromRect() const { return restingRect(_from, _fromPage); }
QRectF HeroFlight::toRect() const { return restingRect(_to, _toPage); }

// Each coordinate moves linearly with `_t`. From x 0 to 100 at `_t` 0.25 gives 25.
QRectF HeroFlight::flightRect() const {
    const QRectF a = fromRect(), b = toRect();
    if (a.isNull()) return b;
    if (b.isNull()) return a;
    auto lerp = [this](double x, double y) { return x + (y - x) * _t; };
    return QRectF(lerp(a.x(), b.x()), lerp(a.y(), b.y()), lerp(a.width(), b.width()), lerp(a.height(), b.height()));
}

void HeroFlight::setProgress(double t) {
    _t = qBound(0.0, t, 1.0);
    // The geometry is rounded outward and grown by a pixel on each side around the fractional
    // flight rectangle.
    setGeometry(flightRect().toAlignedRect().adjusted(-1, -1, 1, 1));
    raise();
    update();
}

void HeroFlight::paintEvent(QPaintEvent*) {
    if (_picture.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The flight rectangle is shifted into this widget's coordinates, and the snapshot is
    // stretched to fill it.
    p.drawPixmap(flightRect().translated(-QPointF(pos())), _picture, QRectF(_picture.rect()));
}

}  // namespace kit
