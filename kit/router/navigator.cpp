/*
 * Keeps a stack of pages, each wrapped in an opaque surface that is a child of the navigator, and
 * turns a requested list of pages into a push, a pop or a plain swap. setPages compares keys from
 * the bottom, keeps the common prefix and builds the rest through create. It then animates a new
 * top in over the old one, animates the old top out over a kept page, or just shows the top. The
 * entering animation, the leaving animations and the hero flights are shared state that
 * finishTransitions ends at once. setPages and pop call it first, so each change starts from rest.
 */
#include "kit/router/navigator.h"

#include "kit/router/hero.h"
#include "kit/router/shell_navigation.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kit {
namespace {

// A dynamic property marks a widget as a Navigator, so of and isShownPage can spot one while
// walking up parents and then static_cast it.
constexpr const char* kNavigatorProperty = "kitNavigator";

// An opaque surface in the window's background colour, so no page is ever see-through while it moves.
QWidget* makeSurface(QWidget* parent, QWidget* page) {
    auto* surface = new QWidget(parent);
    surface->setAutoFillBackground(true);
    surface->setBackgroundRole(QPalette::Window);
    // With no margins the page fills the surface, so placing the surface places the page;
    // addWidget reparents the page into the surface.
    auto* layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    return surface;
}

using Flights = std::vector<QPointer<HeroFlight>>;

// The widgets both pages tag alike, each flying from its place on `from` to its place on `to`.
std::shared_ptr<Flights> startFlights(QWidget* navigator, QWidget* from, QWidget* to) {
    // The vector is shared so the lambdas connected to an animation can keep it. It stays empty
    // when a page is missing or the going page has no tagged widget.
    auto flights = std::make_shared<Flights>();
    if (!from || !to) return flights;
    const QHash<QString, QWidget*> leaving = Hero::find(from);
    if (leaving.isEmpty()) return flights;
    // Where the heroes sit on the coming page once it is laid out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QHash<QString, QWidget*> coming = Hero::find(to);
    for (auto it = coming.begin(); it != coming.end(); ++it) {
        // Only tags found on both pages get a flight; a tag on one page only stays where it is.
        if (QWidget* start = leaving.value(it.key())) flights->push_back(new HeroFlight(navigator, start, from, it.value(), to));
    }
    return flights;
}

// Flights already deleted by finishTransitions read as null through their QPointer and are
// skipped.
void moveFlights(const Flights& flights, double progress) {
    for (const auto& f : flights)
        if (f) f->setProgress(progress);
}

// A flight that is already gone is a null delete, which does nothing. Clearing the vector leaves
// later valueChanged calls nothing to move.
void landFlights(Flights& flights) {
    for (auto& f : flights) delete f.data();
    flights.clear();
}

// The heroes of a page going back fly to their places on the page below, along its way out.
void flyBack(QWidget* navigator, Animation* leaving, QWidget* from, QWidget* to) {
    // leaving is the animation animateOut just appended to _leaving; without one, nothing flies.
    if (!leaving) return;
    const auto flights = startFlights(navigator, from, to);
    if (flights->empty()) return;
    // The leaving animation starts at 1 and runs in reverse, so 1 minus curved turns it into
    // flight progress that starts at the going page's place.
    QObject::connect(leaving, &Animation::valueChanged, navigator, [leaving, flights] { moveFlights(*flights, 1.0 - leaving->curved()); });
    QObject::connect(leaving, &Animation::finished, navigator, [flights] { landFlights(*flights); });
}

}  // namespace

Navigator::Navigator(Router* router, QWidget* parent) : QWidget(parent), _router(router) {
    // This mark is what of() and isShownPage() look for.
    setProperty(kNavigatorProperty, true);
}

Navigator::~Navigator() {
    // Pages go first (they may look for their navigator while they go).
    for (auto& e : _entries) delete e.surface.data();
}

// Starts with widget itself, so a navigator passed in returns itself. The const_cast lets a lookup
// from a const widget return a usable navigator.
Navigator* Navigator::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(kNavigatorProperty).toBool()) return const_cast<Navigator*>(static_cast<const Navigator*>(w));
    }
    return nullptr;
}

