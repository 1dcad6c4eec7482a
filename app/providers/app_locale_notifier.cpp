#include "app/providers/app_locale_notifier.h"

void AppLocaleNotifier::setLocaleFromCode(const QString& code) {
    if (code.isEmpty()) return;
    setState(parseLocaleFromCode(code));  // notifies only when language or country differ
}
