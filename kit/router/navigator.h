// A stack of pages: the top one is shown, the covered ones stay alive (keeping their state) but hidden.
// Animated pages come in with a fade and a short slide from the right (200 ms) and leave the same way
// backwards (150 ms); plain pages appear at once.
#pragma once

#include "kit/async/animation.h"
#include "kit/router/navigator_observer.h"
#include "kit/router/route_node.h"
#include "kit/router/shell_navigation.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kit {

class Router;

struct PageSpec {
    QString key;
    PageKind kind = PageKind::Animated;
    RouteState state;
    std::function<QWidget*()> build;
    // For a shell page: makes the shell's navigation (the page itself is built by build()).
    std::function<ShellNavigation*(QObject* owner)> makeShell;
};

class Navigator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEnterMs = 200;
    static constexpr int kExitMs = 150;
    static constexpr double kSlide = 0.04;

    explicit Navigator(Router* router, QWidget* parent = nullptr);
    ~Navigator() override;

    Router* router() const { return _router; }

    // Makes the stack exactly these pages, keeping the pages whose keys stay in place.
    void setPages(const std::vector<PageSpec>& specs);
    void push(const PageSpec& spec);
    // Removes the top page (animated when it came in animated); false when only one page is left.
    bool pop();
    bool canPop() const { return _entries.size() > 1; }

    int depth() const { return int(_entries.size()); }
    // The page widget at index (0 is the bottom), as its builder made it.
    QWidget* pageAt(int index) const;
    QWidget* topPage() const { return _entries.empty() ? nullptr : pageAt(depth() - 1); }
    QWidget* topSurface() const { return _entries.empty() ? nullptr : _entries.back().surface.data(); }
    const RouteState* topState() const { return _entries.empty() ? nullptr : &_entries.back().state; }
    ShellNavigation* topShell() const { return _entries.empty() ? nullptr : _entries.back().shell.data(); }
    QStringList keys() const;
    bool isTransitioning() const { return !_leaving.empty() || (_entering && _entering->isRunning()); }
    // Ends every running transition at once.
    void finishTransitions();

    void addObserver(NavigatorObserver* observer) { _observers.push_back(observer); }
    void removeObserver(NavigatorObserver* observer) { std::erase(_observers, observer); }

    // The navigator that holds widget, or nullptr.
    static Navigator* of(const QWidget* widget);
    // Whether widget lies on a page that is shown: in every navigator around it, on the top page
    // (not one that is leaving or covered), and in every stack of branches, on the current branch.
    static bool isShownPage(const QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry {
        QString key;
        PageKind kind;
        RouteState state;
        QPointer<QWidget> surface;  // the page wrapped in an opaque surface
        QPointer<QWidget> page;
        QPointer<ShellNavigation> shell;
    };
    Entry create(const PageSpec& spec);
    void animateIn(QWidget* surface, std::vector<QPointer<QWidget>> toRemoveAfter);
    void animateOut(QWidget* surface);
    void showOnlyTop();
    void applyFrame(QWidget* surface, double linear, double curved);

    Router* _router;
    std::vector<Entry> _entries;
    std::vector<NavigatorObserver*> _observers;
    std::unique_ptr<Animation> _entering;
    QPointer<QWidget> _enteringSurface;
    std::vector<QPointer<QWidget>> _removeAfterEnter;
    std::vector<std::pair<QPointer<QWidget>, std::unique_ptr<Animation>>> _leaving;
};

}  // namespace kit
