// The answer parser: splits an assistant answer into typed segments and prepares its prose for the
// Markdown view (math delimiters, e-mail paragraphs, hashtags). Pure functions, no state.
#pragma once

#include "utils/content_segment.h"

#include <QString>

// Splits an answer at its fenced blocks (```tag\n ... ```), typing each block by its tag and by
// request words found anywhere in the answer.
ContentSegments parseContent(const QString& text);

// A text reads as an e-mail: a subject line and a recipient, greeting or sign-off.
bool isEmailHeuristic(const QString& text);

// Turns the math notations models write ($$…$$, $…$, bracketed lines, backticked commands) into
// \[…\] and \(…\), after unescaping line breaks and laying out e-mail paragraphs.
QString normaliseMath(const QString& text);

// Puts blank lines around the subject, greeting and sign-off of an e-mail, and between sentences
// that end a line, so the Markdown view shows them as paragraphs.
QString formatEmailParagraphs(const QString& text);

// Turns #tags (at the start or after white space) into links to "#hashtag-<tag>".
QString formatHashtags(const QString& text);

// Answers can arrive with escaped line breaks ("\n" written as backslash + n, or "\\n"). This turns
// them into real line breaks in prose only: fenced code, inline code and TeX keep their backslashes
// (a "\n" in a string literal, or \nabla, \neq, \nu stay as written).
QString unescapeLineBreaks(const QString& text);
