// The look shared by the thread menus: a rounded panel of 36-high entries, each an icon and a label,
// delete in the danger colours.
#pragma once

#include "app/components/dashboard/thread_menu_model.h"

#include <QList>
#include <QRect>

#include <optional>

class QPainter;
class QWidget;

namespace threadmenu {

constexpr int kPanelPad = 4;
constexpr int kEntryHeight = 36;

// The width of a panel for these entries: at least `least`, wider when a label would be cut.
int panelWidthFor(const QWidget* context, const QList<Entry>& entries, int least);
// A panel of `entries` entries at `topLeft`, `width` wide.
QRect panelRect(QPoint topLeft, int width, int entries);
// The rectangle of entry `index` inside `panel`.
QRect panelEntryRect(const QRect& panel, int index);
// Paints the panel and its entries; `hover` is the mouse position in the painter's coordinates when
// the mouse is over the widget. `pinned` picks the pin icon.
void paintPanel(QPainter& p, const QWidget* context, const QRect& panel, const QList<Entry>& entries, bool dark,
                bool pinned, std::optional<QPoint> hover);

}  // namespace threadmenu
