// The small plus button at the end of the new-chat entry, with its menu of a new group or private chat.
#pragma once

#include <QWidget>

class NewChatMenuButton : public QWidget {
    Q_OBJECT
public:
    explicit NewChatMenuButton(QWidget* parent = nullptr);
    // The menu's rectangle for the button: from 10 left of its top-left to 4 below its bottom-right.
    static QRect anchorRect(const QRect& button) { return button.adjusted(-10, 0, 0, 4); }
    void openMenu();

Q_SIGNALS:
    // "new_group" or "new_private"; dismissing the menu emits nothing.
    void chosen(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
