// The locales the application offers, in the order the root hands them on, and the rule that turns the
// locale in force into one of them.
#pragma once

#include "app/providers/app_locale.h"

#include <QList>
#include <QtGlobal>

#include <optional>

// aa, am, ar, de, efi, en, en_CA, en_GB, en_US, es, ... zu: 34 entries.
const QList<AppLocale>& supportedLocales();

// The first supported locale whose language (canonical codes compared; the country is not) is the
// locale's; English when there is no locale or no such entry. Every English locale gives plain "en".
AppLocale resolveLocale(const std::optional<AppLocale>& locale);

// The direction the interface reads in for a resolved locale: right to left for a language written
// right to left (Arabic), else left to right.
Qt::LayoutDirection layoutDirectionFor(const AppLocale& locale);
