#include "app/providers/theme_notifier.h"

#include "app/services/service_unavailable.h"
#include "kit/async/alive.h"
#include "plugins/preferences/client/preferences.h"

using plugins::preferences::Preferences;

ThemeNotifier::ThemeNotifier() : kit::Notifier<ThemeMode>(ThemeMode::System) {
    loadStored();  // not awaited: the first frame uses the system mode
}

QCoro::Task<> ThemeNotifier::loadStored() {
    auto alive = kit::alive(this);
    QVariant stored;
    try {
        requireHost("the preference store is not connected");   // a page shown before the host is there
        const QString key = QString::fromLatin1(kPreferenceKey);
        stored = co_await Preferences::get(key);
    } catch (...) {
        co_return;  // unreadable: the mode stays as it is
    }
    if (!alive || _chosen || !stored.isValid()) co_return;
    bool ok = false;
    const qint64 index = stored.toLongLong(&ok);
    if (!ok || stored.metaType().id() == QMetaType::Double || stored.metaType().id() == QMetaType::QString) co_return;
    if (index < 0 || index > 2) co_return;  // not a mode: ignored
    setState(ThemeMode(index));
}

QCoro::Task<> ThemeNotifier::setTheme(ThemeMode mode) {
    _chosen = true;
    setState(mode);
    try {
        requireHost("the preference store is not connected");
        const QString key = QString::fromLatin1(kPreferenceKey);
        const qint64 index = qint64(mode);
        co_await Preferences::set(key, index);
    } catch (...) {
        // Not stored: the mode in memory stays as set.
    }
}
