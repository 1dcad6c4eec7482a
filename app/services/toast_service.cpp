/*
 * Draws short toasts and one-action snack bars as overlay entries, and tracks which ones are up. A
 * toast is a ToastView kept in g_current. One process-wide kit::Timer removes it after
 * kDurationMs. show() stops that timer and removes the old toast before inserting a new one, so
 * only one toast is tracked at a time. Snack bars are SnackBarView entries, each with its own fade
 * and timer. snackBars() remembers the latest bar per overlay, so a new bar in the same overlay
 * removes the previous one first. Every entry leaves through Overlay::remove when it has an
 * overlay, otherwise through delete or deleteLater.
 */
#include "app/services/toast_service.h"

#include "app/theme/app_theme.h"
#include "kit/async/animation.h"
#include "kit/async/clock.h"
#include "kit/overlay/overlay.h"
#include "kit/router/root_navigator.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/svg_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <map>

namespace {

// The pill is inset by this on every side in pillRect(), and sizeFor() adds it twice to each
// dimension. The shadow rings grow up to 12 px outward from the pill.
constexpr int kShadowMargin = 14;  // room around the pill for its shadow
// sizeFor() and paintEvent() must use the same icon size and gap, or the measured width will not
// fit the drawn text.
constexpr int kIconSize = 20;
constexpr int kGap = 10;

// The icon resource and its tint for each theme; paintEvent() picks dark or light by _dark.
struct KindLook {
    QString icon;
    QColor dark;
    QColor light;
};

// success breaks out of the switch and takes the check icon returned after it.
KindLook lookOf(ToastType type) {
    switch (type) {
        case ToastType::warning:
            return {QStringLiteral(":/svgs/icons/warning.svg"), QColor(0xF59E0B), QColor(0xF59E0B)};
        case ToastType::error:
            return {QStringLiteral(":/svgs/icons/error.svg"), QColor(0xEF4444), QColor(0xEF4444)};
        case ToastType::info:
            return {QStringLiteral(":/svgs/icons/info.svg"), QColor(0x60A5FA), QColor(0x2563EB)};
        case ToastType::success:
            break;
    }
    return {QStringLiteral(":/svgs/icons/check_circle.svg"), QColor(0x60A5FA), QColor(0x2563EB)};
}

void paintPillShadow(QPainter& p, const QRectF& pill, double strength) {
    p.setPen(Qt::NoPen);
    const int steps = 8;
    // Outermost first, so each smaller, darker ring is painted over the larger ones.
    for (int i = steps; i >= 1; --i) {
        QColor c(0, 0, 0);
        c.setAlphaF(strength * 0.22 * (steps - i + 1) / steps);
        p.setBrush(c);
        const double grow = i * 1.5;
        const QRectF r = pill.adjusted(-grow, -grow + 4, grow, grow + 4);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
}

class ToastView;
// A QPointer, so it reads null once the view is destroyed by any path. show(), dismiss(), the
// timer callback and currentToast() all go through it.
QPointer<ToastView> g_current;
// Created on first use and shared by all toasts. show() stops it before starting it for a new
// toast, and dismiss() of the current toast stops it.
kit::Timer* g_timer() {
    static kit::Timer* timer = new kit::Timer;  // the process-wide dismissal timer
    return timer;
}

// The toast: a pill with the kind's icon and the message that slides up and fades in; a tap plays the
// entry backwards and then dismisses it.
class ToastView : public QWidget {
public:
    // The entry animation starts at once. Each step repaints, and only a finish in reverse (after
    // a tap) leads to dismiss().
    ToastView(const QString& message, std::optional<QColor> background, ToastType type, bool dark, QWidget* parent)
        : QWidget(parent), _message(message), _background(background), _type(type), _dark(dark) {
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("Toast"));
        setAccessibleName(message);
        _entry.setDuration(ToastService::kEntryMs);
        _entry.setCurve(kit::Animation::easeOutCubic());
        connect(&_entry, &kit::Animation::valueChanged, this, [this] { update(); });
        connect(&_entry, &kit::Animation::finished, this, [this](kit::Animation::Direction d) {
            if (d == kit::Animation::Direction::Reverse) dismiss();
        });
        _entry.forward();
    }

    const QString& message() const { return _message; }
    ToastType type() const { return _type; }

    // The fixed family list is non-empty, so this takes the light theme's 14 px font with
    // tightened spacing. sizeFor() and paintEvent() both use it, so measuring matches drawing.
    QFont textFont() const {
        QFont f = AppTheme::fontFamilies().isEmpty() ? QFont() : AppTheme::lightTheme().font(14);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
        return f;
    }

    // The whole entry, shadow room included, for a window of the given width.
    QSize sizeFor(int hostWidth) const {
        // The constants mirror the content inset in paintEvent(): 16 px on each side (32) and 10
        // px top and bottom (20). Example: hostWidth 400 gives maxPill 360 and maxText 298. Text
        // measuring 150×20 gives pillW = min(360, 213) = 213 and pillH = 40, so the entry is
        // 241×68. qMax(80) keeps a very narrow host from producing a negative text width.
        const int maxPill = qMax(80, hostWidth - 40);
        const int maxText = maxPill - 32 - kIconSize - kGap;
        const QFontMetrics fm(textFont());
        // The 10000 height leaves wrapping limited only by width, so the rect's height is the full
        // wrapped text.
        const QRect text = fm.boundingRect(QRect(0, 0, maxText, 10000), Qt::TextWordWrap, _message);
        const int pillW = qMin(maxPill, 32 + kIconSize + kGap + text.width() + 1);
        const int pillH = 20 + qMax(kIconSize, text.height());
        return QSize(pillW + 2 * kShadowMargin, pillH + 2 * kShadowMargin);
    }

    // Also used for hit testing, so a tap lands where the pill is drawn mid-slide. With a pill 40
    // px high, curved() 0 puts it 16 px low, and 1 puts it in place.
    QRectF pillRect() const {
        QRectF r = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
        // Slides up from 0.4 of its own height below its place.
        r.translate(0, (1.0 - _entry.curved()) * 0.4 * r.height());
        return r;
    }

protected:
    // Opacity follows the same curved value as the slide, so fade and movement stay in step both
    // on entry and on the reverse after a tap.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(_entry.curved());
        const QRectF pill = pillRect();
        paintPillShadow(p, pill, _dark ? 0.35 : 0.08);
        // Half the height gives fully round ends, capped at 100.
        const double radius = qMin(100.0, pill.height() / 2);
        QPainterPath path;
        // The half-pixel inset puts the 1 px antialiased border on pixel centres inside the pill.
        path.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        // A caller's background colour wins over the theme's.
        p.fillPath(path, _background.value_or(_dark ? QColor(0x1E293B) : QColor(0xEBF2FF)));
        p.setPen(QPen(_dark ? QColor(0x334155) : QColor(0xE3EEFF), 1.0));
        p.drawPath(path);

        const KindLook look = lookOf(_type);
        // The same 16/10 inset that sizeFor() adds as 32 and 20.
        const QRectF content = pill.adjusted(16, 10, -16, -10);
        // Icon then message in reading order (mirrored on a right-to-left window).
        const QRectF iconRect =
            kit::visualRect(this, QRectF(content.left(), content.center().y() - kIconSize / 2.0, kIconSize, kIconSize));
        p.drawPixmap(iconRect.toRect(), kit::SvgIcon::render(look.icon, QSize(kIconSize, kIconSize),
                                                              _dark ? look.dark : look.light, devicePixelRatioF()));
        p.setFont(textFont());
        p.setPen(_dark ? QColor(0xF1F5F9) : QColor(0x0F172A));
        // The text starts after the icon and gap, and visualRect() mirrors both rects together on
        // right-to-left windows.
        const QRectF textRect = kit::visualRect(this, content.adjusted(kIconSize + kGap, 0, 0, 0));
        p.drawText(textRect, kit::textFlags(this, _message) | Qt::TextWordWrap, _message);
    }

