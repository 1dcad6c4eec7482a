/*
 * Shows the settings frame: a title, a sideways strip of tabs and the chosen settings page below
 * it, in a centred column. SettingsTab builds one Item per entry of a fixed table inside a scroll
 * area with no bars, marks the tab whose path begins the router's location as active, and rebuilds
 * the whole row when the location or the light or dark look changes. After each rebuild, and after
 * a resize that hides the active tab, it animates the strip so that tab is centred. A vertical
 * wheel scrolls the strip sideways, and two edge shades show when there are more tabs beyond
 * either edge. The log-out entry signs out and opens the sign-in start instead of being opened as
 * a page.
 */
#include "app/pages/settings/dashboard_settings.h"

#include "app/theme/scroll_bar_look.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/pages/settings/settings_controls.h"
#include "app/services/auth_service.h"
#include "app/theme/app_theme.h"
#include "kit/async/task.h"
#include "kit/overlay/size_units.h"
#include "kit/router/router.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/svg_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kIconSize = 18;
constexpr int kLabelSize = 13;

// The tab label font: the theme's families at 13 pixels, used by both sizing and painting so they
// agree.
QFont labelFont() {
    QFont f;
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(kLabelSize);
    return f;
}

}  // namespace

// One tab: icon and label in a rounded box, filled while active; the whole box takes the tap.
class SettingsTab::Item : public QWidget {
public:
    // The tap is passed in as a callback; the size policy is fixed so each tab keeps its own hint
    // width in the row.
    Item(QString icon, QString label, bool active, bool dark, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _icon(std::move(icon)), _label(std::move(label)), _active(active), _dark(dark),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(_label);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    bool active() const { return _active; }

    QSize sizeHint() const override {
        const int text = QFontMetrics(labelFont()).horizontalAdvance(_label);
        // 12 pad, an 18-pixel icon, a 6-pixel gap, the label, then 12 pad; the height is 8 above
        // and below the taller of icon and text.
        return {12 + kIconSize + 6 + text + 12, 8 + std::max(kIconSize, QFontMetrics(labelFont()).height()) + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_active) {
            QPainterPath box;
            box.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(box, QColor::fromRgba(_dark ? 0xFF1E293B : 0xFFF5F9FF));
        }
        // The selected tab's blue is the look's text blue: the brand blue reads too faintly on its
        // dark fill.
        const QColor colour = _active ? AppTheme::current().primaryText
                                      : (_dark ? QColor(255, 255, 255, 178) : QColor::fromRgba(0xFF627188));
        // Icon first and the label after it, from the reading side: mirrored right to left, where the label
        // also keeps its 12 pixels from the box's edge.
        const int y = (height() - kIconSize) / 2;
        p.drawPixmap(kit::visualRect(this, QRect(12, y, kIconSize, kIconSize)).topLeft(),
                     kit::SvgIcon::render(_icon, {kIconSize, kIconSize}, colour, devicePixelRatioF()));
        p.setFont(labelFont());
        p.setPen(colour);
        p.drawText(kit::visualRect(this, QRect(12 + kIconSize + 6, 0, width() - (12 + kIconSize + 6) - 12, height())),
                   kit::textFlags(this, _label), _label);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Only a left-button release inside the box counts, so dragging off a tab before letting
        // go cancels it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    QString _icon;
    QString _label;
    bool _active;
    bool _dark;
    std::function<void()> _onTap;
};

// A shade over one edge of the strip: the page's background fading in towards that edge, with a small
// chevron pointing over it, so that it shows there are more tabs even where it lies over the gap between
// two of them. It lets every tap through.
class EdgeFade : public QWidget {
public:
    // Starts hidden; placeFades shows it only when there are tabs beyond its edge.
    EdgeFade(bool towardsLeft, QWidget* parent) : QWidget(parent), _towardsLeft(towardsLeft) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor ground = palette().color(QPalette::Window);
        QColor clear = ground;
        clear.setAlpha(0);
        QLinearGradient g(0, 0, width(), 0);
        // Opaque at the outer edge it covers and clear towards the middle of the strip.
        g.setColorAt(0, _towardsLeft ? ground : clear);
        g.setColorAt(1, _towardsLeft ? clear : ground);
        p.fillRect(rect(), g);
        QColor ink = palette().color(QPalette::WindowText);
        ink.setAlphaF(0.55);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The chevron's tip sits 5.5 pixels from the outer edge and its arms reach 4.5 pixels back
        // inwards.
        const double tip = _towardsLeft ? 5.5 : width() - 5.5;
        const double back = _towardsLeft ? tip + 4.5 : tip - 4.5;
        const double mid = height() / 2.0;
        p.drawPolyline(QPolygonF{QPointF(back, mid - 4.5), QPointF(tip, mid), QPointF(back, mid + 4.5)});
    }

private:
    bool _towardsLeft;
};

const std::vector<SettingsTabInfo>& SettingsTab::tabs() {
    // Built once on first use and kept for the program's life.
    static const std::vector<SettingsTabInfo> all = [] {
        const std::pair<const char*, const char*> table[] = {
            {"/app/settings/general", "general"},           {"/app/settings/account", "account"},
            {"/app/settings/ai-preference", "ai_preference"}, {"/app/settings/language", "language_preference"},
            {"/app/settings/privacy", "privacy_security"},  {"/app/settings/support", "help_support"},
            {"/app/settings/feedback", "feedback"},         {kLogOutPath, "log_out"}};
        // Read by the same index as the table, so the two arrays must keep the same length and
        // order.
        const char* icons[] = {"general", "account", "ai_preference", "language", "privacy", "help", "feedback", "log_out"};
        std::vector<SettingsTabInfo> v;
        for (size_t i = 0; i < std::size(table); ++i) {
            const QString icon = QString::fromLatin1(icons[i]);
            // Each tab carries an inactive icon and one with the "_active" suffix.
            v.push_back({QString::fromLatin1(table[i].first), QString::fromLatin1(table[i].second),
                         u":/svgs/settings/"_s + icon + u".svg"_s, u":/svgs/settings/"_s + icon + u"_active.svg"_s});
        }
        return v;
    }();
    return all;
}

// A prefix match: location "/app/settings/account/x" makes the account tab active.
bool SettingsTab::isActive(const QString& location, const QString& path) { return location.startsWith(path); }

SettingsTab::SettingsTab(QWidget* parent) : QWidget(parent) {
    setObjectName(u"SettingsTab"_s);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(u"settingsTabScroll"_s);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The look is applied to the vertical bar before it is switched off.
    applyScrollBarLook(_scroll->verticalScrollBar());
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    // The strip has no scroll bar: the wheel moves it sideways (a touch pad's sideways swipe does anyway).
    _scroll->viewport()->installEventFilter(this);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_scroll);

