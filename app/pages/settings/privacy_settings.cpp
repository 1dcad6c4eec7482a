/*
 * Builds the privacy settings page and two of the sheets it opens. The page has the password row,
 * the policy text, the data export and import buttons, the memory-preferences entry and the
 * AI-training switch. It copies the profile flags once, on first load, and writes each change back
 * with a detached coroutine. Every sheet is made by a ModalService builder that reads the theme
 * when it runs; the change-password, export and import sheets are declared elsewhere. The
 * memory-preferences sheet stacks four views: main, providers, importing and success. It writes
 * its switches to the profile, reports each change to the page through a callback, and runs a file
 * import through the backend function importAIData.
 */
#include "app/pages/settings/privacy_settings.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/pages/settings/account_dialogs.h"
#include "app/pages/settings/data_transfer_modals.h"
#include "app/pages/settings/settings_controls.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/data_import_file.h"
#include "app/services/function_service.h"
#include "app/services/modal_service.h"
#include "app/services/service_unavailable.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/responsive.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/svg_icon.h"
#include "plugins/deep_links/protocol.h"
#include "plugins/file_selector/client/file_selector.h"
#include "plugins/url_launcher/client/url_launcher.h"

#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A row that runs onTap when released inside it.
class TapRow : public QWidget {
public:
    // Runs its callback on a left-button release inside the row, so a press that drags out does
    // nothing; an empty callback is ignored.
    TapRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// Works on its own copy of text and replaces every occurrence of the placeholder. For example,
// "Importing {provider}" filled with "Google Gemini" becomes "Importing Google Gemini".
QString fill(QString text, const QString& name, const QString& value) { return text.replace(name, value); }

}  // namespace

// ---- the page ---------------------------------------------------------------------------------------

PrivacySettings::PrivacySettings(QWidget* parent) : QWidget(parent) {
    setObjectName(u"PrivacySettings"_s);
    // _body receives all the content; onProfile disables it while the skeleton covers the page.
    _body = settingsScrollBody(this);
    auto* col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 8, 24);
    col->setSpacing(12);

    // The password: changed in its dialog; a masked box stands for the current one.
    col->addWidget(heading(u"security"_s, 18));
    // outlined parents the button to _body, and actionRow then moves it into its row.
    QPushButton* change = outlined(u"change"_s, u"changePasswordButton"_s);
    connect(change, &QPushButton::clicked, this, [this] { _showChangePasswordSheet(); });
    col->addWidget(actionRow(u"password"_s, u"your_current_password"_s, change));
    // The masked box always shows a lock glyph and eight bullets; nothing about the real password
    // is read or shown.
    auto* masked = settingsLabel(u"\U0001F512  \u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"_s, 14, 500, _body);
    masked->setObjectName(u"maskedPassword"_s);
    _masked = masked;
    col->addWidget(masked);
    col->addSpacing(12);

    // Privacy statement and the policy link.
    col->addWidget(heading(u"privacy_heading"_s, 18));
    auto* believes = settingsLabel(dashboardText(this, u"vornix_believes_transparent"), 15, 600, _body);
    _headings << believes;
    col->addWidget(believes);
    _policy = settingsLabel({}, 13, 400, _body);
    _policy->setObjectName(u"privacyPolicyText"_s);
    _policy->setTextFormat(Qt::RichText);
    _policy->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Activating any link in the policy text opens the policy; the handler ignores which link was
    // used.
    connect(_policy, &QLabel::linkActivated, this, [this] { _openPrivacyPolicy(); });
    col->addWidget(_policy);

    // The whole row is one tap target that opens the data-protection sheet.
    auto* protect = new TapRow([this] { _showDataProtectionSheet(); }, _body);
    protect->setObjectName(u"howWeProtectRow"_s);
    auto* pr = new QHBoxLayout(protect);
    pr->setContentsMargins(0, 8, 0, 8);
    auto* protectLabel = settingsLabel(dashboardText(this, u"how_we_protect_data"), 14, 600, protect);
    _headings << protectLabel;
    pr->addWidget(protectLabel, 1);
    pr->addWidget(new kit::SvgIcon(u":/svgs/dashboard/chevron_right.svg"_s, QColor(0x94, 0xA3, 0xB8), 18, protect));
    col->addWidget(protect);
    col->addSpacing(12);

    // The data controls.
    col->addWidget(heading(u"privacy_settings_title"_s, 18));
    QPushButton* exportButton = outlined(u"export_data_title"_s, u"exportDataButton"_s);
    connect(exportButton, &QPushButton::clicked, this, [this] { _triggerExportData(); });
    col->addWidget(actionRow(u"export_data_title"_s, {}, exportButton));
    QPushButton* importButton = outlined(u"import_data_button"_s, u"importDataButton"_s);
    connect(importButton, &QPushButton::clicked, this, [this] { _triggerImportData(); });
    col->addWidget(actionRow(u"import_data_title"_s, {}, importButton));
    QPushButton* manage = outlined(u"manage_btn"_s, u"manageMemoryButton"_s);
    connect(manage, &QPushButton::clicked, this,
            [this] { _showManageMemorySheet(_searchReferenceChats, _rememberChats); });
    col->addWidget(actionRow(u"memory_preferences_label"_s, {}, manage));
    // Created without a parent; actionRow reparents it. clicked comes only from user clicks, so
    // the setChecked in onProfile sends no write.
    _improve = new SettingsSwitch(1.0);
    _improve->setObjectName(u"improveAISwitch"_s);
    connect(_improve, &QAbstractButton::clicked, this, [this](bool on) { _toggleImproveAI(on); });
    col->addWidget(actionRow(u"help_improve_vornix"_s, u"allow_chats_training_desc"_s, _improve));
    col->addStretch(1);

    // Created after the body, so it stacks above it; onProfile raises it again each time it is
    // shown.
    _skeleton = new SettingsSkeleton(this);
    kit::watch(this, userDocStreamProvider, [this] { onProfile(); });
    onProfile();
    applyLook();
}

