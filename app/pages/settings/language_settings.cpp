/*
 * Builds the language settings page and the sheet that picks the active language. The page copies
 * the user's profile once, on its first arrival: the auto-translate flag, the active code and the
 * working languages. After that it keeps its own state and writes each change back to the profile
 * with a detached coroutine. refresh() redraws the active-language box and the marquees from that
 * state and the global language catalogue. The sheet lists the catalogue and rebuilds its rows on
 * each search or stream change. On a tap it sets the app locale, writes the profile and closes
 * with the chosen code, which the page then adopts.
 */
#include "app/pages/settings/language_settings.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/language/interactive_marquees.h"
#include "app/pages/settings/settings_controls.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/responsive.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/overlay/size_units.h"
#include "kit/widgets/svg_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Lower-cases a field that may be missing and tests it for the query, which callers have already
// lower-cased. A missing field counts as empty, so it matches only an empty query, a case every
// caller tests before calling this.
bool contains(const std::optional<QString>& field, const QString& query) {
    return field.value_or(QString()).toLower().contains(query);
}

// A box that reports a click (the active-language box, the rows of the sheet).
class Tappable : public QWidget {
public:
    // The callback may be empty, and then taps do nothing. The styled-background attribute lets a
    // stylesheet background or border paint on this plain QWidget.
    explicit Tappable(std::function<void()> onTap, QWidget* parent = nullptr) : QWidget(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Fires on release, not on press, and only while the release point is still inside the
        // box, so pressing and dragging off cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// Called at creation and again from applyLook, so the field follows theme changes; the dark flag
// picks the border, background and text colours together.
void styleSearch(QLineEdit* field, bool dark) {
    field->setStyleSheet(u"QLineEdit { border: 1px solid %1; border-radius: 12px; padding: 0 10px; background: %2; color: %3; }"_s
                             .arg(dark ? u"#334155"_s : u"#E2E8F0"_s, dark ? u"#0F172A"_s : u"#FFFFFF"_s,
                                  dark ? u"#FFFFFF"_s : u"#0F131A"_s));
}

QLineEdit* searchField(const QString& hint, bool dark, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    field->setFont(settingsFont(14));
    field->setMinimumHeight(42);
    // The search glyph is rendered into an 18 by 18 icon and shown as a leading action inside the
    // field.
    field->addAction(QIcon(kit::SvgIcon::render(u":/svgs/dashboard/search.svg"_s, {18, 18}, QColor(0x94, 0xA3, 0xB8), 2)),
                     QLineEdit::LeadingPosition);
    styleSearch(field, dark);
    return field;
}

}  // namespace

const QList<LanguageModel>& LanguageSettings::builtInLanguages() {
    // The lambda runs once, on the first call, and the list lives for the rest of the program, so
    // the returned reference stays valid. English comes first because activeLanguage falls back to
    // front().
    static const QList<LanguageModel> languages = [] {
        const std::tuple<const char16_t*, const char16_t*, const char16_t*> rows[] = {
            {u"English", u"GBR", u"en"}, {u"Yoruba", u"NG", u"yo"},     {u"Hausa", u"NG", u"ha"},
            {u"Igbo", u"NG", u"ig"},     {u"Swahili", u"KEN", u"sw"},   {u"French", u"FRA", u"fr"},
            {u"Portuguese", u"POR", u"pt"}};
        QList<LanguageModel> out;
        for (const auto& [name, country, code] : rows) {
            LanguageModel l;
            l.name = QString::fromUtf16(name);
            l.countryCode = QString::fromUtf16(country);
            l.languageCode = QString::fromUtf16(code);
            out << l;
        }
        return out;
    }();
    return languages;
}

// A nonempty catalogue is filtered by name or country code, ignoring case; for example "ng" keeps
// every entry whose country code is NG. An empty catalogue ignores the query and returns all
// built-in languages.
QList<LanguageModel> LanguageSettings::offered(const QList<LanguageModel>& catalogue, const QString& query) {
    if (catalogue.isEmpty()) return builtInLanguages();
    const QString q = query.toLower();
    QList<LanguageModel> out;
    for (const LanguageModel& l : catalogue)
        if (q.isEmpty() || contains(l.name, q) || contains(l.countryCode, q)) out << l;
    return out;
}

// Searches the catalogue first, then the user's working languages, and last falls back to the
// first built-in entry. The box therefore always has a language to name, even before the catalogue
// arrives.
LanguageModel LanguageSettings::activeLanguage(const QList<LanguageModel>& catalogue, const QList<LanguageModel>& available,
                                               const QString& code) {
    for (const LanguageModel& l : catalogue)
        if (l.languageCode == code) return l;
    for (const LanguageModel& l : available)
        if (l.languageCode == code) return l;
    return builtInLanguages().front();
}

LanguageSettings::LanguageSettings(QWidget* parent) : QWidget(parent) {
    setObjectName(u"LanguageSettings"_s);
    const bool dark = AppTheme::isDark();
    // _body is the content widget the column fills; onProfile disables it while the skeleton
    // covers the page.
    _body = settingsScrollBody(this);
    auto* col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 8, 24);
    col->setSpacing(0);

