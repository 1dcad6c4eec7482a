// The program's scroll bar: a thin rounded handle over nothing, without arrow buttons, drawn in the
// look in force and following it when it changes.
#pragma once

class QScrollBar;

void applyScrollBarLook(QScrollBar* bar);
