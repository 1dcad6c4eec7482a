// The theme mode: system at first, then the stored mode once it has been read, or whatever the user
// sets (which is stored for the next start).
#pragma once

#include "app/theme/theme_mode.h"
#include "kit/state/state_node.h"

#include <QCoroTask>

class ThemeNotifier : public kit::Notifier<ThemeMode> {
    Q_OBJECT
public:
    static constexpr const char* kPreferenceKey = "user_theme_mode";

    ThemeNotifier();

    // Sets the mode at once, then stores its number. A failure to store is not reported.
    QCoro::Task<> setTheme(ThemeMode mode);

private:
    QCoro::Task<> loadStored();
    bool _chosen = false;  // set before the stored mode arrived: the choice stays
};