    // Creates each label and files it in _texts or _muted, so applyLook can recolour it later;
    // muted labels get the secondary colour.
    auto text = [&](const QString& key, int px, int weight, bool muted = false) {
        auto* l = settingsLabel(dashboardText(this, key), px, weight, _body);
        (muted ? _muted : _texts) << l;
        return l;
    };
    col->addWidget(text(u"language_preference"_s, 16, 700));
    col->addSpacing(16);

    auto* autoRow = new QHBoxLayout;
    auto* autoTexts = new QVBoxLayout;
    autoTexts->setSpacing(2);
    autoTexts->addWidget(text(u"auto_translate"_s, 14, 600));
    autoTexts->addWidget(text(u"vornix_will_automatically"_s, 13, 400, true));
    autoRow->addLayout(autoTexts, 1);
    _auto = new SettingsSwitch(1.0, _body);
    _auto->setObjectName(u"autoTranslateSwitch"_s);
    autoRow->addWidget(_auto, 0, Qt::AlignVCenter);
    col->addLayout(autoRow);
    // clicked is emitted only for user clicks, not for the setChecked call in onProfile, so
    // loading the profile does not write the flag back.
    connect(_auto, &QAbstractButton::clicked, this, [this](bool on) { _toggleAutoTranslate(on); });
    col->addSpacing(20);

    col->addWidget(text(u"active_languages"_s, 14, 600));
    col->addWidget(text(u"current_language_used"_s, 13, 400, true));
    col->addSpacing(12);
    col->addWidget(text(u"select_active_language"_s, 13, 500));
    col->addSpacing(8);
    // The whole box is one tap target that opens the selector sheet.
    _activeBox = new Tappable([this] { _showActiveLanguageSelectorSheet(); }, _body);
    _activeBox->setObjectName(u"activeLanguageBox"_s);
    auto* boxRow = new QHBoxLayout(_activeBox);
    boxRow->setContentsMargins(16, 14, 16, 14);
    boxRow->setSpacing(10);
    auto* globe = new kit::SvgIcon(u":/svgs/dashboard/language.svg"_s, QColor::fromRgba(kSettingsPrimary), 18, _activeBox);
    boxRow->addWidget(globe);
    _activeName = settingsLabel({}, 14, 400, _activeBox);
    _activeName->setObjectName(u"activeLanguageName"_s);
    _texts << _activeName;
    boxRow->addWidget(_activeName, 1);
    auto* arrow = new kit::SvgIcon(u":/svgs/settings/chevron_down.svg"_s, QColor(0x94, 0xA3, 0xB8), 16, _activeBox);
    arrow->setObjectName(u"downArrow"_s);
    boxRow->addWidget(arrow);
    col->addWidget(_activeBox);
    col->addSpacing(28);

    col->addWidget(text(u"available_languages"_s, 14, 600));
    col->addWidget(text(u"available_languages_desc"_s, 13, 400, true));
    col->addSpacing(12);
    _search = searchField(dashboardText(this, u"search_languages"), dark, _body);
    _search->setObjectName(u"languageSearch"_s);
    col->addWidget(_search);
    // Each keystroke stores the query and redraws the marquees with the filtered catalogue.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& q) {
        _query = q;
        refresh();
    });
    col->addSpacing(16);
    _marquees = new InteractiveMarquees(_body);
    col->addWidget(_marquees);
    // Tapping a marquee entry adds that language to the working list or removes it.
    connect(_marquees, &InteractiveMarquees::tapped, this, [this](const LanguageModel& l) { _toggleAvailableLanguage(l); });
    col->addStretch(1);

    _skeleton = new SettingsSkeleton(this);
    // The watches and the direct calls below feed the same handlers, so the page is drawn at once
    // from what the providers hold now and again on each change.
    kit::watch(this, userDocStreamProvider, [this] { onProfile(); });
    kit::watch(this, globalLanguages, [this] { refresh(); });
    onProfile();
    refresh();
    applyLook();
}

void LanguageSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Re-styles on palette changes and on reparenting, which covers theme switches made while the
    // page is open.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyLook();
}

void LanguageSettings::applyLook() {
    const bool dark = AppTheme::isDark();
    for (QLabel* l : _texts) l->setStyleSheet(dark ? u"color: #FFFFFF;"_s : u"color: #0F131A;"_s);
    for (QLabel* l : _muted) l->setStyleSheet(dark ? u"color: #94A3B8;"_s : u"color: #64748B;"_s);
    _activeBox->setStyleSheet(u"#activeLanguageBox { border: 1px solid %1; border-radius: 12px; }"_s.arg(
        dark ? u"#334155"_s : u"#E2E8F0"_s));
    styleSearch(_search, dark);
    _skeleton->setDark(dark);
}

void LanguageSettings::onProfile() {
    const auto& value = userDocStreamProvider().value();
    // Only the first profile that arrives is copied into local state. Later stream values do not
    // overwrite choices made on the page.
    if (!_loaded && value.hasValue() && value.value()) {
        const VornixUser& u = *value.value();
        _autoTranslate = u.autoTranslate.value_or(false);
        _activeCode = u.language.value_or(u"en"_s);
        _available = u.availableLanguages.value_or(QList<LanguageModel>());
        _loaded = true;
        _auto->setChecked(_autoTranslate);
        refresh();
    }
    // The skeleton covers the body only while nothing is loaded, the stream is loading and it has
    // no value. A value that holds no user leaves the page visible but unloaded.
    const bool waiting = !_loaded && value.isLoading() && !value.hasValue();
    _skeleton->setVisible(waiting);
    _body->setEnabled(!waiting);
    if (waiting) _skeleton->raise();
}

void LanguageSettings::refresh() {
    const QList<LanguageModel>& catalogue = globalLanguages().value();
    // A language without a name leaves the box empty; which language is chosen follows
    // activeLanguage's fallback order.
    _activeName->setText(activeLanguage(catalogue, _available, _activeCode).name.value_or(QString()));
    // The marquees get the offered languages and the current working list together.
    _marquees->setLanguages(offered(catalogue, _query), _available);
}

void LanguageSettings::_showErrorSnackBar(const QString& message) {
    ToastService::show(this, u"Error updating language settings: "_s + message, std::nullopt, ToastType::error);
}

void LanguageSettings::_toggleAvailableLanguage(const LanguageModel& language) {
    // Matches by language code, not by the whole model. Three cases: removing the active language
    // is refused with a warning and the list stays; a selected language is removed, every entry
    // with that code; an unselected one is appended.
    const bool selected = std::any_of(_available.begin(), _available.end(),
                                      [&](const LanguageModel& l) { return l.languageCode == language.languageCode; });
    if (selected && language.languageCode == _activeCode) {
        ToastService::show(this, u"Cannot remove the active language. Select another active language first."_s,
                           std::nullopt, ToastType::warning);
    } else if (selected) {
        _available.erase(std::remove_if(_available.begin(), _available.end(),
                                        [&](const LanguageModel& l) { return l.languageCode == language.languageCode; }),
                         _available.end());
    } else {
        _available << language;
    }
    // Redraws before the write starts, so the marquees change at once. The write is not awaited; a
    // failure only raises a toast, and the local list stays as edited. In the refused case the
    // unchanged list is still sent.
    refresh();
    storeAvailable();
}

void LanguageSettings::storeAvailable() {
    // The coroutine lambda takes the page and the list as parameters, not captures. Parameters are
    // copied into the coroutine frame, while captures would live in the temporary lambda object,
    // which is gone after the first suspension. The list is converted before the call, so later
    // edits to _available do not change this write.
    kit::detach([](LanguageSettings* page, QVariantList list) -> QCoro::Task<> {
        // The guard is taken before the first co_await and tested before the page is touched in
        // the catch, since the page may be destroyed while the write is pending.
        auto alive = kit::alive(page);
        try {
            const QVariantMap fields{{u"availableLanguages"_s, list}};
            co_await AuthService::updateUser(fields);
        } catch (...) {
            const QString error = kit::Error::current().text();
            if (alive) page->_showErrorSnackBar(error);
        }
    }(this, LanguageModel::toJSONList(_available)));
}

