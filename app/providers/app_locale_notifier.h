// The interface locale in force: English at start, then the profile's or the user's choice.
#pragma once

#include "app/providers/app_locale.h"
#include "kit/state/state_node.h"

class AppLocaleNotifier : public kit::Notifier<AppLocale> {
    Q_OBJECT
public:
    AppLocaleNotifier() : kit::Notifier<AppLocale>(AppLocale{}) {}

    // An empty code changes nothing; a code that parses to the locale in force changes nothing either
    // (so listeners are told only of real changes).
    void setLocaleFromCode(const QString& code);
    void setLocale(AppLocale locale) { setState(std::move(locale)); }
};