// Recorded in _headings, so applyLook gives it the title colour for the current theme.
QLabel* PrivacySettings::heading(const QString& key, int size) {
    auto* l = settingsLabel(dashboardText(this, key), size, 700, _body);
    _headings << l;
    return l;
}

// The label text is looked up once, at creation; the button joins _buttons, so applyLook restyles
// it on theme changes.
QPushButton* PrivacySettings::outlined(const QString& labelKey, const QString& name) {
    auto* b = new QPushButton(dashboardText(this, labelKey), _body);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(settingsFont(13, 600));
    _buttons << b;
    return b;
}

// Puts the title on the left, with a muted description under it when descKey is nonempty, and the
// control on the right, centred vertically. The control is reparented into the row, so its earlier
// parent, or none, does not matter.
QWidget* PrivacySettings::actionRow(const QString& titleKey, const QString& descKey, QWidget* control) {
    auto* row = new QWidget(_body);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 6);
    h->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = settingsLabel(dashboardText(this, titleKey), 14, 600, row);
    _headings << title;
    texts->addWidget(title);
    if (!descKey.isEmpty()) {
        auto* desc = settingsLabel(dashboardText(this, descKey), 12, 400, row);
        _muted << desc;
        texts->addWidget(desc);
    }
    h->addLayout(texts, 1);
    control->setParent(row);
    h->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

void PrivacySettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Palette and parent changes re-run applyLook, so the recorded labels, buttons, masked box and
    // policy text follow the theme.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyLook();
}

