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
    bool isTurning() const { return _turn.isRunning(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The wheel turns only while it can be seen.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    kit::Animation _turn;
};