void LanguageSettings::_toggleAutoTranslate(bool value) {
    // The flag and the switch change at once; the profile write runs detached, and a failure shows
    // a toast without reverting the switch.
    _autoTranslate = value;
    _auto->setChecked(value);
    kit::detach([](LanguageSettings* page, bool value) -> QCoro::Task<> {
        auto alive = kit::alive(page);
        try {
            const QVariantMap fields{{u"autoTranslate"_s, value}};
            co_await AuthService::updateUser(fields);
        } catch (...) {
            const QString error = kit::Error::current().text();
            if (alive) page->_showErrorSnackBar(error);
        }
    }(this, value));
}

void LanguageSettings::_showActiveLanguageSelectorSheet() {
    kit::detach([](LanguageSettings* page) -> QCoro::Task<> {
        auto alive = kit::alive(page);
        // The width is read when the sheet opens; a window below the wide breakpoint gets the
        // sheet's narrow layout with a grab bar.
        const bool narrow = !Responsive::isWideWidth(page->window()->width());
        ModalService::Builder sheet = [narrow](QWidget*) -> QWidget* {
            return new ActiveLanguageSelector(narrow, AppTheme::isDark());
        };
        // The awaited value is what the sheet closes with. The sheet's close button passes none,
        // and only a valid result is applied below.
        const QVariant chosen = co_await ModalService::show(page, std::move(sheet), 440);
        // The sheet hands its choice back, so the box and the removal guard follow it at once.
        if (!alive || !chosen.isValid()) co_return;
        // Only the page's code and box change here; the sheet has already set the locale and
        // written the profile.
        page->_activeCode = chosen.toString();
        page->refresh();
    }(this));
}

ActiveLanguageSelector::ActiveLanguageSelector(bool narrow, bool dark, QWidget* parent) : QWidget(parent), _dark(dark) {
    setObjectName(u"ActiveLanguageSelector"_s);
    auto* col = new QVBoxLayout(this);
    // The narrow layout uses a smaller top margin and puts a 36 by 4 grab bar centred above the
    // title.
    col->setContentsMargins(20, narrow ? 10 : 20, 20, 20);
    col->setSpacing(12);
    if (narrow) {
        auto* grabber = new QWidget(this);
        grabber->setFixedSize(36, 4);
        grabber->setStyleSheet(u"background: #94A3B8; border-radius: 2px;"_s);
        col->addWidget(grabber, 0, Qt::AlignHCenter);
    }
    auto* head = new QHBoxLayout;
    auto* title = settingsLabel(dashboardText(this, u"select_active_language"), 16, 700, this);
    title->setStyleSheet(dark ? u"color: #FFFFFF;"_s : u"color: #0F131A;"_s);
    head->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(u"closeSheet"_s);
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setText(u"\u2715"_s);
    close->setStyleSheet(dark ? u"color: #FFFFFF;"_s : u"color: #0F131A;"_s);
    close->setAccessibleName(u"Close"_s);
    // Closes without a value, so the page keeps its active code.
    connect(close, &QToolButton::clicked, this, [this] { ModalService::close(this); });
    head->addWidget(close);
    col->addLayout(head);
    _search = searchField(u"Search active language..."_s, dark, this);
    _search->setObjectName(u"activeLanguageSearch"_s);
    col->addWidget(_search);
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& q) {
        _query = q;
        refresh();
    });
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The list scrolls once its content is taller than the height sh(45) returns.
    scroll->setMaximumHeight(int(kit::SizeUnits::sh(45)));
    scroll->viewport()->setAutoFillBackground(false);
    _list = new QWidget;
    _list->setObjectName(u"activeLanguageList"_s);
    new QVBoxLayout(_list);
    _list->layout()->setContentsMargins(0, 0, 0, 0);
    _list->layout()->setSpacing(4);
    scroll->setWidget(_list);
    _list->setAutoFillBackground(false);
    col->addWidget(scroll);
    _empty = settingsLabel({}, 13, 400, this);
    _empty->setObjectName(u"activeLanguageEmpty"_s);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(u"color: #94A3B8;"_s);
    col->addWidget(_empty);
    // The rows depend on both the catalogue and the profile's current language, so a change in
    // either stream rebuilds them.
    kit::watch(this, globalLanguages, [this] { refresh(); });
    kit::watch(this, userDocStreamProvider, [this] { refresh(); });
    refresh();
}

