/*
 * Implements a reversed, lazily built message list. reload copies each item's key from the
 * delegate and takes its cached or estimated height, then layoutItems stacks the items upward from
 * the bottom padding. layoutItems gives widgets only to items near the current offset, reusing
 * them by key from the previously shown set or the kept list, and updating or rebuilding them when
 * their revision changes. It measures them and parks leftovers in a bounded most-recent-first
 * list. The wheel, the scroll bar, the animation, jumpTo and ensureVisible all go through
 * setOffset, which clamps the offset and lays out again. The scroll bar runs inverted (value =
 * maxExtent - offset). The `_laying` flag keeps layout and bar syncing from re-entering each
 * other.
 */
#include "pages/chat/chat_message_list.h"

#include "kit/widgets/layout_direction.h"
#include "app/theme/scroll_bar_look.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

ChatMessageList::ChatMessageList(QWidget* parent) : QWidget(parent) {
    _viewport = new QWidget(this);
    // The filter catches the viewport's LayoutRequest events, which shown items raise when their
    // size changes.
    _viewport->installEventFilter(this);
    _bar = new QScrollBar(Qt::Vertical, this);
    _bar->setSingleStep(40);
    applyScrollBarLook(_bar);
    connect(_bar, &QScrollBar::valueChanged, this, [this](int value) {
        // The bar's value counts from the top, so the offset is maxExtent minus it. Changes made
        // by syncScrollBar itself are ignored while `_laying` is set.
        if (!_laying) setOffset(maxExtent() - value, true);
    });
    connect(&_scroll, &kit::Animation::valueChanged, this, [this] {
        // The animation's curved progress, from 0 to 1, interpolates between the offsets fixed by
        // animateTo.
        setOffset(_scrollFrom + (_scrollTo - _scrollFrom) * _scroll.curved());
    });
}


void ChatMessageList::setDelegate(Delegate delegate) {
    _d = std::move(delegate);
    reload();
}

void ChatMessageList::setPadding(const QMargins& padding) {
    _padding = padding;
    reload();
}

// The width is clamped at 0; for example, a viewport of 300 with 20 px side paddings gives 260.
int ChatMessageList::contentWidth() const { return qMax(0, _viewport->width() - _padding.left() - _padding.right()); }

int ChatMessageList::heightOf(int i) const { return _heights[size_t(i)]; }

void ChatMessageList::reload() {
    // Without a count function the list is treated as empty.
    const int n = _d.count ? _d.count() : 0;
    _keys.resize(size_t(n));
    _heights.resize(size_t(n));
    const int width = contentWidth();
    for (int i = 0; i < n; ++i) {
        _keys[size_t(i)] = _d.key(i);
        auto it = _measures.find(_keys[size_t(i)]);
        // A height measured for this revision and width stands; otherwise the last one known, or the estimate.
        _heights[size_t(i)] = it != _measures.end() ? it->height : kEstimate;
        // A stale measure keeps its height as a placeholder, but width -1 makes layoutItems
        // measure it again once the item comes into range.
        if (it != _measures.end() && (it->revision != _d.revision(i) || it->width != width)) it->width = -1;
    }
    layoutItems();
}

double ChatMessageList::maxExtent() const {
    // Example: paddings of 12 + 12 and three items of 120 total 384, so a viewport 300 high gives
    // a maximum offset of 84; content that fits gives 0.
    double total = _padding.top() + _padding.bottom();
    for (int h : _heights) total += h;
    return qMax(0.0, total - _viewport->height());
}

// Widgets are looked up among the shown ones first, then the kept ones. A QPointer whose widget
// was deleted comes back as nullptr.
QWidget* ChatMessageList::takeWidget(const QString& key) {
    if (auto it = _shown.find(key); it != _shown.end()) {
        QPointer<QWidget> w = *it;
        _shown.erase(it);
        return w;
    }
    for (auto it = _kept.begin(); it != _kept.end(); ++it) {
        if (it->first == key) {
            QPointer<QWidget> w = it->second;
            _kept.erase(it);
            return w;
        }
    }
    return nullptr;
}

