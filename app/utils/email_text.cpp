/*
 * Splits an answer written as an e-mail into its subject, recipient and body, and turns the body
 * into paragraphs using the e-mail rules of answer_rules. of() reads each label with its own
 * regular expression and strips every header line from the body. paragraphs() works only on that
 * stored body.
 */
#include "utils/email_text.h"

#include "utils/answer_rules.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The first match anywhere in the text is taken, and "." stops it at the line end; "Subject:" with
// nothing after it gives an empty string, not nullopt.
std::optional<QString> labelled(const QString& text, const QRegularExpression& label) {
    const auto m = label.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).trimmed();
}

}  // namespace

EmailText EmailText::of(const QString& text) {
    static const QRegularExpression subject(uR"(Subject:\s*(.*))"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression to(uR"(To:\s*(.*))"_s, QRegularExpression::CaseInsensitiveOption);
    // Only a line that starts with a label is a header line: "Reply to: Ana" in the body stays.
    static const QRegularExpression headerLine(uR"(^[ \t]*(?:Subject|To|From):.*(?:\r?\n|$))"_s,
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::MultilineOption);
    EmailText e;
    e.subject = labelled(text, subject);
    e.recipient = labelled(text, to);
    QString body = text;
    body.remove(headerLine);
    e.body = body.trimmed();
    return e;
}

QStringList EmailText::paragraphs() const {
    QString text = body;
    const auto& rules = answer_rules::emailRules();
    // Every rule from the second one on is applied in order, each to the previous result.
    for (qsizetype i = 1; i < rules.size(); ++i) text = rules[i].apply(text);
    QStringList out;
    // Paragraphs are separated at blank-line breaks, and empty parts left by runs of blank lines
    // are dropped.
    for (const QString& part : text.trimmed().split(u"\n\n"_s)) {
        const QString p = part.trimmed();
        if (!p.isEmpty()) out << p;
    }
    return out;
}
