/*
 * Lays languages out as scrolling rows of chips. InteractiveMarquees splits the list into at most
 * kMaxRows rows of near-equal length, with alternating directions, and re-emits each row's tapped
 * signal. Each InteractiveMarqueeRow measures its chips into widths and start positions whose
 * total with gaps is the period, and its scroll range covers kRepeats copies of that strip,
 * shifted by _offset. One shared Ticker advances every shown row, keeping each offset within a
 * middle band of its range. Pressing pauses a row, dragging moves it, and a release without a drag
 * reports the chip under the pointer. Selection changes animate a chip's box and, for settings
 * chips, its scale, while chips at rest are blitted from cached pictures drawn at whole and half
 * pixel positions.
 */
#include "app/components/language/interactive_marquees.h"

#include "app/theme/app_theme.h"
#include "kit/widgets/svg_icon.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kBlue = 0xFF327EFA;

// The same helper feeds measure and the paint functions, so measured widths match drawn text.
QFont chipFont(int px, int weight) {
    QFont f;
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The point size set afterwards overrides the 10 pixels that chipFont gives.
QFont badgeFont() {
    QFont f = chipFont(10, 700);
    f.setPointSizeF(7.2);   // about 9.5 pixels at the usual 96 dots per inch
    return f;
}

QColor alpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

QColor mix(const QColor& a, const QColor& b, double t) {
    // t is clamped to the two ends. In between, each channel, alpha included, is interpolated
    // linearly.
    if (t <= 0) return a;
    if (t >= 1) return b;
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
                            float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
}

// The usual ease-in-out of a settings chip's box.
QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// One 20 ms tick for every running row, so six rows cost one timer, not six. A row joins when it is
// shown and leaves when it is hidden or goes; the tick stops when no row is left.
class Ticker {
public:
    static Ticker& instance() {
        static Ticker* ticker = new Ticker;   // lives for the process; never torn down after the event loop
        return *ticker;
    }
    void add(InteractiveMarqueeRow* row) {
        // Adding a row twice is ignored, but the call still re-arms the tick.
        if (std::find(_rows.begin(), _rows.end(), row) == _rows.end()) _rows.push_back(row);
        arm();
    }
    void remove(InteractiveMarqueeRow* row) {
        // Removing a row that is not in the list does nothing. The timer stops when the last row
        // leaves.
        std::erase(_rows, row);
        if (_rows.empty()) _timer.stop();
    }
    bool has(const InteractiveMarqueeRow* row) const {
        return std::find(_rows.begin(), _rows.end(), row) != _rows.end();
    }

private:
    void arm() {
        // A test may have put another clock in place since the tick was armed: arm it on this one.
        if (_timer.isActive() && _armedOn == &kit::clock()) return;
        _armedOn = &kit::clock();
        _timer.start(InteractiveMarqueeRow::kTickMs, [this] { fire(); });
    }
    void fire() {
        // Looping over a copy, with a fresh membership check, lets rows join or leave during the
        // pass without breaking the loop. A row removed meanwhile is not ticked.
        const std::vector<InteractiveMarqueeRow*> rows = _rows;
        for (InteractiveMarqueeRow* row : rows)
            if (has(row)) row->tick();
        // The tick is started again after each pass while rows remain, on whatever clock is
        // current at that moment.
        if (!_rows.empty()) {
            _armedOn = &kit::clock();
            _timer.start(InteractiveMarqueeRow::kTickMs, [this] { fire(); });
        }
    }

    std::vector<InteractiveMarqueeRow*> _rows;
    kit::Timer _timer;
    const kit::Clock* _armedOn = nullptr;
};

}  // namespace

// There are min(n, maxRows) rows, each ceil(n / rows) long, and the last row takes what is left.
// With n = 14 and maxRows = 6 the length is 3, giving rows of 3, 3, 3, 3 and 2. That is five rows,
// because the rounded-up length can use fewer rows than allowed.
QList<int> InteractiveMarquees::_getChunks(int n, int maxRows) {
    QList<int> rows;
    // Empty input, or no rows allowed, gives an empty list.
    if (n <= 0 || maxRows <= 0) return rows;
    const int count = std::min(n, maxRows);
    const int length = (n + count - 1) / count;
    for (int start = 0; start < n; start += length) rows << std::min(length, n - start);
    return rows;
}

