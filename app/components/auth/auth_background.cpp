#include "app/components/auth/auth_background.h"

#include "app/theme/app_theme.h"
#include "app/theme/responsive.h"
#include "app/theme/scroll_bar_look.h"
#include "app/theme/theme_change.h"
#include "kit/widgets/frosted_glass.h"

#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCardMargin = 24;
constexpr int kCardPadding = 24;
constexpr double kCardRadius = 24;
constexpr int kFooterGap = 18;

// The frosted card: the backdrop behind it blurred, white at 10 % over that, and a hairline border.
class FrostedCard : public QWidget {
public:
    FrostedCard(QWidget* content, AuthBackground* background, QWidget* parent)
        : QWidget(parent), _background(background), _content(content) {
        setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
        // The card is bounded to a share of the window: content taller than that scrolls inside it
        // rather than being squeezed (a step's heading and chips were lost on a short window).
        _scroll = new QScrollArea(this);
        _scroll->setObjectName(u"AuthCardScroll"_s);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
        applyScrollBarLook(_scroll->verticalScrollBar());
        _scroll->viewport()->setAutoFillBackground(false);
        _scroll->setWidget(content);
        layout->addWidget(_scroll);
    }
    // The card's height for a width when nothing has to scroll.
    int naturalHeight(int width) const {
        const int inner = std::max(0, width - 2 * kCardPadding);
        QLayout* l = _content->layout();
        int h = l ? (l->hasHeightForWidth() ? l->totalHeightForWidth(inner) : l->totalSizeHint().height())
                  : _content->sizeHint().height();
        if (l) h = std::max(h, l->totalMinimumSize().height());
        return h + 2 * kCardPadding;
    }
    // No scroll bar while the content fits at the card's full width (one left from a narrower moment
    // would narrow the content, which then wraps taller and keeps the bar).
    void fitScrollBar() {
        const int inner = _scroll->width();
        QLayout* l = _content->layout();
        const int needed = l && l->hasHeightForWidth() ? l->totalHeightForWidth(inner) : _content->sizeHint().height();
        _scroll->setVerticalScrollBarPolicy(needed <= _scroll->height() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        const QRect area = event->rect();
        const int inset = int(kCardRadius);
        if (_background && rect().adjusted(inset, inset, -inset, -inset).contains(area)) {
            // Away from the rounded edge (a drifting row inside the card): plain copies, no path.
            const QImage& frosted = _background->frosted();
            const qreal dpr = frosted.isNull() ? 1.0 : frosted.devicePixelRatio();
            const QPoint at = mapTo(_background, QPoint(0, 0));
            p.drawImage(area, frosted, QRectF(QPointF(area.topLeft() + at) * dpr, QSizeF(area.size()) * dpr));
            p.fillRect(area, QColor(255, 255, 255, 26));
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath path;
        path.addRoundedRect(r, kCardRadius, kCardRadius);
        if (_background) {
            const QImage& frosted = _background->frosted();
            const QPoint at = mapTo(_background, QPoint(0, 0));
            p.save();
            p.setClipPath(path);
            p.drawImage(QPointF(-at), frosted);
            p.restore();
        }
        p.fillPath(path, QColor(255, 255, 255, 26));
        p.setPen(QPen(AppTheme::isDark() ? QColor(255, 255, 255, 26) : QColor(0xE9, 0xEA, 0xEB), 0.5));
        p.drawPath(path);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        fitScrollBar();
    }

private:
    QPointer<AuthBackground> _background;
    QWidget* _content;
    QScrollArea* _scroll;
};

}  // namespace

AuthBackground::AuthBackground(QWidget* cardContent, QWidget* footer, double maxCardHeightShare, QWidget* parent)
    : QWidget(parent), _footer(footer), _maxShare(maxCardHeightShare) {
    setObjectName(u"AuthBackground"_s);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    _column = new QWidget;
    _column->setAttribute(Qt::WA_TranslucentBackground);
    _card = new FrostedCard(cardContent, this, _column);
    _card->setObjectName(u"AuthCard"_s);
    _scroll->setWidget(_column);
    if (_footer) {
        _footer->setParent(this);
        _footer->raise();
    }
    // The backdrop is the look's own: painted again, and the card's frost with it, when it changes.
    followLook(this, [this](bool) {
        _backdrop = QImage();
        _frosted = QImage();
        update();
        _card->update();
    });
}

int AuthBackground::cardWidthFor(int windowWidth) {
    if (Responsive::isWideWidth(windowWidth)) return kCardWidth;
    return qMin(kCardWidth, qRound(windowWidth * kNarrowShare));
}

int AuthBackground::maxCardHeight() const { return qRound(height() * _maxShare); }

void AuthBackground::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!_frosted.isNull()) _settling.start(kSettleMs, [this] { _card->update(); });
    place();
}

