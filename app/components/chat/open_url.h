// Opens a link in the user's browser or mail program: only http, https and mailto addresses, and only
// when the platform says it can open them; anything else is left alone (and logged).
#pragma once

#include <QCoroTask>
#include <QString>

// Whether the address is one the application opens at all (http and https with a host, mailto).
bool isOpenableUrl(const QString& url);
// Starts opening without waiting for it.
void openUrl(const QString& url);
QCoro::Task<bool> openUrlAsync(QString url);