void PrivacySettings::applyLook() {
    const bool dark = AppTheme::isDark();
    for (QLabel* l : _headings) l->setStyleSheet(settingsTitleStyle(dark));
    for (QLabel* l : _muted) l->setStyleSheet(dark ? u"color: #94A3B8;"_s : u"color: #64748B;"_s);
    const QString text = dark ? u"#CBD5E1"_s : u"#4A5568"_s;
    // The policy text is rebuilt on each call because its colour is inline HTML. Each translated
    // piece is HTML-escaped so it cannot break the markup, and the href is only a marker, since
    // the link handler ignores it.
    _policy->setText(u"<span style=\"color:%1\">%2<a href=\"privacy\" style=\"color:#327EFA; text-decoration: underline;\">%3</a>%4</span>"_s
                         .arg(text, dashboardText(this, u"learn_how_info_protected").toHtmlEscaped(),
                              dashboardText(this, u"privacy_policy").toHtmlEscaped(),
                              dashboardText(this, u"for_more_details").toHtmlEscaped()));
    for (QPushButton* b : _buttons)
        b->setStyleSheet(u"QPushButton { border: 1px solid %1; border-radius: 8px; padding: 8px 14px; color: %2;"
                         u" background: transparent; }"_s.arg(dark ? u"#334155"_s : u"#CBD5E1"_s,
                                                              dark ? u"#FFFFFF"_s : u"#0F131A"_s));
    _masked->setStyleSheet(u"QLabel { border: 1px solid %1; border-radius: 10px; padding: 12px 14px; color: %2; }"_s.arg(
        dark ? u"#334155"_s : u"#E2E8F0"_s, dark ? u"#94A3B8"_s : u"#64748B"_s));
    _skeleton->setDark(dark);
}

void PrivacySettings::onProfile() {
    const auto& value = userDocStreamProvider().value();
    // Only the first profile is copied, so later stream values do not undo choices made here.
    // Missing flags default to off for AI training and on for both memory flags.
    if (!_loaded && value.hasValue() && value.value()) {
        const VornixUser& user = *value.value();
        _improveAI = user.improveAI.value_or(false);
        _searchReferenceChats = user.searchReferenceChats.value_or(true);
        _rememberChats = user.rememberChats.value_or(true);
        _improve->setChecked(_improveAI);
        _loaded = true;
    }
    // The skeleton shows only while nothing is loaded, the stream is loading and it holds no
    // value.
    const bool waiting = !_loaded && value.isLoading() && !value.hasValue();
    _skeleton->setVisible(waiting);
    _body->setEnabled(!waiting);
    if (waiting) _skeleton->raise();
}

void PrivacySettings::_showErrorSnackBar(const QString& message) {
    ToastService::show(this, message, std::nullopt, ToastType::error);
}

void PrivacySettings::_toggleImproveAI(bool value) {
    // The field and the switch change before the write; a failed write shows a toast and leaves
    // the switch as the user set it.
    _improveAI = value;
    _improve->setChecked(value);
    // The page and value are coroutine parameters, not captures, so they live in the coroutine
    // frame across the suspension.
    kit::detach([](PrivacySettings* page, bool value) -> QCoro::Task<> {
        auto alive = kit::alive(page);
        try {
            const QVariantMap fields{{u"improveAI"_s, value}};
            co_await AuthService::updateUser(fields);
        } catch (...) {
            const QString error = kit::Error::current().text();
            if (alive) page->_showErrorSnackBar(error);
        }
    }(this, value));
}

void PrivacySettings::_openPrivacyPolicy() {
    kit::detach([]() -> QCoro::Task<> {
        // The address is built from the deep-link web host and opened only when the launcher
        // reports that it can open it.
        const QString url = u"https://"_s + QString(plugins::deep_links::kWebHost) + u"/privacy"_s;
        const bool can = co_await plugins::url_launcher::UrlLauncher::canLaunch(url);
        if (can) co_await plugins::url_launcher::UrlLauncher::launch(url);
    }());
}

void PrivacySettings::_showChangePasswordSheet() {
    const bool narrow = Responsive::isMobile(this);
    // The builder captures only narrow; the theme is read when the builder runs, so the sheet
    // matches the theme at the moment it opens.
    ModalService::Builder build = [narrow](QWidget*) -> QWidget* {
        return new ChangePasswordModal(narrow, AppTheme::isDark());
    };
    // The coroutine only waits for the sheet to close; the page ignores the result.
    kit::detach([](QWidget* page, ModalService::Builder build) -> QCoro::Task<> {
        co_await ModalService::show(page, std::move(build), 440);
    }(this, std::move(build)));
}