void AuthBackground::place() {
    _scroll->setGeometry(rect());
    const int w = cardWidthFor(width());
    const int natural = static_cast<FrostedCard*>(_card)->naturalHeight(w);
    const int h = qMax(0, qMin(natural, maxCardHeight()));
    // The card keeps its content's height up to the bound; the column scrolls when the window is short.
    const int columnHeight = qMax(height(), h + 2 * kCardMargin);
    _column->setMinimumHeight(columnHeight);
    _card->setGeometry((width() - w) / 2, (columnHeight - h) / 2, w, h);
    if (_footer) {
        const QSize s = _footer->sizeHint();
        _footer->setGeometry((width() - s.width()) / 2, height() - kFooterGap - s.height(), s.width(), s.height());
        _footer->raise();
    }
}

const QImage& AuthBackground::backdrop() {
    const qreal dpr = devicePixelRatioF();
    if (_backdrop.isNull() || _backdrop.size() != size() * dpr || _backdrop.devicePixelRatio() != dpr) {
        _backdrop = QImage(size() * dpr, QImage::Format_RGB32);   // opaque: it draws as a plain copy
        _backdrop.setDevicePixelRatio(dpr);
        paintBackdrop();
    }
    return _backdrop;
}

const QImage& AuthBackground::frosted() {
    backdrop();
    // While the window is being resized the card keeps the picture it has (the sharp backdrop shows
    // through where it falls short); a new one is made once the size has held for a moment.
    if (!_settling.isActive() && (_frosted.isNull() || _frosted.size() != _backdrop.size()))
        _frosted = kit::blurImage(_backdrop, kBlurRadius);
    return _frosted;
}

void AuthBackground::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.drawImage(event->rect(), backdrop(), QRectF(QRectF(event->rect()).topLeft() * _backdrop.devicePixelRatio(),
                                                  QSizeF(event->rect().size()) * _backdrop.devicePixelRatio()));
}

void AuthBackground::paintBackdrop() {
    QPainter p(&_backdrop);
    p.setRenderHint(QPainter::Antialiasing);
    // The backdrop: a soft sky that covers the whole window at any size (a night sky in the dark
    // look, where the page's texts are light).
    const bool dark = AppTheme::isDark();
    QLinearGradient sky(0, 0, width(), height());
    sky.setColorAt(0, dark ? QColor(0x02, 0x06, 0x17) : QColor(0xEA, 0xF2, 0xFF));
    sky.setColorAt(0.55, dark ? QColor(0x0A, 0x12, 0x2A) : QColor(0xD6, 0xE6, 0xFF));
    sky.setColorAt(1, dark ? QColor(0x14, 0x10, 0x2E) : QColor(0xEF, 0xE8, 0xFF));
    p.fillRect(rect(), sky);
    QRadialGradient glow(QPointF(width() * 0.8, height() * 0.15), qMax(width(), height()) * 0.6);
    glow.setColorAt(0, QColor(0x32, 0x7E, 0xFA, dark ? 40 : 60));
    glow.setColorAt(1, QColor(0x32, 0x7E, 0xFA, 0));
    p.fillRect(rect(), glow);
    // The rounded product art at the bottom centre, 20 % of the window high, covering its box.
    static QSvgRenderer art(u":/svgs/vornix_radius.svg"_s);
    if (art.isValid()) {
        const double boxH = height() * 0.2;
        const QSizeF natural = art.defaultSize();
        const double scale = qMax(width() / natural.width(), boxH / natural.height());
        const QSizeF drawn = natural * scale;
        p.save();
        p.setClipRect(QRectF(0, height() - boxH, width(), boxH));
        art.render(&p, QRectF((width() - drawn.width()) / 2, height() - boxH + (boxH - drawn.height()) / 2,
                              drawn.width(), drawn.height()));
        p.restore();
    }
}
