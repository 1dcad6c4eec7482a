// The interface locale: a language code and an optional country code.
#pragma once

#include <QString>

#include <optional>

struct AppLocale {
    QString languageCode = QStringLiteral("en");
    std::optional<QString> countryCode;

    bool operator==(const AppLocale&) const = default;
    // "en", "en_US", "en_" (an empty country).
    QString toString() const { return countryCode ? languageCode + u'_' + *countryCode : languageCode; }
};

// "en-US" / "en_US" -> en, US (further parts ignored; "en-" gives an empty country); "jp" -> ja;
// anything else is the language code itself.
AppLocale parseLocaleFromCode(const QString& code);
