/*
 * Shows content as a modal route in an overlay: a full-size barrier widget owns a Panel that draws
 * the rounded surface and holds the content. open registers the route in a process-wide list,
 * installs an application event filter once, inserts the route in the overlay's modal layer and
 * starts the entry animation. Each animation step calls applyProgress, which places the panel from
 * panelTargetRect. The filter uses topOf and covers to pull focus back into the topmost route and
 * to swallow shortcuts behind it. close plays the animation backwards, and its end completes the
 * result and removes the route.
 */
#include "kit/overlay/modal_route.h"

#include "kit/router/navigator.h"
#include "kit/router/router.h"

#include <QAction>
#include <QApplication>
#include <QShortcut>

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace kit {
namespace {

// The panel: a rounded surface of the route's background colour.
class Panel : public QWidget {
public:
    Panel(const ModalOptions& options, QWidget* parent) : QWidget(parent), _options(options) {
        // No styled background, so the surface comes only from paintEvent.
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_options.background);
        p.drawPath(shape(rect(), _options));
    }

public:
    // The sheet outline starts at the bottom left and closes along the bottom edge; each top
    // corner is a quadratic curve with its control point at the corner, reaching rad along both
    // edges.
    static QPainterPath shape(const QRectF& r, const ModalOptions& o) {
        QPainterPath path;
        if (o.kind == ModalOptions::Kind::Dialog) {
            path.addRoundedRect(r, o.radius, o.radius);
        } else {
            // Top corners rounded, bottom corners square.
            const double rad = o.radius;
            path.moveTo(r.left(), r.bottom());
            path.lineTo(r.left(), r.top() + rad);
            path.quadTo(r.left(), r.top(), r.left() + rad, r.top());
            path.lineTo(r.right() - rad, r.top());
            path.quadTo(r.right(), r.top(), r.right(), r.top() + rad);
            path.lineTo(r.right(), r.bottom());
            path.closeSubpath();
        }
        return path;
    }

private:
    ModalOptions _options;
};

// Each route stores itself under this property; of() walks a widget's parents looking for it, so
// anything inside the panel finds its route.
constexpr const char* kRouteProperty = "kitModalRoute";

// Checks content itself first, then its descendants in findChildren order; only enabled, visible,
// focusable, writable line, rich or plain text edits count, else nullptr.
QWidget* firstTextField(QWidget* content) {
    auto editable = [](QWidget* w) {
        if (w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || !w->isVisible()) return false;
        if (auto* line = qobject_cast<QLineEdit*>(w)) return !line->isReadOnly();
        if (auto* text = qobject_cast<QTextEdit*>(w)) return !text->isReadOnly();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return !plain->isReadOnly();
        return false;
    };
    if (editable(content)) return content;
    for (QWidget* w : content->findChildren<QWidget*>())
        if (editable(w)) return w;
    return nullptr;
}

// Every route opened and not yet gone, oldest first.
std::vector<QPointer<ModalRoute>>& openRoutes() {
    // Pointers to deleted routes are erased on every call, so callers see only live routes, still
    // in the order they opened.
    static std::vector<QPointer<ModalRoute>> routes;
    std::erase_if(routes, [](const QPointer<ModalRoute>& r) { return r.isNull(); });
    return routes;
}

// Keeps what lies behind an open route inert, for the whole application: focus that lands behind the
// topmost route goes back into it, and shortcuts of widgets behind it are swallowed.
class ModalGuard : public QObject {
public:
    static void ensureInstalled() {
        // One filter for the whole application, created at the first open and parented to qApp;
        // with no route open it passes everything through.
        static ModalGuard* guard = nullptr;
        if (guard) return;
        guard = new ModalGuard(qApp);
        qApp->installEventFilter(guard);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Returning false lets every other event go on unchanged.
        if (type != QEvent::FocusIn && type != QEvent::Shortcut) return false;
        if (openRoutes().empty()) return false;
        if (type == QEvent::FocusIn) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (!widget) return false;
            ModalRoute* top = ModalRoute::topOf(widget->window());
            // Focus landing behind the top route is left to happen and then moved back; focus
            // inside a route is only recorded for takeBackFocus.
            if (top && top->covers(widget)) top->takeBackFocus();
            else if (ModalRoute* holder = ModalRoute::of(widget)) holder->noteFocus(widget);
            return false;
        }
        // A shortcut belongs to the widget it was made on (a QShortcut's parent, an action's parent).
        QWidget* owner = nullptr;
        if (auto* shortcut = qobject_cast<QShortcut*>(watched)) owner = qobject_cast<QWidget*>(shortcut->parent());
        else if (auto* action = qobject_cast<QAction*>(watched)) owner = qobject_cast<QWidget*>(action->parent());
        if (!owner) return false;
        ModalRoute* top = ModalRoute::topOf(owner->window());
        // true consumes the shortcut event, so a shortcut made on a covered widget does not fire.
        return top && top->covers(owner);
    }

private:
    using QObject::QObject;
};

