// Frosted glass: a panel that shows a blurred picture of what lies behind it. The picture is made once
// per size of the panel (or when asked), never per frame; the panel then only draws its share of it.
#pragma once

#include "kit/async/clock.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>

class QPainter;
class QPainterPath;
class QWidget;

namespace kit {

// source blurred with a Gaussian of the given radius (logical pixels); the pixel ratio is kept.
QImage blurImage(const QImage& source, qreal radius);

// What the window shows under the layer that holds `widget`: its host's pages and the layers below,
// in the host's coordinates. The host is the widget's overlay host, else its window. With an area
// (the host's coordinates), only what lies there is painted; the rest keeps the window colour.
QImage renderBehind(const QWidget* widget, const QRect& area = QRect());

// Keeps the blurred picture of what lies behind `owner` and draws its share under the owner's panel.
// After a change of size the old picture stays until the new size has held for kSettleMs (a window
// edge being dragged does not blur the window again on every step). While the owner is shown, a
// repaint of anything behind it has what lies behind pictured again kRefreshMs later, at most once in
// that time, and blurred again only when the picture really changed.
class FrostedBackdrop : public QObject {
public:
    static constexpr int kSettleMs = 150;
    static constexpr int kRefreshMs = 250;

    FrostedBackdrop(QWidget* owner, qreal radius);
    // Makes the picture again on the next paint (what lies behind has changed).
    void invalidate() { _picture = QImage(); }
    // Draws the blurred picture behind the owner inside clip (the owner's coordinates).
    void paint(QPainter& p, const QPainterPath& clip);
    bool hasPicture() const { return !_picture.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool liesBehind(const QWidget* widget) const;
    void refresh();
    QImage pictureBehind();

    QPointer<QWidget> _owner;
    QPointer<QWidget> _host;
    qreal _radius;
    QImage _source;    // what lay behind when the picture was made, not blurred
    QImage _picture;   // the host's size, blurred
    Timer _settling;
    Timer _refreshing;
    bool _watching = false;   // the application's paints, while the owner is shown
    bool _rendering = false;  // our own picture of what lies behind is being painted
};

}  // namespace kit
