/*
 * Sizes a stacked layout from its current page alone: each size query asks that page, and an empty
 * stack measures 0×0. A page change invalidates the layout, so the layouts above measure again.
 */
#include "kit/widgets/current_page_stack.h"

#include <QWidget>

namespace kit {

CurrentPageStack::CurrentPageStack(QWidget* parent) : QStackedLayout(parent) {
    // Another page has another size: the layouts above measure again.
    connect(this, &QStackedLayout::currentChanged, this, [this] { invalidate(); });
}

QSize CurrentPageStack::sizeHint() const {
    const QWidget* page = currentWidget();
    // The preferred size is never below the page's minimum size hint.
    return page ? page->sizeHint().expandedTo(page->minimumSizeHint()) : QSize(0, 0);
}

QSize CurrentPageStack::minimumSize() const {
    const QWidget* page = currentWidget();
    return page ? page->minimumSizeHint().expandedTo(page->minimumSize()) : QSize(0, 0);
}

bool CurrentPageStack::hasHeightForWidth() const {
    const QWidget* page = currentWidget();
    return page && page->hasHeightForWidth();
}

int CurrentPageStack::heightForWidth(int width) const {
    const QWidget* page = currentWidget();
    if (!page) return 0;
    // Without height-for-width, the page's preferred height is used.
    return page->hasHeightForWidth() ? page->heightForWidth(width) : page->sizeHint().height();
}

}  // namespace kit