void PrivacySettings::_showDataProtectionSheet() {
    const bool narrow = Responsive::isMobile(this);
    ModalService::Builder build = [narrow](QWidget*) -> QWidget* {
        return new DataProtectionModal(narrow, AppTheme::isDark());
    };
    kit::detach([](QWidget* page, ModalService::Builder build) -> QCoro::Task<> {
        co_await ModalService::show(page, std::move(build), 440);
    }(this, std::move(build)));
}

void PrivacySettings::_triggerExportData() {
    const bool narrow = Responsive::isMobile(this);
    // Same pattern as the other sheets: the builder captures narrow and reads the theme when the
    // sheet is created.
    ModalService::Builder build = [narrow](QWidget*) -> QWidget* {
        return new ExportDataModal(narrow, AppTheme::isDark());
    };
    kit::detach([](QWidget* page, ModalService::Builder build) -> QCoro::Task<> {
        co_await ModalService::show(page, std::move(build), 440);
    }(this, std::move(build)));
}

void PrivacySettings::_triggerImportData() {
    const bool narrow = Responsive::isMobile(this);
    ModalService::Builder build = [narrow](QWidget*) -> QWidget* {
        return new ImportDataModal(narrow, AppTheme::isDark());
    };
    kit::detach([](QWidget* page, ModalService::Builder build) -> QCoro::Task<> {
        co_await ModalService::show(page, std::move(build), 440);
    }(this, std::move(build)));
}

void PrivacySettings::_showManageMemorySheet(bool searchReferenceChats, bool rememberChats) {
    const bool narrow = Responsive::isMobile(this);
    // The sheet hands every switch change back, so it opens again with what was last chosen.
    QPointer<PrivacySettings> self(this);
    MemoryPreferencesModal::OnChange onChange = [self](const QString& key, bool value) {
        if (!self) return;
        // Only these two keys update the page; any other key is ignored.
        if (key == u"searchReferenceChats"_s) self->_searchReferenceChats = value;
        if (key == u"rememberChats"_s) self->_rememberChats = value;
    };
    // Captures by value the two starting flags, narrow and onChange, so the sheet is built from
    // the values passed to this call, not re-read from the page.
    ModalService::Builder build = [=](QWidget*) -> QWidget* {
        return new MemoryPreferencesModal(searchReferenceChats, rememberChats, narrow, AppTheme::isDark(), onChange);
    };
    kit::detach([](QWidget* page, ModalService::Builder build) -> QCoro::Task<> {
        co_await ModalService::show(page, std::move(build), 440);
    }(this, std::move(build)));
}

// ---- data protection -------------------------------------------------------------------------------

DataProtectionModal::DataProtectionModal(bool narrow, bool dark, QWidget* parent) : QWidget(parent) {
    setObjectName(u"DataProtectionModal"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, narrow ? 12 : 20, 20, 24);
    col->setSpacing(14);
    // The narrow layout adds a grab bar and uses a smaller top margin.
    if (narrow) col->addWidget(settingsGrabber(dark, this), 0, Qt::AlignHCenter);
    auto* title = settingsLabel(u"How Vornix Protects Your Data"_s, 18, 700, this);
    title->setStyleSheet(settingsTitleStyle(dark));
    col->addWidget(title);
    // A fixed literal, not a dashboardText key like the page's texts.
    const QString body =
        u"We hold ourselves to transparent, secure, and privacy-first data guidelines:\n\n"
        u"\u2022 Kept on this computer: your chats, profile and files are stored by the built-in backend in this "
        u"computer's data folder; nothing is kept in a cloud service.\n\n"
        u"\u2022 Your choice: Vornix does not sell or distribute profile histories. You can turn the use of your chats "
        u"for AI model training on or off at any time.\n\n"
        u"\u2022 Answers: when a Gemini API key is set, your messages and their files are sent to that service to "
        u"answer them; without a key, answers are made on this computer."_s;
    auto* text = settingsLabel(body, 13, 400, this);
    text->setStyleSheet(settingsMutedStyle(dark));
    col->addWidget(text);
    auto* ok = settingsFilledButton(u"Got it, thanks!"_s, this);
    ok->setObjectName(u"gotItButton"_s);
    // Closes the sheet without a value.
    connect(ok, &QPushButton::clicked, this, [this] { ModalService::close(this); });
    col->addSpacing(6);
    col->addWidget(ok);
}

