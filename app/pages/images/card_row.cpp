/*
 * Lays out a titled row of picture cards on a strip and moves them by one pixel offset, kept
 * between 0 and maxExtent(). Wheel input sets the offset directly, while the arrows and the
 * quiet-time snap go through the kit::Animation, which interpolates from _from to _to. Every
 * offset change runs place(), which creates cards for the indexes now in view and deletes the
 * rest, then refreshFlags(), which enables and recolours the arrows. Resizes of the row or the
 * strip clamp the offset again, and clicking a card's picture emits tapped with its item index.
 */
#include "app/pages/images/card_row.h"

#include "app/pages/images/studio_rules.h"
#include "app/theme/app_theme.h"
#include "kit/widgets/cached_network_image.h"
#include "kit/widgets/svg_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
QColor labelColour(bool dark) { return dark ? QColor(0xE2E8F0) : QColor(0x1D2939); }
}  // namespace

// The strip gets an event filter so that a resize of the strip itself places the cards again. The
// animation maps its eased progress onto the span from _from to _to, so animateTo only sets those
// two ends. refreshFlags(true) forces the first icon paint, because _canLeft and _canRight start
// false and an unforced call with equal flags would skip it.
CardRow::CardRow(const QString& heading, int gap, QWidget* parent) : QWidget(parent), _gap(gap) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* top = new QHBoxLayout;
    _heading = new QLabel(heading, this);
    QFont hf = _heading->font();
    hf.setPixelSize(17);
    hf.setWeight(QFont::DemiBold);
    _heading->setFont(hf);
    top->addWidget(_heading, 1);
    auto arrow = [&](const QString& name, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setIconSize(QSize(18, 18));
        top->addWidget(b);
        return b;
    };
    _left = arrow(u"rowLeft"_s, u"Previous"_s);
    _right = arrow(u"rowRight"_s, u"Next"_s);
    col->addLayout(top);
    _strip = new QWidget(this);
    _strip->setObjectName(u"cardStrip"_s);
    _strip->setFixedHeight(cardHeight());
    _strip->installEventFilter(this);
    col->addWidget(_strip);
    connect(_left, &QToolButton::clicked, this, [this] { pressArrow(false); });
    connect(_right, &QToolButton::clicked, this, [this] { pressArrow(true); });
    _motion.setDuration(kSnapMs);
    connect(&_motion, &kit::Animation::valueChanged, this, [this] { setOffset(_from + (_to - _from) * _motion.curved()); });
    refreshFlags(true);
    applyTheme();
}

// Card height depends on the mode, so every card is dropped and place() rebuilds the visible ones
// at the new height. The offset needs no clamp here, because maxExtent reads only the item count,
// the gap and the strip width.
void CardRow::setWide(bool wide) {
    if (wide == _wide) return;
    _wide = wide;
    _strip->setFixedHeight(cardHeight());
    for (QWidget* c : std::as_const(_cards)) c->deleteLater();
    _cards.clear();
    place();
}

// Existing cards show old items, so all are dropped. A running animation is stopped because its
// target belongs to the previous list, and the offset is clamped into the new extent before
// placing.
void CardRow::setItems(QList<Item> items) {
    _items = std::move(items);
    for (QWidget* c : std::as_const(_cards)) c->deleteLater();
    _cards.clear();
    _motion.stop();
    _offset = std::clamp(_offset, 0.0, maxExtent());
    place();
    refreshFlags();
}

// Content width minus visible width, never negative. Example: 6 items, gap 12, strip 600 gives
// 6*140 + 5*12 = 900, so the row scrolls over 0..300. With 4 items the content is 596, the result
// is 0 and the row cannot move.
double CardRow::maxExtent() const {
    const int n = int(_items.size());
    const double content = n == 0 ? 0 : n * kCardWidth + (n - 1) * _gap;
    return std::max(0.0, content - _strip->width());
}

void CardRow::setOffset(double offset) {
    _offset = std::clamp(offset, 0.0, maxExtent());
    place();
    refreshFlags();
}