InteractiveMarquees::InteractiveMarquees(QWidget* parent) : QWidget(parent) {
    setObjectName(u"InteractiveMarquees"_s);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(kRowGap);
}

void InteractiveMarquees::setLanguages(const QList<LanguageModel>& languages, const QList<LanguageModel>& selected) {
    // The same languages keep their rows (and where they have drifted to); only the marks change.
    if (languages == _languages && !_rows.isEmpty()) {
        for (InteractiveMarqueeRow* r : std::as_const(_rows)) r->setSelected(selected);
        return;
    }
    _languages = languages;
    // Old rows are deleted outright, and their destructors take them off the Ticker.
    for (InteractiveMarqueeRow* r : std::as_const(_rows)) delete r;
    _rows.clear();
    int start = 0;
    const QList<int> chunks = _getChunks(int(languages.size()), kMaxRows);
    for (int i = 0; i < chunks.size(); ++i) {
        // Odd rows run backward, so neighbouring rows drift in opposite directions.
        auto* row = new InteractiveMarqueeRow(languages.mid(start, chunks[i]), selected, i % 2 == 1, this);
        row->setObjectName(u"marqueeRow"_s + QString::number(i));
        start += chunks[i];
        connect(row, &InteractiveMarqueeRow::tapped, this, &InteractiveMarquees::tapped);
        layout()->addWidget(row);
        _rows << row;
    }
}

InteractiveMarqueeRow::InteractiveMarqueeRow(QList<LanguageModel> languages, QList<LanguageModel> selected, bool backward,
                                             QWidget* parent, Chip chip)
    : QWidget(parent), _chip(chip), _languages(std::move(languages)), _selected(std::move(selected)), _backward(backward) {
    // The height is fixed by chip kind, and the row stretches across the available width.
    setFixedHeight(chip == Chip::Registration ? kRegistrationHeight : kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The theme is sampled once here, and changeEvent notices later switches.
    _dark = AppTheme::isDark();
    measure();
}

InteractiveMarqueeRow::~InteractiveMarqueeRow() { Ticker::instance().remove(this); }

bool InteractiveMarqueeRow::isRunning() const { return Ticker::instance().has(this); }

void InteractiveMarqueeRow::setSelected(const QList<LanguageModel>& selected) {
    // The old marks are kept so that only chips whose mark flipped are animated. measure
    // recomputes both the marks and the widths.
    const QList<bool> before = _on;
    _selected = selected;
    measure();
    for (int i = 0; i < _on.size() && i < before.size(); ++i)
        if (_on[i] != before[i]) animate(i, _on[i]);
    update();
}

bool InteractiveMarqueeRow::selected(const LanguageModel& language) const {
    if (_chip == Chip::Registration) return _selected.contains(language);
    return std::any_of(_selected.begin(), _selected.end(),
                       [&](const LanguageModel& s) { return s.languageCode == language.languageCode; });
}

void InteractiveMarqueeRow::measure() {
    _widths.clear();
    _starts.clear();
    _on.clear();
    _period = 0;
    const QFontMetrics badge(badgeFont());
    const QFontMetrics code(chipFont(8, 500));
    const QFontMetrics name14(chipFont(14, 500));
    const QFontMetrics name13(chipFont(13, 500));
    const QFontMetrics name13Bold(chipFont(13, 700));
    for (const LanguageModel& l : std::as_const(_languages)) {
        const bool on = selected(l);
        // A country code counts only when it is present and non-empty.
        const bool hasCode = l.countryCode && !l.countryCode->isEmpty();
        const QString label = l.name.value_or(QString());
        int w = 0;
        if (_chip == Chip::Registration) {
            // A registration chip is 16 pixels of padding on each side around the name at 14 px. A
            // code adds its upper-cased width plus a 6-pixel gap.
            w = 16 + name14.horizontalAdvance(label) + 16;
            if (hasCode) w += code.horizontalAdvance(l.countryCode->toUpper()) + 6;
        } else {
            // These sums must match the steps of paintSettingsChip: 14 pixels of padding on each
            // side, a badge of code width + 12 plus a 6-pixel gap, the name (bold when selected),
            // and a 14-pixel check after a 6-pixel gap when selected. A selected chip with a
            // 20-pixel code and a 60-pixel bold name is 14 + 38 + 60 + 20 + 14 = 146.
            w = 14;
            if (hasCode) w += badge.horizontalAdvance(*l.countryCode) + 12 + 6;
            w += (on ? name13Bold : name13).horizontalAdvance(label);
            if (on) w += 6 + 14;
            w += 14;
        }
        _on << on;
        _starts << int(_period);
        _widths << w;
        // A gap follows every chip, the last included, so the period is the full length of one
        // copy of the strip and successive copies stay kGap apart.
        _period += w + kGap;
    }
    // Motions are kept across re-measures while the count is unchanged, so animations in flight
    // carry on.
    if (_motions.size() != size_t(_languages.size())) _motions.resize(size_t(_languages.size()));
    // Widths or marks may have changed, so every cached picture is dropped.
    dropPictures();
}

void InteractiveMarqueeRow::dropPictures() {
    // Each chip gets an empty pair of slots, one per phase. picture() draws them on demand.
    _pictures.clear();
    _pictures.resize(size_t(_languages.size()));
}

double InteractiveMarqueeRow::extent() const {
    if (_languages.isEmpty()) return 0;
    // The scroll range is kRepeats copies of the strip, minus the trailing gap and minus the
    // visible width. It is zero when the strip fits in view.
    return std::max(0.0, _period * kRepeats - kGap - width());
}

void InteractiveMarqueeRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_started) {
        // After the first frame: start from the middle so both ways have room.
        _started = true;
        // A row whose strip fits in view keeps offset 0 and never moves.
        if (extent() > 0) _offset = extent() / 2;
    }
    // Every show rejoins the tick, and hideEvent leaves it.
    Ticker::instance().add(this);
}

void InteractiveMarqueeRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int before = event->oldSize().width();
    if (!_started || before <= 0 || extent() <= 0) return;
    // The strip stays centred on the same point: half the change on each side.
    _offset = std::clamp(_offset + (before - width()) / 2.0, 0.0, extent());
}

void InteractiveMarqueeRow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Ticker::instance().remove(this);
}

void InteractiveMarqueeRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::StyleChange) {
        // These events are treated as chances that the theme changed. The pictures are redrawn
        // only if the dark or light look actually flipped.
        const bool dark = AppTheme::isDark();
        if (dark != _dark) {
            _dark = dark;
            dropPictures();
        }
        update();
    }
}

void InteractiveMarqueeRow::tick() {
    const double max = extent();
    // A row paused by a press, or one with nothing to scroll, keeps its offset.
    if (_paused || max <= 0) return;
    if (!_backward) {
        _offset += kStep;
        // Forward rows run between 40 % and 90 % of the range, and backward rows between 60 % and
        // 10 %. With a range of 1000, a forward offset reaching 900 jumps back to 400.
        if (_offset >= 0.9 * max) _offset = 0.4 * max;
    } else {
        _offset -= kStep;
        if (_offset <= 0.1 * max) _offset = 0.6 * max;
    }
    // Only the band the chips are drawn in changes; the row's margins above and below stay as they are.
    update(0, pictureTop(), width(), pictureHeight());
}

int InteractiveMarqueeRow::languageAt(double x) const {
    if (_languages.isEmpty() || _period <= 0) return -1;
    // The position is folded into one period. fmod is negative for x left of the widget plus
    // offset, hence the correction.
    double pos = std::fmod(x + _offset, _period);
    if (pos < 0) pos += _period;
    for (int i = 0; i < _widths.size(); ++i) {
        if (pos < _widths[i]) return i;
        // Steps past chip i and the gap after it. A position that lands in the gap hits no chip.
        pos -= _widths[i] + kGap;
        if (pos < 0) return -1;   // in the gap
    }
    return -1;
}

