/*
 * Three independent regular-expression checks on an address, each compiled once into a
 * function-local static.
 */
#include "app/utils/email_rules.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

bool isValidEmailAddress(const QString& email) {
    static const QRegularExpression re(
        uR"(^(([^<>()\[\]\\.,;:\s@"]+(\.[^<>()\[\]\\.,;:\s@"]+)*)|(".+"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,}))$)"_s);
    return re.match(email).hasMatch();
}

bool resetFieldAcceptsEmail(const QString& email) {
    static const QRegularExpression re(uR"(^[a-zA-Z0-9.a-zA-Z0-9.!#$%&'*+-/=?^_`{|}~]+@[a-zA-Z0-9]+\.[a-zA-Z]+)"_s);
    return re.match(email).hasMatch();
}

bool resetActionAcceptsEmail(const QString& email) {
    static const QRegularExpression re(uR"(^[a-zA-Z0-9.a-zA-Z0-9.!#$%&'*+-/=?^_`{|}~]+@[a-zA-Z0-9-]+\.[a-zA-Z]+)"_s);
    // Trimmed first, so "  ana@x-y.com " matches here.
    return re.match(email.trimmed()).hasMatch();
}
