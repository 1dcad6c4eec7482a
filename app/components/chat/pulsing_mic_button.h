// The trailing control while dictating: a red microphone that breathes (a halo and a slight swell);
// a tap ends the dictation.
#pragma once

#include "kit/async/animation.h"

#include <QAbstractButton>

class PulsingMicButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PulsingMicButton(std::function<void()> onTap, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(40, 40); }
    // The controller's value, 0..1 and back (what tests look at).
    double value() const { return _controller.value(); }
    bool isAnimating() const { return _controller.isRunning(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::Animation _controller;
};
