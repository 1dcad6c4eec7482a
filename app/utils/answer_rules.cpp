#include "utils/answer_rules.h"

#include "utils/email_cues.h"

using namespace Qt::StringLiterals;

namespace answer_rules {
namespace {

// Unicode white space as script-style patterns know it.
const QString kWs = uR"([\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}])"_s;
// Line start and line end in line mode.
const QString kLineStart = uR"((?<![^\n\r\x{2028}\x{2029}]))"_s;
const QString kLineEnd = uR"((?![^\n\r\x{2028}\x{2029}]))"_s;

// Case-insensitive literal, folding ASCII letters only: "Hi" -> "[Hh][Ii]".
QString ci(QStringView word) {
    QString out;
    for (QChar c : word) {
        if (c.isLetter() && c.unicode() < 128)
            out += u'[' + c.toUpper() + c.toLower() + u']';
        else if (c == u' ')
            out += c;
        else
            out += QRegularExpression::escape(QString(c));
    }
    return out;
}

QRegularExpression compile(const QString& pattern) {
    QRegularExpression re(pattern);
    Q_ASSERT_X(re.isValid(), "answer_rules", qPrintable(re.errorString() + u" in "_s + pattern));
    re.optimize();
    return re;
}

void appendUnescaped(QStringView text, QString& out) {
    // Two passes as written: "\\n" first, then "\n".
    if (!text.contains(u'\\')) {
        out += text;
        return;
    }
    QString s = text.toString();
    s.replace(uR"(\\n)"_s, u"\n"_s);
    s.replace(uR"(\n)"_s, u"\n"_s);
    out += s;
}

void copyAll(const QRegularExpressionMatch& m, QString& out) { out += m.capturedView(0); }

}  // namespace

const QRegularExpression& fence() {
    static const QRegularExpression re = compile(uR"(```(\w*-?\w*)\n([\s\S]*?)```)"_s);
    return re;
}

const QRegularExpression& htmlTag() {
    static const QRegularExpression re = compile(uR"(<[a-zA-Z][\s\S]*>)"_s);
    return re;
}

const QRegularExpression& docWord() {
    static const QRegularExpression re = compile(uR"(\bdoc\b)"_s);
    return re;
}

const QList<RewriteRule>& mathRules() {
    static const QList<RewriteRule> rules = [] {
        QList<RewriteRule> r;
        // A line holding only one bracketed expression with a command in it.
        r.append({compile(kLineStart + kWs + uR"(*\[)"_s + kWs + uR"(*((?:[^\]]*\\[a-zA-Z{])[^\]]*))"_s + kWs +
                          uR"(*\])"_s + kWs + u"*"_s + kLineEnd),
                  [](const QRegularExpressionMatch& m, QString& out) {
                      out += uR"(\[)"_s + m.captured(1).trimmed() + uR"(\])"_s;
                  }});
        // $$…$$ (dollars not preceded by a backslash).
        r.append({compile(uR"((?<!\\)\$\$)"_s + kWs + uR"(*([\s\S]*?))"_s + kWs + uR"(*(?<!\\)\$\$)"_s),
                  [](const QRegularExpressionMatch& m, QString& out) {
                      out += uR"(\[)"_s + m.capturedView(1) + uR"(\])"_s;
                  }});
        // $…$
        r.append({compile(uR"((?<!\\)\$)"_s + kWs + uR"(*([\s\S]*?))"_s + kWs + uR"(*(?<!\\)\$)"_s),
                  [](const QRegularExpressionMatch& m, QString& out) {
                      out += uR"(\()"_s + m.capturedView(1) + uR"(\))"_s;
                  }});
        // `\command{…}`
        r.append({compile(uR"(`(\\[a-zA-Z]+\{[^`]*\})`)"_s),
                  [](const QRegularExpressionMatch& m, QString& out) {
                      out += uR"(\()"_s + m.capturedView(1) + uR"(\))"_s;
                  }});
        return r;
    }();
    return rules;
}

const QList<RewriteRule>& emailRules() {
    static const QList<RewriteRule> rules = [] {
        QList<RewriteRule> r;
        r.append({compile(uR"(((?:^|\n))"_s + kWs + uR"(*(?:\*{0,2})"_s + ci(u"Subject:") +
                          uR"(\*{0,2})[^\n]+)\n(?!\n))"_s),
                  [](const QRegularExpressionMatch& m, QString& out) { out += m.capturedView(1) + u"\n\n"_s; }});
        r.append({compile(uR"(((?:^|\n))"_s + kWs + u"*(?:"_s + ci(u"Dear") + u'|' + ci(u"Hi") + u'|' + ci(u"Hello") +
                          u'|' + ci(u"Greetings") + u')' + kWs + uR"(+[^,\n]+,)"_s + kWs + uR"(*)\n(?!\n))"_s),
                  [](const QRegularExpressionMatch& m, QString& out) {
                      out += u"\n\n"_s + m.capturedView(1) + u"\n\n"_s;
                  }});
        QStringList signOffs;
        for (auto w : {u"Kind regards", u"Best regards", u"Warm regards", u"Warmly", u"Sincerely", u"Regards",
                       u"Cheers", u"Thanks"})
            signOffs << ci(QStringView(w));
        r.append({compile(uR"(([^\n])\n)"_s + kWs + u"*("_s + signOffs.join(u'|') + u"),"_s),
                  [](const QRegularExpressionMatch& m, QString& out) {
                      out += m.capturedView(1) + u"\n\n"_s + m.capturedView(2) + u","_s;
                  }});
        r.append({compile(uR"(([.!?])\n(?=[A-Z0-9\[{]))"_s),
                  [](const QRegularExpressionMatch& m, QString& out) { out += m.capturedView(1) + u"\n\n"_s; }});
        r.append({compile(uR"(\n{3,})"_s),
                  [](const QRegularExpressionMatch&, QString& out) { out += u"\n\n"_s; }});
        return r;
    }();
    return rules;
}

const RewriteRule& hashtags() {
    static const RewriteRule rule{
        compile(u"(?<=^|"_s + kWs + uR"()#([a-zA-Z0-9_\x{00C0}-\x{024F}]+))"_s),
        [](const QRegularExpressionMatch& m, QString& out) {
            out += u"[#"_s + m.capturedView(1) + u"](#hashtag-"_s + m.capturedView(1) + u")"_s;
        }};
    return rule;
}

const RewriteRule& unescape() {
    // Regions that keep their backslashes, earliest first:
    //  - a fence opened on a line of its own (closed, or still open at the end of the text);
    //  - an inline code span (one or two backticks up to the same run; three open a fence);
    //  - \( … \) and \[ … \] (or open to the end while streaming);
    //  - $$ … $$ and $ … $ as normaliseMath reads them;
    //  - a line that normaliseMath turns into display math (lines may end in an escaped break).
    static const RewriteRule rule{
        compile(uR"(```[^`\n]*\n[\s\S]*?(?:```|\z))"_s
                u"|(`{1,2})(?!`)[\\s\\S]*?(?<!`)\\1(?!`)"_s
                uR"(|\\\([\s\S]*?(?:\\\)|\z)|\\\[[\s\S]*?(?:\\\]|\z))"_s
                uR"(|(?<!\\)\$\$[\s\S]*?(?<!\\)\$\$|(?<!\\)\$[\s\S]*?(?<!\\)\$)"_s
                u"|(?:"_s + kLineStart + uR"(|(?<=\\n)))"_s + kWs + uR"(*\[[^\]\n]*\\[a-zA-Z{][^\]\n]*\][^\S\n]*(?:)"_s +
                kLineEnd + uR"(|(?=\\n)))"_s),
        copyAll, appendUnescaped};
    return rule;
}

bool wantsEmailParagraphs(const QString& text) { return EmailCues::of(text).wantsParagraphs(); }

}  // namespace answer_rules
