// A placeholder that stands where content is still loading: a rounded box in a base colour over
// which a lighter band sweeps from left to right. Children (an icon, a line of text) sit on top.
// The sweep runs only while the box is shown, on the clock in force.
#pragma once

#include "kit/async/animation.h"

#include <QColor>
#include <QWidget>

namespace kit {

class Shimmer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1500;

    explicit Shimmer(QColor base = QColor(0xE5, 0xE7, 0xEB), QColor highlight = QColor(0xF3, 0xF4, 0xF6),
                     qreal radius = 0, QWidget* parent = nullptr);

    void setColors(const QColor& base, const QColor& highlight);
    void setRadius(qreal radius);
    const QColor& baseColor() const { return _base; }
    const QColor& highlightColor() const { return _highlight; }
    // Where the band stands, 0..1 across the box (tests and screenshots).
    qreal phase() const { return _sweep.value(); }
    bool isSweeping() const { return _sweep.isRunning(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _base;
    QColor _highlight;
    qreal _radius;
    Animation _sweep;
};

}  // namespace kit
