#include "app/vornix.h"

#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/supported_locales.h"
#include "app/providers/providers.h"
#include "app/routes/app_router.h"
#include "app/services/deep_link_service.h"
#include "app/services/fcm_service.h"
#include "app/services/presence_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/menu_look.h"
#include "components/chat/cards/answer_cards.h"
#include "kit/async/after_first_paint.h"
#include "kit/async/alive.h"
#include "kit/async/task.h"
#include "kit/async/user_activity.h"
#include "kit/overlay/overlay.h"
#include "kit/overlay/size_units.h"
#include "kit/router/navigator.h"
#include "services/global_service.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

namespace {

// The set-up starts after the root's first frame, or this long after the root is made when the window
// is not painted (it starts hidden or minimised).
constexpr qint64 kSetUpLatestMs = 500;

bool isTextField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           (qobject_cast<const QComboBox*>(w) && static_cast<const QComboBox*>(w)->isEditable());
}

// Texts of the standard controls (dialog buttons, context menus): the toolkit's own translation of the
// language when it has one; otherwise the two fallbacks answer the built-in English texts, so every
// supported language can be shown. Some languages ship only in regional files (Portuguese as pt_BR,
// Chinese as zh_CN), so a file is looked up through the language's locale, which tries its regional
// names before the bare code.
class StandardControlsLocalizations {
public:
    // Serves only the languages the toolkit has texts for.
    bool isSupported(const AppLocale& locale) {
        QTranslator probe;
        return loadFor(probe, locale);
    }
    void load(const AppLocale& locale) {
        auto next = std::make_unique<QTranslator>();
        if (loadFor(*next, locale)) {
            unload();
            QCoreApplication::installTranslator(next.get());
            _installed = std::move(next);
        }
    }
    void unload() {
        if (_installed) QCoreApplication::removeTranslator(_installed.get());
        _installed.reset();
    }

private:
    static bool loadFor(QTranslator& translator, const AppLocale& locale) {
        // A language the toolkit's locale data does not know becomes the "C" locale: no file of its own.
        const QLocale qt(locale.languageCode);
        if (qt.language() == QLocale::C) return false;
        return translator.load(qt, QStringLiteral("qtbase"), QStringLiteral("_"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }

    std::unique_ptr<QTranslator> _installed;
};

// Accepts every locale; loads the built-in English texts of the standard controls; never reloads.
class FallbackStandardControlsLocalizationsDelegate {
public:
    bool isSupported(const AppLocale&) const { return true; }
    void load(StandardControlsLocalizations& controls) const { controls.unload(); }
    bool shouldReload(const FallbackStandardControlsLocalizationsDelegate&) const { return false; }
};

// The same for the second control set; on this platform both sets draw from the same built-in texts.
class FallbackAppleStyleControlsLocalizationsDelegate {
public:
    bool isSupported(const AppLocale&) const { return true; }
    void load(StandardControlsLocalizations& controls) const { controls.unload(); }
    bool shouldReload(const FallbackAppleStyleControlsLocalizationsDelegate&) const { return false; }
};

}  // namespace

// The root's state: lifecycle observer, start steps, and what the root shows.
class VornixState : public QObject {
public:
    explicit VornixState(Vornix* root);  // owned by the root (not a child: it goes first)
    ~VornixState() override;

    QCoro::Task<> load();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    void build();
    void onProfile();
    void onLocale();
    AppThemeData themeFor(ThemeMode mode) const;

    Vornix* _root;
    kit::Overlay* _overlay;
    StandardControlsLocalizations _controls;
    AppLocale _resolved;
    bool _built = false;
    QMetaObject::Connection _lifecycle;
    PresenceService::OnlineMark _online;  // the user marked online at each sign-in and database connection
    // The interface language follows the signed-in account; an account without one of its own gets the
    // language chosen on this device outside any account, never an earlier account's.
    AppLocale _deviceLocale;
    QString _languageOwner;        // whose profile language is in force ("" when none)
    bool _applyingProfile = false;
};

VornixState::VornixState(Vornix* root) : _root(root) {
    // The shell: size units follow the root, the overlay lies above every page, the router's root
    // navigator fills the rest.
    kit::SizeUnits::setReference(root);
    answer_cards::registerCards();
    _overlay = new kit::Overlay(root);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router().rootNavigator());
    if (root->isWindow()) root->setWindowTitle(QStringLiteral("Vornix"));
    else if (root->window()) root->window()->setWindowTitle(QStringLiteral("Vornix"));

