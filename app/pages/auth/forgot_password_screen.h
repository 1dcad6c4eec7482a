// The password-reset page ("/auth/forgot-password"): one address field and "send reset link". Every
// well-formed address gets the same answer; the mail (with its code and a link to a page of this
// computer that sets the new password) goes only to an account.
#pragma once

#include <QCoroTask>
#include <QWidget>

class CustomButton;
class CustomInput;

class ForgotPasswordScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCardHeightShare = 0.60;
    explicit ForgotPasswordScreen(QWidget* parent = nullptr);

    CustomInput* emailInput() const { return _email; }
    CustomButton* sendButton() const { return _send; }

private:
    QCoro::Task<> _handleResetPassword();

    CustomInput* _email;
    CustomButton* _send;
};
