/*
 * Shows a spinner on first start while the stored completion flag is read, then either moves
 * straight on or builds a one-page pager. The pager lists the features, offers a privacy alert and
 * has a Continue button. Three coroutines run in order: _checkOnboardingStatus decides,
 * _completeOnboarding stores the flag, and _navigateToNextScreen signs in a guest when needed and
 * routes to "/app" or "/auth". Each checks kit::alive after its awaits, and text colours are
 * re-applied through followLook when the look changes.
 */
#include "app/pages/onboarding/onboarding_screen.h"

#include "app/pages/splash/start_road.h"
#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_change.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/router/router.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/svg_icon.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Static UTF-16 literals, turned into QString with fromUtf16 where they are used. The array's
// order is the order of the rows.
struct Feature {
    const char16_t* icon;
    const char16_t* title;
    const char16_t* description;
};
constexpr Feature kFeatures[] = {
    {u":/svgs/dashboard/language.svg", u"Roots Translation",
     u"Translate 34+ languages, including African and Caribbean patois/creoles, with unparalleled cultural accuracy."},
    {u":/svgs/dashboard/landmark.svg", u"Deep Cultural Wisdom",
     u"Explore historical kingdoms, oral traditions, music rhythms, arts, and lifestyle tips tailored for the diaspora."},
    {u":/svgs/dashboard/palette.svg", u"Creative Expression",
     u"Generate breathtaking Afrocentric high-fidelity images and beautiful video presentations on demand."},
};

// A text in its colour on the light look and on the dark one, following the look in force.
QLabel* label(const QString& text, int px, QFont::Weight weight, const QString& light, const QString& dark,
              QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    l->setFont(f);
    // The lambda captures the label and both colour strings by value, so it stays valid after this
    // function returns.
    followLook(l, [l, light, dark](bool isDark) {
        l->setStyleSheet(u"color: %1; background: transparent;"_s.arg(isDark ? dark : light));
    });
    return l;
}

// The constructor's followLook calls this at each look change, so the colour is read anew each
// time.
QColor pageColour() { return AppTheme::isDark() ? AppTheme::darkTheme().scaffoldBackground : QColor(Qt::white); }

// The privacy alert: title, text and one "OK" that closes it.
QWidget* privacyAlert(QWidget*) {
    // The box is built without a parent and reaches ModalService through the Builder. The
    // parameter is unused.
    auto* box = new QWidget;
    box->setObjectName(u"PrivacyAlert"_s);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(24, 22, 24, 16);
    col->setSpacing(12);
    col->addWidget(label(QString::fromUtf16(OnboardingScreen::kPrivacyTitle), 18, QFont::DemiBold, u"#0F172A"_s, u"#F1F5F9"_s, box));
    auto* text = label(QString::fromUtf16(OnboardingScreen::kPrivacyText), 14, QFont::Normal, u"#444B55"_s, u"#CBD5E1"_s, box);
    text->setWordWrap(true);
    col->addWidget(text);
    auto* ok = new QPushButton(u"OK"_s, box);
    ok->setCursor(Qt::PointingHandCursor);
    followLook(ok, [ok](bool dark) {
        ok->setStyleSheet(u"QPushButton { color: #327EFA; background: transparent; border: none; font-size: 14px;"
                          u" font-weight: 600; padding: 8px 14px; } QPushButton:hover { background: %1; border-radius: 8px; }"_s
                              .arg(dark ? u"rgba(50,126,250,0.15)"_s : u"#F5F9FF"_s));
    });
    // box is the connection's context, so the connection ends when the box is destroyed.
    QObject::connect(ok, &QPushButton::clicked, box, [box] { ModalService::close(box); });
    col->addWidget(ok, 0, Qt::AlignRight);
    return box;
}
}  // namespace

