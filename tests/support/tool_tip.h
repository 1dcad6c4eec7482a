// What a tool tip shows for its text: the toolkit reads a tip that looks like markup as rich text.
#pragma once

#include <QString>
#include <QTextDocument>

namespace test_support {

inline QString shownAsToolTip(const QString& tip) {
    QTextDocument shown;
    if (Qt::mightBeRichText(tip)) shown.setHtml(tip);
    else shown.setPlainText(tip);
    return shown.toPlainText();
}

}  // namespace test_support
