// The account menu of the account card's pop-over: who is signed in, then help, settings and log-out.
#pragma once

#include "app/components/dashboard/account_values.h"

#include <QList>
#include <QWidget>

class UserOptions : public QWidget {
    Q_OBJECT
public:
    struct LinkOption {
        QString labelKey;
        QString icon;
        QString location;   // where the entry goes ("/auth" for log-out, which also signs out)
    };
    static const QList<LinkOption>& entries();

    explicit UserOptions(const AccountSnapshot& account, QWidget* parent = nullptr);

    // Clicks the entry at index (what a tap on its row does).
    void choose(int index);
    QRect entryRect(int index) const;
    // The label drawn for the entry at index, in the interface language.
    QString entryText(int index) const;

Q_SIGNALS:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int headerHeight() const;
    int rowHeight() const;

    AccountCardValues _values;
    class UserAvatar* _avatar;
    int _hover = -1;
};