    // A press in the transparent shadow margin is ignored, so Qt passes it to the parent widget.
    void mousePressEvent(QMouseEvent* event) override {
        if (!pillRect().contains(event->position())) {
            event->ignore();
            return;
        }
        event->accept();
        // Plays slide and fade backwards. The finished handler set up in the constructor then
        // calls dismiss().
        _entry.reverse();  // then dismiss()
    }

private:
    void dismiss() {
        // Only the toast that is still current may touch the shared timer and entry: a newer toast
        // that replaced this one while it played its exit stays (and keeps its own timer).
        if (g_current != this) {
            if (auto* overlay = kit::Overlay::of(this)) overlay->remove(this);
            else deleteLater();
            return;
        }
        // Stopping the shared timer keeps it from firing for a toast that is already leaving.
        // Clearing g_current makes currentToast() report none.
        g_timer()->stop();
        g_current = nullptr;
        if (auto* overlay = kit::Overlay::of(this)) overlay->remove(this);
        else deleteLater();
    }

    QString _message;
    std::optional<QColor> _background;
    ToastType _type;
    bool _dark;
    // One animation drives the slide, the fade and, in reverse, the tap-to-dismiss exit.
    kit::Animation _entry;
};

// The floating snack bar with one action.
class SnackBarView : public QWidget {
public:
    // Fades in over 250 ms and starts its own timer at once. After durationMs it fades out, and
    // the end of that reverse fade removes it. An invalid background (the default) means the
    // themed colours are used.
    SnackBarView(const QString& message, const QString& actionLabel, std::function<void()> action, bool dark, QWidget* parent,
                 QColor background = {}, int durationMs = ToastService::kSnackBarMs)
        : QWidget(parent), _message(message), _actionLabel(actionLabel), _action(std::move(action)), _dark(dark),
          _background(background) {
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("SnackBar"));
        setAccessibleName(message);
        _fade.setDuration(250);
        connect(&_fade, &kit::Animation::valueChanged, this, [this] { update(); });
        connect(&_fade, &kit::Animation::finished, this, [this](kit::Animation::Direction d) {
            if (d == kit::Animation::Direction::Reverse) removeNow();
        });
        _fade.forward();
        _timer.start(durationMs, [this] { hideAnimated(); });
    }

    // Stopping the timer first keeps a later timeout from starting the reverse fade again after a
    // tap.
    void hideAnimated() {
        _timer.stop();
        _fade.reverse();
    }
    void removeNow() {
        if (auto* overlay = kit::Overlay::of(this)) overlay->remove(this);
        else deleteLater();
    }
    // The label's advance plus 24 px, ending 8 px before the right edge before mirroring. Example:
    // a 60 px label on a 370 px bar gives x 278–362. An empty label yields a zero-width rect at
    // the edge.
    QRectF actionRect() const {
        if (_actionLabel.isEmpty()) return QRectF(width() - 8, 0, 0, height());
        const QFontMetrics fm(actionFont());
        const int w = fm.horizontalAdvance(_actionLabel) + 24;
        return kit::visualRect(this, QRectF(width() - 8 - w, 0, w, height()));   // at the trailing end
    }
    QFont messageFont() const { return AppTheme::lightTheme().font(13.5); }
    QFont actionFont() const { return AppTheme::lightTheme().font(14, QFont::Medium); }
    // Example: width 370 with an 84 px action gives textW = 370-24-84-16 = 246. A 17 px text
    // height gives 45, which is raised to the 48 px minimum.
    int heightFor(int width) const {
        const QFontMetrics fm(messageFont());
        const int textW = qMax(40, width - 24 - int(actionRect().width()) - 16);
        return qMax(48, fm.boundingRect(QRect(0, 0, textW, 10000), Qt::TextWordWrap, _message).height() + 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(_fade.value());
        QPainterPath path;
        const QRectF r = QRectF(rect());
        path.addRoundedRect(r, qMin(100.0, r.height() / 2), qMin(100.0, r.height() / 2));
        // A caller-chosen background gets white text; otherwise the text follows the theme.
        p.fillPath(path, _background.isValid() ? _background : _dark ? QColor(0x1E293B) : QColor(0xEBF2FF));
        p.setFont(messageFont());
        p.setPen(_background.isValid() ? QColor(Qt::white) : _dark ? QColor(0xF1F5F9) : QColor(0x0F172A));
        const QRectF action = actionRect();
        p.drawText(kit::visualRect(this, QRectF(24, 0, width() - action.width() - 8 - 24, height())),
                   kit::textFlags(this, _message) | Qt::TextWordWrap, _message);
        p.setFont(actionFont());
        p.setPen(_dark ? QColor(0x60A5FA) : QColor(0x2563EB));
        p.drawText(action, Qt::AlignCenter, _actionLabel);
    }
    // Every press is accepted, so nothing under the bar receives it; only presses inside
    // actionRect() run the action.
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (actionRect().contains(event->position())) {
            // The callback is copied to a local and called after the hide has started.
            auto action = _action;
            hideAnimated();
            if (action) action();
        }
    }

