// The preview dialogs of the answer cards: a share of the window, a header with the card's icon on a
// tinted square, its title and a close button.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace kit {
class ModalRoute;
}

namespace card_dialog {

// Opens content (which fills whatever it is given) over the window that holds context, at the
// given shares of the window's width and height. Null when there is no window to open it in.
kit::ModalRoute* open(QWidget* context, QWidget* content, qreal widthShare, qreal heightShare, bool dark);

// The header row: tinted icon square, bold title on one line, close button.
QWidget* header(const QString& icon, QColor colour, const QString& title, bool dark, QWidget* parent);

QColor background(bool dark);

}  // namespace card_dialog
