// One row of the thread history: pin mark, title and the row menu button.
#pragma once

#include "app/components/dashboard/thread_history_groups.h"

#include <QWidget>

class ThreadListItem : public QWidget {
    Q_OBJECT
public:
    ThreadListItem(ThreadDoc thread, QString userId, bool isActive, bool isDark, QWidget* parent = nullptr);

    const ThreadDoc& thread() const { return _thread; }
    QString title() const { return threadhistory::rowTitle(_thread.data); }
    QString owner() const { return threadhistory::rowOwner(_thread.data, _userId); }
    QString location() const;
    QWidget* menuButton() const { return _menuButton; }

    QSize sizeHint() const override { return {240, 34}; }

Q_SIGNALS:
    // The row was tapped: open location.
    void openRequested(const QString& location);
    // The row's menu button was tapped.
    void menuRequested(ThreadListItem* item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ThreadDoc _thread;
    QString _userId;
    bool _active;
    bool _dark;
    bool _hover = false;
    QWidget* _menuButton;
};