void CardRow::scrollBy(double delta) {
    // A running snap or arrow animation is stopped first, otherwise its next valueChanged would
    // pull the offset back toward its own target.
    _motion.stop();
    setOffset(_offset + delta);
    // Wheel and touchpad send many small steps: rest only once they have stopped for a moment.
    _quiet.start(kQuietMs, [this] { rest(); });
}

void CardRow::rest() {
    // Starts an animation only when the rule's target is more than half a pixel away, so a row
    // already at rest does not start an empty animation.
    const double target = studiorules::snapTarget(_offset, step(), maxExtent());
    if (std::abs(target - _offset) > 0.5) animateTo(target, kSnapMs, QEasingCurve::OutCubic);
}

void CardRow::pressArrow(bool forward) {
    // The pending quiet-time snap is cancelled so it cannot start its own animation after the
    // arrow's.
    _quiet.stop();
    // During an animation a second press counts from where that one is heading, not from where the
    // row stands. Two quick presses therefore make two full jumps instead of landing between
    // cards.
    const double from = _motion.isRunning() ? _to : _offset;
    animateTo(studiorules::arrowTarget(from, step(), _wide ? 3 : 2, forward, maxExtent()), kArrowMs,
              QEasingCurve::InOutCubic);
}

void CardRow::animateTo(double target, int ms, const QEasingCurve& curve) {
    // The new span starts at the current offset, so an interrupted animation carries on from
    // wherever the row is. Its value is reset to 0 before running forward.
    _motion.stop();
    _from = _offset;
    _to = target;
    _motion.setDuration(ms);
    _motion.setCurve(curve);
    _motion.setValue(0);
    _motion.forward();
}

void CardRow::refreshFlags(bool force) {
    const bool left = studiorules::canScrollLeft(_offset);
    const bool right = studiorules::canScrollRight(_offset, maxExtent());
    if (!force && left == _canLeft && right == _canRight) return;   // only a change repaints the arrows
    _canLeft = left;
    _canRight = right;
    _left->setEnabled(left);
    _right->setEnabled(right);
    applyTheme();
}

void CardRow::applyTheme() {
    const bool dark = AppTheme::isDark();
    _heading->setStyleSheet(dark ? u"color: #FFFFFF;"_s : u"color: #0F172A;"_s);
    const QColor on = dark ? QColor(0xE2E8F0) : QColor(0x344054);
    const QColor off = dark ? QColor(0x475467) : QColor(0xD0D5DD);   // dimmed: the row cannot move that way
    const qreal dpr = devicePixelRatioF();
    _left->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/chat/back.svg"_s, QSize(18, 18), _canLeft ? on : off, dpr)));
    // Both arrows use the one back-pointing icon, and the right one is that render mirrored
    // horizontally.
    QImage right = kit::SvgIcon::render(u":/svgs/chat/back.svg"_s, QSize(18, 18), _canRight ? on : off, dpr)
                       .toImage()
                       .mirrored(true, false);
    _right->setIcon(QIcon(QPixmap::fromImage(right)));
    // Labels already on screen are recoloured through the palette, the same way makeCard colours
    // them, so a theme change reaches cards that already exist.
    for (QLabel* name : _strip->findChildren<QLabel*>(u"rowLabel"_s)) {
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, labelColour(dark));
        name->setPalette(palette);
    }
}

void CardRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change is taken as a possible theme switch, so the icons and colours are rebuilt.
    if (event->type() == QEvent::PaletteChange) applyTheme();
}

void CardRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A wider row can shrink maxExtent below the current offset, so the offset is clamped before
    // placing.
    _offset = std::clamp(_offset, 0.0, maxExtent());
    place();
    refreshFlags();
}

