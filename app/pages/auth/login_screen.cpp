/*
 * Builds the e-mail sign-in page and runs the sign-in, including a second factor. The constructor
 * assembles the fields, the forgotten-password link, continue, a divider and the social buttons on
 * the shared frame. Continue runs _handleEmailLogin: a plain success goes to "/app", while a
 * multi-factor exception hands its resolver to _handleMfa. _handleMfa starts phone verification
 * for the first hint and opens MfaOtpDialog through _showOtpDialog. After each await the code
 * first checks that the page still exists before touching it.
 */
#include "app/pages/auth/login_screen.h"

#include "app/components/auth/social_sign_in_buttons.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/components/form/custom_input.h"
#include "app/pages/auth/auth_page_parts.h"
#include "app/theme/theme_change.h"
#include "app/pages/auth/mfa_otp_dialog.h"
#include "app/services/auth_service.h"
#include "app/services/toast_service.h"
#include "app/utils/email_rules.h"
#include "kit/async/alive.h"
#include "kit/async/task.h"
#include "kit/router/router.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using plugins::auth::MultiFactorResolver;

namespace {
// This text describes the phone in the dialog, which appends it after "sent to your phone".
const QString kPhoneText = u"your registered phone"_s;
}  // namespace

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(u"LoginScreen"_s);
    QVBoxLayout* column = authparts::logoColumn();
    QWidget* content = column->parentWidget();
    column->addWidget(authparts::heading(dashboardText(this, u"welcome_back"), 28, true));
    column->addWidget(authparts::subheading(dashboardText(this, u"login_back_to_the_tavro_communtiy")));

    CustomInput::Config email;
    email.label = dashboardText(this, u"email_address");
    email.hint = dashboardText(this, u"enter_your_email");
    email.validators = {[](const QString& t) { return isValidEmailAddress(t); }};
    _email = new CustomInput(email);
    // This is only a hint to input methods; acceptance is still decided by isValidEmailAddress.
    _email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(_email);

    CustomInput::Config password;
    password.label = dashboardText(this, u"password");
    password.hint = dashboardText(this, u"enter_your_password");
    password.obscure = true;
    _password = new CustomInput(password);
    column->addWidget(_password);

    auto* forgot = new QPushButton(dashboardText(this, u"forgot_password_q"));
    forgot->setObjectName(u"ForgotPassword"_s);
    forgot->setFlat(true);
    forgot->setCursor(Qt::PointingHandCursor);
    // The lambda picks the link's colour from the dark flag that followLook hands it.
    followLook(forgot, [forgot](bool dark) {
        forgot->setStyleSheet(u"QPushButton { color: %1; font-size: 12px; font-weight: 500; border: none; }"_s.arg(
            dark ? u"#94A3B8"_s : u"#627188"_s));
    });
    _forgot = forgot;
    column->addWidget(forgot, 0, Qt::AlignRight);

    _continue = new CustomButton(dashboardText(this, u"continue_txt"));
    _continue->setObjectName(u"LoginContinue"_s);
    _continue->setMinimumHeight(48);
    _continue->setAction([this] { return _handleEmailLogin(); });
    column->addWidget(_continue);
    column->addWidget(authparts::orDivider(dashboardText(this, u"or")));
    column->addWidget(new GoogleButton);
    column->addWidget(new AppleButton);

    authparts::frame(this, content, kCardHeightShare);

    connect(_email->lineEdit(), &QLineEdit::textChanged, this, [this] { updateContinue(); });
    connect(_password->lineEdit(), &QLineEdit::textChanged, this, [this] { updateContinue(); });
    // If no router is found for the page, the click does nothing.
    connect(forgot, &QPushButton::clicked, this, [this] {
        if (auto* router = kit::Router::of(this)) router->push(u"/auth/forgot-password"_s);
    });
    // Both fields start empty, so this leaves continue disabled.
    updateContinue();
}

// Nothing is trimmed here, so a password of only spaces still enables continue.
void LoginScreen::updateContinue() { _continue->setDisabled(_email->text().isEmpty() || _password->text().isEmpty()); }

QCoro::Task<> LoginScreen::_handleEmailLogin() {
    const QString email = _email->text();
    const QString password = _password->text();
    // An empty field returns silently; only a non-empty malformed address gets the warning.
    if (email.isEmpty() || password.isEmpty()) co_return;
    if (!isValidEmailAddress(email)) {
        ToastService::show(this, u"Please enter a valid email address"_s, std::nullopt, ToastType::warning);
        co_return;
    }
    auto alive = kit::alive(this);
    // The router is held as a QPointer taken before the await, so a router destroyed during
    // sign-in reads as null below.
    QPointer<kit::Router> router = kit::Router::of(this);
    std::optional<MultiFactorResolver> secondFactor;
    try {
        co_await AuthService::login(email, password);
    } catch (const plugins::auth::FirebaseAuthMultiFactorException& e) {
        // The resolver is copied out of the handler because C++ forbids co_await inside a catch
        // block; the second-factor flow continues after it.
        secondFactor = e.resolver;
    } catch (const engine::PlatformException& e) {
        if (alive)
            ToastService::show(this, e.message.isEmpty() ? u"Authentication failed"_s : e.message, std::nullopt,
                               ToastType::error);
        co_return;
    }
    if (!alive) co_return;
    if (secondFactor) {
        const MultiFactorResolver resolver = *secondFactor;
        co_await _handleMfa(resolver);
        co_return;
    }
    // A sign-in without a second factor lands here and replaces the location with "/app".
    if (router) router->go(u"/app"_s);
}

QCoro::Task<> LoginScreen::_handleMfa(MultiFactorResolver resolver) {
    auto alive = kit::alive(this);
    // With no hints there is no factor to verify, so the flow stops with an error toast.
    if (resolver.hints().isEmpty()) {
        ToastService::show(this, u"MFA is required but no authentication options were found."_s, std::nullopt,
                           ToastType::error);
        co_return;
    }
    ToastService::show(this, u"Two-Factor Authentication required. Sending verification code..."_s, std::nullopt,
                       ToastType::success);
    // Only the first hint is tried. For example, hints [totp, phone] stop at the check below,
    // because the first factor is not "phone".
    const plugins::auth::MultiFactorInfo hint = resolver.hints().first();
    if (hint.factorId != u"phone"_s) {
        // Only a phone can be sent a code: the verification cannot start.
        ToastService::show(this, u"Failed to initialize MFA: the second factor \"%1\" is not a phone number."_s.arg(hint.factorId),
                           std::nullopt, ToastType::error);
        co_return;
    }
    QString verificationId;
    try {
        const plugins::auth::MultiFactorSession session = resolver.session();
        // The session and the chosen hint yield the verification id that the dialog needs in order
        // to resolve the code.
        verificationId = co_await AuthService::auth().verifyPhoneNumber(session, hint);
    } catch (const engine::PlatformException& e) {
        if (alive)
            ToastService::show(this, e.message.isEmpty() ? u"Verification failed"_s : e.message, std::nullopt,
                               ToastType::error);
        co_return;
    }
    if (!alive) co_return;
    _showOtpDialog(verificationId, resolver);
}

void LoginScreen::_showOtpDialog(const QString& verificationId, const MultiFactorResolver& resolver) {
    // Detaching lets _handleMfa finish at once while the dialog's own task runs until the dialog
    // closes.
    kit::detach(MfaOtpDialog::show(this, verificationId, resolver, kPhoneText));
}