private:
    QString _message;
    QString _actionLabel;
    std::function<void()> _action;
    bool _dark;
    QColor _background;
    kit::Animation _fade;
    kit::Timer _timer;
};

// The snack bar shown in each overlay (the entry removes itself from the overlay when it goes).
std::map<const kit::Overlay*, QPointer<QWidget>>& snackBars() {
    static std::map<const kit::Overlay*, QPointer<QWidget>> bars;
    return bars;
}

// Falls back to the root navigator's overlay when context is null or not inside one; that too can
// be null before the root exists.
kit::Overlay* overlayFor(const QWidget* context) {
    if (kit::Overlay* o = kit::Overlay::of(context)) return o;
    return kit::rootNavigatorKey().overlay();  // the window of the root navigator
}

}  // namespace

// The old toast goes before the new overlay is looked up. So with no overlay, the old toast is
// still removed and the new message is dropped.
void ToastService::show(QWidget* context, const QString& message, std::optional<QColor> backgroundColor, ToastType typeInfo) {
    g_timer()->stop();
    if (g_current) {
        ToastView* old = g_current;
        g_current = nullptr;
        if (auto* overlay = kit::Overlay::of(old)) overlay->remove(old);
        else delete old;
    }
    kit::Overlay* overlay = overlayFor(context);
    if (!overlay) return;  // nothing to show it in yet

    auto* toast = new ToastView(message, backgroundColor, typeInfo, AppTheme::isDark(), overlay->host());
    // The pill's bottom sits 24 px above the host's bottom. Example: host 800×600 and entry 241×68
    // give x = 279 and y = 600-24-68+14 = 522. The pill then ends at 522+68-14 = 576.
    overlay->insert(toast, kit::Overlay::Layer::Toast, [](const QSize& host, QWidget* entry) {
        auto* view = static_cast<ToastView*>(entry);
        const QSize s = view->sizeFor(host.width());
        // 20 from the side edges, 24 above the bottom; centred.
        return QRect((host.width() - s.width()) / 2, host.height() - 24 - s.height() + kShadowMargin, s.width(), s.height());
    });
    g_current = toast;
    QPointer<ToastView> shown = toast;
    // A callback left from a toast that was tapped away or replaced finds shown null or no longer
    // current, and does nothing.
    g_timer()->start(kDurationMs, [shown] {
        if (!shown || g_current != shown) return;
        g_current = nullptr;
        if (auto* o = kit::Overlay::of(shown)) o->remove(shown);
        else delete shown.data();
    });
}

