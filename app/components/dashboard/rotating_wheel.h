// The slowly turning wheel at the top of the home page and the image studio: one turn every 20 s.
#pragma once

#include "kit/async/animation.h"

#include <QWidget>

class RotatingWheel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 20'000;

    explicit RotatingWheel(QWidget* parent = nullptr);
    double angle() const { return _turn.value() * 360.0; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::Animation _turn;
};
