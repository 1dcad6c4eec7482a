// A round progress indicator: a turning arc while the amount is unknown, or a filled share of the
// circle once it is known. It turns only while shown, on the clock in force.
#pragma once

#include "kit/async/animation.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace kit {

class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int diameter = 24, qreal stroke = 2, QColor color = QColor(0x32, 0x7E, 0xFA),
                          QWidget* parent = nullptr);

    void setColor(const QColor& color);
    void setTrackColor(const QColor& color);
    void setStrokeWidth(qreal stroke);
    void setDiameter(int diameter);
    // A known share in 0..1; nullopt turns the indeterminate arc.
    void setValue(std::optional<qreal> value);
    std::optional<qreal> value() const { return _value; }
    bool isSpinning() const { return _spin.isRunning(); }

    QSize sizeHint() const override { return QSize(_diameter, _diameter); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateSpin();

    int _diameter;
    qreal _stroke;
    QColor _color;
    QColor _track;
    std::optional<qreal> _value;
    Animation _spin;
};

}  // namespace kit
