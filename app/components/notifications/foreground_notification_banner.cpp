/*
 * Lays a full-width transparent banner over the window's top and draws a Card inside it: bell
 * disc, title, two-line body and an optional picture. A kit::Animation runs forward for the entry
 * and in reverse for the exit. Each of its steps calls placeCard, which positions and fades the
 * card from BannerMotion and masks the banner to the card. A timer calls dismiss after kShownMs.
 * Mouse presses become a tap or drag steps for BannerMotion. When the reverse run ends during a
 * leave, onDismiss runs and the banner deletes itself.
 */
#include "app/components/notifications/foreground_notification_banner.h"

#include "app/theme/app_theme.h"
#include "kit/overlay/overlay.h"
#include "kit/widgets/cached_network_image.h"
#include "kit/widgets/svg_icon.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
constexpr int kOuterH = 16;
constexpr int kOuterV = 8;
constexpr int kTapSlop = 6;
// The panel's height is this chrome plus the content row. With a 48-high row, sizeHint gives 16 +
// 38 + 48 + 20 = 122, and placeCard then gets a panel 86 high.
constexpr int kPanelChrome = 12 + 4 + 10 + 12;   // top padding, handle, gap, bottom padding
constexpr int kShadowRoom = 20;                   // below the card, where its shadow falls

QEasingCurve entryCurve() {
    QEasingCurve c(QEasingCurve::BezierSpline);
    // The second control point's y of 1.275 makes the curve overshoot 1. The card drops slightly
    // past its resting place before settling, and shift clamps any positive excess at 100.
    c.addCubicBezierSegment(QPointF(0.175, 0.885), QPointF(0.32, 1.275), QPointF(1, 1));
    return c;
}

// A glyph circle: the gradient disc with its glow and a white bell.
class BellDisc : public QWidget {
public:
    explicit BellDisc(QWidget* parent) : QWidget(parent) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(4, 4, 40, 40);
        // Four rings, 4 down to 1 pixel wider than the disc, each at alpha 0.075. Where they
        // overlap, the glow builds up toward the disc's edge.
        for (int i = 4; i >= 1; --i) {   // the soft glow around the disc
            QColor glow(0x2196F3);
            glow.setAlphaF(0.3 / 4.0);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(disc.adjusted(-i, -i, i, i));
        }
        QLinearGradient g(disc.topLeft(), disc.bottomRight());
        g.setColorAt(0, QColor(0x2196F3));
        g.setColorAt(1, QColor(0x3F51B5));
        p.setBrush(g);
        p.drawEllipse(disc);
        const QPixmap bell = kit::SvgIcon::render(u":/svgs/icons/bell.svg"_s, QSize(20, 20), Qt::white, devicePixelRatioF());
        // A 20-pixel bell centred in the 48-pixel widget starts at (48 − 20) / 2 = 14.
        p.drawPixmap(QRectF(14, 14, 20, 20), bell, QRectF(bell.rect()));
    }
};
}  // namespace

// The card itself: the rounded panel with its outline and shadow.
class ForegroundNotificationBanner::Card : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const bool dark = AppTheme::isDark();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The insets are 16 at each side, 8 at the top and 24 at the bottom, which leaves more
        // room below for the shadow that falls downward.
        const QRectF panel = QRectF(rect()).adjusted(kShadow, kShadow / 2.0, -kShadow, -kShadow * 1.5);
        // The shadow: offset 12 down, blurred 24 wide; drawn as a few widening, fading layers.
        for (int i = 0; i < 6; ++i) {
            QColor s(0, 0, 0);
            s.setAlphaF((dark ? 0.45 : 0.06) / 6.0);
            p.setPen(Qt::NoPen);
            p.setBrush(s);
            // grow runs 4, 6.5, … 16.5. The corner radius grows by the same amount, so the layers
            // stay concentric with the panel's 20-radius corners.
            const double grow = 4 + i * 2.5;
            p.drawRoundedRect(panel.translated(0, 12).adjusted(-grow, -grow, grow, grow), 20 + grow, 20 + grow);
        }
        QColor outline = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
        outline.setAlphaF(dark ? 0.12 : 0.08);
        p.setPen(QPen(outline, 1.2));
        p.setBrush(dark ? QColor(0x141724) : QColor(Qt::white));
        p.drawRoundedRect(panel, 20, 20);
        // The handle bar.
        QColor handle = dark ? QColor::fromRgba(0x3DFFFFFF) : QColor::fromRgba(0x1F000000);
        p.setPen(Qt::NoPen);
        p.setBrush(handle);
        // A 32×4 bar centred 12 below the panel's top, the top padding and handle counted in
        // kPanelChrome.
        p.drawRoundedRect(QRectF(panel.center().x() - 16, panel.top() + 12, 32, 4), 2, 2);
    }

public:
    static constexpr int kShadow = 16;   // room kept around the panel for its shadow
};

