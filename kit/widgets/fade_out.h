// A picture of what a widget showed, laid over it and faded out, so that a change beneath it cross-fades.
#pragma once

#include "kit/async/animation.h"

#include <QPixmap>
#include <QWidget>

namespace kit {

// Covers `over` with `from` and fades it out linearly over `ms`; every tap goes through to what lies
// beneath. It deletes itself at the end (or goes with `over`).
class FadeOut : public QWidget {
public:
    FadeOut(const QPixmap& from, QWidget* over, int ms);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap _from;
    Animation _run;
};

}  // namespace kit
