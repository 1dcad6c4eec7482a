// The texts of the dashboard (side bar, rail, menus, cards, home page) by text key, in the interface
// language in force where `context` sits; English where no table is installed (a widget shown on its
// own, before the root has placed it).
#pragma once

#include <QString>
#include <QStringView>

class QWidget;

QString dashboardText(const QWidget* context, QStringView key);