bool takesTabFocus(const QWidget* w, const QWidget* within) {
    // Needs the full TabFocus bits, no focus proxy, enabled and visible relative to within.
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isEnabled() &&
           w->isVisibleTo(within);
}

}  // namespace

ModalRoute* ModalRoute::open(Overlay* overlay, const ModalOptions& options, QWidget* content) {
    auto* route = new ModalRoute(overlay, options, content);
    // Read before the route takes focus below, so close can hand it back.
    route->_previousFocus = QApplication::focusWidget();
    openRoutes().push_back(route);
    ModalGuard::ensureInstalled();
    // The geometry function gives the route the whole host rectangle at any host size.
    overlay->insert(route, Overlay::Layer::Modal, [](const QSize& host, QWidget*) { return QRect(QPoint(), host); });
    // The route holds focus first so keys such as Escape reach it even if no field is found.
    route->setFocus(Qt::OtherFocusReason);
    // A dialog with a field takes typing at once: its first field has the focus once it is shown
    // (Escape still reaches the route, which the field does not use).
    QTimer::singleShot(0, content, [content] {
        if (QWidget* field = firstTextField(content)) field->setFocus(Qt::OtherFocusReason);
    });
    route->_animation.forward();
    route->followOpener();
    return route;
}

void ModalRoute::followOpener() {
    QWidget* opener = _options.opener;
    if (!opener) return;
    // The page may go while the dialog is up (its route replaced, the page deleted): the dialog goes too,
    // so that nothing answers for a page that is no longer there.
    connect(opener, &QObject::destroyed, this, [this] { close(); });
    if (Router* router = Router::of(opener)) {
        // After the router replaces the location, the dialog stays only while its opener is still
        // the shown page.
        connect(router, &Router::replaced, this, [this] {
            if (!_options.opener || !Navigator::isShownPage(_options.opener)) close();
        });
    }
}

ModalRoute* ModalRoute::topOf(const QWidget* window) {
    auto& routes = openRoutes();
    // Newest first; a closing route is skipped, so while it fades out the route below it counts as
    // topmost.
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        ModalRoute* r = *it;
        if (!r->_closing && r->window() == window) return r;
    }
    return nullptr;
}

bool ModalRoute::covers(const QWidget* widget) const {
    QWidget* host = parentWidget();
    // False for the route itself, anything inside it, and widgets that are not under the same
    // host, such as those of another window.
    if (!widget || !host || widget == this || isAncestorOf(widget)) return false;
    // The child of the host that holds widget: below this route when it comes first in the host's
    // stacking order (raising a child moves it to the end of the list).
    const QWidget* holder = widget;
    while (holder && holder->parentWidget() != host) holder = holder->parentWidget();
    if (!holder) return false;
    const QObjectList& stack = host->children();
    // E.g. host children [page, route]: the page's holder has index 0, the route 1, so the page is
    // covered; a route opened later comes after this one and is not.
    return stack.indexOf(const_cast<QWidget*>(holder)) < stack.indexOf(const_cast<ModalRoute*>(this));
}

QList<QWidget*> ModalRoute::tabChain() const {
    QList<QWidget*> chain;
    // Walks the focus chain once round, back to the route, keeping panel descendants that take
    // Tab; contains guards against one widget appearing twice.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (_panel->isAncestorOf(w) && takesTabFocus(w, this) && !chain.contains(w)) chain << w;
    }
    return chain;
}