// Checks each widget w on the way up against its parent. Under a navigator, a page surface passes
// only if it is the top surface. Under a QStackedWidget, w must be the current widget. A surface
// that is leaving or waiting for removal is never the top, so widgets on it fail.
bool Navigator::isShownPage(const QWidget* widget) {
    if (!widget) return false;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (!parent) break;
        if (parent->property(kNavigatorProperty).toBool()) {
            // Only the page surfaces count: a hero in flight or another child of the navigator does not.
            auto* nav = static_cast<const Navigator*>(parent);
            const bool isSurface = std::any_of(nav->_entries.begin(), nav->_entries.end(),
                                               [w](const Entry& e) { return e.surface == w; }) ||
                                   std::any_of(nav->_leaving.begin(), nav->_leaving.end(),
                                               [w](const auto& l) { return l.first == w; }) ||
                                   std::any_of(nav->_removeAfterEnter.begin(), nav->_removeAfterEnter.end(),
                                               [w](const QPointer<QWidget>& r) { return r == w; });
            if (isSurface && nav->topSurface() != w) return false;
        } else if (auto* stack = qobject_cast<const QStackedWidget*>(parent); stack && stack->currentWidget() != w) {
            return false;
        }
    }
    return true;
}

// Out-of-range indexes give nullptr.
QWidget* Navigator::pageAt(int index) const {
    if (index < 0 || index >= depth()) return nullptr;
    return _entries[index].page;
}

QStringList Navigator::keys() const {
    QStringList out;
    for (const auto& e : _entries) out << e.key;
    return out;
}

// The shell is made first, with the navigator as owner, and is then reparented to the surface, so
// it goes when the surface is deleted. The surface starts at the full rect; setPages or
// showOnlyTop sets whether it shows.
Navigator::Entry Navigator::create(const PageSpec& spec) {
    Entry e;
    e.key = spec.key;
    e.kind = spec.kind;
    e.state = spec.state;
    if (spec.makeShell) e.shell = spec.makeShell(this);
    e.page = spec.build();
    e.surface = makeSurface(this, e.page);
    if (e.shell) e.shell->setParent(e.surface);
    e.surface->setGeometry(rect());
    return e;
}

