// The address checks of the sign-in, registration and reset pages.
#pragma once

#include <QString>

// The address check of login and registration: a local part (dot-separated runs without brackets,
// backslash, comma, semicolon, colon, blanks, "@" or quotes; or any quoted text), "@" and a domain
// (an IPv4 literal in square brackets, or labels of letters, digits and "-" ending in a label of at
// least two letters).
bool isValidEmailAddress(const QString& email);

// The reset field's own validity rule (no "-" in the domain).
bool resetFieldAcceptsEmail(const QString& email);
// What the reset action sends: the trimmed text matched from its start; "-" is allowed in the domain.
bool resetActionAcceptsEmail(const QString& email);
