/*
 * Looks texts up by key in the localization table found for the widget. Without a table the key
 * itself comes back, followed by ": " and the value when one is given.
 */
#include "components/chat/chat_texts.h"

#include "l10n/app_localizations.h"

using namespace Qt::StringLiterals;

QString chatText(const QWidget* context, QStringView key) {
    const AppLocalizations* table = AppLocalizations::of(context);
    return table ? table->textByKey(key) : key.toString();
}

QString chatText(const QWidget* context, QStringView key, const QString& value) {
    const AppLocalizations* table = AppLocalizations::of(context);
    if (!table) return key.toString() + u": "_s + value;
    if (key == u"failed_to_send_message") return table->failed_to_send_message(value);
    if (key == u"failed_to_regenerate") return table->failed_to_regenerate(value);
    // Other keys ignore the value.
    return table->textByKey(key);
}