void ModalRoute::noteFocus(QWidget* widget) {
    if (_panel->isAncestorOf(widget)) _lastInside = widget;
}

void ModalRoute::takeBackFocus() {
    // The remembered control is used only while it is still in the panel and can take Tab focus.
    if (_lastInside && _panel->isAncestorOf(_lastInside) && takesTabFocus(_lastInside, this)) {
        _lastInside->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QList<QWidget*> chain = tabChain();
    if (!chain.isEmpty()) chain.first()->setFocus(Qt::OtherFocusReason);
    else setFocus(Qt::OtherFocusReason);
}

bool ModalRoute::focusNextPrevChild(bool next) {
    // Tab never leaves the panel: from the last control it goes round to the first, and back.
    const QList<QWidget*> chain = tabChain();
    // With no control to reach, the route keeps the focus itself; returning true tells Qt that Tab
    // was handled.
    if (chain.isEmpty()) {
        setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    QWidget* current = QApplication::focusWidget();
    qsizetype at = chain.indexOf(current);
    if (at < 0) {
        // Focus on a widget inside a chain member, such as part of a compound control, counts as
        // that member.
        for (qsizetype i = 0; i < chain.size() && at < 0; ++i)
            if (current && chain[i]->isAncestorOf(current)) at = i;
    }
    qsizetype to;
    // From outside the chain, Tab goes to the first control and Shift+Tab to the last; otherwise
    // it wraps: with 3 controls and at = 0, Shift+Tab gives (0 + 2) % 3 = 2.
    if (at < 0) to = next ? 0 : chain.size() - 1;
    else to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

ModalRoute* ModalRoute::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* r = qobject_cast<ModalRoute*>(w->property(kRouteProperty).value<QObject*>())) return r;
    }
    return nullptr;
}

ModalRoute::ModalRoute(Overlay* overlay, const ModalOptions& options, QWidget* content)
    : _overlay(overlay), _options(options), _panel(new Panel(options, this)), _content(content) {
    // The property lets of() find this route; strong focus lets the route itself hold focus and
    // get Escape.
    setProperty(kRouteProperty, QVariant::fromValue<QObject*>(this));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(options.barrierLabel);
    auto* layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // The content's layout requests reach eventFilter, which places the panel again when the
    // content's size changes.
    content->installEventFilter(this);
    _animation.setDuration(options.enterMs, options.exitMs);
    connect(&_animation, &Animation::valueChanged, this, [this] { applyProgress(); });
    connect(&_animation, &Animation::finished, this, [this](Animation::Direction d) {
        // At the end of the entry the fade effect goes; an ended reverse only finishes the route
        // when close started it.
        if (d == Animation::Direction::Forward) {
            _panel->setGraphicsEffect(nullptr);  // no effect once it stands still: crisper, cheaper
            return;
        }
        if (!_closing) return;
        _result.complete(_closeValue);
        if (_overlay) _overlay->remove(this);
        else deleteLater();
    });
    // Starts transparent, so the panel does not show at full opacity before the first animation
    // step.
    auto* fade = new QGraphicsOpacityEffect(_panel);
    fade->setOpacity(0.0);
    _panel->setGraphicsEffect(fade);
}

void ModalRoute::close(const QVariant& result) {
    if (_closing) return;
    _closing = true;
    _closeValue = result;
    // On its way out the panel takes no more presses, and the focus goes back where it was before.
    _panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QWidget* focused = QApplication::focusWidget();
    // Focus moves only when it was on the route, inside it, or nowhere; _closing is already set,
    // so topOf returns the route below, not this one.
    if (!focused || focused == this || isAncestorOf(focused)) {
        ModalRoute* below = topOf(window());
        if (below) below->takeBackFocus();
        else if (_previousFocus && _previousFocus->isVisible()) _previousFocus->setFocus(Qt::OtherFocusReason);
        else setFocus(Qt::OtherFocusReason);
    }
    // The entry removed the fade effect; a dialog gets a new one to fade out, while a sheet only
    // slides.
    if (!_panel->graphicsEffect() && _options.kind == ModalOptions::Kind::Dialog) {
        auto* fade = new QGraphicsOpacityEffect(_panel);
        _panel->setGraphicsEffect(fade);
    }
    _animation.reverse();
}

