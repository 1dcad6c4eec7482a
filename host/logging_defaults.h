// How much the program logs: warnings and above, unless the user asked for more.
#pragma once

#include <QString>

// The rules the program sets when the user configured nothing: debug and info lines off. Empty when
// the user's own configuration is to stand: the QT_LOGGING_RULES variable, or Qt's logging settings
// file (QT_LOGGING_CONF, or QtProject/qtlogging.ini in a config folder).
QString defaultLoggingRules(const QString& environmentRules, bool hasLoggingSettingsFile);
// Applies them to this process.
void applyLoggingDefaults();
