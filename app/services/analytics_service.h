// Usage analytics. For now only the screen views that the router reports.
#pragma once

#include <QString>

class AnalyticsService {
public:
    // Sends a screen view; a failure is logged, never passed on.
    static void logScreenView(const QString& screenName);
};