QRect InteractiveMarqueeRow::chipRect(int index) const {
    if (index < 0 || index >= _widths.size() || _period <= 0) return {};
    // The first turn whose copy of the chip lies fully in view.
    double x = _starts[index] - std::fmod(_offset, _period);
    while (x < 0) x += _period;
    // A chip whose copy would be cut by the right edge gets an empty rectangle, which callers test
    // with isEmpty.
    if (x + _widths[index] > width()) return {};
    const int h = int(chipHeight());
    return QRect(int(std::ceil(x)), (height() - h) / 2, _widths[index] - 1, h);
}

// Returns the first chip with this name that is fully in view. Chips without a name match an empty
// string.
QRect InteractiveMarqueeRow::rectOfText(const QString& name) const {
    for (int i = 0; i < _languages.size(); ++i)
        if (_languages[i].name.value_or(QString()) == name)
            if (const QRect r = chipRect(i); !r.isEmpty()) return r;
    return {};
}

void InteractiveMarqueeRow::mousePressEvent(QMouseEvent* e) {
    // A press pauses the tick until release and records where the drag starts.
    _paused = true;
    _pressX = e->position().x();
    _pressOffset = _offset;
    _dragged = false;
}

void InteractiveMarqueeRow::mouseMoveEvent(QMouseEvent* e) {
    const double dx = e->position().x() - _pressX;
    // A move of up to 4 pixels still counts as a tap. Once past that, the gesture stays a drag
    // until release.
    if (std::abs(dx) > 4) _dragged = true;
    if (_dragged) {
        // Dragging right lowers the offset, so the strip follows the pointer. The offset stays
        // within the scroll range.
        _offset = std::clamp(_pressOffset - dx, 0.0, extent());
        update();
    }
}

void InteractiveMarqueeRow::mouseReleaseEvent(QMouseEvent* e) {
    _paused = false;
    // A drag, or a release outside the row, reports nothing. The row only emits tapped and leaves
    // the selection to whoever handles the signal.
    if (_dragged || !rect().contains(e->position().toPoint())) return;
    const int i = languageAt(e->position().x());
    if (i >= 0) Q_EMIT tapped(_languages[i]);
}

void InteractiveMarqueeRow::animate(int index, bool on) {
    ChipMotion& m = _motions[size_t(index)];
    // Animations are created on a chip's first change and then kept. Their start value is the old
    // state, so the first run goes from the opposite end.
    if (!m.box) {
        m.box = std::make_unique<kit::Animation>();
        m.box->setDuration(kBoxMs);
        // Only settings chips get the ease curve and the scale animation. Registration chips
        // animate only their box.
        if (_chip == Chip::Settings) m.box->setCurve(easeInOut());
        m.box->setValue(on ? 0.0 : 1.0);
        connect(m.box.get(), &kit::Animation::valueChanged, this, [this] { update(); });
        connect(m.box.get(), &kit::Animation::finished, this, [this] { update(); });
        if (_chip == Chip::Settings) {
            m.scale = std::make_unique<kit::Animation>();
            m.scale->setDuration(kScaleMs);
            m.scale->setValue(on ? 0.0 : 1.0);
            connect(m.scale.get(), &kit::Animation::valueChanged, this, [this] { update(); });
            connect(m.scale.get(), &kit::Animation::finished, this, [this] { update(); });
        }
    }
    // From wherever the chip stands now, towards its new look.
    if (on) {
        m.box->forward();
        if (m.scale) m.scale->forward();
    } else {
        m.box->reverse();
        if (m.scale) m.scale->reverse();
    }
}

bool InteractiveMarqueeRow::moving(int index) const {
    const ChipMotion& m = _motions[size_t(index)];
    // A moving chip is painted live on every frame instead of from its cached pictures.
    return (m.box && m.box->isRunning()) || (m.scale && m.scale->isRunning());
}

double InteractiveMarqueeRow::chipBox(int index) const {
    if (index < 0 || index >= _on.size()) return 0;
    const ChipMotion& m = _motions[size_t(index)];
    // Without an animation the box is fully on or fully off. Otherwise it is the animation's
    // curved value.
    return m.box ? m.box->curved() : (_on[index] ? 1.0 : 0.0);
}