void ToastService::showWithAction(QWidget* context, const QString& message, const QString& actionLabel,
                                  std::function<void()> action) {
    kit::Overlay* overlay = overlayFor(context);
    if (!overlay) return;
    // The previous bar in this overlay is removed at once, without its fade. The cast holds
    // because only these functions put bars into snackBars().
    if (auto* old = static_cast<SnackBarView*>(currentSnackBar(overlay->host()))) old->removeNow();
    auto* bar = new SnackBarView(message, actionLabel, std::move(action), AppTheme::isDark(), overlay->host());
    snackBars()[overlay] = bar;
    // 15 px from each side and 10 px above the bottom. Example: a host 400×600 with height 48
    // gives QRect(15, 542, 370, 48).
    overlay->insert(bar, kit::Overlay::Layer::Toast, [](const QSize& host, QWidget* entry) {
        auto* view = static_cast<SnackBarView*>(entry);
        const int w = host.width() - 30;
        const int h = view->heightFor(w);
        return QRect(15, host.height() - 10 - h, w, h);
    });
}

// Same flow as showWithAction(), with no action label and no callback. The colour makes the text
// white and the caller sets the duration.
void ToastService::showSnackBar(QWidget* context, const QString& message, const QColor& backgroundColor, int durationMs) {
    kit::Overlay* overlay = overlayFor(context);
    if (!overlay) return;
    if (auto* old = static_cast<SnackBarView*>(currentSnackBar(overlay->host()))) old->removeNow();
    auto* bar = new SnackBarView(message, {}, {}, AppTheme::isDark(), overlay->host(), backgroundColor,
                                 durationMs);
    snackBars()[overlay] = bar;
    overlay->insert(bar, kit::Overlay::Layer::Toast, [](const QSize& host, QWidget* entry) {
        auto* view = static_cast<SnackBarView*>(entry);
        const int w = host.width() - 30;
        const int h = view->heightFor(w);
        return QRect(15, host.height() - 10 - h, w, h);
    });
}

QWidget* ToastService::currentToast() { return g_current; }

// Looks up the overlay holding context. It returns the bar only while it is alive and the overlay
// still holds it, so a bar removed but not yet deleted reads as none.
QWidget* ToastService::currentSnackBar(const QWidget* context) {
    kit::Overlay* overlay = overlayFor(context);
    if (!overlay) return nullptr;
    auto it = snackBars().find(overlay);
    if (it == snackBars().end()) return nullptr;
    QWidget* bar = it->second;
    return bar && overlay->contains(bar) ? bar : nullptr;
}