ForegroundNotificationBanner::ForegroundNotificationBanner(QString title, QString body, QString imageUrl,
                                                           std::function<void()> onTap, std::function<void()> onDismiss,
                                                           QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)), _onDismiss(std::move(onDismiss)), _card(new Card(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    const bool dark = AppTheme::isDark();
    _fade = new QGraphicsOpacityEffect(_card);
    _card->setGraphicsEffect(_fade);

    auto* column = new QVBoxLayout(_card);
    const int s = Card::kShadow;
    // The sides get 16 + 14 = 30, placing content 14 inside the panel. The top adds 12 padding, 4
    // handle and 10 gap after the panel's 8 inset, and the bottom adds 12 after the 24 inset.
    column->setContentsMargins(s + 14, s / 2 + 12 + 4 + 10, s + 14, int(s * 1.5) + 12);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row);
    auto* disc = new BellDisc(_card);
    row->addWidget(disc, 0, Qt::AlignVCenter);
    row->addSpacing(12 - 4);   // the disc widget keeps 4 around the circle for its glow

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    _title = new QLabel(_card);
    QFont tf = _title->font();
    tf.setPixelSize(14);
    tf.setBold(true);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, 0.15);
    _title->setFont(tf);
    _title->setStyleSheet(u"color: %1;"_s.arg(dark ? u"#FFFFFF"_s : u"#1E2229"_s));
    // The untouched text is kept in a property so resizeEvent can cut from the original each time,
    // not from an already shortened text.
    _title->setProperty("fullText", title);
    _body = new QLabel(_card);
    QFont bf = _body->font();
    bf.setPixelSize(12);
    _body->setFont(bf);
    _body->setWordWrap(true);
    _body->setStyleSheet(u"color: %1;"_s.arg(dark ? u"rgba(255,255,255,0.70)"_s : u"rgba(0,0,0,0.54)"_s));
    _body->setProperty("fullText", body);
    texts->addWidget(_title);
    texts->addWidget(_body);
    row->addLayout(texts, 1);

    // Without a URL no picture is made, and textWidth gives the 56 (46 + 10) it would have taken
    // back to the texts.
    if (!imageUrl.isEmpty()) {
        row->addSpacing(10);
        auto* picture = new kit::CachedNetworkImage(_card);
        picture->setFixedSize(46, 46);
        picture->setFit(kit::CachedNetworkImage::Fit::Cover);
        picture->setRadius(10);
        picture->setPlaceholder(kit::CachedNetworkImage::Placeholder::None);
        picture->setErrorLook(dark ? QColor::fromRgba(0x1AFFFFFF) : QColor::fromRgba(0x1F000000), QColor(0x9E9E9E), 18);
        picture->setSource(imageUrl);
        row->addWidget(picture, 0, Qt::AlignVCenter);
        _image = picture;
    }
    _title->setText(title);
    _body->setText(body);

    _animation.setDuration(BannerMotion::kEntryMs);
    _animation.setCurve(entryCurve());
    connect(&_animation, &kit::Animation::valueChanged, this, [this] { placeCard(); });
    connect(&_animation, &kit::Animation::finished, this, [this](kit::Animation::Direction d) {
        // finished fires for both directions. Only the end of a reverse run that dismiss started
        // counts, and _dismissRun stops a second run.
        if (d != kit::Animation::Direction::Reverse || !_leaving || _dismissRun) return;
        _dismissRun = true;   // the dismiss action runs once, whatever started the exit
        if (_onDismiss) _onDismiss();
        // Gone for good: an invisible banner left over the top of the window would still take the
        // clicks meant for the app bar below it.
        hide();
        deleteLater();
    });
    // placeCard runs right away so the card is positioned before the first animation step arrives.
    _animation.forward();
    _timer.start(BannerMotion::kShownMs, [this] { dismiss(); });
    placeCard();
}

// The pending auto-dismiss is stopped before the banner's members are destroyed.
ForegroundNotificationBanner::~ForegroundNotificationBanner() { _timer.stop(); }

ForegroundNotificationBanner* ForegroundNotificationBanner::showIn(kit::Overlay* overlay, QString title, QString body,
                                                                   QString imageUrl, std::function<void()> onTap,
                                                                   std::function<void()> onDismiss) {
    auto* banner = new ForegroundNotificationBanner(std::move(title), std::move(body), std::move(imageUrl),
                                                    std::move(onTap), std::move(onDismiss), overlay->host());
    // The banner spans the host's width, and its height comes from sizeHint, which measures the
    // body for that width.
    overlay->insert(banner, kit::Overlay::Layer::Banner, [](const QSize& host, QWidget* entry) {
        return QRect(0, 0, host.width(), entry->sizeHint().height());
    });
    return banner;
}

// curved 0 gives −1.5 (above the window), and 1 gives 0 (in place).
double ForegroundNotificationBanner::slide() const { return -1.5 + 1.5 * _animation.curved(); }

int ForegroundNotificationBanner::textWidth(int width) const {
    // Subtracts the outer margins, 28 of inner padding, the 48 disc and 8 of spacing. Width 400
    // gives 400 − 32 − 28 − 48 − 8 = 284, or 228 with a picture, never less than 40.
    return std::max(40, width - 2 * kOuterH - 28 - 48 - 8 - (_image ? 56 : 0));
}