double InteractiveMarqueeRow::chipScale(int index) const {
    if (_chip != Chip::Settings || index < 0 || index >= _on.size()) return 1.0;
    const ChipMotion& m = _motions[size_t(index)];
    const double t = m.scale ? m.scale->value() : (_on[index] ? 1.0 : 0.0);
    // The scale runs from 1 to kSelectedScale as t goes from 0 to 1. Registration chips always
    // stay at 1.
    return 1.0 + (kSelectedScale - 1.0) * t;
}

int InteractiveMarqueeRow::pad(int index) const {
    // Room for the grown chip and its shadow.
    return int(std::ceil(_widths[index] * (kSelectedScale - 1.0) / 2.0)) + 2;
}

// The band starts 2 pixels above the chip. Its height adds 2 above and 2 below, 3 for the shadow
// drawn 3 pixels lower, and 1 more.
int InteractiveMarqueeRow::pictureTop() const { return int(std::floor((height() - chipHeight()) / 2.0)) - 2; }

int InteractiveMarqueeRow::pictureHeight() const { return int(chipHeight()) + 2 * 2 + 3 + 1; }

const QPixmap& InteractiveMarqueeRow::picture(int index, int phase) {
    QPixmap& pm = _pictures[size_t(index)][size_t(phase)];
    const qreal dpr = devicePixelRatioF();
    // A picture is redrawn when it is missing or when the device pixel ratio has changed.
    if (pm.isNull() || pm.devicePixelRatio() != dpr) {
        // Only the chip's band of the row (with room for the grown chip and its shadow): less to blend.
        const QSize size(_widths[index] + 2 * pad(index) + 1, pictureHeight());
        pm = QPixmap(size * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Painting in row coordinates, shifted up by the band's top, lets paintChip draw here
        // exactly as it does on the row.
        p.translate(0, -pictureTop());
        // The chip sits pad pixels in, plus half a pixel for phase 1. The picture captures box and
        // scale as they are now, and is used only while the chip is not moving.
        paintChip(p, index, pad(index) + 0.5 * phase, chipBox(index), chipScale(index));
    }
    return pm;
}

void InteractiveMarqueeRow::paintEvent(QPaintEvent* event) {
    if (_languages.isEmpty() || _period <= 0) return;
    QPainter p(this);
    const QRect area = event->rect();
    const int n = int(_languages.size());
    // Chips stand at whole or half pixels: each comes as one of its two pictures, blitted whole.
    for (double turn = -std::fmod(_offset, _period); turn <= area.right(); turn += _period) {
        for (int i = 0; i < n; ++i) {
            const double x = turn + _starts[i];
            // Chips within a copy run left to right, so the first chip beyond the area ends that
            // copy.
            if (x > area.right() + pad(i)) break;
            if (x + _widths[i] + pad(i) < area.left()) continue;
            if (moving(i)) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                paintChip(p, i, x, chipBox(i), chipScale(i));
                p.restore();
                continue;
            }
            // Positions round to the nearest half pixel: the whole part places the picture and the
            // half picks its phase. x = 37.3 rounds to 37.5, so it is drawn at 37 with phase 1.
            const double half = std::round(x * 2.0) / 2.0;
            const double whole = std::floor(half);
            p.drawPixmap(QPointF(whole - pad(i), pictureTop()), picture(i, half > whole ? 1 : 0));
        }
    }
}

void InteractiveMarqueeRow::paintChip(QPainter& p, int index, double x, double box, double scale) const {
    const LanguageModel& l = _languages[index];
    // The chip is centred vertically by chipHeight, the same way as in chipRect and pictureTop.
    const QRectF r(x, (height() - chipHeight()) / 2.0, _widths[index], chipHeight());
    if (_chip == Chip::Registration)
        paintRegistrationChip(p, r, l, box);
    else
        paintSettingsChip(p, r, l, _on[index], box, scale);
}

