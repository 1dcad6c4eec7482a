// The texts of the dashboard (side bar, rail, menus, cards, home page) by text key, in the interface
// language in force (also for a widget not yet placed, whose context is still null).
#pragma once

#include <QString>
#include <QStringView>

class QWidget;

QString dashboardText(const QWidget* context, QStringView key);
