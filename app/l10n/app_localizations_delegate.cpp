/*
 * Decides whether a locale is served by canonicalizing its language code and looking it up in a
 * fixed list. Loads a table by canonicalizing both language and country and asking
 * makeAppLocalizations, throwing UnsupportedLocaleError when nothing comes back.
 */
#include "app/l10n/app_localizations_delegate.h"

#include "app/l10n/locale_canonical.h"

const AppLocalizationsDelegate AppLocalizations::delegate{};

bool AppLocalizationsDelegate::isSupported(const AppLocale& locale) const {
    static const QStringList languages = {"aa", "am", "ar", "de", "efi", "en", "es", "fr", "ha", "hr", "ht",
                                          "hy", "ig", "it", "ja", "jam", "kmb", "ln", "nl", "om", "pt", "ru",
                                          "sn", "so", "sw", "ti", "tw", "wo", "yo", "zh", "zu"};
    // For example, "iw" becomes "he", which is not in the list, so that locale is unsupported.
    return languages.contains(canonicalLanguageCode(locale.languageCode));
}

std::shared_ptr<const AppLocalizations> AppLocalizationsDelegate::load(const AppLocale& locale) const {
    return lookupAppLocalizations(locale);
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale) {
    const QString language = canonicalLanguageCode(locale.languageCode);
    const QString country = canonicalCountryCode(locale.countryCode.value_or(QString()));
    if (auto table = makeAppLocalizations(language, country)) return table;
    throw UnsupportedLocaleError(
        QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                       "This points to a fault in how the text tables were generated.")
            .arg(locale.toString()));
}