// ---- memory preferences ----------------------------------------------------------------------------

const QList<MemoryPreferencesModal::Provider>& MemoryPreferencesModal::providers() {
    // Each entry holds, in order, a title, a description, a key, an icon path and the ZIP flag.
    // Only the ChatGPT entry passes true for the flag; the others keep its default. The key
    // becomes the card's object name and is sent as the provider in the import payload.
    static const QList<Provider> list{
        {u"OpenAI ChatGPT"_s, u"Import JSON/ZIP conversations exported from ChatGPT"_s, u"chatgpt"_s,
         u":/svgs/chat/chat.svg"_s, true},
        {u"Anthropic Claude"_s, u"Import custom memories or context files from Claude"_s, u"claude"_s,
         u":/svgs/chat/sparkle.svg"_s},
        {u"Google Gemini"_s, u"Merge external Google AI notebook or memory context"_s, u"gemini"_s,
         u":/svgs/dashboard/lightbulb.svg"_s},
        {u"Custom JSON Archive"_s, u"Import standard Vornix-compliant backup records"_s, u"vornix"_s,
         u":/svgs/dashboard/file.svg"_s}};
    return list;
}

const QStringList& MemoryPreferencesModal::steps() {
    // Five captions that the step list shows in order; _startImport moves through indices 0 to 2
    // and then jumps to the list's size.
    static const QStringList list{u"Establishing secure provider pipeline..."_s,
                                  u"Retrieving context logs and archives..."_s,
                                  u"Parsing raw dialogue schemas..."_s,
                                  u"Translating and synthesizing semantic nodes..."_s,
                                  u"Integrating vector embeddings into Vornix..."_s};
    return list;
}

MemoryPreferencesModal::MemoryPreferencesModal(bool searchReferenceChats, bool rememberChats, bool narrow, bool dark,
                                               OnChange onChange, QWidget* parent)
    : QWidget(parent),
      _dark(dark),
      _onChange(std::move(onChange)),
      _searchReferenceChats(searchReferenceChats),
      _rememberChats(rememberChats) {
    setObjectName(u"MemoryPreferencesModal"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, narrow ? 12 : 20, 20, 24);
    col->setSpacing(12);
    if (narrow) col->addWidget(settingsGrabber(dark, this), 0, Qt::AlignHCenter);
    // All four views share one stacked layout, which shows only the current view.
    auto* holder = new QWidget(this);
    _stack = new QStackedLayout(holder);
    _stack->setStackingMode(QStackedLayout::StackOne);
    // showView indexes this list by int(View), so each view's place here is the index its View
    // value selects.
    _views = {buildMain(), buildProviders(), buildImporting(), buildSuccess()};
    for (QWidget* v : _views) _stack->addWidget(v);
    col->addWidget(holder);
    // Sets the first view directly, not through showView, so no cross-fade runs when the sheet
    // opens.
    _stack->setCurrentWidget(_views[0]);
}

QWidget* MemoryPreferencesModal::header(const QString& titleKey, const QString& subtitleKey, QWidget* parent,
                                        bool withBack) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* row = new QHBoxLayout;
    // Sub-views get a back arrow that returns to the main view.
    if (withBack) {
        auto* back = new QToolButton(box);
        back->setObjectName(u"backButton"_s);
        back->setAutoRaise(true);
        back->setCursor(Qt::PointingHandCursor);
        back->setText(u"\u2190 "_s + dashboardText(this, u"back"));
        back->setFont(settingsFont(13, 600));
        back->setStyleSheet(u"QToolButton { color: #327EFA; border: none; }"_s);
        connect(back, &QToolButton::clicked, this, [this] { showView(View::Main); });
        col->addWidget(back, 0, Qt::AlignLeft);
    }
    auto* title = settingsLabel(dashboardText(this, titleKey), 18, 700, box);
    title->setStyleSheet(settingsTitleStyle(_dark));
    row->addWidget(title, 1);
    QToolButton* close = settingsCloseButton(_dark, box);
    // In a sub-view the close button also returns to the main view; only the main view's close
    // button closes the sheet.
    if (withBack) connect(close, &QToolButton::clicked, this, [this] { showView(View::Main); });
    else connect(close, &QToolButton::clicked, this, [this] { ModalService::close(this); });
    row->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(row);
    auto* subtitle = settingsLabel(dashboardText(this, subtitleKey), 13, 400, box);
    subtitle->setStyleSheet(settingsMutedStyle(_dark));
    col->addWidget(subtitle);
    return box;
}

