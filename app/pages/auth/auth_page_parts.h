// Pieces the sign-in pages share: headings, the "or" divider and the page frame around a column.
#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace authparts {

QLabel* heading(const QString& text, int pixelSize, bool bold);
QLabel* subheading(const QString& text);
QWidget* orDivider(const QString& text);
// The page: `content` in the frosted card of the authentication frame, with the small powered-by chip
// as footer, inside `page`.
void frame(QWidget* page, QWidget* content, double cardHeightShare);

}  // namespace authparts
