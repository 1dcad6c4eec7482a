#include "app/providers/app_locale.h"

AppLocale parseLocaleFromCode(const QString& code) {
    AppLocale locale;
    if (code.contains(u'-') || code.contains(u'_')) {
        // Either separator, split by hand: this runs at every start, where compiling a pattern would
        // cost more than the whole table it serves.
        const QStringList parts = QString(code).replace(u'_', u'-').split(u'-');
        locale.languageCode = parts.value(0);
        locale.countryCode = parts.value(1);
        return locale;
    }
    locale.languageCode = code == u"jp" ? QStringLiteral("ja") : code;
    return locale;
}
