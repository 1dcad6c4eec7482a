// The frame of every sign-in and registration page: a backdrop over the whole window, the rounded
// product art at the bottom centre, an optional footer above the bottom edge, and in the middle a
// vertically scrolling frosted card (460 px wide on a wide window, 88 % of the width on a narrow one,
// at most the given share of the window height high). The card shows the backdrop behind it blurred.
#pragma once

#include "kit/async/clock.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QScrollArea;

class AuthBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 460;
    static constexpr double kNarrowShare = 0.88;

    // `maxCardHeightShare` is a share of the window height (0.78 for the login page).
    AuthBackground(QWidget* cardContent, QWidget* footer, double maxCardHeightShare, QWidget* parent = nullptr);

    QWidget* card() const { return _card; }
    QWidget* footer() const { return _footer; }
    // The card's width and greatest height for a window of this size.
    static int cardWidthFor(int windowWidth);
    int maxCardHeight() const;
    // The backdrop as painted, and blurred for the frosted card (both made once per size; the blurred
    // one only after a new size has held for kSettleMs, so dragging the window's edge stays smooth).
    const QImage& backdrop();
    const QImage& frosted();
    static constexpr double kBlurRadius = 10;
    static constexpr int kSettleMs = 150;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void paintBackdrop();

    QWidget* _card;
    QPointer<QWidget> _footer;
    QScrollArea* _scroll;
    QWidget* _column;
    double _maxShare;
    QImage _backdrop;
    QImage _frosted;
    kit::Timer _settling;
};