QWidget* MemoryPreferencesModal::buildMain() {
    auto* view = new QWidget;
    view->setObjectName(u"main_view"_s);
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    col->addWidget(header(u"memory_preferences_title"_s, u"memory_preferences_subtitle"_s, view, false));
    // Each tile's object name comes from its title key, so the ID selector paints the rounded
    // background on that tile alone and not on its children.
    auto tile = [&](const QString& titleKey, const QString& descKey, QWidget* control) {
        auto* row = new QWidget(view);
        row->setObjectName(titleKey + u"Tile"_s);
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(u"#%1 { background: %2; border-radius: 12px; }"_s.arg(
            row->objectName(), _dark ? u"rgba(255,255,255,0.05)"_s : u"#F8FAFC"_s));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(14, 12, 14, 12);
        h->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = settingsLabel(dashboardText(this, titleKey), 14, 600, row);
        title->setStyleSheet(settingsTitleStyle(_dark));
        auto* desc = settingsLabel(dashboardText(this, descKey), 12, 400, row);
        desc->setStyleSheet(settingsMutedStyle(_dark));
        texts->addWidget(title);
        texts->addWidget(desc);
        h->addLayout(texts, 1);
        control->setParent(row);
        h->addWidget(control, 0, Qt::AlignVCenter);
        col->addWidget(row);
    };
    // Created without a parent; tile reparents it. Its starting state comes from the constructor
    // values, and setChecked sends no write, because only clicked is connected.
    auto* search = new SettingsSwitch(1.0);
    search->setObjectName(u"searchReferenceChatsSwitch"_s);
    search->setChecked(_searchReferenceChats);
    connect(search, &QAbstractButton::clicked, this, [this](bool on) { _toggle(u"searchReferenceChats"_s, on); });
    tile(u"search_reference_chats"_s, u"search_reference_chats_desc"_s, search);
    auto* remember = new SettingsSwitch(1.0);
    remember->setObjectName(u"rememberChatsSwitch"_s);
    remember->setChecked(_rememberChats);
    connect(remember, &QAbstractButton::clicked, this, [this](bool on) { _toggle(u"rememberChats"_s, on); });
    tile(u"generate_memory"_s, u"generate_memory_desc"_s, remember);
    // Created without a parent until tile moves it into its row.
    auto* start = settingsOutlinedButton(dashboardText(this, u"start_import"), _dark, nullptr);
    start->setObjectName(u"startImportButton"_s);
    connect(start, &QPushButton::clicked, this, [this] { showView(View::Providers); });
    tile(u"import_memory"_s, u"import_memory_desc"_s, start);
    auto* done = settingsFilledButton(dashboardText(this, u"done"), view);
    done->setObjectName(u"doneButton"_s);
    connect(done, &QPushButton::clicked, this, [this] { ModalService::close(this); });
    col->addWidget(done);
    return view;
}

