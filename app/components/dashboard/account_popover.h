// A white pop-over box with a pointer toward its anchor, laid over the whole window; a tap outside the
// box closes it. It fades in over 300 ms.
#pragma once

#include "kit/async/animation.h"

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;

class AccountPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 300;

    // Shows content next to anchor in anchor's window overlay (or as a child of the window when there is
    // no overlay). The pop-over owns content.
    static AccountPopover* open(QWidget* anchor, QWidget* content);
    void close();
    QRect boxRect() const { return _box; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AccountPopover(QWidget* anchor, QWidget* content, QWidget* host);
    void place();

    QPointer<QWidget> _anchor;
    QWidget* _content;
    QRect _box;
    QPoint _pointerTip;
    bool _above = true;
    kit::Animation _fade;
    QGraphicsOpacityEffect* _effect;
};