    _scrollAnimation.setDuration(kScrollMs);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // An ease-in-out curve; each step below places the bar between the saved start and target,
    // rounded to whole pixels.
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    _scrollAnimation.setCurve(curve);
    connect(&_scrollAnimation, &kit::Animation::valueChanged, this, [this] {
        const double t = _scrollAnimation.curved();
        _scroll->horizontalScrollBar()->setValue(int(std::lround(_scrollFrom + (_scrollTo - _scrollFrom) * t)));
    });
    // Children of the scroll area, laid over its viewport by placeFades.
    _fades[0] = new EdgeFade(true, _scroll);
    _fades[1] = new EdgeFade(false, _scroll);
    _fades[0]->setObjectName(u"settingsTabFadeLeft"_s);
    _fades[1]->setObjectName(u"settingsTabFadeRight"_s);
    connect(_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeFades(); });
    connect(_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { placeFades(); });
    _scroll->installEventFilter(this);
    _dark = AppTheme::isDark();
    build();
}

void SettingsTab::placeFades() {
    if (!_fades[0] || !_fades[1]) return;
    // Which edge has more tabs beyond it: right to left, the bar's start shows the right end of the row.
    const QScrollBar* bar = _scroll->horizontalScrollBar();
    const bool moreAtStart = bar->value() > bar->minimum();
    const bool moreAtEnd = bar->value() < bar->maximum();
    const bool rtl = _scroll->isRightToLeft();
    // Left to right, the left shade shows when scrolled past the start; right to left, the two
    // conditions swap.
    const bool shown[2] = {rtl ? moreAtEnd : moreAtStart, rtl ? moreAtStart : moreAtEnd};
    const QRect view = _scroll->viewport()->geometry();
    // At most 32 pixels, and never more than a quarter of the view: a 100-pixel view gets 25-pixel
    // shades.
    const int w = std::min(32, view.width() / 4);
    _fades[0]->setGeometry(view.left(), view.top(), w, view.height());
    _fades[1]->setGeometry(view.right() + 1 - w, view.top(), w, view.height());
    for (int i = 0; i < 2; ++i) {
        _fades[i]->setVisible(shown[i]);
        // Raised each time so they stay above the row, which build replaces.
        _fades[i]->raise();
    }
}

SettingsTab::~SettingsTab() {
    // The scroll area goes after this object's own part: nothing of it may call back here on the way.
    _scroll->horizontalScrollBar()->disconnect(this);
    _scroll->removeEventFilter(this);
    _scroll->viewport()->removeEventFilter(this);
}

