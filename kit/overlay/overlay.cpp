/*
 * Keeps pop-up widgets stacked above a host widget's own children and re-places them when the host
 * is resized. Each overlay registers itself on its host through a dynamic property, so `of` can
 * walk up from any widget to the nearest registered host. Entries are kept in a list sorted by
 * layer. Raising them in list order leaves higher layers on top. An event filter on the host
 * re-runs placement on resize and restacking whenever the host gains a child.
 */
#include "kit/overlay/overlay.h"

#include <QEvent>

#include <algorithm>

namespace kit {
namespace {
// Guarded pointer, so `root()` returns null once that overlay is destroyed.
QPointer<Overlay> g_root;
constexpr const char* kOverlayProperty = "kitOverlay";
}  // namespace

Overlay::Overlay(QWidget* host) : QObject(host), _host(host) {
    host->setProperty(kOverlayProperty, QVariant::fromValue<QObject*>(this));
    host->installEventFilter(this);
}

Overlay::~Overlay() {
    if (g_root == this) g_root = nullptr;
    if (_host) _host->setProperty(kOverlayProperty, QVariant());
}

// Walks parents from the widget itself upward, so the nearest ancestor carrying the property wins.
Overlay* Overlay::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* o = qobject_cast<Overlay*>(w->property(kOverlayProperty).value<QObject*>())) return o;
    }
    return nullptr;
}

QWidget* Overlay::hostFor(const QWidget* anchor) {
    Overlay* overlay = of(anchor);
    return overlay ? overlay->host() : anchor->window();
}

// Without an overlay, the entry is sized to the window once and is not re-placed on later resizes.
void Overlay::coverWindow(const QWidget* anchor, QWidget* entry) {
    if (Overlay* overlay = of(anchor)) {
        overlay->insert(entry, Layer::Modal, [](const QSize& size, QWidget*) { return QRect(QPoint(), size); });
        return;
    }
    entry->setGeometry(anchor->window()->rect());
    entry->show();
    entry->raise();
}

Overlay* Overlay::root() { return g_root; }
void Overlay::setRoot(Overlay* overlay) { g_root = overlay; }

// Inserting before the first entry of a higher layer puts the new one after every entry of its own
// layer. For example, a Toast added to [Modal, Toast, Banner] lands between the old Toast and the
// Banner, so restack raises it above both of those but below the Banner.
void Overlay::insert(QWidget* entry, Layer layer, Placement placement) {
    entry->setParent(_host);
    Entry e{entry, layer, std::move(placement)};
    // Keep the list ordered by layer; a new entry goes on top of its own layer.
    auto it = std::find_if(_entries.begin(), _entries.end(), [layer](const Entry& x) { return x.layer > layer; });
    _entries.insert(it, std::move(e));
    // Prunes entries whose pointer has become null, so a widget deleted elsewhere leaves the list.
    connect(entry, &QObject::destroyed, this, [this] {
        std::erase_if(_entries, [](const Entry& x) { return x.widget.isNull(); });
    });
    relayout();
    entry->show();
    restack();
}

void Overlay::remove(QWidget* entry) {
    std::erase_if(_entries, [entry](const Entry& x) { return x.widget == entry || x.widget.isNull(); });
    delete entry;
}

bool Overlay::contains(const QWidget* entry) const {
    return std::any_of(_entries.begin(), _entries.end(), [entry](const Entry& x) { return x.widget == entry; });
}

void Overlay::relayout() {
    if (!_host) return;
    for (const auto& e : _entries) {
        if (e.widget && e.placement) e.widget->setGeometry(e.placement(_host->size(), e.widget));
    }
}

// The flag keeps `ChildAdded` events on the host that arrive during this loop from starting
// another restack.
void Overlay::restack() {
    _restacking = true;
    for (const auto& e : _entries) {
        if (e.widget) e.widget->raise();
    }
    _restacking = false;
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _host) {
        if (event->type() == QEvent::Resize) relayout();
        // A page added to the host later must not cover the entries.
        if (event->type() == QEvent::ChildAdded && !_restacking) restack();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kit
