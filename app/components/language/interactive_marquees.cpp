#include "app/components/language/interactive_marquees.h"

#include "app/theme/app_theme.h"
#include "kit/widgets/svg_icon.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kBlue = 0xFF327EFA;

QFont chipFont(int px, int weight) {
    QFont f;
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QFont badgeFont() {
    QFont f = chipFont(10, 700);
    f.setPointSizeF(7.2);   // about 9.5 pixels at the usual 96 dots per inch
    return f;
}

QColor alpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

}  // namespace

QList<int> InteractiveMarquees::_getChunks(int n, int maxRows) {
    QList<int> rows;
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
    for (InteractiveMarqueeRow* r : std::as_const(_rows)) delete r;
    _rows.clear();
    int start = 0;
    const QList<int> chunks = _getChunks(int(languages.size()), kMaxRows);
    for (int i = 0; i < chunks.size(); ++i) {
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
    setFixedHeight(chip == Chip::Registration ? kRegistrationHeight : kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    _dark = AppTheme::isDark(this);
    measure();
}

InteractiveMarqueeRow::~InteractiveMarqueeRow() = default;

void InteractiveMarqueeRow::setSelected(const QList<LanguageModel>& selected) {
    _selected = selected;
    measure();
    update();
}

bool InteractiveMarqueeRow::selected(const LanguageModel& language) const {
    if (_chip == Chip::Registration) return _selected.contains(language);
    return std::any_of(_selected.begin(), _selected.end(),
                       [&](const LanguageModel& s) { return s.languageCode == language.languageCode; });
}

void InteractiveMarqueeRow::measure() {
    _widths.clear();
    _period = 0;
    const QFontMetrics badge(badgeFont());
    if (_chip == Chip::Registration) {
        const QFontMetrics code(chipFont(8, 500));
        const QFontMetrics name(chipFont(14, 500));
        for (const LanguageModel& l : _languages) {
            int w = 16 + name.horizontalAdvance(l.name.value_or(QString())) + 16;
            if (l.countryCode && !l.countryCode->isEmpty()) w += code.horizontalAdvance(l.countryCode->toUpper()) + 6;
            _widths << w;
            _period += w + kGap;
        }
        return;
    }
    for (const LanguageModel& l : _languages) {
        const bool on = selected(l);
        const QFontMetrics name(chipFont(13, on ? 700 : 500));
        int w = 14;
        if (l.countryCode && !l.countryCode->isEmpty()) w += badge.horizontalAdvance(*l.countryCode) + 12 + 6;
        w += name.horizontalAdvance(l.name.value_or(QString()));
        if (on) w += 6 + 14;
        w += 14;
        _widths << w;
        _period += w + kGap;
    }
}

double InteractiveMarqueeRow::extent() const {
    if (_languages.isEmpty()) return 0;
    return std::max(0.0, _period * kRepeats - kGap - width());
}

void InteractiveMarqueeRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_started) {
        // After the first frame: start from the middle so both ways have room.
        _started = true;
        if (extent() > 0) _offset = extent() / 2;
    }
    schedule();
}

void InteractiveMarqueeRow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _timer.stop();
}

void InteractiveMarqueeRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        _dark = AppTheme::isDark(this);
        update();
    }
}

void InteractiveMarqueeRow::schedule() {
    _timer.start(kTickMs, [this] {
        tick();
        if (isVisible()) schedule();
    });
}

void InteractiveMarqueeRow::tick() {
    const double max = extent();
    if (_paused || max <= 0) return;
    if (!_backward) {
        _offset += kStep;
        if (_offset >= 0.9 * max) _offset = 0.4 * max;
    } else {
        _offset -= kStep;
        if (_offset <= 0.1 * max) _offset = 0.6 * max;
    }
    update();
}

int InteractiveMarqueeRow::languageAt(double x) const {
    if (_languages.isEmpty() || _period <= 0) return -1;
    double pos = std::fmod(x + _offset, _period);
    if (pos < 0) pos += _period;
    for (int i = 0; i < _widths.size(); ++i) {
        if (pos < _widths[i]) return i;
        pos -= _widths[i] + kGap;
        if (pos < 0) return -1;   // in the gap
    }
    return -1;
}

QRect InteractiveMarqueeRow::chipRect(int index) const {
    if (index < 0 || index >= _widths.size() || _period <= 0) return {};
    double start = 0;
    for (int i = 0; i < index; ++i) start += _widths[i] + kGap;
    // The first turn whose copy of the chip lies fully in view.
    double x = start - std::fmod(_offset, _period);
    while (x < 0) x += _period;
    if (x + _widths[index] > width()) return {};
    const int h = int(chipHeight());
    return QRect(int(std::ceil(x)), (height() - h) / 2, _widths[index] - 1, h);
}

