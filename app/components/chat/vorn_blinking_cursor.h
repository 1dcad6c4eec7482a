// The leaf that rocks and fades at the end of an answer being typed out.
#pragma once

#include "kit/async/animation.h"

#include <QFont>
#include <QWidget>
#include <optional>

class VornBlinkingCursor : public QWidget {
    Q_OBJECT
public:
    // `style`: the font of the answer it follows (none: a 14.5 pixel default).
    explicit VornBlinkingCursor(std::optional<QFont> style = std::nullopt, QColor colour = Qt::black,
                                QWidget* parent = nullptr);

    static constexpr double kDefaultSize = 14.5;
    qreal glyphPixelSize() const { return m_size; }   // 1.1 times the style's size
    double opacity() const;    // 0.2 + 0.8·v
    double turns() const;      // −0.04 … +0.04 along the ease-in-out curve
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont glyphFont() const;

    QFont m_font;
    qreal m_size;
    QSize m_sizeHint;   // measuring the emoji is costly: once
    QColor m_colour;
    kit::Animation m_controller;
};
