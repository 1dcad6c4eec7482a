// Pieces the sign-in pages share: headings, the "or" divider and the page frame around a column.
#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace authparts {

// A page's column, 12 apart, in a transparent content widget (its parentWidget()), the logo on top.
QVBoxLayout* logoColumn();
QLabel* heading(const QString& text, int pixelSize, bool bold);
QLabel* subheading(const QString& text);
QWidget* orDivider(const QString& text);
// The page: `content` in the frosted card of the authentication frame, with the small powered-by chip
// as footer (its large form on the landing page), inside `page`.
void frame(QWidget* page, QWidget* content, double cardHeightShare, bool largeFooter = false);

}  // namespace authparts