    // A tap outside a text field takes the focus from the focused field; the tap still reaches the page.
    qApp->installEventFilter(this);
    // From the start, decoration and the caret's blink rest while nobody uses the program.
    kit::UserActivity::instance();

    // Set-up, in this order, none of it awaited. The first screen needs none of it, and each step
    // has the backend open a store (on a first start, create and seed it): it starts once the first
    // frame is out, so that frame does not wait for them.
    _lifecycle = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState s) { didChangeAppLifecycleState(s); });
    kit::afterFirstPaint(root, kSetUpLatestMs, [this] {
        kit::detach(load());
        kit::detach(DeepLinkService::initialize(router()));
        _online = PresenceService::markOnlineWhileConnected();
        kit::detach(FCMService::initialize());
    });

    // Build: the theme mode and the locale rebuild the root; every profile may carry a language.
    kit::watch(this, themeProvider, [this] { build(); });
    kit::watch(this, appLocaleProvider, [this] {
        onLocale();
        build();
    });
    kit::watch(this, userDocStreamProvider, [this] { onProfile(); });
    build();
    onProfile();
}

VornixState::~VornixState() {
    qApp->removeEventFilter(this);
    disconnect(_lifecycle);
    DeepLinkService::dispose();
    _online.connected.cancel();
    _online.signedIn.cancel();
    kit::detach(PresenceService::setUserStatus(false));
    _controls.unload();
}

QCoro::Task<> VornixState::load() {
    try {
        QList<LanguageModel> languages = co_await GlobalService::getLanguages();
        globalLanguages().set(std::move(languages));
        QList<CulturalFocus> focus = co_await GlobalService::getCulturalFocus();
        globalCulturalFocus().set(std::move(focus));
    } catch (...) {
        qDebug().noquote() << kit::Error::current().text();
    }
}

void VornixState::didChangeAppLifecycleState(Qt::ApplicationState state) {
    switch (state) {
        case Qt::ApplicationActive:
            kit::detach(PresenceService::setUserStatus(true));
            break;
        case Qt::ApplicationSuspended:
            kit::detach(PresenceService::setUserStatus(false));
            break;
        default:
            break;  // inactive or hidden: nothing
    }
}

void VornixState::onProfile() {
    // Also a loading or error state that still carries an earlier profile counts.
    const auto& value = userDocStreamProvider().value();
    const auto& profile = value.valueOrNull();
    QString uid;
    std::optional<QString> language;
    if (profile && *profile) {
        uid = (*profile)->id.value_or(QString());
        language = (*profile)->language;
    } else {
        // Signed in without a profile document yet: nothing of its own either.
        const auto& auth = authStateProvider().value();
        if (!value.hasValue() || !auth.hasValue() || !auth.value()) return;
        uid = auth.value()->uid;
    }
    if (language && !language->isEmpty()) {
        _languageOwner = uid;
        _applyingProfile = true;
        appLocaleProvider().setLocaleFromCode(*language);
        _applyingProfile = false;
        return;
    }
    // Another account, without a language of its own: the device's choice comes back.
    if (!_languageOwner.isEmpty() && _languageOwner != uid) {
        _languageOwner.clear();
        _applyingProfile = true;
        appLocaleProvider().setLocale(_deviceLocale);
        _applyingProfile = false;
    }
}

