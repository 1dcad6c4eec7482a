#include "app/providers/app_locale.h"

#include <QRegularExpression>

AppLocale parseLocaleFromCode(const QString& code) {
    AppLocale locale;
    if (code.contains(u'-') || code.contains(u'_')) {
        static const QRegularExpression separators(QStringLiteral("[-_]"));
        const QStringList parts = code.split(separators);
        locale.languageCode = parts.value(0);
        locale.countryCode = parts.value(1);
        return locale;
    }
    locale.languageCode = code == u"jp" ? QStringLiteral("ja") : code;
    return locale;
}
