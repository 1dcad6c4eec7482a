// The dashboard side bar: logo and collapse button, the navigation entries, the thread history and, at
// its foot, the guest card or the account card. It is laid out at its full 280 width.
#pragma once

#include "app/components/dashboard/account_values.h"

#include <QWidget>

#include <functional>

class AnonymousUser;
class ThreadHistoryList;
class UserInfoUI;

class DashboardDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    enum class Entry { NewChat, Search, Images, Projects, VornBook };

    DashboardDrawer(QString userId, bool isDark, std::function<void()> onNewChat, std::function<void()> onCollapse,
                    QWidget* parent = nullptr);

    // The signed-in account (a guest sees no projects entry, no new-chat menu and the guest card).
    void setAccount(const std::optional<AccountSnapshot>& account);

    ThreadHistoryList* history() const { return _history; }
    UserInfoUI* accountCard() const { return _accountCard; }
    AnonymousUser* guestCard() const { return _guestCard; }
    QWidget* entryWidget(Entry entry) const;
    QWidget* newChatMenuButton() const { return _newChatButton; }
    QWidget* collapseButton() const { return _collapse; }
    bool isSignedInMember() const { return _account && !_account->isAnonymous; }

    // Runs an entry as a tap on it does.
    void activate(Entry entry);

Q_SIGNALS:
    // Every entry first asks the narrow drawer to close (when one is open).
    void closeDrawerRequested();
    void navigateRequested(const QString& location);
    void vornBookRequested();
    void newProjectRequested();
    // "new_group" or "new_private" from the new-chat menu.
    void newChatMenuChosen(const QString& value);
    void createAccountRequested();
    // An entry of the account card's menu (its index in UserOptions::entries()).
    void accountMenuChosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeEntry(Entry entry, const QString& icon, const QString& label, QWidget* trailing);
    void updateForAccount();
    void openNewChatMenu();

    QString _userId;
    bool _dark;
    std::function<void()> _onNewChat;
    std::function<void()> _onCollapse;
    std::optional<AccountSnapshot> _account;
    QWidget* _collapse;
    QWidget* _entries[5] = {};
    QWidget* _newChatButton = nullptr;
    ThreadHistoryList* _history;
    QWidget* _foot;
    UserInfoUI* _accountCard = nullptr;
    AnonymousUser* _guestCard = nullptr;
};
