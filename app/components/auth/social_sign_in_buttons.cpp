/*
 * Builds the Google and Apple sign-in buttons as CustomButtons, each with a centred icon and label
 * and a coroutine as its action. A successful press starts a detached "authSetup" call and routes
 * to "/app" on the router found when the press began. The button and the router are guarded
 * separately, because either may be destroyed while the sign-in awaits.
 */
#include "app/components/auth/social_sign_in_buttons.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/services/auth_service.h"
#include "app/services/function_service.h"
#include "app/services/toast_service.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/router/router.h"
#include "kit/widgets/svg_icon.h"
#include "plugins/google_sign_in/client/google_sign_in_client.h"
#include "plugins/google_sign_in/protocol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lcSocial, "vornix.auth.buttons")

QWidget* buttonContent(QWidget* icon, const QString& text, const QColor& color) {
    // The content ignores the mouse so that presses reach the button beneath it. The stretches on
    // both sides centre the icon and label.
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    row->addStretch();
    row->addWidget(icon);
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setPixelSize(15);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    // A style sheet, not the palette: the application's style sheet would win over a palette colour.
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color.name()));
    // The icon takes the label's sheet as well, which gives it the same colour rule and a
    // transparent background.
    icon->setStyleSheet(label->styleSheet());
    row->addWidget(label);
    row->addStretch();
    return content;
}

// The session the sign-in has just stored goes to "authSetup" once more, without waiting.
void reportSetup() {
    // The call is detached and every exception it throws is swallowed, so a failing setup call
    // never delays or blocks the navigation that follows.
    kit::detach([]() -> QCoro::Task<> {
        try {
            co_await FunctionService::callFunction(u"authSetup"_s);
        } catch (...) {
        }
    }());
}

}  // namespace

GoogleButton::GoogleButton(QWidget* parent) : CustomButton({}, parent) {
    setObjectName(u"GoogleButton"_s);
    setBackgroundColor(Qt::white);
    setBorderColor(QColor(0xE5, 0xE7, 0xEB));
    setShadow(false);
    setMinimumHeight(48);
    setContent(buttonContent(new kit::SvgIcon(u":/svgs/google.svg"_s, QColor(), 20),
                             dashboardText(this, u"continue_with_google"), QColor(0x0F, 0x13, 0x1A)));
    setAction([this] { return _handlePress(); });
}

QCoro::Task<> GoogleButton::_handlePress() {
    // The liveness guard and the router pointer are taken before the first await, because this
    // button or its router may be gone once the await resumes.
    auto alive = kit::alive(this);
    QPointer<kit::Router> router = kit::Router::of(this);
    const bool available = co_await plugins::google_sign_in::GoogleSignIn::isAvailable();
    if (!alive) co_return;
    if (!available) {
        ToastService::show(this, QString::fromLatin1(plugins::google_sign_in::kUnavailableMessage), std::nullopt,
                           ToastType::error);
        co_return;
    }
    const auto credential = co_await AuthService::signInWithGoogle();
    if (!credential) co_return;  // cancelled or failed: the service said none, the page stays as it was
    reportSetup();
    // Only the router is checked here, so the route still changes even if the button was destroyed
    // during sign-in.
    if (router) router->go(u"/app"_s);
}

AppleButton::AppleButton(QWidget* parent) : CustomButton({}, parent) {
    setObjectName(u"AppleButton"_s);
    setBackgroundColor(Qt::black);
    setBorderColor(Qt::black);
    setShadow(false);
    setMinimumHeight(48);
    setContent(buttonContent(new kit::SvgIcon(u":/svgs/apple.svg"_s, Qt::white, 20), u"Continue with Apple"_s, Qt::white));
    setAction([this] { return _handlePress(); });
}

QCoro::Task<> AppleButton::_handlePress() {
    auto alive = kit::alive(this);
    QPointer<kit::Router> router = kit::Router::of(this);
    // Apple sign-in reports failure by throwing a PlatformException. The message is logged, and it
    // is shown as a toast only if the button still exists, with a generic text when the message is
    // empty.
    try {
        co_await AuthService::signInWithApple();
    } catch (const engine::PlatformException& e) {
        qCDebug(lcSocial).noquote() << e.message;
        if (alive)
            ToastService::show(this, e.message.isEmpty() ? u"Authentication failed"_s : e.message, std::nullopt,
                               ToastType::error);
        co_return;
    }
    reportSetup();
    if (router) router->go(u"/app"_s);
}
