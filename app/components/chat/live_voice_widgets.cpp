/*
 * Draws the live-voice animations by hand. Each widget owns a repeating kit::Animation set up by
 * makeLoop, whose value changes trigger repaints, and paintEvent turns the current value into bar
 * heights through a static barHeight. LiveWaveform adds a second, one-shot animation as an
 * idle-to-active fade: its value is the paint opacity, and when it ends the widget collapses.
 * updateRunning keeps the bar loop going only while the waveform is active or fading. LiveForm
 * builds the live row and reapplies its text and colours through applyLook whenever the speaking
 * or dark state changes.
 */
#include "components/chat/live_voice_widgets.h"

#include "components/chat/chat_icon_button.h"
#include "components/chat/chat_texts.h"
#include "app/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
constexpr QRgb kGrey = 0xFF9CA3AF;
constexpr QRgb kBlue = 0xFF3B82F6;

// A forward-only repeating controller that draws frames only while its widget can be seen.
void makeLoop(kit::Animation& controller, int ms, QWidget* owner) {
    controller.setDuration(ms);
    controller.setRepeating(true);
    controller.runOnlyWhileSeen(owner);
    // The owner is the connection's context, so the repaint link ends when the widget is
    // destroyed.
    QObject::connect(&controller, &kit::Animation::valueChanged, owner, qOverload<>(&QWidget::update));
}

// The centre text: elided at the right when the row is narrow, so the waveform and the stop button
// keep their room.
class ElidedText : public QWidget {
public:
    using QWidget::QWidget;
    void setText(const QString& text) {
        _text = text;
        setAccessibleName(text);
        update();
    }
    void setColor(const QColor& color) {
        _color = color;
        update();
    }
    QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(_text), fontMetrics().height()); }
    // A zero minimum width lets the layout squeeze the text to nothing, with paintEvent eliding
    // what no longer fits.
    QSize minimumSizeHint() const override { return QSize(0, fontMetrics().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(_color);
        p.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(_text, Qt::ElideRight, width()));
    }

private:
    QString _text;
    QColor _color;
};
}  // namespace

// ---- AnimatedWaveform -----------------------------------------------------------------------------------

AnimatedWaveform::AnimatedWaveform(QColor color, QWidget* parent) : QWidget(parent), _color(color), _controller(this) {
    // The one-second loop starts at once. The fixed size comes from sizeHint, where 4 × 6.2 = 24.8
    // is truncated to 24.
    makeLoop(_controller, 1000, this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    _controller.forward();
}

double AnimatedWaveform::barHeight(int i, double v) {
    static constexpr double k[4] = {14, 18, 12, 16};
    // Each bar is at least 6 px, plus k[i] times a sine mapped into 0..1. The phase step of 2.5
    // per bar keeps the bars out of step. For i = 0 and v = 0: 6 + 14 × 0.5 = 13. The tallest
    // reach, 6 + 18 = 24, fits the 24 px height.
    return 6 + k[i] * (0.5 + 0.5 * std::sin(2.5 * i + 6.28 * v));
}

void AnimatedWaveform::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    double x = 0;
    for (int i = 0; i < 4; ++i) {
        const double h = barHeight(i, _controller.value());
        // Each bar gets 1.5 px of space on both sides, so one bar spans 6.2 px.
        x += 1.5;
        p.drawRoundedRect(QRectF(x, (height() - h) / 2, 3.2, h), 1.6, 1.6);
        x += 3.2 + 1.5;
    }
}

// ---- LiveWaveform ----------------------------------------------------------------------------------------

