// How the root obtains a text table: the delegate says which locales it serves and loads their tables
// at once (loading never waits, and a loaded table is never reloaded).
#pragma once

#include "app/providers/app_locale.h"
#include "l10n/app_localizations.h"

#include <memory>
#include <stdexcept>

class AppLocalizationsDelegate {
public:
    // True exactly when the canonical language code is one of the 31 languages; country plays no part.
    bool isSupported(const AppLocale& locale) const;
    std::shared_ptr<const AppLocalizations> load(const AppLocale& locale) const;
    bool shouldReload(const AppLocalizationsDelegate&) const { return false; }
};

// A locale without a table was asked for: a fault in how the tables were produced.
class UnsupportedLocaleError : public std::runtime_error {
public:
    explicit UnsupportedLocaleError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The table of a locale: the regional English tables for en_CA, en_GB and en_US, else the table of the
// language (country ignored). Throws UnsupportedLocaleError for a language without a table.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale);
