// Deleting the account (a warning, then the reason, and the current password for an account that has
// one) and changing the password (the current one, then a new one that meets the rules).
#pragma once

#include "kit/widgets/text_controller.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <optional>

namespace kit {
class Router;
}
class CustomInput;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// Whether the signed-in account signs in with a password (and so must prove it before changes).
bool accountHasPassword();

class DeleteAccountModal : public QWidget {
    Q_OBJECT
public:
    // The reasons in display order: the label key and the value sent.
    static const QList<std::pair<QString, QString>>& reasons();
    static bool isButtonEnabled(std::optional<int> selected, const QString& otherText);
    // {"reason", "otherText"} for the selection; the other text only while "other" is selected.
    static QVariantMap payload(std::optional<int> selected, const QString& otherText);

    // router: the one that goes to the sign-in start once the account is gone.
    DeleteAccountModal(bool dark, kit::Router* router, QWidget* parent = nullptr);

    int step() const { return _step; }
    bool isDeleting() const { return _deleting; }
    // The steps scroll in here when the window is too short for the one shown.
    QScrollArea* stepScroll() const { return _scroll; }

    // As tall as the step shown needs: each step is sized to itself.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The step's scroll bar shows only while the step does not fit.
    void fitScrollBar();
    void _handleDeleteAccount();
    void select(int index);
    void refresh();

    bool _dark;
    bool _needsPassword;
    int _step = 1;
    std::optional<int> _selected;
    bool _deleting = false;
    kit::TextController _other;
    kit::TextController _password;
    QWidget* _head;
    QScrollArea* _scroll;
    QList<QWidget*> _steps;  // one widget per step, only the current one shown
    QList<QPushButton*> _tiles;
    QWidget* _otherField;
    QPushButton* _delete;
    QWidget* _busy;  // a turning ring while the deletion runs
    QPointer<kit::Router> _router;
};

class ChangePasswordModal : public QWidget {
    Q_OBJECT
public:
    ChangePasswordModal(bool narrow, bool dark, QWidget* parent = nullptr);

    bool isSuccess() const { return _success; }
    bool isLoading() const { return _loading; }
    // The rule marks as last shown (they follow the text 300 ms after typing stops).
    QList<bool> shownRules() const { return _shownRules; }

private:
    void _handleSetNewPassword();
    void refresh();

    bool _dark;
    bool _loading = false;
    bool _success = false;
    kit::TextController _current;
    kit::TextController _new;
    QList<bool> _shownRules{false, false, false, false};
    QStackedLayout* _stack;
    QList<QLabel*> _marks;
    QPushButton* _set;
};
