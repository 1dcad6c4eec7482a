#include "app/components/dashboard/dashboard_texts.h"

#include "app/l10n/app_localizations_delegate.h"
#include "l10n/app_localizations.h"

#include <memory>

QString dashboardText(const QWidget* context, QStringView key) {
    if (const AppLocalizations* table = context ? AppLocalizations::of(context) : nullptr) return table->textByKey(key);
    static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(AppLocale{});
    return english->textByKey(key);
}
