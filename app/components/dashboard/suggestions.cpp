/*
 * Lays out prompt chips in centred, wrapping lines and reports which chip was tapped. Chip is a
 * pill with an icon and a label, fixed at its natural size, that repaints on hover and calls onTap
 * on a release inside it. Suggestions makes one chip per homerules::suggestions() entry and emits
 * chipTapped with that entry's index. layoutChips does two jobs: with apply false it only
 * measures, for heightForWidth and sizeHint; with apply true, from resizeEvent, it also places the
 * chips.
 */
#include "app/components/dashboard/suggestions.h"

#include "app/utils/home_rules.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {
class Chip : public QWidget {
public:
    Chip(const QString& icon, const QString& label, bool dark, QWidget* parent) : QWidget(parent), _dark(dark) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 9, 16, 9);
        row->setSpacing(7);
        row->addWidget(new kit::SvgIcon(icon, dark ? QColor(0xCBD5E1) : QColor(0x627188), 17, this));
        auto* text = new QLabel(label, this);
        QFont f = text->font();
        f.setPixelSize(13);
        text->setFont(f);
        text->setStyleSheet(dark ? u"color: #E2E8F0;"_s : u"color: #334155;"_s);
        row->addWidget(text);
        // Fixing the size up front gives layoutChips a real width to read from each chip before
        // any parent layout runs.
        setFixedSize(QWidget::sizeHint());
    }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // underMouse() is current only because WA_Hover is on and event() repaints on hover enter
        // and leave.
        const bool hover = underMouse();
        p.setPen(QPen(_dark ? QColor(255, 255, 255, 36) : QColor(0xE2E8F0), 1));
        p.setBrush(hover ? (_dark ? QColor(255, 255, 255, 14) : QColor(0xF5F9FF)) : Qt::transparent);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A radius of half the height gives fully round ends.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts only when the release lands inside the chip, so dragging off before releasing
        // cancels the tap.
        if (rect().contains(e->position().toPoint()) && onTap) onTap();
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return QWidget::event(e);
    }

private:
    bool _dark;
};
}  // namespace

Suggestions::Suggestions(const QStringList& labels, bool isDark, QWidget* parent) : QWidget(parent) {
    const auto& all = homerules::suggestions();
    for (int i = 0; i < all.size(); ++i) {
        // When labels has fewer entries than the rules, the chip falls back to the entry's
        // labelKey.
        auto* chip = new Chip(all[i].icon, labels.value(i, all[i].labelKey), isDark, this);
        chip->onTap = [this, i] { Q_EMIT chipTapped(i); };
        _chips << chip;
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int Suggestions::layoutChips(int width, bool apply) const {
    const int avail = std::min(width, kMaxWidth);
    // Lines of chips, each line centred.
    QList<QList<QWidget*>> lines{{}};
    int lineW = 0;
    for (QWidget* c : _chips) {
        const int w = c->width();
        // The first chip of a line always goes in, so a chip wider than avail gets a line to
        // itself and overflows. Example: with avail 300, gap 10 and three chips of 120, the first
        // two make 250, the third would make 380, so it starts a second line.
        if (!lines.last().isEmpty() && lineW + kGap + w > avail) {
            lines.append(QList<QWidget*>());
            lineW = 0;
        }
        lineW += (lines.last().isEmpty() ? 0 : kGap) + w;
        lines.last().append(c);
    }
    int y = 0;
    for (const auto& line : lines) {
        int total = 0;
        int h = 0;
        for (QWidget* c : line) {
            total += c->width() + (total ? kGap : 0);
            h = std::max(h, c->height());
        }
        // Lines are centred in the full width, not in avail. A width of 800 centres 680-wide lines
        // with 60 on each side, and x goes negative when a line is wider than the widget.
        int x = (width - total) / 2;
        for (QWidget* c : line) {
            if (apply) kit::setVisualGeometry(c, QRect(QPoint(x, y), c->size()));   // read from the right when mirrored
            x += c->width() + kGap;
        }
        y += h + kGap;
    }
    // Drops the gap added after the last line.
    return y - kGap;
}

int Suggestions::heightForWidth(int width) const { return layoutChips(width, false); }
QSize Suggestions::sizeHint() const { return {kMaxWidth, heightForWidth(kMaxWidth)}; }
void Suggestions::resizeEvent(QResizeEvent*) {
    layoutChips(width(), true);
    // The minimum height follows the wrapped height so the parent layout leaves room for every
    // line. It is set only when it differs.
    if (minimumHeight() != heightForWidth(width())) setMinimumHeight(heightForWidth(width()));
}
