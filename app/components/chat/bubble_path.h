// The outline of a chat bubble: rounded corners, the bottom one on the sender's side sharper.
#pragma once

#include <QPainterPath>
#include <QRectF>

inline QPainterPath chatBubblePath(const QRectF& r, double radius, bool senderOnRight, double sharp = 4) {
    const double bl = senderOnRight ? radius : sharp, br = senderOnRight ? sharp : radius;
    QPainterPath path;
    path.moveTo(r.left() + radius, r.top());
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    return path;
}
