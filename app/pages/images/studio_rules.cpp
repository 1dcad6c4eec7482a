/*
 * Holds image studio decisions that depend only on their arguments: numbers for the card rows, and
 * text for prompts and locations. None of them touch a widget, so each result follows from its
 * inputs alone.
 */
#include "app/pages/images/studio_rules.h"

#include "app/utils/app_links.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace studiorules {

double snapTarget(double offset, int step, double maxExtent) {
    // A negative extent, as when the content is narrower than the view, counts as 0.
    const double end = std::max(0.0, maxExtent);
    double best = end;
    // With step 154 and maxExtent 400, the candidates are 0, 154, 308 and the end 400. Offset 370
    // snaps to 400 (30 away) rather than 308 (62 away).
    for (double start = 0; start <= end; start += step)
        if (std::abs(start - offset) < std::abs(best - offset)) best = start;
    return best;
}

double arrowTarget(double offset, int step, int cards, bool forward, double maxExtent) {
    const double target = offset + (forward ? 1 : -1) * double(step) * cards;
    return std::clamp(target, 0.0, std::max(0.0, maxExtent));
}

bool canScrollLeft(double offset) { return offset > kEdgeSlack; }

bool canScrollRight(double offset, double maxExtent) { return offset < maxExtent - kEdgeSlack; }

QString firstPrompt(const QString& text, const QString& intent) {
    // The check ignores case: "Generate Image of a cat" stays as it is, while "a cat" becomes
    // "Generate image: a cat".
    if (intent == u"create_image"_s && !text.toLower().contains(u"generate image"_s)) return u"Generate image: "_s + text;
    return text;
}

QString styleText(const QString& current, const QString& styleName) {
    static const QString lead = u"Generate image in "_s;
    static const QString tail = u" style: "_s;
    QString rest = current;
    if (rest.startsWith(lead)) {
        // Looking for the tail after the lead strips an earlier phrase: "Generate image in Oil
        // style: a cat" with style Ink gives "Generate image in Ink style: a cat".
        const qsizetype at = rest.indexOf(tail, lead.size());
        if (at >= 0) rest = rest.mid(at + tail.size());
    }
    return lead + styleName + tail + rest.trimmed();
}

QString imageLocation(const Chat& image, const QString& uid) {
    const QString ownerId = image.threadOwnerId.value_or(QString());
    const QString threadId = image.threadId.value_or(QString());
    if (threadId.isEmpty()) return {};
    const QString chatId = image.id.value_or(image.chatId.value_or(QString()));
    return threadLocation(threadId, chatId, ownerId.isEmpty() || ownerId == uid ? QString() : ownerId);
}

}  // namespace studiorules
