// How the foreground notification banner follows a vertical drag and when a drag sends it away.
#pragma once

#include <optional>

class BannerMotion {
public:
    static constexpr int kEntryMs = 400;
    static constexpr int kShownMs = 5000;
    static constexpr double kDismissOffset = -30.0;
    static constexpr double kDismissVelocity = -300.0;   // points per second, upward

    // A drag step (absent when the platform gives none). Downward pulls are damped to a fifth.
    void dragUpdate(std::optional<double> dy);
    // The end of a drag: true when the banner should leave; otherwise it springs back to its place.
    bool dragEnd(std::optional<double> velocityY);

    double dragOffset() const { return _dragOffset; }
    // The vertical shift for a slide value (−1.5 above the window .. 0 in place), clamped to [−200, 100].
    double shift(double slide) const;
    // Fades out as the card is pulled up; fully transparent 100 points up.
    double opacity() const;

private:
    double _dragOffset = 0.0;
};
