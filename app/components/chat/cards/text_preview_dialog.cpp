/*
 * Builds the preview dialog's content: the shared header over a read-only QTextEdit that holds
 * plain text with 165% line height. open() creates one without a parent and hands it to
 * card_dialog::open, returning the dialog only if that call reports success, else nullptr.
 */
#include "components/chat/cards/text_preview_dialog.h"

#include "components/chat/cards/card_dialog.h"
#include "components/chat/cards/card_look.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TextPreviewDialog::TextPreviewDialog(const QString& icon, QColor colour, const QString& title, const QString& text,
                                     bool dark, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(card_dialog::header(icon, colour, title, dark, this));
    _body = new QTextEdit(this);
    _body->setObjectName(u"previewText"_s);
    _body->setReadOnly(true);
    _body->setFrameShape(QFrame::NoFrame);
    _body->setFont(card_look::font(13.5, QFont::Normal));
    _body->document()->setDocumentMargin(16);
    const QColor panel = dark ? QColor(255, 255, 255, 14) : QColor(0xF8FAFC);
    _body->setStyleSheet(u"QTextEdit { background: %1; color: %2; border-radius: 12px; }"_s.arg(
        panel.name(QColor::HexArgb), card_look::text(dark).name()));
    // The text is set first because mergeBlockFormat only changes blocks that already exist, and
    // setPlainText would replace the blocks again.
    _body->setPlainText(text);
    QTextCursor all(_body->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat lines;
    lines.setLineHeight(165, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(lines);
    layout->addWidget(_body, 1);
}

// Returns the QTextEdit's current plain text; it is read-only here, so this is the text given to
// the constructor.
QString TextPreviewDialog::text() const { return _body->toPlainText(); }

TextPreviewDialog* TextPreviewDialog::open(QWidget* context, const QString& icon, QColor colour, const QString& title,
                                           const QString& text, bool dark) {
    auto* dialog = new TextPreviewDialog(icon, colour, title, text, dark);
    return card_dialog::open(context, dialog, 0.9, 0.6, dark) ? dialog : nullptr;
}