OnboardingScreen::OnboardingScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(u"OnboardingScreen"_s);
    // Auto-fill makes the Window colour set just below actually paint the page.
    setAutoFillBackground(true);
    // A white page on the light look, the dark look's page colour on the dark one.
    followLook(this, [this](bool) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, pageColour());
        setPalette(pal);
    });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _spinner = new kit::ProgressRing(30, 3, QColor::fromRgba(AppTheme::kBrandBlue), this);
    outer->addWidget(_spinner, 1, Qt::AlignCenter);
    // The check starts from the constructor, and the spinner stays until it resolves.
    kit::detach(_checkOnboardingStatus());
}

QCoro::Task<> OnboardingScreen::_checkOnboardingStatus() {
    auto alive = kit::alive(this);
    bool done = false;
    try {
        done = co_await startroad::onboardingCompleted();
    } catch (...) {
        // An unreadable flag counts as not finished: the pager is shown.
        qDebug().noquote() << "Onboarding: could not read the onboarding flag: " << kit::Error::current().text();
    }
    // The screen may have been destroyed during the await; nothing touches it then.
    if (!alive) co_return;
    if (done) {
        // A finished onboarding never builds the pager, and the spinner stays until the route
        // changes.
        co_await _navigateToNextScreen();
        co_return;
    }
    _checking = false;
    // _checking goes false just before the pager replaces the spinner.
    buildPager();
}

void OnboardingScreen::buildPager() {
    // Deleting the spinner also takes it out of the outer layout, so the pager row added below is
    // the page's only content.
    delete _spinner;
    _spinner = nullptr;
    _pager = new QWidget(this);
    _pager->setObjectName(u"OnboardingPager"_s);
    _pager->setMaximumWidth(600);
    // Up to 600 wide, centred, at the top.
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    // Stretch 100 against 1 on each side lets the pager take nearly all the width, up to its 600
    // maximum. Any width left over is split evenly on both sides.
    centre->addWidget(_pager, 100);
    centre->addStretch(1);
    // layout() is the QVBoxLayout made in the constructor. Stretch 1 gives the row the page's
    // spare height.
    static_cast<QVBoxLayout*>(layout())->addLayout(centre, 1);
    auto* col = new QVBoxLayout(_pager);
    col->setContentsMargins(28, 72, 28, 36);
    col->setSpacing(0);

    auto* title = new QLabel(_pager);
    title->setTextFormat(Qt::RichText);
    followLook(title, [title](bool dark) {
        // The title is re-set at each look change because its colour lives in the rich text
        // itself, not in a stylesheet.
        title->setText(u"<span style='color:%1'>Welcome to </span><span style='color:#327EFA'>Vornix</span>"_s.arg(
            dark ? u"#F1F5F9"_s : u"#0F172A"_s));
    });
    QFont tf = title->font();
    tf.setPixelSize(30);
    tf.setWeight(QFont::Bold);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addSpacing(40);

    for (const Feature& f : kFeatures) {
        auto* row = new QHBoxLayout;
        row->setSpacing(18);
        auto* icon = new kit::SvgIcon(QString::fromUtf16(f.icon), QColor::fromRgba(AppTheme::kBrandBlue), 28, _pager);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto* t = label(QString::fromUtf16(f.title), 16, QFont::DemiBold, u"#0F172A"_s, u"#F1F5F9"_s, _pager);
        texts->addWidget(t);
        auto* d = label(QString::fromUtf16(f.description), 14, QFont::Normal, u"#627188"_s, u"#94A3B8"_s, _pager);
        d->setWordWrap(true);
        // The texts stay English; in a mirrored window they still start beside their icon.
        kit::alignToReadingSide(t);
        kit::alignToReadingSide(d, Qt::AlignTop);
        texts->addWidget(d);
        row->addLayout(texts, 1);
        col->addLayout(row);
        col->addSpacing(28);
    }

    _privacy = new QPushButton(u"About Responses && Privacy"_s, _pager);   // "&&": a plain ampersand
    _privacy->setFlat(true);
    _privacy->setCursor(Qt::PointingHandCursor);
    _privacy->setStyleSheet(u"QPushButton { color: #327EFA; font-weight: 500; border: none; font-size: 14px;"
                            u" background: transparent; padding: 6px 10px; }"_s);
    connect(_privacy, &QPushButton::clicked, this, &OnboardingScreen::showPrivacy);
    col->addWidget(_privacy, 0, Qt::AlignHCenter);
    col->addSpacing(24);

    // The pager's page indicator (one page) and its finish button.
    auto* dot = new QWidget(_pager);
    // A single fixed dot, since the pager has one page.
    dot->setFixedSize(20, 6);
    dot->setStyleSheet(u"background: #327EFA; border-radius: 3px;"_s);
    col->addWidget(dot, 0, Qt::AlignHCenter);
    col->addSpacing(20);
    _continue = new QPushButton(u"Continue"_s, _pager);
    _continue->setObjectName(u"OnboardingContinue"_s);
    _continue->setCursor(Qt::PointingHandCursor);
    _continue->setMinimumHeight(48);
    // The fill under its white label is the look's: on the dark look a deeper blue, where white reads.
    followLook(_continue, [button = _continue](bool dark) {
        // The fill comes from the current look. On the dark look, hover darkens that fill with
        // darker(115); on the light look, hover uses a fixed blue.
        const QColor fill = AppTheme::current().primaryFill;
        button->setStyleSheet(
            u"QPushButton { background: %1; color: white; border: none; border-radius: 24px; font-size: 15px;"
            u" font-weight: 600; padding: 0 32px; } QPushButton:hover { background: %2; }"
            u" QPushButton:disabled { background: #93B8F8; }"_s.arg(fill.name(), dark ? fill.darker(115).name() : u"#2A6FE0"_s));
    });
    connect(_continue, &QPushButton::clicked, this, [this] { kit::detach(_completeOnboarding()); });
    col->addWidget(_continue);
    col->addStretch(1);
}

