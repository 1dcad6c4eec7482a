/*
 * Frames the dashboard's body and optional top bar with a side area that depends on window width:
 * a permanent side bar or rail when wide, a slide-in drawer over a dimming scrim when narrow. Two
 * animations drive the geometry. _width moves the wide box between its expanded and collapsed
 * widths, and _slide moves the narrow drawer in and out. rebuildSide decides which of drawer and
 * rail exist. relayout places every child from the current animation values, so state changes run
 * rebuildSide and then relayout. Each drawer built here is passed through wireDrawer so its
 * requests reach this widget's signals.
 */
#include "app/components/dashboard/dashboard_layout.h"

#include "app/components/dashboard/collapsed_sidebar_rail.h"
#include "app/components/dashboard/dashboard_drawer.h"
#include "app/components/dashboard/user_info_ui.h"
#include "app/theme/app_theme.h"
#include "app/theme/responsive.h"
#include "kit/widgets/layout_direction.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// A symmetric ease-in-out Bézier through (0.42, 0) and (0.58, 1), used for the side bar's width
// run.
QEasingCurve easeInOutCubic() {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1, 1));
    return c;
}
}  // namespace

// The top bar and body are reparented here. The scrim starts hidden and is filtered so that a tap
// on it closes the drawer.
DashboardLayout::DashboardLayout(QWidget* topBar, QWidget* body, QWidget* parent)
    : QWidget(parent), _topBar(topBar), _body(body), _side(new QWidget(this)), _scrim(new QWidget(this)) {
    if (_topBar) _topBar->setParent(this);
    _body->setParent(this);
    _scrim->hide();
    _scrim->installEventFilter(this);
    _width.setDuration(kAnimationMs);
    _width.setCurve(easeInOutCubic());
    // Every step of the width run re-places the box. At the end isRunning() is false, so
    // rebuildSide can swap the side bar for the rail.
    connect(&_width, &kit::Animation::valueChanged, this, [this] { relayout(); });
    connect(&_width, &kit::Animation::finished, this, [this] { rebuildSide(); });
    _slide.setDuration(kAnimationMs);
    _slide.setCurve(kit::Animation::easeOutCubic());
    connect(&_slide, &kit::Animation::valueChanged, this, [this] { relayout(); });
    // Only a closing run's end deletes the narrow drawer. An opening run leaves it in place, and a
    // drawer reopened mid-close is kept because it has not been deleted yet.
    connect(&_slide, &kit::Animation::finished, this, [this](kit::Animation::Direction d) {
        if (d == kit::Animation::Direction::Reverse && _mobileDrawer) {
            _mobileDrawer->deleteLater();
            _scrim->hide();
        }
    });
    // Before the first resize width() is 0, so 1024 stands in for the first choice; resizeEvent
    // corrects it once the real width is known.
    _wide = Responsive::isWideWidth(width() > 0 ? width() : 1024);
    // Recorded so that changeEvent rebuilds only when the look actually flips.
    _builtDark = dark();
    rebuildSide();
    kit::onLayoutDirectionChange(this, [this] { relayout(); });
}

bool DashboardLayout::dark() const { return AppTheme::isDark(); }

// A new user id drops the cached profile and deletes drawer and rail, which nulls their QPointers
// so rebuildSide makes fresh ones. The same id updates the existing widgets in place instead.
void DashboardLayout::setUser(const QString& userId, const std::optional<AccountSnapshot>& account) {
    const bool changed = userId != _userId;
    _userId = userId;
    _account = account;
    if (changed) {
        _profile.reset();
        // A different user gets a side bar and rail of their own (and a fresh history subscription).
        delete _drawer;
        delete _rail;
        rebuildSide();
    } else {
        if (_drawer) {
            _drawer->setAccount(account);
            applyProfile(_drawer);
        }
        if (_rail) _rail->setMember(account && !account->isAnonymous);
    }
}

// A null profile changes nothing. A real one is stored and applied to both drawers, and
// applyProfile skips a drawer that does not exist.
void DashboardLayout::setProfile(const std::optional<VornixUser>& profile) {
    if (!profile) return;   // loading or failed: the card keeps what it shows
    _profile = profile;
    for (DashboardDrawer* d : {_drawer.data(), _mobileDrawer.data()}) applyProfile(d);
}

void DashboardLayout::applyProfile(DashboardDrawer* drawer) {
    if (drawer && drawer->accountCard() && _profile) drawer->accountCard()->setProfile(*_profile);
}