void VornixState::onLocale() {
    if (_applyingProfile) return;
    // A choice made with an account signed in is that account's (its profile carries it); one made
    // with nobody or a guest signed in is the device's.
    const auto& auth = authStateProvider().value();
    const bool account = auth.hasValue() && auth.value() && !auth.value()->isAnonymous;
    if (!account) {
        _deviceLocale = appLocaleProvider().state();
        _languageOwner.clear();
    }
}

AppThemeData VornixState::themeFor(ThemeMode mode) const {
    switch (mode) {
        case ThemeMode::Light:
            return AppTheme::lightTheme();
        case ThemeMode::Dark:
            return AppTheme::darkTheme();
        case ThemeMode::System:
            break;
    }
    // The system's choice, as the desktop's palette shows it.
    return AppTheme::desktopIsDark() ? AppTheme::darkTheme() : AppTheme::lightTheme();
}

void VornixState::build() {
    const AppLocale resolved = resolveLocale(appLocaleProvider().state());
    AppThemeData theme = themeFor(themeProvider().state());
    theme.fontFamilies = AppTheme::fontFamiliesFor(resolved.languageCode);
    // The whole program's look, not the root's: dialogs, menus and the host's window read it too.
    AppTheme::apply(theme);
    // The window's own menu bar and its menus are the program's too: in its look, not the desktop's.
    if (QWidget* window = _root->window(); window != _root)
        for (QMenuBar* bar : window->findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly)) applyMenuBarLook(bar);
    _root->setAutoFillBackground(true);
    _root->setFont(theme.font(14));

    if (_built && resolved == _resolved) return;
    // Pages read their texts when they are made: a new language after the first build makes them anew
    // (queued, so that whatever asked for the switch finishes first).
    if (_built) {
        QTimer::singleShot(0, this, [] { router().remake(); });
    }
    _built = true;
    _resolved = resolved;
    // The whole window reads in the language's direction (mirrored for Arabic), set before the new
    // table is installed so that everything rebuilt for it is already laid out that way.
    QGuiApplication::setLayoutDirection(layoutDirectionFor(resolved));
    // The text tables first; then the standard controls' texts from the first delegate that serves.
    LocalizationScope::instance().install(AppLocalizations::delegate.load(resolved));
    if (_controls.isSupported(resolved)) {
        _controls.load(resolved);
    } else if (FallbackStandardControlsLocalizationsDelegate().isSupported(resolved)) {
        FallbackStandardControlsLocalizationsDelegate().load(_controls);
        FallbackAppleStyleControlsLocalizationsDelegate().load(_controls);
    }
    QLocale::setDefault(QLocale(resolved.toString()));
    // The window that holds the root writes its own menu in the same language: it reads the code from
    // this property of the window.
    if (QWidget* window = _root->window(); window != _root) window->setProperty("interfaceLanguage", resolved.toString());
}

bool VornixState::eventFilter(QObject* watched, QEvent* event) {
    // The desktop's palette changed (its light or dark look): the "system" mode follows it at once.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && AppTheme::takeDesktopPaletteChange() &&
        themeProvider().state() == ThemeMode::System)
        QTimer::singleShot(0, this, [this] { build(); });
    // Every text field's own context menu in the program's menu look.
    // The event's type is looked at first: this filter sees every event of the program, frames included.
    if (event->type() == QEvent::ContextMenu && watched->isWidgetType() &&
        _root->window()->isAncestorOf(static_cast<QWidget*>(watched)) && showTextFieldMenu(watched, event))
        return true;
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* target = static_cast<QWidget*>(watched);
        QWidget* focused = QApplication::focusWidget();
        if (focused && isTextField(focused) && _root->isAncestorOf(target) && target != focused &&
            !focused->isAncestorOf(target)) {
            focused->clearFocus();
        }
    }
    return QObject::eventFilter(watched, event);
}

Vornix::Vornix(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VornixRoot"));
    _state = std::make_unique<VornixState>(this);
}

Vornix::~Vornix() = default;

Vornix* Vornix::placeIn(QWidget* hostView) {
    auto* root = new Vornix(hostView);
    if (hostView->layout()) hostView->layout()->addWidget(root);
    root->show();
    return root;
}
