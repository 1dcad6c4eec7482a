/*
 * Holds the process's current text table, English at first. install replaces it only with a
 * different non-null table and emits changed, and AppLocalizations::of returns it whatever widget
 * is given.
 */
#include "app/l10n/localization_scope.h"

LocalizationScope::LocalizationScope() : _table(std::make_shared<AppLocalizationsEn>()) {}

LocalizationScope& LocalizationScope::instance() {
    static LocalizationScope* scope = new LocalizationScope;  // lives for the process
    return *scope;
}

void LocalizationScope::install(std::shared_ptr<const AppLocalizations> table) {
    if (!table || table == _table) return;
    _table = std::move(table);
    Q_EMIT changed();
}

const AppLocalizations* AppLocalizations::of(const QWidget*) { return LocalizationScope::instance().current(); }
