// What the image studio decides from numbers and text alone: where a row of cards comes to rest and
// where its arrows take it, whether it can move, the first prompt of a picture conversation, the
// composer text a chosen style makes, and the location a picture card opens.
#pragma once

#include "models/chat.h"

#include <QString>

#include <optional>

namespace studiorules {

inline constexpr int kStyleStep = 154;   // a 140-wide card and 14 between
inline constexpr int kImageStep = 152;   // a 140-wide card and 12 between
inline constexpr double kEdgeSlack = 5.0;

// The card start nearest to offset among the starts within [0, maxExtent], or the end itself, so the
// last card can always be shown whole.
double snapTarget(double offset, int step, double maxExtent);
// `cards` cards forward or back from offset, kept within [0, maxExtent].
double arrowTarget(double offset, int step, int cards, bool forward, double maxExtent);
bool canScrollLeft(double offset);
bool canScrollRight(double offset, double maxExtent);

// The first prompt: "Generate image: " before the text for the picture tool unless the text already
// asks for it (also for an empty text); otherwise the text.
QString firstPrompt(const QString& text, const QString& intent);
// The composer text after choosing a style: "Generate image in <name> style: " followed by what the
// user had typed, without an earlier style's phrase.
QString styleText(const QString& current, const QString& styleName);

// The location a picture card opens ("" when the message has no thread): the thread with the
// message as target, and the owner as authorId when the thread belongs to someone else.
QString imageLocation(const Chat& image, const QString& uid);

}  // namespace studiorules
