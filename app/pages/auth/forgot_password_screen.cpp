/*
 * Builds the password-reset page and sends the reset request. The constructor stacks the heading,
 * the address field and the send button in the logo column, then places them on the shared frame.
 * The button stays disabled while the field is empty. Its action runs _handleResetPassword, which
 * checks the address, awaits AuthService::sendPasswordReset and reports the outcome as a toast.
 */
#include "app/pages/auth/forgot_password_screen.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/components/form/custom_input.h"
#include "app/pages/auth/auth_page_parts.h"
#include "app/services/auth_service.h"
#include "app/services/toast_service.h"
#include "app/utils/email_rules.h"
#include "kit/async/alive.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Only the error code of a failed request is written here, never the address.
Q_LOGGING_CATEGORY(lcReset, "vornix.auth.reset")
}  // namespace

ForgotPasswordScreen::ForgotPasswordScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(u"ForgotPasswordScreen"_s);
    QVBoxLayout* column = authparts::logoColumn();
    QWidget* content = column->parentWidget();
    column->addWidget(authparts::heading(dashboardText(this, u"forgot_password"), 28, true));
    column->addWidget(authparts::subheading(dashboardText(this, u"enter_your_email_address_and_we_will_send")));
    CustomInput::Config email;
    email.label = dashboardText(this, u"email_address");
    email.hint = dashboardText(this, u"enter_your_email");
    // The field's own marking uses resetFieldAcceptsEmail, while the send action checks
    // resetActionAcceptsEmail; these are two separate rules.
    email.validators = {[](const QString& t) { return resetFieldAcceptsEmail(t); }};
    _email = new CustomInput(email);
    column->addWidget(_email);
    _send = new CustomButton(dashboardText(this, u"send_reset_link"));
    _send->setObjectName(u"SendResetLink"_s);
    _send->setMinimumHeight(48);
    _send->setAction([this] { return _handleResetPassword(); });
    column->addWidget(_send);
    authparts::frame(this, content, kCardHeightShare);
    // Only emptiness enables the button, so a malformed address still enables it and is caught by
    // the warning toast in the action.
    connect(_email->lineEdit(), &QLineEdit::textChanged, this,
            [this](const QString& t) { _send->setDisabled(t.isEmpty()); });
    // The button starts disabled because textChanged does not fire for the field's initial empty
    // text.
    _send->setDisabled(true);
}

QCoro::Task<> ForgotPasswordScreen::_handleResetPassword() {
    const QString email = _email->text();
    if (email.isEmpty()) co_return;
    if (!resetActionAcceptsEmail(email)) {
        ToastService::show(this, u"Please enter a valid email address"_s, std::nullopt, ToastType::warning);
        co_return;
    }
    // The page may be destroyed while the request is awaited, so every toast after the await is
    // guarded by this flag.
    auto alive = kit::alive(this);
    try {
        co_await AuthService::sendPasswordReset(email);
    } catch (const engine::PlatformException& e) {
        qCDebug(lcReset).noquote() << e.code;
        if (alive)
            ToastService::show(this, e.message.isEmpty() ? u"Failed to send reset link"_s : e.message, std::nullopt,
                               ToastType::error);
        co_return;
    }
    // Any request that does not throw gets the same success toast.
    if (alive) ToastService::show(this, dashboardText(this, u"email_sent"), std::nullopt, ToastType::success);
}
