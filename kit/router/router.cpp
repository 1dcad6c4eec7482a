/*
 * Resolves a location against the route tree, following redirects, into a chain of match steps. It
 * then turns each step into a PageSpec and installs the specs in navigators. A plain route becomes
 * a page of the current navigator; a shell becomes one page whose own ShellNavigation receives the
 * rest of the chain, level by level. go replaces pages, push adds one page whose key ends in a
 * counter so repeats stay distinct, and pop backs out of the innermost shown navigator that can.
 * Each navigation ends in updateLocation, which reads the top state of the innermost shown
 * navigator and announces the uri only when it differs.
 */
#include "kit/router/router.h"

#include "kit/router/freed_memory.h"
#include "kit/router/shell_navigation.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kit {
namespace {

constexpr const char* kShellKeyPrefix = "shell:";

// The node's address in hex makes the key, so the same shell node gives the same key on every
// navigation and applyLevel can tell the shell is already on top.
QString shellKey(const RouteNode* node) { return QString::fromLatin1(kShellKeyPrefix) + QString::number(quintptr(node), 16); }

// The first location of a branch: its first route's path (a shell's first route for a shell).
QString firstLocation(const std::vector<RouteNode>& routes) {
    for (const RouteNode& r : routes) {
        if (r.kind == RouteNode::Kind::Route) return r.path;
        // A plain shell's answer is returned even when its routes are empty, which then gives "/".
        if (r.kind == RouteNode::Kind::Shell) return firstLocation(r.routes);
        if (r.kind == RouteNode::Kind::StatefulShell && !r.branches.empty()) return firstLocation(r.branches.front());
    }
    // No route in the branch at all: the root location.
    return QStringLiteral("/");
}

// The page shown for a location that matches no route.
class NotFoundPage : public QWidget {
public:
    NotFoundPage(const QString& location, Router* router) {
        setObjectName(QStringLiteral("NotFoundPage"));
        auto* layout = new QVBoxLayout(this);
        layout->addStretch();
        auto* title = new QLabel(QStringLiteral("Page Not Found"), this);
        QFont f = title->font();
        f.setPointSizeF(f.pointSizeF() * 1.6);
        f.setBold(true);
        title->setFont(f);
        title->setAlignment(Qt::AlignCenter);
        auto* detail = new QLabel(QStringLiteral("No page is found at \"%1\".").arg(location), this);
        detail->setAlignment(Qt::AlignCenter);
        detail->setWordWrap(true);
        auto* home = new QPushButton(QStringLiteral("Home"), this);
        home->setCursor(Qt::PointingHandCursor);
        // Guarded pointer: a click after the router is gone does nothing.
        QPointer<Router> r = router;
        connect(home, &QPushButton::clicked, this, [r] {
            if (r) r->go(QStringLiteral("/"));
        });
        layout->addWidget(title);
        layout->addSpacing(8);
        layout->addWidget(detail);
        layout->addSpacing(16);
        layout->addWidget(home, 0, Qt::AlignHCenter);
        layout->addStretch();
    }
};

// Drops the query items named in keys from the state's location and its decoded query; every other
// item is kept exactly as written.
void withoutQueryKeys(RouteState* state, const QStringList& keys) {
    bool dropped = false;
    // remove() is written first so it runs for every key, even after an earlier one was dropped.
    for (const QString& key : keys) dropped = state->queryParameters.remove(key) > 0 || dropped;
    // None of the keys was in the decoded query, so the uri is left as written.
    if (!dropped) return;
    const qsizetype q = state->uri.indexOf(u'?');
    if (q < 0) return;
    QString query = state->uri.mid(q + 1);
    QString fragment;
    // The fragment is split off and put back after the rebuilt query.
    if (const qsizetype hash = query.indexOf(u'#'); hash >= 0) {
        fragment = query.mid(hash);
        query.truncate(hash);
    }
    QStringList kept;
    for (const QString& item : query.split(u'&', Qt::SkipEmptyParts)) {
        // Keys are compared in decoded form ('+' as space, then percent-decoded) to match
        // queryParameters, while kept items stay raw; for example "?a=1&b%20c=2" with key "b c"
        // becomes "?a=1".
        QString rawKey = item.section(u'=', 0, 0);
        rawKey.replace(u'+', u' ');
        if (!keys.contains(QUrl::fromPercentEncoding(rawKey.toUtf8()))) kept.append(item);
    }
    // With nothing kept the '?' goes too: "/x?t=1#f" with key "t" becomes "/x#f".
    state->uri = state->uri.left(q) + (kept.isEmpty() ? QString() : u'?' + kept.join(u'&')) + fragment;
}

}  // namespace