QWidget* SettingsTab::item(const QString& path) const {
    auto it = _items.find(path);
    // A missing path gives null, and so does a tab widget that has already been deleted.
    return it == _items.end() ? nullptr : it->second.data();
}

void SettingsTab::setLocation(const QString& location) {
    // Rebuilds only when the location really changed.
    if (location == _location) return;
    _location = location;
    build();
}

bool SettingsTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _scroll && event->type() == QEvent::LayoutDirectionChange) placeFades();
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize) {
        // The strip's view has its new size here (its scroll area's own resize comes before it): the
        // shades follow it, and the active tab, which a narrower window may have pushed out of view,
        // comes back once the row has been laid out for the new width.
        placeFades();
        // Queued, so it runs after the row has been laid out for the new width.
        QMetaObject::invokeMethod(this, [this] { bringActiveTabIntoView(); }, Qt::QueuedConnection);
    }
    if (watched == _scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // Only pure vertical wheel movement is taken over; sideways movement keeps its default
        // handling.
        if (delta.y() != 0 && delta.x() == 0) {
            // A running centring animation would overwrite the wheel's position, so it is stopped.
            _scrollAnimation.stop();
            QScrollBar* bar = _scroll->horizontalScrollBar();
            // Half the angle delta per event: one 120-unit notch moves the strip 60 pixels;
            // returning true keeps the event from scrolling anything else.
            bar->setValue(bar->value() - delta.y() / 2);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The router is found from the widget's surroundings, so it is looked up again whenever the
    // strip is shown.
    followRouter();
}

void SettingsTab::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        const bool dark = AppTheme::isDark();
        if (dark != _dark) {
            _dark = dark;
            build();
        }
        // A new parent may bring a different router, so this is checked on every palette or parent
        // change.
        followRouter();
    }
}

void SettingsTab::followRouter() {
    kit::Router* router = kit::Router::of(this);
    // Nothing happens without a router or when it is already the one followed; otherwise the old
    // one's signals are dropped and the current location is applied at once.
    if (!router || router == _router) return;
    if (_router) disconnect(_router, nullptr, this, nullptr);
    _router = router;
    connect(router, &kit::Router::locationChanged, this, [this](const QString& l) { setLocation(l); });
    setLocation(router->location());
}

void SettingsTab::build() {
    const int scrolled = _scroll->horizontalScrollBar()->value();
    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    _items.clear();
    for (const SettingsTabInfo& tab : tabs()) {
        // try_emplace draws a fresh identifier only the first time a path is seen, so each tab
        // keeps the same object name across rebuilds.
        const QString key = _keys.try_emplace(tab.path, QUuid::createUuid().toString(QUuid::WithoutBraces)).first->second;
        QWidget* item = _buildNavItem(tab, isActive(_location, tab.path), key);
        rowLayout->addWidget(item);
        _items[tab.path] = item;
    }
    rowLayout->addStretch(1);
    // Deletes the previous row with all its tabs before the new one takes its place.
    delete _scroll->takeWidget();
    _scroll->setWidget(row);
    row->setAutoFillBackground(false);
    _row = row;
    _rowLayout = rowLayout;
    // The strip's height follows the row's hint.
    setFixedHeight(row->sizeHint().height());
    _scroll->horizontalScrollBar()->setValue(scrolled);
    // Centre the active tab once the new row has been laid out and drawn.
    QPointer<SettingsTab> self(this);
    const QString location = _location;
    // The guarded pointer and the copied location keep the deferred call harmless if the strip is
    // gone or the location changes in between.
    QTimer::singleShot(0, this, [self, location] {
        if (self) self->_scrollToActiveTab(location, tabs());
    });
}

QWidget* SettingsTab::_buildNavItem(const SettingsTabInfo& tab, bool active, const QString& key) {
    QPointer<SettingsTab> self(this);
    // Built without a parent; the row layout adopts it. The tap captures a guarded pointer, so a
    // tap after the strip is gone does nothing.
    auto* item = new Item(active ? tab.activeIcon : tab.inactiveIcon, dashboardText(this, tab.labelKey), active, _dark,
                          [self, tab] {
                              if (self) self->tapped(tab);
                          },
                          nullptr);
    item->setObjectName(key);
    item->setProperty("tabPath", tab.path);
    // Path and active state are stored as properties, readable from outside the class.
    item->setProperty("active", active);
    return item;
}