QRect ModalRoute::panelTargetRect() const {
    const QRect area = rect();
    const int w0 = area.width();
    const int h0 = area.height();
    if (_options.kind == ModalOptions::Kind::Dialog) {
        // E.g. a 1000×800 area, insets of 20 and maxWidth 560: w = 560, maxH = min(760, 680) =
        // 680, a content height of 300 gives the rect (220, 250, 560, 300), centred in the full
        // area.
        const QRect inner = area.marginsRemoved(_options.insets);
        int w = inner.width();
        if (_options.maxWidth > 0) w = qMin(w, _options.maxWidth);
        w = qMax(0, w);
        const int maxH = qMin(inner.height(), int(h0 * _options.maxHeightFactor));
        int h = _content->hasHeightForWidth() ? _content->heightForWidth(w) : _content->sizeHint().height();
        h = qBound(0, h, qMax(0, maxH));
        return QRect(area.left() + (w0 - w) / 2, area.top() + (h0 - h) / 2, w, h);
    }
    // The sheet takes the full width and sits at the bottom, capped at the height factor of the
    // window.
    int h = _content->hasHeightForWidth() ? _content->heightForWidth(w0) : _content->sizeHint().height();
    h = qBound(0, h, int(h0 * _options.maxHeightFactor));
    return QRect(0, h0 - h, w0, h);
}

void ModalRoute::applyProgress() {
    const QRect target = panelTargetRect();
    // The linear value drives opacity, the eased one scale and slide.
    const double t = _animation.value();
    const double eased = _animation.curved();
    if (_options.kind == ModalOptions::Kind::Dialog) {
        // The dialog grows from 94 % to full size about its target centre: at eased 0.5 the scale
        // is 0.97.
        const double scale = 0.94 + 0.06 * eased;
        const QSizeF size(target.width() * scale, target.height() * scale);
        QRectF r(QPointF(), size);
        r.moveCenter(QRectF(target).center());
        _panel->setGeometry(r.toRect());
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(_panel->graphicsEffect())) fade->setOpacity(t);
    } else {
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(_panel->graphicsEffect())) fade->setOpacity(1.0);
        // At eased 0 the sheet lies one full height lower, just below the window's bottom edge.
        _panel->setGeometry(target.translated(0, int((1.0 - eased) * target.height())));
    }
    update();
}

void ModalRoute::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor barrier = _options.barrierColor;
    // The barrier fades with the route: an alpha of 138 at value 0.5 becomes about 69.
    barrier.setAlphaF(barrier.alphaF() * _animation.value());
    p.fillRect(rect(), barrier);
    if (_options.shadow && _options.kind == ModalOptions::Kind::Dialog) {
        // A soft shadow under the panel (elevation 16, black at 54 %), faded with the route.
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = _panel->geometry();
        const int steps = 12;
        // Twelve rings, outermost first, each growing by 1.6 px per step and shifted 6 px down;
        // inner rings get more alpha, the outermost 0.54 × 0.06 / 12 of full at full value.
        for (int i = steps; i >= 1; --i) {
            QColor c(0, 0, 0);
            c.setAlphaF(0.54 * _animation.value() * 0.06 * (steps - i + 1) / steps);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            const double grow = i * 1.6;
            p.drawRoundedRect(r.adjusted(-grow, -grow + 6, grow, grow + 6), _options.radius + grow, _options.radius + grow);
        }
    }
}

void ModalRoute::mousePressEvent(QMouseEvent* event) {
    // Presses are always accepted, so none reach the widgets behind; only one outside the panel
    // closes a dismissible route.
    if (_options.barrierDismissible && !_panel->geometry().contains(event->position().toPoint())) close();
    event->accept();
}

void ModalRoute::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && _options.barrierDismissible) {
        close();
        return;
    }
    // Other keys go to the default handling.
    QWidget::keyPressEvent(event);
}

void ModalRoute::resizeEvent(QResizeEvent*) { applyProgress(); }

bool ModalRoute::eventFilter(QObject* watched, QEvent* event) {
    // The event still goes on to the default filter after the panel is placed again.
    if (watched == _content && event->type() == QEvent::LayoutRequest) applyProgress();

    return QWidget::eventFilter(watched, event);
}

}  // namespace kit
