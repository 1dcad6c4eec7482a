// The look of the application's pop-up lists built on Qt's own (a text field's context menu, an
// answer's more menu, a drop-down's list): a panel in the theme's colours with rounded 36-high
// entries, as the side bar's and conversation's own menus are drawn. Its corners are rounded only
// where the desktop shows a pop-up's see-through corners as such.
#pragma once

class QComboBox;
class QEvent;
class QMenu;
class QMenuBar;
class QObject;

void applyMenuLook(QMenu* menu, bool dark);
// A window's menu bar on the look's page colour, its menus in the menu look, both following the look
// in force as it changes.
void applyMenuBarLook(QMenuBar* bar);
// The drop-down drawn as the program's field, in the look in force, and its list in the menu look of
// the look in force each time it opens.
void applyMenuLook(QComboBox* box);
// A text field's own context menu in that look: call from an application-wide event filter; true when
// event was a text field's context menu request, now answered.
bool showTextFieldMenu(QObject* watched, QEvent* event);
