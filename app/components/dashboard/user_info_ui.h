// The account card at the foot of the side bar for a signed-in user who is not a guest: avatar, name
// and e-mail in a pill, and an options button that opens the account menu in a pop-over.
#pragma once

#include "app/components/dashboard/account_values.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class UserAvatar;
#include "app/components/dashboard/user_options.h"

class UserInfoUI : public QWidget {
    Q_OBJECT
public:
    explicit UserInfoUI(QWidget* parent = nullptr);

    // The account and the live profile (nullopt while it loads or after an error: nothing changes then).
    void setAccount(const AccountSnapshot& account);
    void setProfile(const std::optional<VornixUser>& profile);

    const AccountCardValues& values() const { return _values; }
    QWidget* optionsButton() const { return _options; }
    // The open account menu, or nullptr.
    UserOptions* openMenu() const { return _menu; }
    void showMenu();

Q_SIGNALS:
    // An entry of the account menu was chosen (its index in UserOptions::entries()).
    void menuEntryChosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    AccountSnapshot _account;
    std::optional<VornixUser> _profile;
    AccountCardValues _values;
    UserAvatar* _avatar;
    QLabel* _name;
    QLabel* _email;
    QWidget* _options;
    QPointer<UserOptions> _menu;
};