void Navigator::setPages(const std::vector<PageSpec>& specs) {
    // Ending transitions first means _leaving, _entering and the flights are empty before the
    // stack changes.
    finishTransitions();
    // The old top is read before the stack changes, because its entry may be moved into removed
    // below.
    const RouteState oldTop = _entries.empty() ? RouteState() : _entries.back().state;
    const bool hadTop = !_entries.empty();
    const QString oldTopKey = hadTop ? _entries.back().key : QString();
    const PageKind oldTopKind = hadTop ? _entries.back().kind : PageKind::Plain;
    const QPointer<QWidget> oldTopSurface = hadTop ? _entries.back().surface : nullptr;

    size_t keep = 0;
    // Keeps the longest prefix whose keys match position by position and gives those entries their
    // new state. For example, old [a,b,c] and new [a,b,d,e] keep 2 entries, remove c, and create d
    // and e.
    while (keep < _entries.size() && keep < specs.size() && _entries[keep].key == specs[keep].key) {
        _entries[keep].state = specs[keep].state;
        ++keep;
    }
    std::vector<Entry> removed(std::make_move_iterator(_entries.begin() + keep), std::make_move_iterator(_entries.end()));
    _entries.erase(_entries.begin() + keep, _entries.end());
    for (size_t i = keep; i < specs.size(); ++i) _entries.push_back(create(specs[i]));

    // No animation is needed when the stack is now empty or the same key is on top. For example,
    // [a,b,c] to [a,c] keeps a, removes b and c, and creates a new c. Its key equals the old
    // top's, so it simply shows, with no observer call.
    if (_entries.empty() || (hadTop && _entries.back().key == oldTopKey)) {
        for (auto& r : removed) delete r.surface.data();
        showOnlyTop();
        return;
    }
    Entry& top = _entries.back();
    // The top is new when it lies past the kept prefix. Otherwise the specs were a shorter prefix
    // and a kept page is on top.
    const bool topIsNew = _entries.size() > keep;
    if (topIsNew) {
        // A new page on top: it comes in over the old top, which goes once it is covered.
        std::vector<QPointer<QWidget>> later;
        for (auto& r : removed) {
            // Only the old top's surface is kept, so the new page has something to cover until
            // animateIn finishes; other removed pages go at once.
            if (hadTop && r.key == oldTopKey) later.push_back(r.surface);
            else delete r.surface.data();
        }
        top.surface->show();
        top.surface->raise();
        // Animation and hero flights need an animated page and an old top to cover. The flights
        // follow the entering animation's curve.
        if (top.kind == PageKind::Animated && hadTop) {
            animateIn(top.surface, std::move(later));
            const auto flights = startFlights(this, oldTopSurface, top.surface);
            if (!flights->empty())
                connect(_entering.get(), &Animation::valueChanged, this, [this, flights] { moveFlights(*flights, _entering->curved()); });
        } else {
            for (auto& w : later) delete w.data();
            showOnlyTop();
        }
        // previous is null for the first page.
        for (auto* o : _observers) o->didPush(top.state, hadTop ? &oldTop : nullptr);
        return;
    }
    // The stack got shorter: the old top leaves, the kept page below is shown again.
    top.surface->show();
    for (auto& r : removed) {
        // Only the old top leaves with an animation, and only if it came in animated. Its hero
        // flights follow the animation animateOut just appended to _leaving.
        if (r.key == oldTopKey && oldTopKind == PageKind::Animated) {
            r.surface->raise();
            animateOut(r.surface);
            flyBack(this, _leaving.empty() ? nullptr : _leaving.back().second.get(), r.surface, top.surface);
        } else {
            delete r.surface.data();
        }
    }
    // While a leaving animation runs, showOnlyTop does nothing, so the kept page and the leaving
    // page both stay visible.
    showOnlyTop();
    for (auto* o : _observers) o->didPop(oldTop, &top.state);
}

// Rebuilds specs for the current entries without builders, since setPages keeps matching keys
// without building them. It then appends spec, so only spec is built. If spec's key equals the
// top's key, setPages takes its no-animation path and tells no observer.
void Navigator::push(const PageSpec& spec) {
    std::vector<PageSpec> specs;
    for (const auto& e : _entries) {
        PageSpec s;
        s.key = e.key;
        s.state = e.state;
        s.kind = e.kind;
        specs.push_back(std::move(s));
    }
    specs.push_back(spec);
    setPages(specs);
}

bool Navigator::pop() {
    finishTransitions();
    // With one page or none, it returns false, after ending any transitions.
    if (_entries.size() <= 1) return false;
    // The entry is moved out before pop_back, so its surface can still animate out.
    Entry leaving = std::move(_entries.back());
    _entries.pop_back();
    Entry& top = _entries.back();
    top.surface->show();
    if (leaving.kind == PageKind::Animated) {
        leaving.surface->raise();
        animateOut(leaving.surface);
        flyBack(this, _leaving.empty() ? nullptr : _leaving.back().second.get(), leaving.surface, top.surface);
    } else {
        delete leaving.surface.data();
    }
    showOnlyTop();
    for (auto* o : _observers) o->didPop(leaving.state, &top.state);
    return true;
}

// Opacity follows the linear value and the horizontal offset follows the curved one. At width
// 1000, curved 0 gives qRound(0.04 × 1000) = 40 px to the right, 0.5 gives 20, and 1 gives 0. The
// opacity effect is made on the first frame and reused.
void Navigator::applyFrame(QWidget* surface, double linear, double curved) {
    if (!surface) return;
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(surface->graphicsEffect());
    if (!fade) {
        fade = new QGraphicsOpacityEffect(surface);
        surface->setGraphicsEffect(fade);
    }
    fade->setOpacity(linear);
    const int dx = qRound((1.0 - curved) * kSlide * width());
    surface->setGeometry(rect().translated(dx, 0));
}

