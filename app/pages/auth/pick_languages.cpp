/*
 * Builds the language step of registration and saves its choice. refresh fills both sections from
 * the globalLanguages provider and is re-run on each provider change, keeping the current
 * selections. Each section's selectionChanged stores its list through select, which may move the
 * default language, then refreshes. Continue is disabled while both selections are empty. It saves
 * the map from profileUpdate through AuthService::updateUser, then pushes the focus step with the
 * default language in its query.
 */
#include "app/pages/auth/pick_languages.h"

#include "app/components/auth/auth_stepper.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/components/language/language_selection_section.h"
#include "app/pages/auth/auth_page_parts.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/toast_service.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/router/router.h"

#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PickLanguages::PickLanguages(QWidget* parent) : QWidget(parent) {
    setObjectName(u"PickLanguages"_s);
    QVBoxLayout* column = authparts::logoColumn();
    QWidget* content = column->parentWidget();
    column->addWidget(new AuthStepper(2));
    column->addWidget(authparts::heading(dashboardText(this, u"choose_your_default_language"), 28, false));
    column->addWidget(authparts::subheading(dashboardText(this, u"vornix_interface_and_responses")));
    _africanSection = new LanguageSelectionSection(dashboardText(this, u"african_languages"), u":/svgs/africa.svg"_s);
    _africanSection->setObjectName(u"africanLanguages"_s);
    _globalSection = new LanguageSelectionSection(dashboardText(this, u"global_languages"), u":/svgs/global.svg"_s);
    _globalSection->setObjectName(u"globalLanguages"_s);
    column->addWidget(_africanSection);
    column->addSpacing(8);
    column->addWidget(_globalSection);
    column->addStretch(1);
    _continue = new CustomButton(dashboardText(this, u"continue_txt"));
    _continue->setObjectName(u"PickLanguagesContinue"_s);
    _continue->setMinimumHeight(48);
    _continue->setAction([this] { return _handleContinue(); });
    column->addWidget(_continue);
    authparts::frame(this, content, kCardHeightShare);
    connect(_africanSection, &LanguageSelectionSection::selectionChanged, this,
            [this](const QList<LanguageModel>& s) { select(true, s); });
    connect(_globalSection, &LanguageSelectionSection::selectionChanged, this,
            [this](const QList<LanguageModel>& s) { select(false, s); });
    // Tying refresh to the provider refills the sections when the catalogue changes.
    kit::watch(this, ::globalLanguages, [this] { refresh(); });
    refresh();
}

void PickLanguages::refresh() {
    QList<LanguageModel> african;
    QList<LanguageModel> global;
    // A language flagged both African and global goes into both lists.
    for (const LanguageModel& l : ::globalLanguages().value()) {
        if (l.isAfrican) african << l;
        if (l.isGlobal) global << l;
    }
    // The current selections are passed back so a refill keeps what was chosen.
    _africanSection->setLanguages(african, _african);
    _globalSection->setLanguages(global, _global);
    // Continue needs at least one language in either section.
    _continue->setDisabled(_african.isEmpty() && _global.isEmpty());
}

void PickLanguages::select(bool african, const QList<LanguageModel>& selection) {
    (african ? _african : _global) = selection;
    // The newest section's first choice sets the default; an emptied list leaves it.
    if (!selection.isEmpty()) {
        // A first choice with a missing or empty code falls back to "en".
        const QString code = selection.first().languageCode.value_or(QString());
        _defaultLanguage = code.isEmpty() ? u"en"_s : code;
    }
    refresh();
}

// available is the African list followed by global entries not already in it. For example, African
// [sw, yo] and global [en, sw] give [sw, yo, en].
QVariantMap PickLanguages::profileUpdate(const QList<LanguageModel>& african, const QList<LanguageModel>& global) {
    QList<LanguageModel> available = african;
    for (const LanguageModel& l : global)
        if (!available.contains(l)) available << l;
    return {{u"africanLanguages"_s, LanguageModel::toJSONList(african)},
            {u"globalLanguages"_s, LanguageModel::toJSONList(global)},
            {u"availableLanguages"_s, LanguageModel::toJSONList(available)}};
}

QString PickLanguages::nextLocation(const QString& languageCode) {
    // The code is percent-encoded as the single query value of the focus step.
    return u"/auth/register/focus?lang="_s + QString::fromLatin1(QUrl::toPercentEncoding(languageCode));
}

QCoro::Task<> PickLanguages::_handleContinue() {
    // The update and the next location are fixed before the await, so selection changes during the
    // save affect neither.
    const QVariantMap update = profileUpdate(_african, _global);
    const QString next = nextLocation(_defaultLanguage);
    auto alive = kit::alive(this);
    QPointer<kit::Router> router = kit::Router::of(this);
    try {
        co_await AuthService::updateUser(update);
    } catch (...) {
        // Saying nothing would leave the newcomer pressing a button that does nothing.
        const QString error = kit::Error::current().text();
        if (alive) ToastService::show(this, error.isEmpty() ? u"Update failed"_s : error, std::nullopt, ToastType::error);
        co_return;
    }
    // The push happens only if both the page and its router outlived the save.
    if (alive && router) router->push(next);
}
