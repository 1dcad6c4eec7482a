/*
 * Flow layout that sets items side by side at their size hints and starts a new row when the next
 * item would pass the right edge. A single routine, place, both measures (for heightForWidth) and
 * positions (for setGeometry), so the reported height matches the layout that is applied. The
 * layout owns its items and deletes them when it is destroyed.
 */
#include "kit/widgets/wrap_layout.h"

#include "kit/widgets/layout_direction.h"

#include <QWidget>

namespace kit {

WrapLayout::WrapLayout(QWidget* parent, int spacing) : QLayout(parent), _gap(spacing) { setContentsMargins(0, 0, 0, 0); }

// takeAt hands back each item until the list is empty and it returns null.
WrapLayout::~WrapLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { _items.append(item); }
int WrapLayout::count() const { return int(_items.size()); }
QLayoutItem* WrapLayout::itemAt(int index) const { return _items.value(index); }
QLayoutItem* WrapLayout::takeAt(int index) {
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}
// No direction is reported as expanding, and each item keeps its size hint.
Qt::Orientations WrapLayout::expandingDirections() const { return {}; }
bool WrapLayout::hasHeightForWidth() const { return true; }
int WrapLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize WrapLayout::sizeHint() const {
    int w = 0, h = 0;
    for (QLayoutItem* item : _items) {
        // Three items 40 wide with a gap of 8 give 40 + 48 + 48 = 136.
        w += item->sizeHint().width() + (w ? _gap : 0);
        h = qMax(h, item->sizeHint().height());
    }
    return QSize(w, h);
}

QSize WrapLayout::minimumSize() const {
    QSize s;
    for (QLayoutItem* item : _items) s = s.expandedTo(item->minimumSize());
    return s;
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

int WrapLayout::place(const QRect& r, bool apply) const {
    int x = r.x(), y = r.y(), line = 0;
    for (QLayoutItem* item : _items) {
        const QSize s = item->sizeHint();
        // A row wraps only when it already holds an item, so an item wider than the rectangle sits
        // alone on its row. r.right() + 1 is the exclusive right edge.
        if (x > r.x() && x + s.width() > r.right() + 1) {
            x = r.x();
            y += line + (_rowGap >= 0 ? _rowGap : _gap);
            line = 0;
        }
        if (apply) {   // in reading order: from the right on a right-to-left window
            const Qt::LayoutDirection dir = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
            // Positions are mirrored inside r on a right-to-left parent.
            item->setGeometry(visualRect(dir, r, QRect(QPoint(x, y), s)));
        }
        x += s.width() + _gap;
        line = qMax(line, s.height());
    }
    // The height of the rows used, which is 0 when there are no items.
    return y + line - r.y();
}

}  // namespace kit
