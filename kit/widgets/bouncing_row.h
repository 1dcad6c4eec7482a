// A row that scrolls sideways when its content is wider than itself: dragged with the mouse (or a
// finger), or turned with a wheel or touchpad. Pulled past either end it follows with a growing
// resistance and springs back when let go, on the clock in force. A drag never clicks the button it
// started on; a row whose content fits does not move and leaves the wheel to its parents.
#pragma once

#include "kit/async/animation.h"
#include "kit/async/clock.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

class QMouseEvent;
class QWheelEvent;

namespace kit {

class BouncingRow : public QWidget {
public:
    explicit BouncingRow(QWidget* parent = nullptr);

    // Takes the content (laid out at its own width, the row's height); the previous one goes.
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }

    // How far the content is scrolled, in pixels: below 0 or above maxOffset() while pulled past an end.
    double offset() const { return _offset; }
    double maxOffset() const;
    bool isDragging() const { return _dragging; }
    // Scrolls (without a bounce) so that the child of the content is wholly in view.
    void ensureVisible(QWidget* child);

    static constexpr int kSpringBackMs = 400;
    // A wheel or touchpad that stops turning past an end springs back after this pause.
    static constexpr int kWheelRestMs = 120;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void watch(QObject* object);
    bool press(QMouseEvent* event, QWidget* target);
    bool move(QMouseEvent* event);
    bool release(QMouseEvent* event);
    bool wheel(QWheelEvent* event);
    // Moves by delta, with resistance for the part beyond an end.
    void pull(double delta);
    void springBack();
    void setOffset(double offset);
    void layoutContent();

    QPointer<QWidget> _content;
    double _offset = 0;
    bool _pressed = false;
    bool _dragging = false;
    QPointF _pressAt;
    QPointF _lastAt;
    QPointer<QWidget> _pressTarget;
    Animation _spring;
    double _springFrom = 0;
    double _springTo = 0;
    Timer _wheelRest;
};

}  // namespace kit