// setPages has already ended the previous entering animation before this replaces it.
void Navigator::animateIn(QWidget* surface, std::vector<QPointer<QWidget>> toRemoveAfter) {
    _entering = std::make_unique<Animation>();
    _entering->setDuration(kEnterMs, kExitMs);
    _entering->setCurve(Animation::easeOutCubic());
    _enteringSurface = surface;
    _removeAfterEnter = std::move(toRemoveAfter);
    // The first frame is drawn before the animation starts, so the surface never shows opaque and
    // unshifted.
    applyFrame(surface, 0.0, 0.0);
    connect(_entering.get(), &Animation::valueChanged, this, [this] {
        applyFrame(_enteringSurface, _entering->value(), _entering->curved());
    });
    // When it ends, finishTransitions deletes the old top held in _removeAfterEnter.
    connect(_entering.get(), &Animation::finished, this, [this] { finishTransitions(); });
    _entering->forward();
}

// Each leaving surface gets its own animation, stored in _leaving. It starts at 1 and runs in
// reverse, so applyFrame fades and slides the surface out.
void Navigator::animateOut(QWidget* surface) {
    auto anim = std::make_unique<Animation>();
    anim->setDuration(kEnterMs, kExitMs);
    anim->setCurve(Animation::easeOutCubic());
    anim->setValue(1.0);
    Animation* raw = anim.get();
    // If the surface is deleted, later frames pass null, which applyFrame ignores.
    QPointer<QWidget> target = surface;
    connect(raw, &Animation::valueChanged, this, [this, raw, target] { applyFrame(target, raw->value(), raw->curved()); });
    connect(raw, &Animation::finished, this, [this, raw] {
        for (auto it = _leaving.begin(); it != _leaving.end(); ++it) {
            // The finished pair is found by its raw animation pointer, because several surfaces
            // can be leaving at once.
            if (it->second.get() == raw) {
                delete it->first.data();
                // The animation is deleted on a later turn: we are inside its own signal.
                it->second.release()->deleteLater();
                _leaving.erase(it);
                break;
            }
        }
    });
    _leaving.emplace_back(target, std::move(anim));
    raw->reverse();
}

void Navigator::finishTransitions() {
    if (_entering) {
        // The animation is released and deleted later, because this may run inside its own
        // finished signal. It is disconnected first, so nothing it sends afterwards reaches the
        // navigator.
        Animation* done = _entering.release();
        done->disconnect(this);
        done->stop();
        done->deleteLater();
        // Removing the effect and the slide leaves the new top opaque and at its resting place.
        if (_enteringSurface) {
            _enteringSurface->setGraphicsEffect(nullptr);
            _enteringSurface->setGeometry(rect());
        }
        _enteringSurface = nullptr;
        for (auto& w : _removeAfterEnter) delete w.data();
        _removeAfterEnter.clear();
    }
    // Moving the list out means any handler reached while ending these animations sees an empty
    // _leaving. clear makes the moved-from vector surely empty. The animations are destroyed with
    // the local vector.
    auto leaving = std::move(_leaving);
    _leaving.clear();
    for (auto& [w, anim] : leaving) {
        anim->disconnect(this);
        anim->stop();
        delete w.data();
    }
    // Every hero lands at its place on the page that stays.
    for (HeroFlight* f : findChildren<HeroFlight*>(Qt::FindDirectChildrenOnly)) delete f;
    // With nothing running now, showOnlyTop does take effect.
    showOnlyTop();
}

// Places every surface at the full rect and shows only the last one.
void Navigator::showOnlyTop() {
    if (isTransitioning()) return;  // both pages stay visible while one moves over the other
    for (size_t i = 0; i < _entries.size(); ++i) {
        QWidget* s = _entries[i].surface;
        if (!s) continue;
        const bool top = i + 1 == _entries.size();
        s->setGeometry(rect());
        s->setVisible(top);
    }
}

void Navigator::resizeEvent(QResizeEvent*) {
    for (auto& e : _entries) {
        // The entering surface keeps the offset applyFrame gives it on each frame. Leaving
        // surfaces are not in _entries, so applyFrame alone places them.
        if (e.surface && e.surface != _enteringSurface) e.surface->setGeometry(rect());
    }
}

}  // namespace kit
