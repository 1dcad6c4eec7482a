// The row menu of the thread history, laid over the whole window next to the row's button: pin,
// rename, group or invite entries, delete, and a "More" panel with members, files and exports.
#pragma once

#include "app/components/dashboard/thread_menu_model.h"
#include "kit/async/animation.h"

#include <QPointer>
#include <QWidget>

class ThreadItemMenu : public QWidget {
    Q_OBJECT
public:
    struct Target {
        QString ownerId;
        QString threadId;
        QString title;
        bool isPinned = false;
        bool isGroup = false;
        bool fromAppBar = false;   // the conversation's app-bar menu rather than the side bar's row
    };

    // Opens the menu for the button (its window position anchors the panel) in the button's overlay.
    static ThreadItemMenu* open(QWidget* button, Target target, bool isDark);
    void close();

    const Target& target() const { return _target; }
    bool moreOpen() const { return _moreOpen; }
    QRect mainPanelRect() const;
    QRect morePanelRect() const;
    // The panels' widths: the usual ones, wider when a label needs it.
    int mainWidth() const;
    int moreWidth() const;
    // The entry rectangles in menu coordinates (main panel first, then "More" when open).
    QRect entryRect(threadmenu::Action action) const;
    void choose(threadmenu::Action action);

Q_SIGNALS:
    // An entry other than "More" was chosen; the menu has already closed.
    void chosen(threadmenu::Action action, const ThreadItemMenu::Target& target);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ThreadItemMenu(QPoint buttonPos, Target target, bool isDark, QWidget* host);
    void toggleMore();

    QPoint _button;
    Target _target;
    bool _dark;
    bool _docs;   // "Open in Docs" offered (fixed for the menu's life)
    bool _moreOpen = false;
    QPoint _pos;       // the panel's place now (animated)
    QPoint _from;
    QPoint _to;
    kit::Animation _move;
    int _hover = -1;   // index into the flat entry list
};
