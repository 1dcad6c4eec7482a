/*
 * Holds the banner's accumulated drag offset and derives the card's vertical shift and opacity
 * from it and the slide value.
 */
#include "app/components/notifications/banner_motion.h"

#include <algorithm>

void BannerMotion::dragUpdate(std::optional<double> dy) {
    _dragOffset += dy.value_or(0.0);
    if (_dragOffset > 0) _dragOffset *= 0.2;
}

bool BannerMotion::dragEnd(std::optional<double> velocityY) {
    // The banner leaves when it is pulled more than 30 up or flung upward faster than 300 per
    // second. A missing velocity counts as 0. Only the spring-back resets the offset; a leaving
    // card keeps its offset.
    if (_dragOffset < kDismissOffset || velocityY.value_or(0.0) < kDismissVelocity) return true;
    _dragOffset = 0.0;
    return false;
}

double BannerMotion::shift(double slide) const { return std::clamp(slide * 150.0 + _dragOffset, -200.0, 100.0); }

double BannerMotion::opacity() const { return std::clamp(1.0 + _dragOffset / 100.0, 0.0, 1.0); }
