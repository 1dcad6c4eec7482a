// The account page: sign out of every device, delete the account, the organisation id, and the
// user's real sign-in sessions, each of which can be ended.
#pragma once

#include "kit/async/subscription.h"

#include <QDateTime>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class SettingsSkeleton;

// One session as shown.
struct SessionItem {
    QString id;
    QString device;
    QString location;
    QString created;
    QString lastUsed;
    qint64 lastUsedMs = 0;   // the order, newest first; none counts as the epoch
    bool phone = false;
};

class SessionsTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTableMinWidth = 651;   // wider than 650: the table; else cards
    enum class State { Loading, Ready, Failed };

    // "April 3, 2026, 9:05 PM" in local time.
    static QString formatDateTime(const QDateTime& local);
    // The active sessions among the documents (id, data), newest use first.
    static QList<SessionItem> itemsFrom(const QList<std::pair<QString, QVariantMap>>& documents);

    explicit SessionsTable(QWidget* parent = nullptr);

    State state() const { return _state; }
    const QList<SessionItem>& items() const { return _items; }
    bool showsTable() const { return _table; }
    // The ids of every active session (what "log out of all devices" ends).
    QStringList activeIds() const;
    void setDark(bool dark);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _revokeSession(const SessionItem& item);
    void rebuild();
    QWidget* menuButton(const SessionItem& item, QWidget* parent);

    State _state = State::Loading;
    QString _error;
    QList<SessionItem> _items;
    bool _table = true;
    bool _dark = false;
    kit::Subscription _sub;
    QVBoxLayout* _col;
};

class AccountSettings : public QWidget {
    Q_OBJECT
public:
    explicit AccountSettings(QWidget* parent = nullptr);
    bool isLoaded() const { return _loaded; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLook();
    void _handleLogOut();
    void _showDeleteAccountDialog();
    QWidget* _buildActionRow(const QString& titleKey, const QString& buttonKey, const QString& name);
    void onProfile();
    void layoutRows();

    bool _loaded = false;
    QWidget* _body;
    SettingsSkeleton* _skeleton;
    QWidget* _org;
    QLabel* _orgId;
    SessionsTable* _sessions;
    QList<QWidget*> _rows;
    QList<QLabel*> _titles;
    QList<QPushButton*> _buttons;
    bool _dark = false;
    std::optional<bool> _wide;
};
