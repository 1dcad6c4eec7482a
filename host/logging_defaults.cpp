/*
 * Chooses the logging filter rules for this process and sets them only when the user has
 * configured nothing.
 */
#include "host/logging_defaults.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

QString defaultLoggingRules(const QString& environmentRules, bool hasLoggingSettingsFile) {
    // Whitespace-only rules count as none: "  " gives the defaults, while "*.debug=true" or any
    // settings file gives "" and leaves Qt's configuration alone.
    if (!environmentRules.trimmed().isEmpty() || hasLoggingSettingsFile) return {};
    return QStringLiteral("*.debug=false\n*.info=false");
}

void applyLoggingDefaults() {
    bool settingsFile = QFileInfo::exists(qEnvironmentVariable("QT_LOGGING_CONF"));
    if (!settingsFile)
        settingsFile = !QStandardPaths::locate(QStandardPaths::GenericConfigLocation,
                                               QStringLiteral("QtProject/qtlogging.ini"))
                            .isEmpty();
    const QString rules = defaultLoggingRules(qEnvironmentVariable("QT_LOGGING_RULES"), settingsFile);
    if (!rules.isEmpty()) QLoggingCategory::setFilterRules(rules);
}