void InteractiveMarqueeRow::paintSettingsChip(QPainter& p, const QRectF& box, const LanguageModel& l, bool on, double t,
                                              double scale) const {
    const QColor blue = QColor::fromRgba(kBlue);
    p.save();
    // Scales about the chip's centre, so it grows evenly in every direction.
    if (scale != 1.0) {
        p.translate(box.center());
        p.scale(scale, scale);
        p.translate(-box.center());
    }
    if (t > 0) {   // a soft shadow below, coming in with the box
        QPainterPath shadow;
        shadow.addRoundedRect(box.translated(0, 3), 30, 30);
        p.fillPath(shadow, alpha(blue, 0.12 * t));
    }
    QPainterPath chip;
    chip.addRoundedRect(box, 30, 30);
    const QColor plainFill = _dark ? alpha(Qt::white, 0.04) : QColor(0xF3, 0xF4, 0xF6);
    const QColor plainBorder = _dark ? alpha(Qt::white, 0.08) : QColor(0xE5, 0xE7, 0xEB);
    // t blends the plain fill and border towards blue, and the border widens from 1 to 1.8.
    p.fillPath(chip, mix(plainFill, alpha(blue, 0.08), t));
    p.setPen(QPen(mix(plainBorder, blue, t), 1.0 + 0.8 * t));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chip);
    double cx = box.left() + 14;
    if (l.countryCode && !l.countryCode->isEmpty()) {
        p.setFont(badgeFont());
        const int bw = QFontMetrics(badgeFont()).horizontalAdvance(*l.countryCode) + 12;
        QRectF badge(cx, box.center().y() - 9, bw, 18);
        QPainterPath b;
        b.addRoundedRect(badge, 6, 6);
        // Badge and name colours follow the final mark, not t, so they switch at once while the
        // box fades.
        p.fillPath(b, on ? alpha(blue, 0.15) : (_dark ? alpha(Qt::white, 0.10) : QColor(0xF3, 0xF4, 0xF6)));
        p.setPen(on ? blue : (_dark ? alpha(Qt::white, 0.6) : QColor(0x6B, 0x72, 0x80)));
        p.drawText(badge, Qt::AlignCenter, *l.countryCode);
        cx += bw + 6;
    }
    p.setFont(chipFont(13, on ? 700 : 500));
    p.setPen(on ? blue : (_dark ? alpha(Qt::white, 0.7) : QColor(0x0F, 0x13, 0x1A)));
    const QString name = l.name.value_or(QString());
    const int nw = QFontMetrics(p.font()).horizontalAdvance(name);
    // The text box is 2 pixels wider than the measured name.
    p.drawText(QRectF(cx, box.top(), nw + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    if (on)
        p.drawPixmap(QPointF(cx + nw + 6, box.center().y() - 7),
                     kit::SvgIcon::render(u":/svgs/icons/check.svg"_s, {14, 14}, blue, p.device()->devicePixelRatioF()));
    p.restore();
}

void InteractiveMarqueeRow::paintRegistrationChip(QPainter& p, const QRectF& box, const LanguageModel& l, double t) const {
    const QColor fill(0xFC, 0xFD, 0xFE);
    QPainterPath chip;
    // Inset by half a pixel so that the 1-pixel stroke falls on whole pixels.
    chip.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    // An unselected chip fills at 20 % alpha, rising to full as t reaches 1, and its outline fades
    // in with t.
    p.fillPath(chip, alpha(fill, 0.2 + 0.8 * t));
    if (t > 0) p.strokePath(chip, QPen(alpha(QColor(0x9B, 0xBF, 0xF9), t), 1));
    // A chip not chosen is mostly see-through: on the dark look's night sky its texts are light.
    const QColor text = _dark && t < 0.5 ? QColor(0xCB, 0xD5, 0xE1) : QColor(0x62, 0x71, 0x88);
    double cx = box.left() + 16;
    if (l.countryCode && !l.countryCode->isEmpty()) {
        const QString code = l.countryCode->toUpper();
        p.setFont(chipFont(8, 500));
        p.setPen(text);
        const int cw = QFontMetrics(p.font()).horizontalAdvance(code);
        p.drawText(QRectF(cx, box.top(), cw + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, code);
        cx += cw + 6;
    }
    p.setFont(chipFont(14, 500));
    p.setPen(text);
    const QString name = l.name.value_or(QString());
    // The name takes the rest of the chip, up to its right edge.
    p.drawText(QRectF(cx, box.top(), box.right() - cx, box.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
}