void OnboardingScreen::showPrivacy() { kit::detach([](QWidget* page) -> QCoro::Task<> {
    // The builder is made from privacyAlert. The dialog is 420 wide, and its background is chosen
    // from the look in force when it opens.
    ModalService::Builder content = privacyAlert;
    const QColor background = AppTheme::isDark() ? QColor(0x0F, 0x17, 0x2A) : QColor(Qt::white);
    co_await ModalService::show(page, std::move(content), 420, background);
}(this)); }

QCoro::Task<> OnboardingScreen::_completeOnboarding() {
    if (_finishing) co_return;   // a second "Continue" while the first run goes on
    _finishing = true;
    // The disabled button mirrors _finishing on screen until the run ends or fails.
    if (_continue) _continue->setEnabled(false);
    auto alive = kit::alive(this);
    try {
        co_await startroad::markOnboardingCompleted();
    } catch (...) {
        // The flag could not be stored: stay on the pager so that "Continue" can be pressed again.
        if (alive) {
            _finishing = false;
            if (_continue) _continue->setEnabled(true);
        }
        // The error is rethrown after the button is restored, so the failure leaves this task as
        // well.
        throw;
    }
    // The flag is already stored here; only the navigation depends on the screen still existing.
    if (!alive) co_return;
    co_await _navigateToNextScreen();
}

QCoro::Task<> OnboardingScreen::_navigateToNextScreen() {
    auto alive = kit::alive(this);
    // A QPointer, because the router can be destroyed during the guest sign-in await.
    QPointer<kit::Router> router = kit::Router::of(this);
    if (startroad::isSignedIn()) {
        // Someone already signed in goes straight to the dashboard, with no toast and no guest
        // sign-in.
        if (router) router->go(u"/app"_s);
        co_return;
    }
    // The toast appears before the guest sign-in is awaited.
    ToastService::show(this, u"Please wait..."_s, std::nullopt, ToastType::success);
    try {
        co_await startroad::signInGuest();
    } catch (...) {
        qDebug().noquote() << "Error signing in anonymously: " + kit::Error::current().text();
        // A failed guest sign-in leads to "/auth" instead, and the stored onboarding flag stays as
        // it is.
        if (alive && router) router->go(u"/auth"_s);
        co_return;
    }
    // A page that went away meanwhile (the window closed, a link opened elsewhere) leaves the
    // location alone: the guest is signed in and the next start goes straight to the dashboard.
    if (alive && router) router->go(u"/app"_s);
}
