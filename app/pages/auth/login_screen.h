// The e-mail sign-in page ("/auth/login"): address and password, the forgotten-password link,
// "continue", and the Google and Apple buttons, on the shared authentication frame. An account with a
// second factor continues in the code dialog.
#pragma once

#include "plugins/auth/client/multi_factor_resolver.h"

#include <QCoroTask>
#include <QWidget>

class CustomButton;
class CustomInput;
class QAbstractButton;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCardHeightShare = 0.78;
    explicit LoginScreen(QWidget* parent = nullptr);

    CustomInput* emailInput() const { return _email; }
    CustomInput* passwordInput() const { return _password; }
    CustomButton* continueButton() const { return _continue; }
    QAbstractButton* forgotButton() const { return _forgot; }

private:
    QCoro::Task<> _handleEmailLogin();
    QCoro::Task<> _handleMfa(plugins::auth::MultiFactorResolver resolver);
    void _showOtpDialog(const QString& verificationId, const plugins::auth::MultiFactorResolver& resolver);
    void updateContinue();

    CustomInput* _email;
    CustomInput* _password;
    CustomButton* _continue;
    QAbstractButton* _forgot;
};