void ChatMessageList::keepWidget(const QString& key, QWidget* widget) {
    if (!widget) return;
    widget->hide();
    _kept.emplace_front(key, widget);
    // The list is capped at kKeptWidgets (24), and the least recent widgets beyond that are
    // deleted.
    while (_kept.size() > size_t(kKeptWidgets)) {
        delete _kept.back().second;
        _kept.pop_back();
    }
}

void ChatMessageList::layoutItems() {
    // A call made during a pass (for example by a geometry change or the scroll bar) is recorded
    // and replayed once the pass ends.
    if (_laying) {
        _layoutPending = true;
        return;
    }
    _laying = true;
    const int n = int(_keys.size());
    const int width = contentWidth();
    const int viewH = _viewport->height();
    // The buffer is at least 200 px, or half the view height: a view 800 high gives 400.
    const int buffer = qMax(200, viewH / 2);
    // Every widget shown last time either gets reused below or ends in `previous` and is then
    // parked with keepWidget.
    QHash<QString, QPointer<QWidget>> previous = std::move(_shown);
    _shown.clear();

    // Items sit on top of each other from the bottom; only those within the view (and the buffer)
    // get widgets, and measuring them may move the ones above.
    double bottom = _padding.bottom();
    for (int i = 0; i < n; ++i) {
        const double lo = bottom, hi = bottom + _heights[size_t(i)];
        // Positions are measured from the bottom in offset terms. With offset 0, a view of 600 and
        // a buffer of 300, an item gets a widget when its span touches the range from -300 to 900.
        const bool visible = hi >= _offset - buffer && lo <= _offset + viewH + buffer;
        if (visible) {
            const QString& key = _keys[size_t(i)];
            QPointer<QWidget> w;
            if (auto it = previous.find(key); it != previous.end()) {
                w = *it;
                previous.erase(it);
            } else {
                w = takeWidget(key);
            }
            // A new key gets a default Measure (width -1), which forces a measurement below.
            Measure& m = _measures[key];
            const quint64 revision = _d.revision(i);
            // On a revision change the delegate may update the widget in place. With no update
            // function, or when update answers false, the widget is deleted and built again.
            if (w && m.revision != revision && !(_d.update && _d.update(i, w))) {
                delete w;
                w = nullptr;
            }
            if (!w) {
                w = _d.create(i, _viewport);
                ++_built;
                m.width = -1;
            }
            if (m.revision != revision || m.width != width) {
                m.revision = revision;
                m.width = width;
                // heightForWidth is preferred, so wrapped text gets its true height for the
                // content width; negative answers are clamped to 0.
                m.height = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
                m.height = qMax(0, m.height);
                _heights[size_t(i)] = m.height;
            }
            const int h = _heights[size_t(i)];
            // This converts to viewport y from the top. With a view of 600, offset 0, bottom 12
            // and height 100, y is 488, so the item ends 12 px above the bottom edge.
            const int y = int(viewH - (bottom + h - _offset));
            w->setGeometry(_padding.left(), y, width, h);
            // Items measured at height 0 keep their widget but are hidden.
            w->setVisible(h > 0);
            _shown.insert(key, w);
            // Measured heights replace estimates as the pass goes, so the items above shift to
            // their corrected positions.
            bottom += h;
        } else {
            bottom += _heights[size_t(i)];
        }
    }
    for (auto it = previous.begin(); it != previous.end(); ++it) keepWidget(it.key(), *it);
    // Widgets of items that are gone for good.
    for (auto it = _kept.begin(); it != _kept.end();) {
        if (!it->second) it = _kept.erase(it);
        else ++it;
    }
    const double maxE = maxExtent();
    _laying = false;
    // `_laying` is cleared first so the recursive pass runs. When the content shrank below the
    // current offset, the offset is clamped and the layout runs again before the bar is synced.
    if (_offset > maxE) {
        _offset = maxE;
        layoutItems();
        return;
    }
    syncScrollBar();
    if (_layoutPending) {
        _layoutPending = false;
        layoutItems();
    }
}