LiveWaveform::LiveWaveform(QWidget* parent) : QWidget(parent), _controller(this), _switch(this) {
    makeLoop(_controller, 1400, this);
    _switch.setDuration(kSwitchMs);
    setObjectName(u"liveWaveform"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Height 0 while idle, so the waveform takes no room above the input box.
    setFixedHeight(0);
    connect(&_switch, &kit::Animation::valueChanged, this, qOverload<>(&QWidget::update));
    // After a fade-out the widget collapses. After a fade-in it keeps its height.
    connect(&_switch, &kit::Animation::finished, this, [this] {
        if (!_active) setFixedHeight(0);
        updateRunning();
    });
}

QString LiveWaveform::key() const { return _active ? u"live_waveform_active"_s : u"live_waveform_idle"_s; }

void LiveWaveform::setActive(bool active) {
    if (_active == active) return;
    _active = active;
    if (active) {
        // The height is set before the fade-in starts, so there is room to draw. On the way out it
        // stays until the reverse run finishes.
        setFixedHeight(kHeight);
        _switch.forward();
    } else {
        _switch.reverse();
    }
    updateRunning();
}

void LiveWaveform::setDark(bool dark) {
    _dark = dark;
    update();
}

// The envelope peaks at bar 19 and falls with the fourth power of the distance, never below 0.1.
// For bar 19 at v = 0: reach 80, a 0.3, b 1, so the height is 80 × 0.7 = 56. For bar 0: reach
// 18.8, so about 13.2.
double LiveWaveform::barHeight(int i, double v) {
    const double t = 2 * M_PI * v;
    const double d = std::abs(i - 19) / 19.0;
    const double envelope = std::max(0.1, 1 - std::pow(d, 4));
    const double reach = 68 * envelope + 12;
    const double phase = t + 0.28 * i;
    const double a = (0.5 + 0.5 * std::sin(phase)) * 0.6;
    const double b = 0.7 + 0.3 * std::cos(0.7 * phase);
    return std::clamp(reach * (a * b + 0.4), 6.0, 95.0);
}

void LiveWaveform::updateRunning() {
    // The bars move only while someone can see them (their controller holds its frames till then).
    const bool run = _active || _switch.isRunning();
    // forward is called only when the loop is stopped, so a running loop is not restarted from
    // zero.
    if (run && !_controller.isRunning()) _controller.forward();
    if (!run) _controller.stop();
}

void LiveWaveform::paintEvent(QPaintEvent*) {
    const double opacity = _switch.value();
    // Nothing is drawn while fully faded out or collapsed.
    if (opacity <= 0 || height() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    const QRectF area(0, 0, width(), kHeight);
    QLinearGradient wash(area.bottomLeft(), area.topLeft());
    wash.setColorAt(0, _dark ? QColor::fromRgba(0x1AFFFFFF) : QColor::fromRgba(0x1A000000));
    wash.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(area, wash);

    // A 3.5 px bar plus 2.2 px on each side gives a pitch of 7.9, so 38 bars span 300.2 px. On a
    // 400 px widget the first bar starts at 49.9 + 2.2 = 52.1.
    const double pitch = 3.5 + 2 * 2.2;
    double x = (width() - kBars * pitch) / 2 + 2.2;
    const double v = _controller.value();
    QColor glow = QColor::fromRgba(kBlue);
    for (int i = 0; i < kBars; ++i, x += pitch) {
        const double h = barHeight(i, v);
        const QRectF bar(x, (kHeight - h) / 2, 3.5, h);
        // The glow: alpha 0.65 fading out over the blur radius (6) around a bar grown by the spread.
        for (int ring = 6; ring >= 1; --ring) {
            // The rings are drawn outermost first, with alpha rising inward from about 0.017 at
            // ring 6 to about 0.100 at ring 1.
            glow.setAlphaF(float(0.65 * 0.18 * (1.0 - ring / 7.0)));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            const double g = 0.5 + ring;
            p.drawRoundedRect(bar.adjusted(-g, -g, g, g), 4 + g, 4 + g);
        }
        QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
        fill.setColorAt(0, QColor::fromRgba(0xFF93C5FD));
        fill.setColorAt(0.5, QColor::fromRgba(kBlue));
        fill.setColorAt(1, QColor::fromRgba(0xFF1D4ED8));
        p.setBrush(fill);
        p.drawRoundedRect(bar, 4, 4);
    }
}

// ---- LiveForm ------------------------------------------------------------------------------------------

LiveForm::LiveForm(std::function<void()> onStop, QWidget* parent) : QWidget(parent) {
    setObjectName(u"liveForm"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    // Two inactive icons: the add menu's plus and the microphone.
    auto* plus = new ChatIconButton(u":/svgs/chat/plus.svg"_s, 18, QColor::fromRgba(kGrey), 18, this);
    // The plus and microphone only show state; mouse events pass through them.
    plus->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* mic = new ChatIconButton(u":/svgs/chat/mic.svg"_s, 18, QColor::fromRgba(kGrey), 18, this);
    mic->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(plus);
    row->addSpacing(12);
    row->addWidget(mic);
    auto* centre = new ElidedText(this);
    centre->setObjectName(u"liveText"_s);
    QFont f = AppTheme::current().font(13.5);
    f.setWeight(QFont::Medium);
    centre->setFont(f);
    // The Ignored policy with stretch 1 lets the text take the leftover width and shrink below its
    // own text width.
    centre->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _centre = centre;
    row->addWidget(centre, 1);
    _waveform = new AnimatedWaveform(QColor::fromRgba(0xFF327EFA), this);
    row->addWidget(_waveform);
    row->addSpacing(10);
    auto* stop = new ChatIconButton(u":/svgs/chat/stop.svg"_s, 16, QColor::fromRgba(kBlue), 28, this);
    stop->setObjectName(u"liveStop"_s);
    stop->setAccessibleName(u"Stop live voice"_s);
    // The callback moves into the lambda, and an empty one is ignored.
    connect(stop, &QAbstractButton::clicked, this, [onStop = std::move(onStop)] {
        if (onStop) onStop();
    });
    _stop = stop;
    row->addWidget(stop);
    // This first call sets the initial "thinking" text and colours.
    applyLook();
}

void LiveForm::setSpeaking(bool speaking) {
    _speaking = speaking;
    applyLook();
}

void LiveForm::setDark(bool dark) {
    _dark = dark;
    applyLook();
}

void LiveForm::applyLook() {
    _text = chatText(this, _speaking ? u"vornix_speaking" : u"vornix_thinking");
    // These casts rely on the constructor having stored an ElidedText and a ChatIconButton in
    // these fields.
    auto* centre = static_cast<ElidedText*>(_centre);
    centre->setText(_text);
    centre->setColor(_dark ? QColor::fromRgba(0xFFC4CAD4) : QColor::fromRgba(0xFF64748B));
    static_cast<ChatIconButton*>(_stop)->setCircle(_dark ? QColor::fromRgba(0x1A3B82F6) : QColor::fromRgba(0xFFEFF6FF),
                                                   QColor::fromRgba(0xFF60A5FA), 1.2);
}
