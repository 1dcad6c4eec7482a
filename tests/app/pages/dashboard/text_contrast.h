// Measuring, on a picture of a window, how well its texts read against what lies behind them.
#pragma once

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <map>

namespace look_test {

// A colour's relative luminance (0 black, 1 white).
inline double luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// How far apart two colours read: 1 (the same) to 21 (black on white).
inline double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The area's background: the commonest of its colours, where colours a shade apart count as one (a
// gradient or a frosted backdrop is one background, not a thousand colours beside a flat button),
// answered as the commonest exact colour of that shade.
inline QRgb commonest(const QImage& shot, const QRect& area) {
    const auto shade = [](QRgb c) { return (c & 0xF0F0F0) | 0xFF000000; };
    const auto most = [](const std::map<QRgb, int>& counts) {
        return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    };
    std::map<QRgb, int> shades;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++shades[shade(shot.pixel(x, y))];
    const QRgb commonestShade = most(shades);
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (const QRgb c = shot.pixel(x, y) | 0xFF000000; shade(c) == commonestShade) ++counts[c];
    return most(counts);
}

}  // namespace look_test
