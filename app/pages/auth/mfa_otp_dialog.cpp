/*
 * Builds the second-factor code dialog and completes sign-in with it. show finds the context's
 * overlay, falling back to the root overlay. It fills non-dismissible dialog options, builds the
 * dialog with the current theme flag and the context's router, sets the translated labels and
 * opens it as a modal route, finishing when the route resolves. In the dialog, the field takes up
 * to six digits and continue enables at six. _handleVerifyOtp passes the stored resolver and
 * verification id to resolveSecondFactor: success toasts, closes the route and goes to "/app",
 * while failure toasts and leaves the dialog open.
 */
#include "app/pages/auth/mfa_otp_dialog.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/components/form/custom_input.h"
#include "app/services/auth_service.h"
#include "app/services/second_factor_sign_in.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "kit/async/alive.h"
#include "kit/async/task.h"
#include "kit/overlay/modal_route.h"
#include "kit/router/router.h"
#include "kit/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Only error codes from failed resolutions are logged here.
Q_LOGGING_CATEGORY(lcMfa, "vornix.auth.mfa")
constexpr int kCodeLength = 6;
// This is the modal's maximum width in pixels, handed to ModalOptions in show.
constexpr int kMaxWidth = 420;
}  // namespace

MfaOtpDialog::MfaOtpDialog(QString verificationId, plugins::auth::MultiFactorResolver resolver, QString phone, bool dark,
                           kit::Router* router, QWidget* parent)
    : QWidget(parent), _verificationId(std::move(verificationId)), _resolver(std::move(resolver)), _dark(dark),
      _router(router) {
    setObjectName(u"MfaOtpDialog"_s);
    // The background is translucent so only the rounded rectangle drawn in paintEvent shows, and
    // the corners outside it stay clear.
    setAttribute(Qt::WA_TranslucentBackground);
    // Colours are chosen once from the dark flag given at construction.
    const QColor text = dark ? QColor(0xF1, 0xF5, 0xF9) : QColor(0x0F, 0x13, 0x1A);
    const QColor muted = dark ? QColor(0x94, 0xA3, 0xB8) : QColor(0x62, 0x71, 0x88);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new kit::SvgIcon(u":/svgs/icons/warning.svg"_s, QColor(0xF5, 0x9E, 0x0B), 24));
    auto* title = new QLabel(u"2FA Security"_s);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    QPalette tp = title->palette();
    tp.setColor(QPalette::WindowText, text);
    title->setPalette(tp);
    header->addWidget(title, 1);
    auto* close = new QToolButton;
    close->setObjectName(u"MfaClose"_s);
    close->setText(u"\u2715"_s);
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setAccessibleName(u"Close"_s);
    _close = close;
    header->addWidget(close);
    column->addLayout(header);

    auto* explain = new QLabel(
        u"Your account is protected by multi-factor security. Please enter the 6-digit OTP code sent to your phone "_s +
        phone + u"."_s);
    // Plain text format keeps the appended phone text from being read as markup.
    explain->setTextFormat(Qt::PlainText);
    explain->setWordWrap(true);
    QPalette ep = explain->palette();
    ep.setColor(QPalette::WindowText, muted);
    explain->setPalette(ep);
    column->addWidget(explain);

    CustomInput::Config config;
    config.label = u"Verification Code (OTP)"_s;
    config.hint = u"123456"_s;
    // The field is only marked valid at exactly six characters.
    config.validators = {[](const QString& t) { return t.size() == kCodeLength; }};
    _code = new CustomInput(config);
    _code->lineEdit()->setMaxLength(kCodeLength);
    // The pattern allows 0 to 6 digits, so partial entry is possible and letters are rejected. For
    // example, typing "12a" leaves "12".
    _code->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,6}"_s), _code));
    _code->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(_code);

    // The label starts empty; show fills it from dashboardText with the opener as context.
    _continue = new CustomButton(QString());
    _continue->setObjectName(u"MfaContinue"_s);
    _continue->setMinimumHeight(48);
    _continue->setAction([this] { return _handleVerifyOtp(); });
    _continue->setDisabled(true);
    column->addWidget(_continue);

    auto* cancel = new QPushButton;
    cancel->setObjectName(u"MfaCancel"_s);
    cancel->setFlat(true);
    cancel->setMinimumHeight(48);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(u"QPushButton { color: #327EFA; font-weight: 600; border: none; }"_s);
    _cancel = cancel;
    column->addWidget(cancel);

    // The validator admits only digits, so reaching six characters means six digits.
    connect(_code->lineEdit(), &QLineEdit::textChanged, this,
            [this](const QString& t) { _continue->setDisabled(t.size() < kCodeLength); });
    connect(close, &QToolButton::clicked, this, [this] { closeDialog(); });
    connect(cancel, &QPushButton::clicked, this, [this] { closeDialog(); });
}

void MfaOtpDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The 20-pixel corners match the radius that show passes in the modal options.
    path.addRoundedRect(QRectF(rect()), 20, 20);
    p.fillPath(path, _dark ? QColor(0x13, 0x17, 0x20) : QColor(Qt::white));
}

void MfaOtpDialog::closeDialog() {
    // Outside a modal route this does nothing.
    if (auto* route = kit::ModalRoute::of(this)) route->close();
}

QCoro::Task<> MfaOtpDialog::_handleVerifyOtp() {
    const QString code = _code->text();
    // The length is checked again because the action reads the field directly.
    if (code.size() < kCodeLength) {
        ToastService::show(this, u"Please enter a valid 6-digit OTP code"_s, std::nullopt, ToastType::error);
        co_return;
    }
    auto alive = kit::alive(this);
    // Local copies are taken before the await so the call never reads members of a dialog that may
    // be gone by then.
    QPointer<kit::Router> router = _router;
    const plugins::auth::MultiFactorResolver resolver = _resolver;
    const QString verificationId = _verificationId;
    try {
        co_await resolveSecondFactor(resolver, verificationId, code);
    } catch (const engine::PlatformException& e) {
        // The error's code and message only: the typed code stays out of the log.
        qCDebug(lcMfa).noquote() << "MFA login resolution failed: " + e.code;
        if (!alive) co_return;
        // A wrong code is the user's to retype; anything else (an expired code, a code burnt by wrong
        // tries, a stale second-factor session) is said as the account service says it.
        const QString message = e.code == u"invalid-verification-code"_s || e.message.isEmpty()
                                    ? u"Invalid verification code. Please try again."_s
                                    : e.message;
        ToastService::show(this, message, std::nullopt, ToastType::error);
        co_return;
    }
    if (!alive) co_return;
    // The toast goes to the parent, when there is one, because the dialog is closed on the next
    // line.
    QWidget* toastContext = parentWidget() ? parentWidget() : this;
    ToastService::show(toastContext, u"Signed in successfully!"_s, std::nullopt, ToastType::success);
    closeDialog();
    // The router pointer may have gone null during the await, in which case no navigation happens.
    if (router) router->go(u"/app"_s);
}

QCoro::Task<> MfaOtpDialog::show(QWidget* context, QString verificationId, plugins::auth::MultiFactorResolver resolver,
                                 QString phone) {
    // A null context skips the lookup and goes straight to the root overlay.
    kit::Overlay* overlay = context ? kit::Overlay::of(context) : nullptr;
    if (!overlay) overlay = kit::Overlay::root();
    // Without any overlay the dialog is never created and show completes at once.
    if (!overlay) co_return;
    kit::ModalOptions options;
    options.opener = context;
    options.kind = kit::ModalOptions::Kind::Dialog;
    options.barrierDismissible = false;
    // A transparent modal background lets the dialog's own rounded fill show.
    options.background = Qt::transparent;
    options.maxWidth = kMaxWidth;
    options.insets = QMargins(24, 24, 24, 24);
    options.radius = 20;
    // The theme is read once here, so the open dialog keeps these colours.
    const bool dark = AppTheme::isDark();
    auto* dialog = new MfaOtpDialog(std::move(verificationId), std::move(resolver), std::move(phone), dark,
                                    kit::Router::of(context));
    dialog->_continue->setLabel(dashboardText(context, u"continue_txt"));
    // The cast holds because the constructor creates _cancel as a QPushButton.
    static_cast<QPushButton*>(dialog->_cancel)->setText(dashboardText(context, u"cancel"));
    kit::ModalRoute* route = kit::ModalRoute::open(overlay, options, dialog);
    // Awaiting the route's result is what makes show complete only when the dialog closes.
    co_await route->result();
}
