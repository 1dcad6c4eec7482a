/*
 * One pass over the text: each gap before a match goes through appendGap, each match through emit,
 * then the tail after the last match.
 */
#include "utils/rewrite_rule.h"

QString RewriteRule::apply(const QString& text) const {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype pos = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        appendGap(QStringView(text).mid(pos, m.capturedStart(0) - pos), out);
        emit(m, out);
        pos = m.capturedEnd(0);
    }
    appendGap(QStringView(text).mid(pos), out);
    return out;
}
