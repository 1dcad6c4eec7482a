// The look of the application's pop-up menus built on QMenu (a text field's context menu, an
// answer's more menu): a rounded panel in the theme's colours with rounded 36-high entries, as the
// side bar's and conversation's own menus are drawn.
#pragma once

class QMenu;

void applyMenuLook(QMenu* menu, bool dark);
