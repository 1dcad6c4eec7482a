#include "app/components/dashboard/dashboard_texts.h"

#include "l10n/app_localizations.h"

// The window has one table in force; a widget not yet placed (no context, or a parent still to come)
// reads that same table, never a fixed English one, so a menu made before it is parented speaks the
// page's language too.
QString dashboardText(const QWidget* context, QStringView key) { return AppLocalizations::of(context)->textByKey(key); }