Router::Router(std::vector<RouteNode> routes, QString initialLocation, NavigatorKey* rootKey, QObject* parent)
    : QObject(parent), _routes(std::move(routes)), _initialLocation(std::move(initialLocation)), _rootKey(rootKey) {}

Router::~Router() {
    // A root placed under a widget is deleted by that widget; only a root never placed is deleted
    // here.
    if (_root && !_root->parentWidget()) delete _root.data();
}

Navigator* Router::rootNavigator() {
    if (!_root) {
        _root = new Navigator(this);
        if (_rootKey) _rootKey->setNavigator(_root);
        // Observers added before the root existed are attached now.
        for (auto* o : _pendingObservers) _root->addObserver(o);
        // go() calls rootNavigator() again, but _root is already set, so this does not recurse.
        go(_initialLocation);
    }
    return _root;
}

void Router::addObserver(NavigatorObserver* observer) {
    _pendingObservers.push_back(observer);
    if (_root) _root->addObserver(observer);
}

Router* Router::of(const QWidget* widget) {
    Navigator* nav = Navigator::of(widget);
    return nav ? nav->router() : nullptr;
}

RouteMatch Router::resolve(const QString& location) const {
    QString current = location;
    // Up to kRedirectLimit + 1 matches: five redirects in a row still resolve, a sixth is treated
    // as a loop.
    for (int hop = 0; hop <= kRedirectLimit; ++hop) {
        RouteMatch match = matchLocation(_routes, current);
        if (!match.found()) return match;
        std::optional<QString> next;
        // The first step in the chain whose redirect returns a location wins; later steps are not
        // asked.
        for (const MatchStep& step : match.steps) {
            if (step.node->kind == RouteNode::Kind::Route && step.node->redirect) {
                next = step.node->redirect(step.state);
                if (next) break;
            }
        }
        // A redirect to the same location counts as settled, not as a hop.
        if (!next || *next == current) return match;
        current = *next;
    }
    // For example A→B→A never settles; after six matches the original location is shown as not
    // found.
    RouteMatch loop;  // too many redirects: shown as not found
    loop.uri = location;
    return loop;
}

void Router::go(const QString& location) {
    // Makes the root first; on the very first call that also shows the initial location before
    // this one is applied.
    rootNavigator();
    apply(resolve(location), false);
    Q_EMIT replaced();
}

void Router::remake() {
    const QString at = location();
    // Emptying the root first means no page survives into the new go() by having an equal key. The
    // location is read before that.
    rootNavigator()->setPages({});
    go(at);
}

void Router::push(const QString& location) {
    rootNavigator();
    const RouteMatch match = resolve(location);
    if (!match.found()) {
        PageSpec spec = notFoundSpec(location, QStringLiteral("no route for ") + location);
        // The counter suffix makes every pushed key unique, so pushing the same location twice
        // gives two pages.
        spec.key += QStringLiteral("#p") + QString::number(++_pushCounter);
        _root->push(spec);
        updateLocation();
        return;
    }
    const MatchStep& first = match.steps.front();
    if (first.node->kind == RouteNode::Kind::Route) {
        // Only the leaf is pushed on the root; its parent routes are not added below it.
        PageSpec spec = routeSpec(match.steps.back());
        spec.key += QStringLiteral("#p") + QString::number(++_pushCounter);
        spec.state.pageKey = spec.key;
        _root->push(spec);
        updateLocation();
        return;
    }
    // Inside a shell: pushed within it when that shell is shown, else the shell is gone to.
    apply(match, true);
}

