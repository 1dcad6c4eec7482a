// The open menu of the conversation app bar: one panel of the conversation's actions, laid over the
// whole window below the bar's menu button. Tapping beside the panel closes it.
#pragma once

#include "app/components/dashboard/thread_menu_model.h"

#include <QWidget>

class GroupChatHeaderPanel : public QWidget {
    Q_OBJECT
public:
    // Opens the panel for the button (its window position anchors the panel) in the button's overlay.
    static GroupChatHeaderPanel* open(QWidget* button, bool isGroup, bool isOwner, bool isDark);
    void close();

    const QList<threadmenu::Entry>& entries() const { return _entries; }
    QRect panelRect() const;
    // The entry's rectangle in panel-widget coordinates, or an empty one when the menu lacks it.
    QRect entryRect(threadmenu::Action action) const;
    void choose(threadmenu::Action action);

Q_SIGNALS:
    // An entry was chosen; the panel has already closed.
    void chosen(threadmenu::Action action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    GroupChatHeaderPanel(QPoint buttonPos, bool isGroup, bool isOwner, bool isDark, QWidget* host);

    QPoint _button;
    bool _group;
    bool _dark;
    QList<threadmenu::Entry> _entries;
};
