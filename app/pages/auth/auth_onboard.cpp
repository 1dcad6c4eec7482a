/*
 * Builds the landing page: the mark, the name and tagline, two navigation buttons and the social
 * sign-in buttons, framed by authparts::frame, with a back button floating over the leading
 * corner. Colours that differ between the looks are set through followLook callbacks, so a change
 * of look repaints them without a rebuild. What depends on the router (the back button's
 * visibility and keyboard focus) is settled in showEvent.
 */
#include "app/pages/auth/auth_onboard.h"

#include "app/components/auth/social_sign_in_buttons.h"
#include "app/components/chat/chat_icon_button.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/pages/auth/auth_page_parts.h"
#include "app/theme/theme_change.h"
#include "kit/overlay/modal_route.h"
#include "kit/router/router.h"
#include "kit/widgets/svg_icon.h"

#include <QApplication>
#include <QTimer>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AuthOnboard::AuthOnboard(QWidget* parent) : QWidget(parent) {
    setObjectName(u"AuthOnboard"_s);
    // Strong focus lets the page itself take the keyboard in showEvent, which the Escape shortcut
    // installed by frame needs, since it fires only with focus inside the page.
    setFocusPolicy(Qt::StrongFocus);
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* logo = new QLabel;
    logo->setObjectName(u"AuthOnboardMark"_s);
    // The mark is drawn black: on the dark look's card it is drawn light.
    followLook(logo, [logo](bool dark) {
        logo->setPixmap(kit::SvgIcon::render(u":/svgs/vornix_transparent.svg"_s, {72, 72},
                                             dark ? QColor(0xF1, 0xF5, 0xF9) : QColor(), logo->devicePixelRatioF()));
    });
    logo->setFixedSize(72, 72);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    auto* title = authparts::heading(dashboardText(this, u"vornix"), 23, false);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* subtitle = authparts::subheading(dashboardText(this, u"your_afrocentric_ai"));
    QFont sf = subtitle->font();
    sf.setPixelSize(14);
    subtitle->setFont(sf);
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(subtitle);
    column->addSpacing(8);

    // Each button gets its own coroutine factory; the router is looked up at click time, so a page
    // that is not inside a router does nothing.
    auto go = [this](const QString& location) {
        return [this, location]() -> QCoro::Task<> {
            if (auto* router = kit::Router::of(this)) router->push(location);
            co_return;
        };
    };
    _getStarted = new CustomButton(dashboardText(this, u"get_started"));
    _getStarted->setObjectName(u"AuthOnboardGetStarted"_s);
    _getStarted->setMinimumHeight(48);
    _getStarted->setAction(go(u"/auth/register"_s));
    column->addWidget(_getStarted);
    _haveAccount = new CustomButton(dashboardText(this, u"i_have_an_account"));
    _haveAccount->setObjectName(u"AuthOnboardHaveAccount"_s);
    _haveAccount->setMinimumHeight(48);
    _haveAccount->setShadow(false);
    // Light blue on the light look; on the dark one the same outline around a deep blue, its label lighter.
    followLook(_haveAccount, [button = _haveAccount](bool dark) {
        button->setBackgroundColor(dark ? QColor(0x17, 0x25, 0x54) : QColor(0xEB, 0xF2, 0xFF));
        button->setBorderColor(dark ? QColor(0x32, 0x7E, 0xFA) : QColor(0x9B, 0xBF, 0xF9));
        button->setLabelColor(dark ? QColor(0xBF, 0xD7, 0xFE) : QColor(0x32, 0x7E, 0xFA));
    });
    _haveAccount->setAction(go(u"/auth/login"_s));
    column->addWidget(_haveAccount);
    column->addWidget(authparts::orDivider(dashboardText(this, u"or")));
    column->addWidget(new GoogleButton);
    column->addWidget(new AppleButton);
    // frame gives the page its layout, the background card and the Escape/Back shortcuts; true
    // asks for the large footer.
    authparts::frame(this, content, kCardHeightShare, true);
    // Back to where it was opened from (shown only when there is somewhere to go back to).
    auto* back = new ChatIconButton(u":/svgs/chat/back.svg"_s, 18, QColor(0x475569), 33, this);
    back->setObjectName(u"AuthOnboardBack"_s);
    back->setAccessibleName(u"Back"_s);
    back->setDirectional(true);
    // With no focus, a click on it leaves the keyboard with the page or the field that had it.
    back->setFocusPolicy(Qt::NoFocus);
    followLook(back, [back](bool dark) { back->setTint(dark ? QColor(0xCB, 0xD5, 0xE1) : QColor(0x475569)); });
    // canPop is tested again here because the stack may change between showEvent and the click.
    connect(back, &QAbstractButton::clicked, this, [this] {
        kit::Router* router = kit::Router::of(this);
        if (router && router->canPop()) router->pop();
    });
    // Stays hidden until showEvent learns whether the router can pop.
    back->hide();
    _back = back;
}

void AuthOnboard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    kit::Router* router = kit::Router::of(this);
    // Recomputed on every show, since the same page may be the first route or be pushed over the
    // dashboard.
    _back->setVisible(router && router->canPop());
    _back->raise();
    // The page takes the keyboard when it comes, so Escape goes back without a click on it first
    // (unless something in it, or a dialog over it, already has the focus).
    QTimer::singleShot(0, this, [this] {
        QWidget* focused = QApplication::focusWidget();
        const bool inside = focused && (focused == this || isAncestorOf(focused));
        // isVisible is checked again, because the page may have been hidden before the deferred
        // call ran.
        if (isVisible() && !inside && !kit::ModalRoute::topOf(window())) setFocus(Qt::OtherFocusReason);
    });
}

void AuthOnboard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Sits 16 pixels from the top and from the leading edge: in right-to-left with width 400 and a
    // 33-pixel button, x is 400 - 33 - 16 = 351.
    _back->move(layoutDirection() == Qt::RightToLeft ? width() - _back->width() - 16 : 16, 16);
}
