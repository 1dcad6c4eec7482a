// Pieces the sign-in pages share: headings, the "or" divider and the page frame around a column.
#pragma once

#include <QString>

class QColor;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace authparts {

// A page's column, 12 apart, in a transparent content widget (its parentWidget()), the logo on top.
QVBoxLayout* logoColumn();
// A text's colour in the light look and in the dark one, following the look in force.
void tint(QWidget* label, const QColor& light, const QColor& dark);
QLabel* heading(const QString& text, int pixelSize, bool bold);
QLabel* subheading(const QString& text);
QWidget* orDivider(const QString& text);
// The page: `content` in the frosted card of the authentication frame, with the small powered-by chip
// as footer (its large form on the landing page), inside `page`.
void frame(QWidget* page, QWidget* content, double cardHeightShare, bool largeFooter = false);

}  // namespace authparts
