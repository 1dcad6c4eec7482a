/*
 * Keeps one navigator per branch inside a QStackedWidget whose indices are the branch numbers.
 * Each navigator is made on first use. Placeholder widgets hold every index from the start, so a
 * navigator made later replaces its placeholder at the same index without shifting the others.
 * Switching branch only changes the stack's current index, which keeps every branch's pages as
 * they were left.
 */
#include "kit/router/shell_navigation.h"

#include "kit/router/navigator.h"

namespace kit {

// qMax keeps at least one branch when the count is zero or negative.
ShellNavigation::ShellNavigation(Router* router, int branchCount, std::function<void(int, bool)> goBranch, QObject* parent)
    : QObject(parent), _router(router), _view(new QStackedWidget), _navigators(size_t(qMax(1, branchCount))),
      _goBranch(std::move(goBranch)) {
    for (size_t i = 0; i < _navigators.size(); ++i) _view->addWidget(new QWidget);  // slots, filled on first use
}

ShellNavigation::~ShellNavigation() {
    // The view belongs to the frame that placed it; if it never did, it is ours to delete.
    if (_view && !_view->parentWidget()) delete _view.data();
}

Navigator* ShellNavigation::navigator(int branch) {
    if (branch < 0 || branch >= branchCount()) return nullptr;
    if (!_navigators[branch]) {
        auto* nav = new Navigator(_router);
        QWidget* slot = _view->widget(branch);
        // Inserting before removing the placeholder keeps the navigator at the branch's own index.
        _view->insertWidget(branch, nav);
        _view->removeWidget(slot);
        delete slot;
        _navigators[branch] = nav;
        // The inserts and removals may move the shown widget, so the current branch is shown
        // again.
        _view->setCurrentIndex(_current);
    }
    return _navigators[branch];
}

bool ShellNavigation::hasPages(int branch) const {
    return branch >= 0 && branch < branchCount() && _navigators[branch] && _navigators[branch]->depth() > 0;
}

void ShellNavigation::setCurrentIndex(int branch) {
    if (branch < 0 || branch >= branchCount()) return;
    // Makes sure the branch has a navigator before it is shown.
    navigator(branch);
    const bool changed = branch != _current;
    _current = branch;
    _view->setCurrentIndex(branch);
    if (changed) Q_EMIT currentIndexChanged(branch);
}

}  // namespace kit