// Collapsing runs the width forward (0 to 1); while it runs, rebuildSide keeps the side bar.
// Expanding runs it in reverse, and rebuildSide at once swaps the rail for the side bar, which the
// widening box then reveals.
void DashboardLayout::setCollapsed(bool collapsed) {
    if (collapsed == _collapsed) return;
    _collapsed = collapsed;
    if (collapsed)
        _width.forward();
    else
        _width.reverse();
    rebuildSide();   // after the run has started: the side bar stays, cut off, until the rail takes over
}

// The width is interpolated on the curved value. At t = 0.5 it is 280 + (60 − 280) × 0.5 = 170. A
// narrow window has no side area, so the result is 0.
int DashboardLayout::sidePanelWidth() const {
    if (!_wide) return 0;
    const double t = _width.curved();
    return int(std::lround(kExpandedWidth + (kCollapsedWidth - kExpandedWidth) * t));
}

// This follows the flag, not the animation, so the divider vanishes as soon as collapsing starts
// and returns as soon as expanding starts.
bool DashboardLayout::dividerVisible() const { return _wide && !_collapsed; }

// The drawer's requests are re-emitted as this widget's own signals. A close request is ignored
// unless the narrow drawer is open.
void DashboardLayout::wireDrawer(DashboardDrawer* d) {
    applyProfile(d);
    connect(d, &DashboardDrawer::navigateRequested, this, &DashboardLayout::navigateRequested);
    connect(d, &DashboardDrawer::vornBookRequested, this, &DashboardLayout::vornBookRequested);
    connect(d, &DashboardDrawer::newProjectRequested, this, &DashboardLayout::newProjectRequested);
    connect(d, &DashboardDrawer::newChatMenuChosen, this, &DashboardLayout::newChatMenuChosen);
    connect(d, &DashboardDrawer::createAccountRequested, this, &DashboardLayout::createAccountRequested);
    connect(d, &DashboardDrawer::accountMenuChosen, this, &DashboardLayout::accountMenuChosen);
    connect(d, &DashboardDrawer::closeDrawerRequested, this, [this] {
        if (_drawerOpen) closeDrawer();
    });
}

// On a narrow window neither drawer nor rail exists. The narrow drawer is managed separately by
// openDrawer and closeDrawer.
void DashboardLayout::rebuildSide() {
    if (!_wide) {
        delete _drawer;
        delete _rail;
        relayout();
        return;
    }
    // Expanded (or expanding): the side bar at its full width, cut off by the box while it animates.
    const bool showRail = _collapsed && !_width.isRunning();
    if (!showRail && !_drawer) {
        // The new-chat callback does nothing here. The collapse callback also emits
        // collapsedChanged because the change came from the bar itself. Parenting to _side lets
        // the box clip it.
        _drawer = new DashboardDrawer(_userId, dark(), [] {}, [this] {
            setCollapsed(true);
            Q_EMIT collapsedChanged(true);
        }, _side);
        _drawer->setObjectName(u"drawer_"_s + _userId);
        _drawer->setAccount(_account);
        wireDrawer(_drawer);
        _drawer->show();
        announceSidePanel();
    }
    if (showRail) {
        delete _drawer;
        if (!_rail) {
            // The rail shows the account's display name, or "Guest" when there is none or it is
            // empty.
            const QString name = _account && _account->displayName && !_account->displayName->isEmpty() ? *_account->displayName
                                                                                                         : u"Guest"_s;
            // The rail's expand callback mirrors the drawer's collapse callback: it changes state
            // and then emits collapsedChanged.
            _rail = new CollapsedSidebarRail(name, dark(), [this] {
                setCollapsed(false);
                Q_EMIT collapsedChanged(false);
            }, [] {}, _side);
            _rail->setObjectName(u"rail_"_s + _userId);
            _rail->setMember(_account && !_account->isAnonymous);
            connect(_rail, &CollapsedSidebarRail::navigateRequested, this, &DashboardLayout::navigateRequested);
            connect(_rail, &CollapsedSidebarRail::vornBookRequested, this, &DashboardLayout::vornBookRequested);
            _rail->show();
            announceSidePanel();
        }
    } else {
        delete _rail;
    }
    relayout();
}

// A zero-delay timer emits only after control returns to the event loop, past the current layout
// and paint.
void DashboardLayout::announceSidePanel() {
    // After the frame that shows it.
    QTimer::singleShot(0, this, [this] { Q_EMIT sidePanelShown(); });
}

