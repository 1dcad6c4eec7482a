// The composer's text field: plain multi-line text bound to the page's text controller, one line high
// at least and five at most before it scrolls. Enter without Shift asks to send (and is consumed);
// Shift+Enter breaks the line; Ctrl/Cmd+V (and the platform's other paste keys) is reported and not
// handled here: the composer pastes the clipboard's picture and text through the clipboard bridge.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>

namespace kit {
class TextController;
}

class ChatTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 5;

    ChatTextField(kit::TextController* controller, QWidget* parent = nullptr);

    void setTextColor(const QColor& text, const QColor& hint);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Visual lines of the text (wrapped lines count).
    int lineCount() const;

Q_SIGNALS:
    void sendRequested();
    // Ctrl/Cmd+V: the field does not paste on its own; the listener pastes the picture and the text.
    void pasteShortcut();
    // The context menu's Paste: the listener pastes a picture, or the text when there is none.
    void pasteFromMenu();

public:
    void pasteText() { QPlainTextEdit::paste(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fromController(const QString& text);
    void updateHeight();

    QPointer<kit::TextController> _controller;
    bool _syncing = false;
    int _lastHeight = -1;
};
