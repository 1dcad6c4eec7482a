// Custom-painted widgets and hand-placed children are written left to right; these helpers give the
// same placement mirrored when the widget is laid out right to left (the application's layout
// direction follows the interface language), so each place only says where things go in its own
// left-to-right terms.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include <functional>

namespace kit {

// `logical` (left to right, inside `bounds`) as it is shown for `direction`.
QRect visualRect(Qt::LayoutDirection direction, const QRect& bounds, const QRect& logical);
QRectF visualRect(Qt::LayoutDirection direction, const QRectF& bounds, const QRectF& logical);
// The same inside the widget's own rectangle, for the widget's direction.
QRect visualRect(const QWidget* widget, const QRect& logical);
QRectF visualRect(const QWidget* widget, const QRectF& logical);

// Places `child` at `logical` in its parent's left-to-right terms.
void setVisualGeometry(QWidget* child, const QRect& logical);

// An icon that points along the reading direction (back arrows, chevrons, "send"): turned round
// horizontally when the widget reads right to left.
QPixmap directional(const QWidget* widget, const QPixmap& icon);

// drawText flags for one line of text that starts at the widget's reading side while keeping its own
// direction: an English text inside an Arabic window (or the other way round) keeps its punctuation
// and its "…" where they belong. `vertical` and further flags (word wrap) are added.
int textFlags(const QWidget* widget, const QString& text, int vertical = Qt::AlignVCenter);

// A label lines its text up by the text's own direction; this keeps it at the window's reading side
// instead (now and after every switch), for labels whose text may run either way.
void alignToReadingSide(QLabel* label, Qt::Alignment vertical = Qt::AlignVCenter);

// Calls `relayout` whenever `widget`'s layout direction changes (the language switched at run time),
// for widgets that place their children by hand. The watcher lives as long as the widget.
void onLayoutDirectionChange(QWidget* widget, std::function<void()> relayout);

}  // namespace kit