bool Router::pop() {
    if (!_root) return false;
    // The innermost navigator that can go back does.
    std::vector<Navigator*> chain;
    Navigator* nav = _root;
    while (nav) {
        chain.push_back(nav);
        ShellNavigation* shell = nav->topShell();
        nav = shell ? shell->currentNavigator() : nullptr;
    }
    // Walked from the innermost outward.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->canPop()) {
            (*it)->pop();
            updateLocation();
            return true;
        }
    }
    return false;
}

bool Router::canPop() const {
    Navigator* nav = _root;
    while (nav) {
        if (nav->canPop()) return true;
        ShellNavigation* shell = nav->topShell();
        nav = shell ? shell->currentNavigator() : nullptr;
    }
    return false;
}

void Router::apply(const RouteMatch& match, bool pushLeaf) {
    if (!match.found()) {
        // A location that matches nothing replaces the whole root stack, shells included, with one
        // not-found page.
        _root->setPages({notFoundSpec(match.uri, QStringLiteral("no route for ") + match.uri)});
        updateLocation();
        return;
    }
    applyLevel(_root, match.steps, 0, pushLeaf);
    updateLocation();
}

void Router::applyLevel(Navigator* nav, const std::vector<MatchStep>& steps, size_t from, bool pushLeaf) {
    std::vector<PageSpec> specs;
    for (size_t i = from; i < steps.size(); ++i) {
        const MatchStep& step = steps[i];
        if (step.node->kind == RouteNode::Kind::Route) {
            // A route without a builder adds no page.
            if (step.node->builder) specs.push_back(routeSpec(step));
            continue;
        }
        // A shell is one page of this navigator; the rest of the chain goes into its own navigator.
        PageSpec shell = shellSpec(step);
        const bool shellOnTop = nav->depth() > 0 && nav->keys().constLast() == shell.key;
        // When pushing into a shell already on top, this level is left as it is and the leaf is
        // pushed inside the shell. Otherwise this level is replaced up to the shell, and pushLeaf
        // is cleared so the inner levels are replaced too.
        if (!(pushLeaf && shellOnTop)) {
            specs.push_back(std::move(shell));
            nav->setPages(specs);
            pushLeaf = false;
        }
        ShellNavigation* navigation = nav->topShell();
        // Without a shell on top, the rest of the chain is not shown.
        if (!navigation) return;
        // A plain shell's step has a negative branch and uses its single branch 0.
        const int branch = step.branch < 0 ? 0 : step.branch;
        // The branch is made current before it is filled, so the navigator filled is the one
        // shown.
        navigation->setCurrentIndex(branch);
        applyLevel(navigation->navigator(branch), steps, i + 1, pushLeaf);
        return;
    }
    if (pushLeaf && !specs.empty()) {
        // Only the last page of this level is pushed; the parent specs gathered before it are
        // dropped.
        PageSpec leaf = specs.back();
        leaf.key += QStringLiteral("#p") + QString::number(++_pushCounter);
        leaf.state.pageKey = leaf.key;
        nav->push(leaf);
        return;
    }
    nav->setPages(specs);
}

PageSpec Router::routeSpec(const MatchStep& step) const {
    PageSpec spec;
    spec.state = step.state;
    // A page is the same page while its matched location (and, for the page the location ends on,
    // its query) stays the same.
    spec.key = step.state.matchedLocation;
    // Only the leaf's key takes the query: "/a?x=1" and "/a?x=2" are two pages, while a parent at
    // "/a" keeps the key "/a" under both.
    if (step.state.matchedLocation == step.state.path) {
        const qsizetype q = step.state.uri.indexOf(u'?');
        if (q >= 0) spec.key += step.state.uri.mid(q);
    } else {
        // A parent page below the one the location ends on stands for its own, shorter location:
        // going back to it shows that location.
        spec.state.uri = spec.state.path = step.state.matchedLocation;
        spec.state.queryParameters.clear();
    }
    spec.state.pageKey = spec.key;
    spec.kind = step.node->pageKind;
    const RouteNode* node = step.node;
    // The copy taken before withoutQueryKeys gives the builder the one-time arguments. The key and
    // pageKey still hold the full query.
    const RouteState state = spec.state;
    spec.build = [node, state] { return node->builder(state); };
    // The page gets its one-time arguments when it is built; the location it keeps has none of them.
    if (!node->oneTimeQuery.isEmpty()) withoutQueryKeys(&spec.state, node->oneTimeQuery);
    return spec;
}

