// The second-factor code dialog of the login page: the code sent by SMS, "continue" (enabled from six
// characters, busy while the code is checked) and cancel. A tap outside does not close it. The right
// code finishes the login (a new sign-in session, reported and counted) and opens "/app"; a wrong one
// keeps the dialog with the code as typed.
#pragma once

#include "plugins/auth/client/multi_factor_resolver.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class CustomButton;
class CustomInput;
class QAbstractButton;
namespace kit {
class Router;
}

class MfaOtpDialog : public QWidget {
    Q_OBJECT
public:
    MfaOtpDialog(QString verificationId, plugins::auth::MultiFactorResolver resolver, QString phone, bool dark,
                 kit::Router* router, QWidget* parent = nullptr);

    // Opens the dialog over the window that holds context; completes when it closes.
    static QCoro::Task<> show(QWidget* context, QString verificationId, plugins::auth::MultiFactorResolver resolver,
                              QString phone);

    CustomInput* codeInput() const { return _code; }
    CustomButton* continueButton() const { return _continue; }
    QAbstractButton* cancelButton() const { return _cancel; }
    QAbstractButton* closeButton() const { return _close; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> _handleVerifyOtp();
    void closeDialog();

    QString _verificationId;
    plugins::auth::MultiFactorResolver _resolver;
    bool _dark;
    QPointer<kit::Router> _router;
    CustomInput* _code;
    CustomButton* _continue;
    QAbstractButton* _cancel;
    QAbstractButton* _close;
};