void InteractiveMarqueeRow::mousePressEvent(QMouseEvent* e) {
    _paused = true;
    _pressX = e->position().x();
    _pressOffset = _offset;
    _dragged = false;
}

void InteractiveMarqueeRow::mouseMoveEvent(QMouseEvent* e) {
    const double dx = e->position().x() - _pressX;
    if (std::abs(dx) > 4) _dragged = true;
    if (_dragged) {
        _offset = std::clamp(_pressOffset - dx, 0.0, extent());
        update();
    }
}

void InteractiveMarqueeRow::mouseReleaseEvent(QMouseEvent* e) {
    _paused = false;
    if (_dragged || !rect().contains(e->position().toPoint())) return;
    const int i = languageAt(e->position().x());
    if (i >= 0) Q_EMIT tapped(_languages[i]);
}

void InteractiveMarqueeRow::paintEvent(QPaintEvent*) {
    if (_languages.isEmpty() || _period <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue = QColor::fromRgba(kBlue);
    double x = -std::fmod(_offset, _period);
    int i = 0;
    while (x < width()) {
        const LanguageModel& l = _languages[i];
        const bool on = selected(l);
        const int w = _widths[i];
        if (x + w > 0 && _chip == Chip::Registration) {
            paintRegistrationChip(p, QRectF(x, (height() - chipHeight()) / 2.0, w, chipHeight()), l, on);
        } else if (x + w > 0) {
            p.save();
            QRectF box(x, (height() - 36) / 2.0, w, 36);
            if (on) {   // a touch larger, with a soft shadow below
                p.translate(box.center());
                p.scale(1.02, 1.02);
                p.translate(-box.center());
                QPainterPath shadow;
                shadow.addRoundedRect(box.translated(0, 3), 30, 30);
                p.fillPath(shadow, alpha(blue, 0.12));
            }
            QPainterPath chip;
            chip.addRoundedRect(box, 30, 30);
            p.fillPath(chip, on ? alpha(blue, 0.08) : (_dark ? alpha(Qt::white, 0.04) : QColor(0xF3, 0xF4, 0xF6)));
            p.setPen(on ? QPen(blue, 1.8) : QPen(_dark ? alpha(Qt::white, 0.08) : QColor(0xE5, 0xE7, 0xEB), 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(chip);
            double cx = x + 14;
            if (l.countryCode && !l.countryCode->isEmpty()) {
                p.setFont(badgeFont());
                const int bw = QFontMetrics(badgeFont()).horizontalAdvance(*l.countryCode) + 12;
                QRectF badge(cx, box.center().y() - 9, bw, 18);
                QPainterPath b;
                b.addRoundedRect(badge, 6, 6);
                p.fillPath(b, on ? alpha(blue, 0.15) : (_dark ? alpha(Qt::white, 0.10) : QColor(0xF3, 0xF4, 0xF6)));
                p.setPen(on ? blue : (_dark ? alpha(Qt::white, 0.6) : QColor(0x6B, 0x72, 0x80)));
                p.drawText(badge, Qt::AlignCenter, *l.countryCode);
                cx += bw + 6;
            }
            p.setFont(chipFont(13, on ? 700 : 500));
            p.setPen(on ? blue : (_dark ? alpha(Qt::white, 0.7) : QColor(0x0F, 0x13, 0x1A)));
            const QString name = l.name.value_or(QString());
            const int nw = QFontMetrics(p.font()).horizontalAdvance(name);
            p.drawText(QRectF(cx, box.top(), nw + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
            if (on)
                p.drawPixmap(QPointF(cx + nw + 6, box.center().y() - 7),
                             kit::SvgIcon::render(u":/svgs/icons/check.svg"_s, {14, 14}, blue, devicePixelRatioF()));
            p.restore();
        }
        x += w + kGap;
        i = (i + 1) % int(_languages.size());
    }
}

void InteractiveMarqueeRow::paintRegistrationChip(QPainter& p, const QRectF& box, const LanguageModel& l, bool on) const {
    const QColor fill(0xFC, 0xFD, 0xFE);
    QPainterPath chip;
    chip.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    p.fillPath(chip, on ? fill : alpha(fill, 0.2));
    if (on) p.strokePath(chip, QPen(QColor(0x9B, 0xBF, 0xF9), 1));
    const QColor text(0x62, 0x71, 0x88);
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
    p.drawText(QRectF(cx, box.top(), box.right() - cx, box.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
}