PageSpec Router::shellSpec(const MatchStep& step) {
    PageSpec spec;
    spec.key = shellKey(step.node);
    spec.state = step.state;
    spec.state.pageKey = spec.key;
    spec.kind = PageKind::Plain;
    const RouteNode* node = step.node;
    const RouteState state = step.state;
    // Shared by makeShell and build: build reads the navigation that makeShell stored, so
    // makeShell must run first.
    auto holder = std::make_shared<QPointer<ShellNavigation>>();
    const int branches = node->kind == RouteNode::Kind::StatefulShell ? int(node->branches.size()) : 1;
    spec.makeShell = [this, node, holder, branches](QObject* owner) {
        // The goBranch callback is set just below, because it needs a guarded pointer to this very
        // navigation.
        auto* navigation = new ShellNavigation(this, branches, {}, owner);
        QPointer<ShellNavigation> weak = navigation;
        // Branch switches go through the router so the location follows.
        navigation->setGoBranch([this, node, weak](int index, bool initial) {
            if (weak) goBranch(node, weak, index, initial);
        });
        *holder = navigation;
        return navigation;
    };
    spec.build = [node, state, holder] {
        ShellNavigation* nav = *holder;
        if (node->kind == RouteNode::Kind::StatefulShell) return node->statefulShellBuilder(state, nav);
        return node->shellBuilder(state, nav->view());
    };
    return spec;
}

PageSpec Router::notFoundSpec(const QString& location, const QString& error) const {
    PageSpec spec;
    // A missing location always gets the same key; push adds its own suffix.
    spec.key = QStringLiteral("not-found:") + location;
    spec.kind = PageKind::Plain;
    spec.state.uri = location;
    spec.state.error = error;
    splitLocation(location, &spec.state.path, &spec.state.queryParameters);
    spec.state.pageKey = spec.key;
    // const_cast only because QPointer needs a non-const pointer; the page uses it for its Home
    // button.
    QPointer<Router> self(const_cast<Router*>(this));
    spec.build = [location, self] { return new NotFoundPage(location, self); };
    return spec;
}

void Router::goBranch(const RouteNode* shell, ShellNavigation* navigation, int index, bool initialLocation) {
    if (index < 0 || index >= navigation->branchCount()) return;
    // A branch that already has pages is just shown again as it was left. An empty branch, or an
    // initial-location request, goes to the branch's first location, which resolves through this
    // shell again.
    if (!initialLocation && navigation->hasPages(index)) {
        navigation->setCurrentIndex(index);
        updateLocation();
        return;
    }
    go(firstLocation(shell->branches[size_t(index)]));
}

Navigator* Router::innermostNavigator() const {
    Navigator* nav = _root;
    while (nav) {
        ShellNavigation* shell = nav->topShell();
        Navigator* inner = shell ? shell->currentNavigator() : nullptr;
        // Stops at a navigator whose shell's current branch is still empty, so the location is
        // then the shell page's own.
        if (!inner || inner->depth() == 0) return nav;
        nav = inner;
    }
    return nav;
}

RouteState Router::currentState() const {
    Navigator* nav = innermostNavigator();
    // Nothing shown yet gives a default state, whose uri is empty.
    if (!nav || !nav->topState()) return {};
    return *nav->topState();
}

void Router::updateLocation() {
    // Every navigation may have closed pages; hand their memory back once things are quiet.
    _releaseMemory.start(kReleaseMemoryAfterMs, [] { releaseFreedMemory(); });
    const QString now = currentState().uri;
    // Announced only when the uri really changed.
    if (now == _location) return;
    _location = now;
    Q_EMIT locationChanged(now);
}

}  // namespace kit