// Works like offered but also searches the language code; for example "fr" matches French by its
// code. An empty catalogue yields an empty list here, not the built-ins.
QList<LanguageModel> ActiveLanguageSelector::matching(const QList<LanguageModel>& catalogue, const QString& query) {
    const QString q = query.toLower();
    QList<LanguageModel> out;
    for (const LanguageModel& l : catalogue)
        if (q.isEmpty() || contains(l.name, q) || contains(l.countryCode, q) || contains(l.languageCode, q)) out << l;
    return out;
}

// Returns the text only while the label is shown, so callers get an empty string whenever rows
// exist.
QString ActiveLanguageSelector::emptyText() const { return _empty->isVisible() ? _empty->text() : QString(); }

void ActiveLanguageSelector::refresh() {
    const auto& value = userDocStreamProvider().value();
    // The highlighted row follows the profile's language, not the page's _activeCode. It falls
    // back to "en" when no user or language is loaded.
    const QString current =
        value.hasValue() && value.value() ? value.value()->language.value_or(u"en"_s) : u"en"_s;
    const bool dark = _dark;
    QLayout* l = _list->layout();
    // Empties the layout by taking item 0 until none remain. Deleting each row widget also deletes
    // its children, so no old row survives a refresh.
    while (QLayoutItem* item = l->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<LanguageModel> rows = matching(globalLanguages().value(), _query);
    for (const LanguageModel& language : rows) {
        const QString code = language.languageCode.value_or(u"en"_s);
        const bool on = language.languageCode == current;
        // Each row captures its own code, using "en" when the entry has none.
        auto* row = new Tappable([this, code] { _updateActiveLanguage(code); }, _list);
        // Putting the code in the object name lets the ID selector below tint only the current
        // row, for example #activeRow_fr.
        row->setObjectName(u"activeRow_"_s + code);
        row->setStyleSheet(on ? u"#activeRow_%1 { background: rgba(50,126,250,0.12); border-radius: 10px; }"_s.arg(code)
                              : QString());
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(10, 8, 10, 8);
        h->setSpacing(10);
        auto* badge = settingsLabel(language.countryCode.value_or(QString()), 10, 700, row);
        badge->setWordWrap(false);
        badge->setStyleSheet(u"background: %1; color: %2; border-radius: 4px; padding: 2px 6px;"_s.arg(
            dark ? u"#1E293B"_s : u"#F3F4F6"_s, dark ? u"#CBD5E1"_s : u"#6B7280"_s));
        h->addWidget(badge);
        auto* name = settingsLabel(language.name.value_or(QString()), 14, on ? 700 : 500, row);
        name->setStyleSheet(dark ? u"color: #FFFFFF;"_s : u"color: #0F131A;"_s);
        h->addWidget(name, 1);
        // Only the current row gets the tint, the bold name and the check mark.
        if (on) h->addWidget(new kit::SvgIcon(u":/svgs/icons/check_circle.svg"_s, QColor::fromRgba(kSettingsPrimary), 18, row));
        l->addWidget(row);
    }
    _empty->setVisible(rows.isEmpty());
    // With no query, an empty list means the catalogue has not arrived yet; with a query, it means
    // nothing matched.
    _empty->setText(_query.isEmpty() ? u"Loading languages..."_s : u"No matching languages found."_s);
}

void ActiveLanguageSelector::_updateActiveLanguage(const QString& code) {
    kit::detach([](ActiveLanguageSelector* sheet, QString code) -> QCoro::Task<> {
        auto alive = kit::alive(sheet);
        // The locale switches before the profile write and whatever its outcome, so the interface
        // language changes even if the write throws.
        appLocaleProvider().setLocaleFromCode(code);
        try {
            const auto user = AuthService::getUser();
            const QVariantMap fields{{u"language"_s, code}};
            // Only a signed-in, non-anonymous user gets the choice stored in the profile; anyone
            // else gets only the locale change.
            if (user && !user->isAnonymous) co_await AuthService::updateUser(fields);
            if (!alive) co_return;
            // The window is taken before the sheet closes, so the success toast has a parent that
            // remains. If an exception is thrown, the sheet stays open and shows the error itself.
            QWidget* context = sheet->window();
            ModalService::close(sheet, code);
            ToastService::show(context, u"Active language changed successfully!"_s, std::nullopt, ToastType::success);
        } catch (...) {
            const QString error = kit::Error::current().text();
            if (alive)
                ToastService::show(sheet, u"Error updating active language: "_s + error, std::nullopt, ToastType::error);
        }
    }(this, code));
}
