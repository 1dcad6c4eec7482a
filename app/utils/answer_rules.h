// The patterns of the answer parser, shared by the whole-text functions and the streaming parser.
// They are written for PCRE2 with the semantics of the script-style patterns models are prompted
// with: "\s" is Unicode white space, "^"/"$" in line mode see \n, \r, U+2028 and U+2029 as line
// ends, and case-insensitive literals only fold ASCII letters.
#pragma once

#include "utils/rewrite_rule.h"

#include <QList>

namespace answer_rules {

const QRegularExpression& fence();          // ```tag\n … ```
const QRegularExpression& htmlTag();        // <a…> (any letter case)
const QRegularExpression& docWord();        // \bdoc\b

// The math steps of normaliseMath after the e-mail paragraphs, in order.
const QList<RewriteRule>& mathRules();
// The five steps of formatEmailParagraphs, in order.
const QList<RewriteRule>& emailRules();
const RewriteRule& hashtags();
// Prose line-break unescaping: code and TeX regions are copied, the gaps between are unescaped.
const RewriteRule& unescape();

// formatEmailParagraphs works only on texts with a subject, or with both a greeting and a sign-off.
bool wantsEmailParagraphs(const QString& text);

}  // namespace answer_rules
