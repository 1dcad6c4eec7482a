/*
 * Keeps the whole text in _full and shows a cut copy of it. refresh elides to the contents width
 * less the margins whenever the text, size, font or style changes, and sets the tool tip only when
 * something was cut.
 */
#include "kit/widgets/elided_label.h"

#include <QEvent>
#include <QTextDocument>

namespace kit {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    // A cut text is never markup: what it shows is the text as written.
    setTextFormat(Qt::PlainText);
    // A fixed vertical policy keeps the label to one line's height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    _full = text;
    refresh();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(_full) + m.left() + m.right() + 2 * margin() + 1,
            QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for the ellipsis alone.
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + m.left() + m.right() + 2 * margin(),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refresh();
}

void ElidedLabel::refresh() {
    // The available width is clamped at zero when the margins exceed the contents rect.
    const QString shown = fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, contentsRect().width() - 2 * margin()));
    // Setting the text only on a change avoids another label update on every resize.
    if (shown != text()) QLabel::setText(shown);
    setToolTip(shown == _full ? QString() : plainToolTip(_full));
}

QString plainToolTip(const QString& text) {
    // Plain text that could pass for markup is converted to escaped rich text; other text is
    // returned unchanged.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

}  // namespace kit