QWidget* MemoryPreferencesModal::buildProviders() {
    auto* view = new QWidget;
    view->setObjectName(u"providers_view"_s);
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(header(u"select_ai_provider"_s, u"select_ai_provider_desc"_s, view, true));
    // Each card captures only its index and reads providers()[i] when tapped; the list is static,
    // so the element stays valid.
    for (int i = 0; i < providers().size(); ++i) {
        const Provider& p = providers()[i];
        auto* card = new TapRow([this, i] { _startImport(providers()[i]); }, view);
        card->setObjectName(u"providerCard_"_s + p.key);
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(u"#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }"_s.arg(
            card->objectName(), _dark ? u"rgba(255,255,255,0.04)"_s : u"#FFFFFF"_s,
            _dark ? u"#1E293B"_s : u"#E5E7EB"_s));
        auto* h = new QHBoxLayout(card);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(12);
        auto* circle = new QWidget(card);
        circle->setFixedSize(38, 38);
        circle->setAttribute(Qt::WA_StyledBackground);
        circle->setStyleSheet(u"background: rgba(50,126,250,0.12); border-radius: 19px;"_s);
        auto* icon = new kit::SvgIcon(p.icon, QColor::fromRgba(kSettingsPrimary), 18, circle);
        // The circle has no layout, so the icon is placed by hand: (38 − 18) / 2 = 10 centres the
        // 18-pixel icon in the 38-pixel circle.
        icon->move(10, 10);
        h->addWidget(circle);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = settingsLabel(p.title, 14, 700, card);
        title->setStyleSheet(settingsTitleStyle(_dark));
        auto* desc = settingsLabel(p.description, 12, 400, card);
        desc->setStyleSheet(settingsMutedStyle(_dark));
        texts->addWidget(title);
        texts->addWidget(desc);
        h->addLayout(texts, 1);
        col->addWidget(card);
    }
    return view;
}

QWidget* MemoryPreferencesModal::buildImporting() {
    auto* view = new QWidget;
    view->setObjectName(u"importing_view"_s);
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    // Starts empty; _startImport fills it with the provider's title for each import.
    _importingTitle = settingsLabel({}, 17, 700, view);
    _importingTitle->setObjectName(u"importingTitle"_s);
    _importingTitle->setStyleSheet(settingsTitleStyle(_dark));
    head->addWidget(_importingTitle, 1);
    head->addWidget(new kit::ProgressRing(18, 2, QColor::fromRgb(kSettingsPrimary), view));
    col->addLayout(head);
    auto* desc = settingsLabel(dashboardText(this, u"importing_desc"), 13, 400, view);
    desc->setStyleSheet(settingsMutedStyle(_dark));
    col->addWidget(desc);
    // Built with all five captions; refreshSteps passes it _currentStep.
    _stepList = new SettingsStepList(MemoryPreferencesModal::steps(), _dark, view);
    col->addWidget(_stepList);
    return view;
}

QWidget* MemoryPreferencesModal::buildSuccess() {
    auto* view = new QWidget;
    view->setObjectName(u"success_view"_s);
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(12);
    col->addWidget(new kit::SvgIcon(u":/svgs/icons/check_circle.svg"_s, QColor(0x12, 0xB7, 0x6A), 48, view), 0,
                   Qt::AlignHCenter);
    auto* title = settingsLabel(dashboardText(this, u"import_success_title"), 18, 700, view);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(settingsTitleStyle(_dark));
    col->addWidget(title);
    // Filled by _startImport only after an import succeeds.
    _successText = settingsLabel({}, 13, 400, view);
    _successText->setObjectName(u"importSuccessText"_s);
    _successText->setAlignment(Qt::AlignCenter);
    _successText->setStyleSheet(settingsMutedStyle(_dark));
    col->addWidget(_successText);
    auto* finish = settingsFilledButton(dashboardText(this, u"finish"), view);
    finish->setObjectName(u"finishButton"_s);
    // Clears the remembered provider and returns to the main view; the sheet stays open.
    connect(finish, &QPushButton::clicked, this, [this] {
        _provider.clear();
        showView(View::Main);
    });
    col->addWidget(finish);
    return view;
}

void MemoryPreferencesModal::showView(View view) {
    // Asking for the shown view does nothing. The old view is read before _view changes, so the
    // cross-fade runs from the shown view to the new one.
    if (view == _view) return;
    QWidget* from = _views[int(_view)];
    QWidget* to = _views[int(view)];
    _view = view;
    _stack->setCurrentWidget(to);
    settingsCrossFade(from, to);
}

void MemoryPreferencesModal::refreshSteps() { _stepList->setCurrent(_currentStep); }