void ChatMessageList::syncScrollBar() {
    // The flag stops the valueChanged handler from feeding the value set here back into setOffset.
    _laying = true;
    const int maxE = int(maxExtent());
    _bar->setRange(0, maxE);
    _bar->setPageStep(_viewport->height());
    // Offset 0, the newest end, puts the bar at its maximum value, i.e. the bottom; the bar is
    // hidden when nothing scrolls.
    _bar->setValue(maxE - int(_offset));
    _bar->setVisible(maxE > 0);
    _laying = false;
}

void ChatMessageList::setOffset(double offset, bool fromScrollBar) {
    const double clamped = qBound(0.0, offset, maxExtent());
    // Adding 1 lets qFuzzyCompare work near 0. Scroll-bar moves always lay out, even when the
    // offset is unchanged.
    if (!fromScrollBar && qFuzzyCompare(clamped + 1, _offset + 1)) return;
    _offset = clamped;
    layoutItems();
    Q_EMIT scrolled(_offset, maxExtent());
}

void ChatMessageList::jumpTo(double offset) {
    // Any running animation is stopped so it cannot overwrite the jump on its next frame.
    _scroll.stop();
    setOffset(offset);
}

void ChatMessageList::animateTo(double offset, int ms, const QEasingCurve& curve) {
    _scrollFrom = _offset;
    // The target is clamped once, against the extent at the start of the animation; the duration
    // is at least 1 ms.
    _scrollTo = qBound(0.0, offset, maxExtent());
    _scroll.stop();
    _scroll.setDuration(qMax(1, ms));
    _scroll.setCurve(curve);
    _scroll.setValue(0);
    _scroll.forward();
}

int ChatMessageList::indexOfKey(const QString& key) const {
    for (size_t i = 0; i < _keys.size(); ++i)
        if (_keys[i] == key) return int(i);
    return -1;
}

QWidget* ChatMessageList::shownWidget(const QString& key) const {
    auto it = _shown.find(key);
    // Kept, deleted and hidden (zero-height) widgets all count as not shown.
    return it != _shown.end() && *it && (*it)->isVisible() ? it->data() : nullptr;
}

bool ChatMessageList::ensureVisible(const QString& key, double alignment, int ms) {
    const int index = indexOfKey(key);
    if (index < 0) return false;
    double bottom = _padding.bottom();
    // The position comes from cached heights, so items that have not been measured count at their
    // estimate.
    for (int i = 0; i < index; ++i) bottom += _heights[size_t(i)];
    const double middle = bottom + _heights[size_t(index)] / 2.0;
    // The item's middle at `alignment` of the view from its top.
    const double target = middle - _viewport->height() * (1.0 - alignment);
    if (ms <= 0) jumpTo(target);
    else animateTo(target, ms);
    return true;
}

void ChatMessageList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int barW = _bar->sizeHint().width();
    _viewport->setGeometry(0, 0, width(), height());
    // The bar overlays the full-size viewport instead of narrowing it, and is raised so it stays
    // above the item widgets.
    kit::setVisualGeometry(_bar, QRect(width() - barW, 0, barW, height()));   // on the left when mirrored
    _bar->raise();
    // A new size changes the content width, so reload marks the measures stale.
    reload();
}

void ChatMessageList::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    // Pixel deltas are used directly. Otherwise one notch (120 units) scrolls 60 px, and a
    // positive delta moves towards older items.
    const double dy = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * 3 * 20;
    _scroll.stop();
    setOffset(_offset + dy);
    event->accept();
}

bool ChatMessageList::eventFilter(QObject* watched, QEvent* event) {
    // An item that changed its height (a picture arrived, a glow started) asks its parent, the
    // viewport, for a new layout: the items on screen are measured again.
    if (watched == _viewport && event->type() == QEvent::LayoutRequest) {
        // Every shown item is marked for measuring again; the event is consumed after the layout.
        for (auto it = _shown.begin(); it != _shown.end(); ++it) _measures[it.key()].width = -1;
        layoutItems();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
