/*
 * Builds the fixed list of offered locales once, and maps any incoming locale onto one of them by
 * language alone, for the text table and the layout direction.
 */
#include "app/l10n/supported_locales.h"

#include "app/l10n/locale_canonical.h"

#include <QLocale>

const QList<AppLocale>& supportedLocales() {
    // The lambda runs once, on the first call; later calls return the same list.
    static const QList<AppLocale> locales = [] {
        QList<AppLocale> out;
        for (const char* code : {"aa", "am", "ar", "de", "efi", "en", "en_CA", "en_GB", "en_US", "es", "fr", "ha",
                                 "hr", "ht", "hy", "ig", "it", "ja", "jam", "kmb", "ln", "nl", "om", "pt", "ru", "sn",
                                 "so", "sw", "ti", "tw", "wo", "yo", "zh", "zu"}) {
            out << parseLocaleFromCode(QString::fromLatin1(code));
        }
        return out;
    }();
    return locales;
}

AppLocale resolveLocale(const std::optional<AppLocale>& locale) {
    if (!locale) return AppLocale{};
    const QString language = canonicalLanguageCode(locale->languageCode);
    // The list order decides ties: "en_GB" has language "en", which first matches the plain "en"
    // entry ahead of "en_GB".
    for (const AppLocale& supported : supportedLocales()) {
        if (canonicalLanguageCode(supported.languageCode) == language) return supported;
    }
    return AppLocale{};
}

Qt::LayoutDirection layoutDirectionFor(const AppLocale& locale) {
    return QLocale(locale.languageCode).textDirection() == Qt::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
}