void MemoryPreferencesModal::_toggle(const QString& key, bool value) {
    (key == u"searchReferenceChats"_s ? _searchReferenceChats : _rememberChats) = value;
    if (_onChange) _onChange(key, value);
    // The key is sent unchanged as the profile field name, so it must match the field the profile
    // stores.
    kit::detach([](MemoryPreferencesModal* sheet, QString key, bool value) -> QCoro::Task<> {
        auto alive = kit::alive(sheet);
        try {
            const QVariantMap fields{{key, value}};
            co_await AuthService::updateUser(fields);
        } catch (...) {
            // A write that did not reach the profile is said, as for the page's own switch.
            const QString error = kit::Error::current().text();
            if (alive) ToastService::show(sheet, error, std::nullopt, ToastType::error);
        }
    }(this, key, value));
}

void MemoryPreferencesModal::_startImport(const Provider& provider) {
    // The sheet and a copy of the provider are coroutine parameters, so they stay in the frame
    // across each suspension.
    kit::detach([](MemoryPreferencesModal* sheet, Provider provider) -> QCoro::Task<> {
        auto alive = kit::alive(sheet);
        namespace fsel = plugins::file_selector;
        QString path;
        try {
            fsel::DialogOptions options;
            options.title = provider.title;
            // Only a provider with the ZIP flag adds zip to the picker filter; the others accept
            // JSON and text.
            if (provider.acceptsZip) options.filters = {{u"JSON, text or ZIP"_s, {u"json"_s, u"txt"_s, u"zip"_s}}};
            else options.filters = {{u"JSON or text"_s, {u"json"_s, u"txt"_s}}};
            // A picker error raises a toast and stops before any view or step changes.
            path = co_await fsel::FileSelector::openFile(options);
        } catch (...) {
            const QString error = kit::Error::current().text();
            if (alive) ToastService::show(sheet, u"Error picking file: "_s + error, std::nullopt, ToastType::error);
            co_return;
        }
        if (!alive || path.isEmpty()) co_return;   // a cancelled picker changes nothing
        sheet->_provider = provider.title;
        // Step 0 is set and drawn before the importing view appears, so progress from an earlier
        // import never shows.
        sheet->_currentStep = 0;
        sheet->_importingTitle->setText(fill(dashboardText(sheet, u"importing_provider"), u"{provider}"_s, provider.title));
        sheet->refreshSteps();
        sheet->showView(View::Importing);
        try {
            sheet->_currentStep = 1;
            sheet->refreshSteps();
            // Step 1 covers reading the file, which runs in the background. The sheet is checked
            // again afterwards because it may have closed while reading.
            auto reading = data_import::readInBackground(path);
            const data_import::Content content = co_await reading;
            if (!alive) co_return;
            sheet->_currentStep = 2;
            sheet->refreshSteps();
            // Sent as it is, without the device's session: the backend parses and stores it in one call.
            const QVariantMap payload{{u"provider"_s, provider.key},
                                      {u"filename"_s, content.filename},
                                      {u"content"_s, content.text}};
            // Called with a message before the backend function is looked up; if it throws, the
            // catch below treats it like any other failure.
            requireHost("the backend functions are not connected");
            const auto callable = FunctionService::functions().httpsCallable(u"importAIData"_s);
            co_await callable.call(payload);
            if (!alive) co_return;
            // The list's size, 5, is one past the last step index and is set only after the
            // backend call returns; the half-second delay holds that state before the success
            // view.
            sheet->_currentStep = int(steps().size());
            sheet->refreshSteps();
            co_await kit::delay(500);
            if (!alive) co_return;
            sheet->_successText->setText(fill(dashboardText(sheet, u"import_success_desc"), u"{provider}"_s, provider.title));
            sheet->showView(View::Success);
        } catch (...) {
            // The error text is read before the guard is tested. On failure the provider is
            // cleared, the sheet goes back to the provider list and shows the error. The step
            // state stays until the next import resets it to 0.
            const QString error = kit::Error::current().text();
            if (!alive) co_return;
            sheet->_provider.clear();
            sheet->showView(View::Providers);
            ToastService::show(sheet, error, std::nullopt, ToastType::error);
        }
    }(this, provider));
}