void CardRow::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    double delta = 0;
    // Touchpads report pixelDelta. A mouse wheel reports only angleDelta, where 120 is one notch,
    // turned here into 60 pixels. The dominant axis is used and its sign is flipped, so one notch
    // down (angle -120) gives delta +60 and moves the row forward.
    if (!pixels.isNull()) delta = std::abs(pixels.x()) > std::abs(pixels.y()) ? -pixels.x() : -pixels.y();
    else delta = (std::abs(angle.x()) > std::abs(angle.y()) ? -angle.x() : -angle.y()) / 120.0 * 60.0;
    // Only horizontal gestures move the row; a vertical wheel scrolls the page unless shift is held.
    const bool horizontal = std::abs(angle.x()) > std::abs(angle.y()) || event->modifiers() & Qt::ShiftModifier;
    // A row that fits entirely is no scroll target, and an ignored wheel event passes on to the
    // parent so the page scrolls.
    if (!horizontal || maxExtent() <= 0) {
        event->ignore();
        return;
    }
    scrollBy(delta);
    event->accept();
}

bool CardRow::eventFilter(QObject* watched, QEvent* event) {
    // maxExtent and place() read the strip's width, so they run again once the strip itself has
    // its new size.
    if (watched == _strip && event->type() == QEvent::Resize) {
        _offset = std::clamp(_offset, 0.0, maxExtent());
        place();
        refreshFlags();
    }
    return QWidget::eventFilter(watched, event);
}

QList<int> CardRow::shownIndexes() const {
    // QHash keys come in no set order, so they are sorted for callers.
    QList<int> out = _cards.keys();
    std::sort(out.begin(), out.end());
    return out;
}

QWidget* CardRow::makeCard(int index) {
    const bool dark = AppTheme::isDark();
    auto* card = new QWidget(_strip);
    card->setObjectName(u"rowCard"_s);
    card->setCursor(Qt::PointingHandCursor);
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    auto* picture = new kit::CachedNetworkImage(card);
    picture->setObjectName(u"rowPicture"_s);
    picture->setRadius(14);
    picture->setFit(kit::CachedNetworkImage::Fit::Cover);
    picture->setShimmerColors(dark ? QColor(0x1E293B) : QColor(0xE5E7EB), dark ? QColor(0x334155) : QColor(0xF3F4F6));
    picture->setErrorLook(Qt::transparent, Qt::transparent, 0);   // nothing on error
    // Decoded at the card's size on a worker: a whole picture shrunk while painting costs frames.
    picture->setDecodeAtViewSize(true);
    picture->setSource(_items.at(index).image);
    l->addWidget(picture, 1);
    if (!_items.at(index).label.isEmpty()) {
        auto* name = new QLabel(card);
        name->setObjectName(u"rowLabel"_s);
        QFont f = name->font();
        f.setPixelSize(13);
        name->setFont(f);
        // The colour through the palette: a style sheet per card costs a style of its own for each card
        // that scrolls into view.
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, labelColour(dark));
        name->setPalette(palette);
        // The label is elided to the card width so a long name cannot widen the card.
        name->setText(name->fontMetrics().elidedText(_items.at(index).label, Qt::ElideRight, kCardWidth));
        l->addWidget(name);
    }
    picture->setClickable(true);
    // The index is captured by value. The picture is a child of the card and goes when the card is
    // deleted, taking the connection with it.
    connect(picture, &kit::CachedNetworkImage::clicked, this, [this, index] { Q_EMIT tapped(index); });
    return card;
}

void CardRow::place() {
    const int n = int(_items.size());
    const int s = step();
    // Example: step 152, offset 200, width 600. first = floor(200/152) = 1 and last =
    // floor(800/152) = 5, so cards 1 to 5 exist, and card 1 sits at x = -48, cut at the left.
    const int first = std::max(0, int(std::floor(_offset / s)));
    const int last = std::min(n - 1, int(std::floor((_offset + _strip->width()) / s)));
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (it.key() < first || it.key() > last) {
            it.value()->deleteLater();
            // deleteLater waits for the event loop, so the card is also hidden now and is not
            // painted at its old place meanwhile.
            it.value()->hide();
            it = _cards.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last && n > 0; ++i) {
        QWidget* card = _cards.value(i);
        if (!card) {
            card = makeCard(i);
            _cards.insert(i, card);
        }
        // The position is rounded, since the offset is fractional during animations and touchpad
        // scrolling.
        card->setGeometry(int(std::round(i * s - _offset)), 0, kCardWidth, cardHeight());
        card->show();
    }
}
