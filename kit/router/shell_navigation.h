// A shell's navigators: one per branch, all kept alive in an indexed stack, so switching branches shows
// each branch's last page as it was left (without a transition). An inner shell has one branch.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStackedWidget>

#include <functional>
#include <vector>

namespace kit {

class Navigator;
class Router;

class ShellNavigation : public QObject {
    Q_OBJECT
public:
    ShellNavigation(Router* router, int branchCount, std::function<void(int, bool)> goBranch, QObject* parent = nullptr);
    ~ShellNavigation() override;

    // The indexed stack the shell's frame places in its layout.
    QStackedWidget* view() const { return _view; }
    int currentIndex() const { return _current; }
    int branchCount() const { return int(_navigators.size()); }
    // The branch's navigator, made on first use.
    Navigator* navigator(int branch);
    Navigator* currentNavigator() { return navigator(_current); }
    bool hasPages(int branch) const;
    void setCurrentIndex(int branch);

    // Shows the branch at its last location (or its first location when it has none yet, or when
    // initialLocation is set).
    void setGoBranch(std::function<void(int, bool)> goBranch) { _goBranch = std::move(goBranch); }
    void goBranch(int index, bool initialLocation = false) {
        if (_goBranch) _goBranch(index, initialLocation);
    }

Q_SIGNALS:
    void currentIndexChanged(int index);

private:
    Router* _router;
    QPointer<QStackedWidget> _view;
    std::vector<QPointer<Navigator>> _navigators;
    int _current = 0;
    std::function<void(int, bool)> _goBranch;
};

}  // namespace kit
