// The slowly turning wheel at the top of the home page and the image studio: one turn every 20 s.
// A frame repaints the wheel's own square and nothing else: the wheel keeps a copy of what its
// ancestors paint behind it and draws over that, so Qt need not repaint the page under it each frame.
#pragma once

#include "kit/async/animation.h"

#include <QPixmap>
#include <QWidget>

class RotatingWheel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 20'000;

    explicit RotatingWheel(QWidget* parent = nullptr);
    double angle() const { return _turn.value() * 360.0; }
    // Drawing frames: never while the wheel is out of sight or nobody is using the program.
    bool isTurning() const { return _turn.isRunning(); }
    int frameMs() const { return _turn.frameMs(); }
    QSize sizeHint() const override;
    // The interval between frames at which the wheel's rim moves about one device pixel a frame: the
    // motion looks the same as at the display's rate, for a fraction of the frames.
    static int frameMsFor(double sideDevicePixels);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The drawing at the wheel's size and the screen's pixel ratio, made once for each of them.
    const QPixmap& picture();
    void fitFrameRate();
    void nextFrame();
    // What the ancestors paint in the wheel's square, taken again after anything that may change it
    // (a new size, place, pixel ratio, look or parent). Until it is taken, Qt paints them each frame.
    void dropBackdrop();
    void takeBackdrop();
    QPoint placeInWindow() const;

    kit::Animation _turn;
    QPixmap _picture;
    QPixmap _backdrop;
    QPoint _backdropAt;
    bool _backdropQueued = false;
};
