// The composer's text field: plain multi-line text bound to the page's text controller, one line high
// at least and five at most before it scrolls. Enter without Shift asks to send (and is consumed);
// Shift+Enter breaks the line; Ctrl/Cmd+V also reports a paste so pictures can be taken from the
// clipboard while the field pastes the text itself.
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
    // Ctrl/Cmd+V: the field pastes text on its own; listeners may add a picture.
    void pasteShortcut();
    // The context menu's Paste: listeners decide whether the text paste follows (pasteText()).
    void pasteFromMenu();

public:
    void pasteText() { QPlainTextEdit::paste(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fromController(const QString& text);
    void updateHeight();

    QPointer<kit::TextController> _controller;
    bool _syncing = false;
    int _lastHeight = -1;
};
