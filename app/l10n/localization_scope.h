// The text table in force for the whole window. The root installs the table of the resolved locale;
// screens read it with AppLocalizations::of and rebuild when it changes.
#pragma once

#include "l10n/app_localizations.h"

#include <QObject>

#include <memory>

class LocalizationScope : public QObject {
    Q_OBJECT
public:
    static LocalizationScope& instance();

    // The table in force (the English table until the root installs another).
    const AppLocalizations* current() const { return _table.get(); }
    void install(std::shared_ptr<const AppLocalizations> table);

Q_SIGNALS:
    void changed();

private:
    LocalizationScope();
    std::shared_ptr<const AppLocalizations> _table;
};
