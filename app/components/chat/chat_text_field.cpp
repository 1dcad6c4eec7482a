#include "components/chat/chat_text_field.h"

#include "app/theme/app_theme.h"
#include "app/theme/menu_look.h"
#include "app/theme/scroll_bar_look.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/text_controller.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

ChatTextField::ChatTextField(kit::TextController* controller, QWidget* parent)
    : QPlainTextEdit(parent), _controller(controller) {
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyScrollBarLook(verticalScrollBar());
    setTabChangesFocus(true);
    document()->setDocumentMargin(2);
    // The plain-text editor lines every paragraph up on the left; typed text starts at the window's
    // reading side instead (on the right in Arabic), also after a switch of language.
    const auto align = [this] {
        QTextOption option = document()->defaultTextOption();
        option.setAlignment(Qt::AlignAbsolute | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
        document()->setDefaultTextOption(option);
    };
    align();
    kit::onLayoutDirectionChange(this, align);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // See-through by its palette (setTextColor), not a style sheet: a style sheet would keep the palette
    // it was polished with and ignore the text and hint colours set later.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSizePolicy(policy);
    if (_controller) {
        setPlainText(_controller->text());
        connect(_controller, &kit::TextController::textChanged, this, &ChatTextField::fromController);
    }
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!_syncing && _controller) {
            _syncing = true;
            _controller->setText(toPlainText());
            _syncing = false;
        }
        updateHeight();
    });
    updateHeight();
}

void ChatTextField::setTextColor(const QColor& text, const QColor& hint) {
    QPalette pal = palette();
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::PlaceholderText, hint);
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
}

void ChatTextField::fromController(const QString& text) {
    if (_syncing || text == toPlainText()) return;
    _syncing = true;
    setPlainText(text);
    moveCursor(QTextCursor::End);
    _syncing = false;
    updateHeight();
}

int ChatTextField::lineCount() const {
    // Measured here rather than read from the document's layout, which lays a pasted text out only
    // when it is next painted: the field must grow with the change itself. Counting stops past the
    // most lines the field grows to.
    const qreal width = viewport()->width() - 2 * document()->documentMargin();
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(wordWrapMode());
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && lines <= kMaxLines; block = block.next()) {
        if (width <= 0 || block.text().isEmpty()) {
            ++lines;
            continue;
        }
        QTextLayout layout(block.text(), font());
        layout.setTextOption(option);
        layout.beginLayout();
        int blockLines = 0;
        for (QTextLine line = layout.createLine(); line.isValid() && lines + blockLines <= kMaxLines;
             line = layout.createLine()) {
            line.setLineWidth(width);
            ++blockLines;
        }
        layout.endLayout();
        lines += qMax(1, blockLines);
    }
    return qMax(1, lines);
}

QSize ChatTextField::sizeHint() const {
    const int lines = qBound(1, lineCount(), kMaxLines);
    const int line = fontMetrics().lineSpacing();
    const int h = lines * line + int(2 * document()->documentMargin()) + contentsMargins().top() +
                  contentsMargins().bottom() + 6;
    return QSize(200, h);
}

void ChatTextField::updateHeight() {
    // Up to five lines the field grows instead of scrolling; past them it keeps its height and shows
    // its scroll bar (the height no longer changes then, so this comes first).
    const Qt::ScrollBarPolicy policy = lineCount() > kMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
    const int h = sizeHint().height();
    if (h == _lastHeight) return;
    _lastHeight = h;
    setFixedHeight(h);
    updateGeometry();
}

void ChatTextField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    updateHeight();  // wrapping changes with the width
}

void ChatTextField::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        Q_EMIT sendRequested();
        return;
    }
    if (enter) {
        // Shift+Enter: a plain line break (the field would otherwise insert a paragraph separator).
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste) ||
        (event->key() == Qt::Key_V && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))) {
        // The composer pastes through the clipboard bridge (the picture and the text). The editor's
        // own paste would read the platform clipboard here, synchronously, whatever state it is in.
        event->accept();
        Q_EMIT pasteShortcut();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool ChatTextField::canInsertFromMimeData(const QMimeData* source) const { return source && source->hasText(); }

void ChatTextField::insertFromMimeData(const QMimeData* source) {
    // Drops and the selection paste: plain text only (the field holds nothing else).
    if (!source || !source->hasText()) return;
    const QString text = source->text();
    if (!text.isEmpty()) insertPlainText(text);
}

void ChatTextField::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    for (QAction* action : menu->actions()) {
        if (action->objectName() != QLatin1String("edit-paste")) continue;
        // Paste first looks for a picture; the text is pasted only when none was added. The
        // standard menu offers Paste for text only; the clipboard bridge reads the picture and the
        // text (and answers nothing for an empty clipboard), so Paste is offered whenever the field
        // takes input.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, &ChatTextField::pasteFromMenu);
        action->setEnabled(!isReadOnly());
    }
    applyMenuLook(menu, AppTheme::isDark());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