void SettingsTab::tapped(const SettingsTabInfo& tab) {
    kit::Router* router = kit::Router::of(this);
    // The log-out entry is never navigated to: it starts a sign-out instead.
    if (tab.path == QLatin1String(kLogOutPath)) {
        // Log-out: the strip never opens its marker path; after signing out the sign-in start opens.
        QPointer<kit::Router> target = router;
        // The router goes in as a guarded pointer, so when it is destroyed before sign-out ends no
        // navigation happens.
        kit::detach([](QPointer<kit::Router> target) -> QCoro::Task<> {
            try {
                co_await AuthService::signOut();
            } catch (...) {
                co_return;   // a failed sign-out stays on the settings page, silently
            }
            if (target) target->go(u"/auth"_s);
        }(target));
        return;
    }
    // Tapping the tab that is already active does nothing.
    if (isActive(_location, tab.path)) return;
    if (router) router->go(tab.path);
}

void SettingsTab::bringActiveTabIntoView() {
    const auto& all = tabs();
    const auto active = std::find_if(all.begin(), all.end(), [&](const auto& t) { return isActive(_location, t.path); });
    QWidget* w = active == all.end() ? nullptr : item(active->path);
    // Does nothing without an active tab or while that tab is hidden.
    if (!w || !w->isVisible()) return;
    const QRect shown(w->mapTo(_scroll->viewport(), QPoint(0, 0)), w->size());
    // Scrolls only when the active tab is not wholly inside the visible part of the strip.
    if (!_scroll->viewport()->rect().contains(shown)) _scrollToActiveTab(_location, all);
}

void SettingsTab::_scrollToActiveTab(const QString& location, const std::vector<SettingsTabInfo>& tabs) {
    const auto active = std::find_if(tabs.begin(), tabs.end(), [&](const auto& t) { return isActive(location, t.path); });
    if (active == tabs.end()) return;
    // Returns early when the active path has no key yet, i.e. its tab has not been built.
    if (_keys.find(active->path) == _keys.end()) return;
    QWidget* w = item(active->path);
    if (!w || !w->isVisible() || !_row) return;
    QScrollBar* bar = _scroll->horizontalScrollBar();
    const int centre = w->geometry().center().x();
    const int view = _scroll->viewport()->width();
    // Right to left, the bar's start shows the row's right end (where the first tab lies), so the value
    // counts from that end.
    const int wanted = _scroll->isRightToLeft() ? _row->width() - centre - view / 2 : centre - view / 2;
    // Clamped to the bar's range, so tabs near either end scroll only as far as the row allows; an
    // unchanged target starts no animation.
    const int target = std::clamp(wanted, bar->minimum(), bar->maximum());
    if (target == bar->value()) return;
    _scrollFrom = bar->value();
    _scrollTo = target;
    // The animation restarts from zero on each request, running from the current position to the
    // new target.
    _scrollAnimation.setValue(0);
    _scrollAnimation.forward();
}

DashboardSettings::DashboardSettings(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
    setObjectName(u"DashboardSettings"_s);
    _content = new QWidget(this);
    _content->setObjectName(u"settingsContent"_s);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(0);
    _title = new QLabel(_content);
    _title->setObjectName(u"settingsTitle"_s);
    column->addWidget(_title);
    _gapTop = new QWidget(_content);
    column->addWidget(_gapTop);
    _tabs = new SettingsTab(_content);
    column->addWidget(_tabs);
    _gapBottom = new QWidget(_content);
    column->addWidget(_gapBottom);
    if (child) {
        // The page is reparented into the column and given all the height left over.
        child->setParent(_content);
        column->addWidget(child, 1);
    }
    // Wheel movement over the frame is passed to the settings page's scrolling by this helper.
    settingsWheelScrollsPage(this);
    applyTheme();
}

void DashboardSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyTheme();
}

void DashboardSettings::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void DashboardSettings::place() {
    // Top centre, at most 860 wide; the page fills the rest of the height.
    const int w = std::min(width(), kMaxContentWidth);
    _content->setGeometry((width() - w) / 2, 0, w, height());
    // The gaps are recomputed in screen-height units on every resize, so they scale with the
    // window.
    _gapTop->setFixedHeight(int(kit::SizeUnits::sh(1.5)));
    _gapBottom->setFixedHeight(int(kit::SizeUnits::sh(2)));
}

void DashboardSettings::applyTheme() {
    const bool dark = AppTheme::isDark();
    QFont f;
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(20);
    f.setWeight(QFont::DemiBold);
    _title->setFont(f);
    // The title text is read again on every theme or parent change, along with its font and
    // colour.
    _title->setText(dashboardText(this, u"settings"));
    _title->setStyleSheet(dark ? u"color: #FFFFFF;"_s : u"color: #0F131A;"_s);
}
