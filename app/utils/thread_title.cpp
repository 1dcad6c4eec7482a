/*
 * Turns a first prompt into a conversation title, cutting long prompts by UTF-16 units.
 */
#include "utils/thread_title.h"

using namespace Qt::StringLiterals;

QString threadTitleFor(const QString& firstPrompt) {
    if (firstPrompt.isEmpty()) return u"New Chat"_s;
    if (firstPrompt.size() <= kThreadTitleMaxUnits) return firstPrompt;
    qsizetype cut = kThreadTitleMaxUnits;
    // Both indices exist here, since the prompt is longer than the cut.
    if (firstPrompt.at(cut - 1).isHighSurrogate() && firstPrompt.at(cut).isLowSurrogate()) --cut;
    return firstPrompt.left(cut) + u"..."_s;
}
