// The texts of the conversation screen, its composer, bubbles and app bar, by text key, in the
// interface language in force where `context` sits.
#pragma once

#include <QString>
#include <QStringView>

class QWidget;

QString chatText(const QWidget* context, QStringView key);
// A message with one value ("failed_to_send_message", "failed_to_regenerate").
QString chatText(const QWidget* context, QStringView key, const QString& value);