QSize ForegroundNotificationBanner::sizeHint() const {
    // Before the first layout the width is 0, so 400 stands in for measuring.
    const int w = width() > 0 ? width() : 400;
    const QFontMetrics tm(_title->font());
    const QFontMetrics bm(_body->font());
    int bodyH = bm.boundingRect(QRect(0, 0, textWidth(w), 10000), Qt::TextWordWrap, _body->text()).height();
    // The body is capped at two lines to match the cut in resizeEvent. The row is never shorter
    // than the 48 disc.
    bodyH = std::min(bodyH, 2 * bm.lineSpacing());
    const int rowH = std::max(48, tm.height() + 3 + bodyH);
    return {w, 2 * kOuterV + kPanelChrome + rowH + kShadowRoom};
}

void ForegroundNotificationBanner::resizeEvent(QResizeEvent*) {
    // Cut the texts to one line (title) and two lines (body) with an ellipsis for the width there is.
    const int textW = textWidth(width());
    const QFontMetrics tm(_title->font());
    _title->setText(tm.elidedText(_title->property("fullText").toString(), Qt::ElideRight, textW));
    const QFontMetrics bm(_body->font());
    const QString body = _body->property("fullText").toString();
    QString shown = body;
    if (bm.boundingRect(QRect(0, 0, textW, 10000), Qt::TextWordWrap, body).height() > 2 * bm.lineSpacing()) {
        // Keep the longest prefix that fits two lines with the ellipsis.
        int lo = 0, hi = int(body.size());
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            const QString t = body.left(mid).trimmed() + u"…"_s;
            if (bm.boundingRect(QRect(0, 0, textW, 10000), Qt::TextWordWrap, t).height() <= 2 * bm.lineSpacing())
                lo = mid;
            else
                hi = mid - 1;
        }
        // If no prefix fits, lo stays 0 and only the ellipsis is shown.
        shown = body.left(lo).trimmed() + u"…"_s;
    }
    _body->setText(shown);
    placeCard();
}

void ForegroundNotificationBanner::placeCard() {
    const int s = Card::kShadow;
    // The panel gets the banner's height minus the outer margins and shadow room. The card extends
    // 16 beyond it at each side and 32 in height to hold the shadow.
    const int panelH = height() - 2 * kOuterV - kShadowRoom;
    _card->setGeometry(kOuterH - s, kOuterV - s / 2 + int(std::lround(cardShift())), width() - 2 * kOuterH + 2 * s,
                       panelH + 2 * s);
    _fade->setOpacity(cardOpacity());
    // Only the card takes the mouse: beside it, clicks reach what lies below (the app bar).
    setMask(QRegion(_card->geometry()));
}

void ForegroundNotificationBanner::dragUpdate(std::optional<double> dy) {
    _motion.dragUpdate(dy);
    placeCard();
}

void ForegroundNotificationBanner::dragEnd(std::optional<double> velocityY) {
    // On a spring-back the offset is already 0 and the card jumps straight back, with no
    // animation.
    if (_motion.dragEnd(velocityY))
        dismiss();
    else
        placeCard();
}

void ForegroundNotificationBanner::dismiss() {
    // The timer stops even on a repeated call. _leaving makes later calls do nothing else, and the
    // reverse run starts from wherever the animation is.
    _timer.stop();
    if (_leaving) return;
    _leaving = true;
    _animation.reverse();
}

void ForegroundNotificationBanner::tap() {
    _timer.stop();   // a tap keeps the card; its action decides what comes next
    if (_onTap) _onTap();
}

void ForegroundNotificationBanner::mousePressEvent(QMouseEvent* event) {
    // An ignored press passes on to the parent widget, so the banner does not start a gesture
    // outside the card.
    if (!_card->geometry().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    _pressed = true;
    _dragging = false;
    _pressPos = _lastPos = event->position();
    _lastMs = kit::clock().nowMs();
    _velocity = 0.0;
}

void ForegroundNotificationBanner::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed) return;
    const QPointF pos = event->position();
    // Under 6 pixels of vertical travel the press stays a tap. Once past that, every move is a
    // drag step, even if the pointer comes back.
    if (!_dragging && std::abs(pos.y() - _pressPos.y()) < kTapSlop) return;
    _dragging = true;
    // dy is measured from the last position, so the first step includes the slop already
    // travelled: a press at y = 100 moved to 93 gives −7.
    const double dy = pos.y() - _lastPos.y();
    const qint64 now = kit::clock().nowMs();
    // Velocity comes from the last step only. Two moves in the same millisecond keep the previous
    // value.
    if (now > _lastMs) _velocity = dy * 1000.0 / double(now - _lastMs);
    _lastPos = pos;
    _lastMs = now;
    dragUpdate(dy);
}

void ForegroundNotificationBanner::mouseReleaseEvent(QMouseEvent*) {
    if (!_pressed) return;
    _pressed = false;
    if (_dragging)
        dragEnd(_velocity);
    else
        tap();
}
