/*
 * Paints the shared button by hand on top of kit::BusyButton: a rounded fill, optional inner
 * shadows, a border, and then the busy text, a busy indicator, custom content or the label. The
 * outer shadow is a QGraphicsDropShadowEffect that updateShadowEffect adds or removes whenever the
 * background or the shadow flag changes, while the inner shadows are painted anew each time. An
 * optional content widget replaces the label. It is reparented, made transparent to mouse events,
 * centred on every resize and hidden while the button is busy.
 */
#include "app/components/form/custom_button.h"

#include "app/theme/app_theme.h"
#include "kit/overlay/size_units.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

namespace {
// An inner shadow: colour spread inward from the edge of path, shifted by offset, fading over blur.
void paintInnerShadow(QPainter& p, const QPainterPath& path, QPointF offset, double blur, const QColor& color) {
    p.save();
    p.setClipPath(path);
    // Translating after clipping shifts the strokes but not the clip, so one edge gets more shadow
    // than the opposite one.
    p.translate(offset);
    // The shadow is a stack of strokes along the clipped outline, each wider and fainter than the
    // last, so only their inner halves show. With blur 8 there are 5 steps: step 0 is 3.2 wide at
    // alpha × 0.44, and step 4 is 16 wide at alpha × 0.088.
    const int steps = qMax(1, int(blur / 1.5));
    for (int i = 0; i < steps; ++i) {
        QColor c = color;
        c.setAlphaF(color.alphaF() * (1.0 - double(i) / steps) / steps * 2.2);
        QPen pen(c, 2.0 * (i + 1) * blur / steps);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();
}
}  // namespace

CustomButton::CustomButton(const QString& label, QWidget* parent) : kit::BusyButton(parent), _label(label) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setText(label);
    setAccessibleName(label);
    updateShadowEffect();
    // Content is hidden while busy, so that the busy label or indicator painted underneath shows
    // through.
    connect(this, &kit::BusyButton::busyChanged, this, [this](bool busy) {
        if (_content) _content->setVisible(!busy);
    });
}

void CustomButton::setLabel(const QString& label) {
    _label = label;
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

void CustomButton::setContent(QWidget* content) {
    // The button owns its content, so any previous content is deleted before the new one is taken.
    // Passing nullptr removes the content and brings back the label.
    delete _content;
    _content = content;
    if (_content) {
        _content->setParent(this);
        // Clicks pass through the content to the button itself.
        _content->setAttribute(Qt::WA_TransparentForMouseEvents);
        _content->setVisible(!isBusy());
        placeContent();
    }
    updateGeometry();
    update();
}

void CustomButton::setBackgroundColor(const QColor& color) {
    _background = color;
    updateShadowEffect();
    update();
}
void CustomButton::setLabelColor(const QColor& color) { _labelColor = color; update(); }
void CustomButton::setBorderColor(const QColor& color) { _borderColor = color; update(); }
void CustomButton::setBorderWidth(double width) { _borderWidth = width; update(); }
void CustomButton::setRadius(double radius) { _radius = radius; update(); }

void CustomButton::setShadow(bool on) {
    _shadow = on;
    updateShadowEffect();
    update();
}

void CustomButton::setDisabled(bool disabled) { setEnabled(!disabled); }

QColor CustomButton::backgroundColor() const {
    // An invalid colour means none was set. The theme's primary fill is then read at paint time,
    // so it follows theme changes.
    return _background.isValid() ? _background : AppTheme::current().primaryFill;
}

QColor CustomButton::effectiveBackground() const {
    QColor c = backgroundColor();
    // A disabled button keeps its hue but draws at 60 % of the colour's own alpha.
    if (!isEnabled()) c.setAlphaF(c.alphaF() * 0.6);
    return c;
}

bool CustomButton::drawsShadow() const {
    // The shadows belong to a filled button: around an outlined one they blur its outline into a ring.
    return _shadow && backgroundColor().alpha() > 0;
}

void CustomButton::updateShadowEffect() {
    if (!drawsShadow()) {
        // setGraphicsEffect deletes the effect it replaces, so this also frees an earlier drop
        // shadow.
        setGraphicsEffect(nullptr);
        return;
    }
    // An existing effect is kept rather than rebuilt, because its settings never vary.
    if (graphicsEffect()) return;
    // The outer shadow: #2154A7 at 24 %, offset (0, 4), blur 12.
    auto* effect = new QGraphicsDropShadowEffect(this);
    effect->setColor(QColor(0x21, 0x54, 0xA7, int(0.24 * 255)));
    effect->setOffset(0, 4);
    effect->setBlurRadius(12);
    setGraphicsEffect(effect);
}

QSize CustomButton::sizeHint() const {
    // The height follows kit::SizeUnits::sh(6.1) but is never below 36. The width is 48 pixels of
    // padding plus the width of the content, or of the label in the 15.2 demi-bold font.
    const int h = qMax(36, qRound(kit::SizeUnits::sh(6.1)));
    int w = 48;
    if (_content) w += _content->sizeHint().width();
    else w += QFontMetrics(AppTheme::current().font(15.2, QFont::DemiBold)).horizontalAdvance(_label);
    return QSize(w, h);
}

// The minimum width is only the padding, so a layout may squeeze the label.
QSize CustomButton::minimumSizeHint() const { return QSize(48, sizeHint().height()); }

void CustomButton::placeContent() {
    if (!_content) return;
    // The content keeps its preferred size, shrunk to the button's size if it is larger, and is
    // centred.
    const QSize s = _content->sizeHint().boundedTo(size());
    _content->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
}

void CustomButton::resizeEvent(QResizeEvent*) { placeContent(); }

void CustomButton::changeEvent(QEvent* event) {
    // Repaints on enable changes because the fill's alpha depends on isEnabled.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) update();
    kit::BusyButton::changeEvent(event);
}

void CustomButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The path is inset by half the border width, so the stroke stays inside the widget.
    const double inset = _borderWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, _radius, _radius);

    // Fill, inner shadows and border are drawn in that order. The busy text, indicator or label
    // goes on top of them.
    p.fillPath(path, effectiveBackground());
    if (drawsShadow()) {
        paintInnerShadow(p, path, QPointF(0, 2), 8, QColor(0x6C, 0xA4, 0xFF));
        paintInnerShadow(p, path, QPointF(0, -1), 12, QColor(0x21, 0x54, 0xA7));
    }
    if (_borderWidth > 0) {
        p.setPen(QPen(_borderColor, _borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    // Busy text, when set, replaces both the indicator and the content.
    if (isBusy() && !_busyLabel.isEmpty()) {
        p.setPen(_labelColor);
        p.setFont(AppTheme::current().font(15.2, QFont::DemiBold));
        p.drawText(rect(), Qt::AlignCenter, _busyLabel);
        return;
    }
    if (isBusy()) {
        // The indicator is a centred square, 45 % of the height but at most 20 pixels.
        const double side = qMin(20.0, height() * 0.45);
        paintBusyIndicator(p, QRectF(0, 0, side, side).translated((width() - side) / 2, (height() - side) / 2), _labelColor);
        return;
    }
    // With content set, the content widget draws the middle itself.
    if (_content) return;
    p.setPen(_labelColor);
    p.setFont(AppTheme::current().font(15.2, QFont::DemiBold));
    p.drawText(rect(), Qt::AlignCenter, _label);
}