// Only a narrow window gets the slide-in drawer. It is built once and then reused until a finished
// close deletes it. The scrim is raised first so the drawer ends up above it.
void DashboardLayout::openDrawer() {
    if (_wide || _drawerOpen) return;
    _drawerOpen = true;
    if (!_mobileDrawer) {
        _mobileDrawer = new DashboardDrawer(_userId, dark(), [] {}, nullptr, this);
        _mobileDrawer->setObjectName(u"mobile_drawer_"_s + _userId);
        _mobileDrawer->setAccount(_account);
        wireDrawer(_mobileDrawer);
        announceSidePanel();
    }
    _scrim->show();
    _scrim->raise();
    _mobileDrawer->show();
    _mobileDrawer->raise();
    _slide.forward();
    relayout();
}

// The drawer stays visible while the reverse run plays; the finished handler deletes it and hides
// the scrim.
void DashboardLayout::closeDrawer() {
    if (!_drawerOpen) return;
    _drawerOpen = false;
    _slide.reverse();
}

// On a theme flip every side widget is rebuilt. An open narrow drawer is shut at once (slide set
// to 0, no animation) rather than animated out.
void DashboardLayout::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    // The theme changed: the side bar and rail are drawn for one look.
    const bool isDark = dark();
    if (isDark == _builtDark) return;
    _builtDark = isDark;
    delete _drawer;
    delete _rail;
    if (_mobileDrawer) {
        _drawerOpen = false;
        _slide.setValue(0);
        delete _mobileDrawer;
        _scrim->hide();
    }
    rebuildSide();
}

// Crossing to wide drops the narrow drawer immediately. Crossing to narrow lets rebuildSide delete
// the drawer and rail. Any size change re-places everything.
void DashboardLayout::resizeEvent(QResizeEvent*) {
    const bool wide = Responsive::isWideWidth(width());
    if (wide != _wide) {
        _wide = wide;
        if (_wide && _mobileDrawer) {
            _drawerOpen = false;
            _slide.setValue(0);
            delete _mobileDrawer;
            _scrim->hide();
        }
        rebuildSide();
    }
    relayout();
}

void DashboardLayout::relayout() {
    const int sideW = sidePanelWidth();
    _side->setVisible(_wide);
    // Placed in left-to-right terms; a right-to-left window shows it all mirrored (side bar on the right).
    kit::setVisualGeometry(_side, QRect(0, 0, sideW, height()));
    // Inside the clipping box the side bar keeps to the page's edge while the box narrows.
    if (_drawer) kit::setVisualGeometry(_drawer, QRect(0, 0, DashboardDrawer::kWidth, height()));
    if (_rail) kit::setVisualGeometry(_rail, QRect(0, 0, CollapsedSidebarRail::kWidth, height()));
    // The body's left edge is the box width plus one pixel for the divider when shown: 281 when
    // expanded, 60 once collapsed, and 0 on a narrow window.
    const int left = _wide ? sideW + (dividerVisible() ? 1 : 0) : 0;
    int top = 0;
    // With narrow-only set, the bar shows only while the window is narrow.
    const bool showBar = _topBar && (!_barNarrowOnly || !_wide);
    if (_topBar) _topBar->setVisible(showBar);
    if (showBar) {
        const int h = _topBar->sizeHint().height();
        kit::setVisualGeometry(_topBar, QRect(left, 0, width() - left, h));
        top = h;
    }
    kit::setVisualGeometry(_body, QRect(left, top, width() - left, height() - top));
    if (_mobileDrawer) {
        // The drawer is no wider than the window. x runs from −w (hidden) to 0 (shown); at w = 280
        // and curved 0.5, x = −140.
        const int w = std::min(DashboardDrawer::kWidth, width());
        const int x = int(std::lround(-w + w * _slide.curved()));
        kit::setVisualGeometry(_mobileDrawer, QRect(x, 0, w, height()));
        _scrim->setGeometry(rect());
        // The scrim's alpha follows the linear slide value, up to 0.4, written with three
        // decimals.
        _scrim->setStyleSheet(u"background: rgba(0,0,0,%1);"_s.arg(0.4 * _slide.value(), 0, 'f', 3));
    }
    update();
}

// A release on the scrim closes the drawer and is consumed so nothing beneath it reacts.
bool DashboardLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _scrim && event->type() == QEvent::MouseButtonRelease) {
        closeDrawer();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The divider is painted as a one-pixel column at the box's edge, mapped for right-to-left
// windows.
void DashboardLayout::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), dark() ? QColor(0x020617) : QColor(Qt::white));
    if (dividerVisible())
        p.fillRect(kit::visualRect(this, QRect(sidePanelWidth(), 0, 1, height())), dark() ? QColor(255, 255, 255, 20) : QColor(0xE2E8F0));
}
