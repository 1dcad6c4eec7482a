// The animated pieces of the composer's live-voice mode: the small four-bar waveform of the live row,
// the wide waveform above the input box while the assistant speaks, and the live row itself (two
// inactive icons, the state text, the small waveform and the round stop button). Every animation runs
// only while its widget is shown.
#pragma once

#include "kit/async/animation.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

class AnimatedWaveform : public QWidget {
    Q_OBJECT
public:
    explicit AnimatedWaveform(QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(4 * (3.2 + 3), 24); }
    // Bar i (0..3) at controller value v.
    static double barHeight(int i, double v);
    bool isAnimating() const { return _controller.isRunning(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _color;
    kit::Animation _controller;
};

class LiveWaveform : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBars = 38;
    static constexpr int kHeight = 120;
    static constexpr int kSwitchMs = 400;

    explicit LiveWaveform(QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return _active; }
    void setDark(bool dark);
    // "live_waveform_active" or "live_waveform_idle": what the switch shows (or is moving to).
    QString key() const;
    // Bar i (0..37) at controller value v (0..1).
    static double barHeight(int i, double v);
    bool isAnimating() const { return _controller.isRunning(); }
    double switchValue() const { return _switch.value(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateRunning();
    bool _active = false;
    bool _dark = false;
    kit::Animation _controller;
    kit::Animation _switch;  // 0 idle … 1 active
};

// The live row that replaces the input form while a live session runs.
class LiveForm : public QWidget {
    Q_OBJECT
public:
    LiveForm(std::function<void()> onStop, QWidget* parent = nullptr);
    void setSpeaking(bool speaking);
    void setDark(bool dark);
    QString text() const { return _text; }
    QAbstractButton* stopButton() const { return _stop; }
    AnimatedWaveform* waveform() const { return _waveform; }
    QWidget* centre() const { return _centre; }

private:
    void applyLook();
    bool _speaking = false;
    bool _dark = false;
    QString _text;
    QWidget* _centre = nullptr;
    AnimatedWaveform* _waveform = nullptr;
    QAbstractButton* _stop = nullptr;
};
