/*
 * Builds the language sheet that an app bar hook opens: a search field over two lists, the user's
 * active languages and the offered ones not yet active, each row a tap target with an add or
 * remove button. The offered list is the global catalogue, or the built-in list while the
 * catalogue is empty; the active list and the current code come from the user document, and a
 * change to either provider, or to the search text, rebuilds every row. Tapping a row switches the
 * app locale at once and then saves the choice; the add and remove buttons only save, and the
 * rebuild follows from the user document. The pure helpers (shownLists, removalUpdate) hold the
 * list rules apart from the widgets.
 */
#include "app/components/language/language_picker.h"

#include "app/components/chat/vorn_app_bar.h"
#include "app/theme/scroll_bar_look.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/global_service.h"
#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "app/theme/responsive.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/state/provider_container.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/frosted_glass.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/svg_icon.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Debug output only goes here, for a failed save of a selected language.
Q_LOGGING_CATEGORY(lcPicker, "vornix.language.picker")

const QColor kBrand(0x32, 0x7E, 0xFA);

// Makes one built-in entry from UTF-16 literals; any other field of the model keeps its default.
LanguageModel builtIn(const char16_t* name, const char16_t* country, const char16_t* code) {
    LanguageModel l;
    l.name = QString::fromUtf16(name);
    l.countryCode = QString::fromUtf16(country);
    l.languageCode = QString::fromUtf16(code);
    return l;
}

// Two entries count as the same language by code alone, so the same code under another name or
// country is still a duplicate.
bool sameLanguage(const LanguageModel& a, const LanguageModel& b) { return a.languageCode == b.languageCode; }

// The query must already be lower case (the search field lowers it). It is matched against the
// name and the country code, not the language code: "ng" matches English by name and Yoruba, Hausa
// and Igbo by their country "NG".
bool matches(const LanguageModel& l, const QString& query) {
    if (query.isEmpty()) return true;
    return l.name.value_or(QString()).toLower().contains(query) || l.countryCode.value_or(QString()).toLower().contains(query);
}

// The user document fields sent when a language is selected: the current code plus the whole
// active list.
QVariantMap selectUpdate(const QString& code, const QList<LanguageModel>& active) {
    return {{u"language"_s, code}, {u"availableLanguages"_s, LanguageModel::toJSONList(active)}};
}

QVariantMap activeUpdate(const QList<LanguageModel>& active) {
    return {{u"availableLanguages"_s, LanguageModel::toJSONList(active)}};
}

// A plain-text label, so a name is never read as rich text; size is in pixels and colour goes
// through the palette.
QLabel* text(const QString& s, int px, QFont::Weight weight, const QColor& colour) {
    auto* l = new QLabel(s);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}

// A whole-row tap target: a press and release inside it selects.
class PickerRow : public QWidget {
public:
    // Translucent so that a row not highlighted shows the panel behind it; only the highlighted
    // row paints anything.
    PickerRow(std::function<void()> onTap, bool highlighted, QWidget* parent = nullptr)
        : QWidget(parent), _onTap(std::move(onTap)), _highlighted(highlighted) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!_highlighted) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = kBrand;
        fill.setAlphaF(0.12);
        p.setPen(QPen(kBrand, 1));
        p.setBrush(fill);
        // The half-pixel inset puts the 1-pixel border on whole pixels instead of blurring it
        // across two.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Only a left release still inside the row taps, so a press that is dragged out of the row
        // does nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
    bool _highlighted;
};

}  // namespace

const QList<LanguageModel>& LanguagePicker::defaultLanguages() {
    // Built once on first call and shared by every picker; it is the offered list while the global
    // catalogue is empty.
    static const QList<LanguageModel> languages{
        builtIn(u"English", u"GBR", u"en"),   builtIn(u"Yoruba", u"NG", u"yo"),   builtIn(u"Hausa", u"NG", u"ha"),
        builtIn(u"Igbo", u"NG", u"ig"),       builtIn(u"Swahili", u"KEN", u"sw"), builtIn(u"French", u"FRA", u"fr"),
        builtIn(u"Spanish", u"ES", u"es"),    builtIn(u"Portuguese", u"POR", u"pt"), builtIn(u"Arabic", u"SAU", u"ar"),
        builtIn(u"Amharic", u"ETH", u"am"),   builtIn(u"Zulu", u"ZAF", u"zu"),    builtIn(u"German", u"DEU", u"de"),
        builtIn(u"Russian", u"RUS", u"ru"),   builtIn(u"Chinese", u"CHN", u"zh"), builtIn(u"Japanese", u"JPN", u"ja"),
        builtIn(u"Italian", u"ITA", u"it")};
    return languages;
}

// Active entries keep their own order and are shown even when the offered list lacks them; offered
// entries appear only when no active one has their code. Example: offered en, fr, es, active fr,
// query "" gives active [fr] and available [en, es]; query "sp" gives active [] and available
// [es].
LanguagePicker::Lists LanguagePicker::shownLists(const QList<LanguageModel>& offered, const QList<LanguageModel>& active,
                                                 const QString& query) {
    Lists lists;
    for (const LanguageModel& l : active)
        if (matches(l, query)) lists.active << l;
    for (const LanguageModel& l : offered) {
        if (!matches(l, query)) continue;
        const bool isActive = std::any_of(active.begin(), active.end(), [&](const LanguageModel& a) { return sameLanguage(a, l); });
        if (!isActive) lists.available << l;
    }
    return lists;
}

QVariantMap LanguagePicker::removalUpdate(const QList<LanguageModel>& active, const LanguageModel& removed,
                                          const QString& currentCode, const QList<LanguageModel>& offered) {
    // Every active entry with the removed code goes, not just the first, and the order of the rest
    // is kept.
    QList<LanguageModel> remaining;
    for (const LanguageModel& l : active)
        if (!sameLanguage(l, removed)) remaining << l;
    QVariantMap update = activeUpdate(remaining);
    // The current language only changes when the removed one was current: next is the first
    // remaining active language, then English if offered, then the first offered. Example: active
    // [fr], current fr, remove fr with the built-ins offered gives "language": "en"; with nothing
    // offered it gives a null value.
    if (removed.languageCode.value_or(QString()) == currentCode) {
        std::optional<QString> next;
        if (!remaining.isEmpty()) {
            next = remaining.first().languageCode;
        } else {
            for (const LanguageModel& l : offered)
                if (l.languageCode == u"en"_s) {
                    next = l.languageCode;
                    break;
                }
            if (!next && !offered.isEmpty()) next = offered.first().languageCode;
        }
        // Left out when the removed language was not current, so the saved current code stays as
        // it is.
        update.insert(u"language"_s, next ? QVariant(*next) : QVariant());
    }
    return update;
}

// The frosted backdrop is made with the widget so that paintEvent can draw it behind the fill.
LanguagePicker::LanguagePicker(bool isDark, QWidget* parent)
    : QWidget(parent), _dark(isDark), _frost(new kit::FrostedBackdrop(this, kBlurRadius)) {
    setObjectName(u"LanguagePicker"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    const QColor fg = _dark ? QColor(0xF1, 0xF5, 0xF9) : QColor(0x0F, 0x13, 0x1A);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    // The drag handle is shown only in the narrow layout (see resizeEvent).
    _handle = new QWidget;
    _handle->setFixedSize(36, 4);
    _handle->setStyleSheet(_dark ? u"background: #334155; border-radius: 2px;"_s : u"background: #CBD5E1; border-radius: 2px;"_s);
    column->addWidget(_handle, 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout;
    header->addWidget(text(dashboardText(this, u"app_language"), 16, QFont::Bold, fg), 1);
    auto* closeButton = new QToolButton;
    closeButton->setObjectName(u"PickerClose"_s);
    closeButton->setText(u"\u2715"_s);
    closeButton->setAutoRaise(true);
    closeButton->setAccessibleName(u"Close"_s);
    // Closing goes through the modal service, like the close after a selection.
    connect(closeButton, &QToolButton::clicked, this, [this] { close(); });
    header->addWidget(closeButton);
    column->addLayout(header);

    _search = new QLineEdit;
    _search->setObjectName(u"PickerSearch"_s);
    _search->setPlaceholderText(dashboardText(this, u"search_languages"));
    QAction* searchMark = _search->addAction(
        QIcon(kit::SvgIcon::render(u":/svgs/dashboard/search.svg"_s, {18, 18}, QColor(0x94, 0xA3, 0xB8), devicePixelRatioF())),
        QLineEdit::LeadingPosition);
    searchMark->setObjectName(u"PickerSearchIcon"_s);
    _search->setStyleSheet(u"QLineEdit { border: none; border-radius: 12px; padding: 10px 12px; background: %1; color: %2; }"_s.arg(
        _dark ? u"#1E293B"_s : u"#F3F4F6"_s, fg.name()));
    column->addWidget(_search);
    // The query is lowered once here, which matches() relies on, and each keystroke rebuilds all
    // rows.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        _query = t.toLower();
        rebuild();
    });

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel shows through; the scroll bar is a thin handle only.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    applyScrollBarLook(scroll->verticalScrollBar());
    _list = new QWidget;
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(6);
    scroll->setWidget(_list);
    _scroll = scroll;
    column->addWidget(scroll, 1);

    // Either provider changing (catalogue loaded, languages saved) redraws the lists with the new
    // data.
    kit::watch(this, globalLanguages, [this] { rebuild(); });
    kit::watch(this, userDocStreamProvider, [this] { rebuild(); });
    rebuild();
    // The fetch waits for the event loop, after the constructor has returned and the picker has
    // been placed.
    QTimer::singleShot(0, this, [this] { kit::detach(fetchCatalogue()); });
}

QList<LanguageModel> LanguagePicker::offered() const {
    const QList<LanguageModel>& catalogue = globalLanguages().value();
    // An empty catalogue means not yet loaded or loaded empty; both fall back to the built-ins.
    return catalogue.isEmpty() ? defaultLanguages() : catalogue;
}

QList<LanguageModel> LanguagePicker::active() const {
    const auto& value = userDocStreamProvider().value();
    // With no user document yet, or an empty one, nothing is active.
    if (!value.hasValue() || !value.value()) return {};
    return value.value()->availableLanguages.value_or(QList<LanguageModel>());
}

QString LanguagePicker::currentCode() const {
    const auto& value = userDocStreamProvider().value();
    // English is assumed as the current language when the document or its language field is
    // missing.
    if (!value.hasValue() || !value.value()) return u"en"_s;
    return value.value()->language.value_or(u"en"_s);
}

QCoro::Task<> LanguagePicker::fetchCatalogue() {
    // Only one fetch is needed per app run; once a catalogue is set later pickers skip the
    // request.
    if (!globalLanguages().value().isEmpty()) co_return;
    auto alive = kit::alive(this);
    try {
        const QList<LanguageModel> languages = co_await GlobalService::getLanguages();
        // An empty answer is not stored, so the built-ins remain; the alive check drops the result
        // if the picker went away during the request.
        if (alive && !languages.isEmpty()) globalLanguages().set(languages);
    } catch (...) {
        // The built-ins stay on show.
    }
}

// Only language rows carry a colon in their name ("active:fr", "available:en"); headings and the
// empty-state label have none.
QStringList LanguagePicker::rowNames() const {
    QStringList out;
    for (int i = 0; i < _rows->count(); ++i)
        if (const QWidget* w = _rows->itemAt(i)->widget(); w && w->objectName().contains(u':')) out << w->objectName();
    return out;
}

void LanguagePicker::rebuild() {
    // takeAt(0) also removes the spacings and the stretch, which have no widget and are freed with
    // their item; deleting an item leaves its widget alone, hence the separate deleteLater.
    while (QLayoutItem* item = _rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A tap may be running inside this row: it goes once the event is over.
            w->hide();
            // The old row lives on until deleteLater runs; with its name cleared it no longer
            // shows up as a language row by name.
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    const QColor fg = _dark ? QColor(0xF1, 0xF5, 0xF9) : QColor(0x0F, 0x13, 0x1A);
    const QColor grey(0x94, 0xA3, 0xB8);
    const Lists lists = shownLists(offered(), active(), _query);
    const QString current = currentCode();
    auto heading = [&](const QString& s) {
        QLabel* h = text(s, 10, QFont::Bold, grey);
        QFont f = h->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        h->setFont(f);
        kit::alignToReadingSide(h);
        _rows->addWidget(h);
    };
    auto row = [&](const LanguageModel& language, bool isActive) {
        const QString code = language.languageCode.value_or(QString());
        // Only an active row for the current code is highlighted; an available row never is, even
        // when it has that code.
        const bool highlighted = isActive && code == current;
        // The row keeps its own copy of the language, so it stays valid whatever rebuild does to
        // the lists.
        auto* r = new PickerRow([this, language] { kit::detach(_handleLanguageSelect(language)); }, highlighted, _list);
        r->setObjectName((isActive ? u"active:"_s : u"available:"_s) + code);
        auto* h = new QHBoxLayout(r);
        h->setContentsMargins(10, 8, 10, 8);
        h->setSpacing(12);
        QLabel* badge = text(language.countryCode.value_or(QString()).toUpper(), 8, QFont::Bold, highlighted ? kBrand : fg);
        badge->setMinimumWidth(34);  // the names line up whatever the code's length
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(u"background: %1; border-radius: 4px; padding: 2px 5px;"_s.arg(_dark ? u"#1E293B"_s : u"#F3F4F6"_s));
        h->addWidget(badge);
        // One line, cut with "…" when the name is longer than the room.
        auto* name = new kit::ElidedLabel(language.name.value_or(QString()));
        name->setTextFormat(Qt::PlainText);
        QFont nameFont = name->font();
        nameFont.setPixelSize(13);
        nameFont.setWeight(QFont::Medium);
        name->setFont(nameFont);
        QPalette namePalette = name->palette();
        namePalette.setColor(QPalette::WindowText, highlighted ? kBrand : fg);
        name->setPalette(namePalette);
        name->setMinimumWidth(0);
        // Ignored width lets the name shrink and elide instead of widening the row past the sheet.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        kit::alignToReadingSide(name);   // next to the badge whichever way the name itself runs
        h->addWidget(name, 1);
        auto* button = new QToolButton(r);
        button->setAutoRaise(true);
        button->setText(isActive ? u"\u2715"_s : u"+"_s);
        button->setObjectName(isActive ? u"remove"_s : u"add"_s);
        button->setStyleSheet(isActive ? u"color: #94A3B8;"_s : u"color: #327EFA; font-weight: 700;"_s);
        // The button takes its own clicks, so adding or removing does not also select the row.
        connect(button, &QToolButton::clicked, this, [this, language, isActive] {
            kit::detach(isActive ? _handleRemoveLanguage(language) : _handleAddLanguage(language));
        });
        h->addWidget(button);
        _rows->addWidget(r);
    };
    if (!lists.active.isEmpty()) {
        heading(u"ACTIVE LANGUAGES"_s);
        for (const LanguageModel& l : lists.active) row(l, true);
    }
    // The gap between sections only appears when both are shown.
    if (!lists.active.isEmpty() && !lists.available.isEmpty()) _rows->addSpacing(18);
    if (!lists.available.isEmpty()) {
        heading(u"AVAILABLE LANGUAGES"_s);
        for (const LanguageModel& l : lists.available) row(l, false);
    }
    // Reached when the query matches nothing, or when there are no active languages and nothing
    // offered.
    if (lists.active.isEmpty() && lists.available.isEmpty()) {
        _rows->addSpacing(36);
        QLabel* none = text(u"No languages found"_s, 13, QFont::Normal, grey);
        none->setAlignment(Qt::AlignCenter);
        _rows->addWidget(none);
        _rows->addSpacing(36);
    }
    // The stretch keeps few rows at the top of the scroll area instead of spread over it.
    _rows->addStretch(1);
}

void LanguagePicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = Responsive::isWide(this);
    _handle->setVisible(!wide);
    // Narrow: the list may take a fixed share of the window's height, so the sheet grows with the
    // window.
    const int maxList = wide ? kWideListHeight : qRound(window()->height() * kNarrowListShare);
    _scroll->setMaximumHeight(maxList);
    // Wide: 20 at the sides and 24 below; narrow: the sheet keeps 24 below the content.
    layout()->setContentsMargins(20, wide ? 20 : 12, 20, 24);
}

void LanguagePicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool wide = Responsive::isWide(this);
    QPainterPath path;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Wide: a card rounded on all corners. Narrow: a bottom sheet, the rounded rect joined with a
    // square rect from 24 down, so only the top corners stay round.
    if (wide) {
        path.addRoundedRect(r, 20, 20);
    } else {
        path.addRoundedRect(r, 24, 24);
        path.addRect(r.adjusted(0, 24, 0, 0));
        path = path.simplified();
    }
    // Frost first, then a nearly opaque fill, then the border, all clipped to the same path.
    _frost->paint(p, path);
    QColor fill = _dark ? QColor(0x13, 0x17, 0x20) : QColor(Qt::white);
    fill.setAlphaF(_dark ? 0.925 : 0.95);
    p.fillPath(path, fill);
    QColor border = _dark ? QColor(0x1E, 0x29, 0x3B) : QColor(0xE5, 0xE7, 0xEB);
    border.setAlphaF(_dark ? 0.5 : 0.2);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

void LanguagePicker::close() { ModalService::close(this); }

QCoro::Task<> LanguagePicker::_handleLanguageSelect(LanguageModel language) {
    auto alive = kit::alive(this);
    // The window is taken before any await: the picker is closed before the toast, which is shown
    // on this window.
    QWidget* context = window();
    try {
        const QString code = language.languageCode.value_or(QString());
        // The app switches language locally before the save, so it changes even for guests or when
        // the save fails.
        if (!code.isEmpty()) appLocaleProvider().setLocaleFromCode(code);
        const auto user = AuthService::getUser();
        // Only a signed-in, non-anonymous user has a document to save to.
        if (user && !user->isAnonymous) {
            QList<LanguageModel> list = active();
            // A language picked from the available list joins the active list in the same update.
            if (std::none_of(list.begin(), list.end(), [&](const LanguageModel& l) { return sameLanguage(l, language); }))
                list << language;
            const QVariantMap update = selectUpdate(code, list);
            try {
                co_await AuthService::updateUser(update);
            } catch (...) {
                // A failed save is only logged; the sheet still closes and the success toast still
                // shows.
                qCDebug(lcPicker).noquote() << "AuthService.updateUser language error: " + kit::Error::current().text();
            }
        }
        // Nothing is touched after an await if the picker has been destroyed in the meantime.
        if (!alive) co_return;
        close();
        ToastService::show(context, u"Language switched to "_s + language.name.value_or(QString()) + u"!"_s, std::nullopt,
                           ToastType::success);
    } catch (...) {
        const QString error = kit::Error::current().text();
        if (alive) ToastService::show(context, u"Error changing language: "_s + error, std::nullopt, ToastType::error);
    }
}

QCoro::Task<> LanguagePicker::_handleAddLanguage(LanguageModel language) {
    auto alive = kit::alive(this);
    // The update is built before the await from the list as it is now; it appends without a
    // duplicate check, as only available rows offer "+".
    const QVariantMap update = activeUpdate(active() << language);
    try {
        co_await AuthService::updateUser(update);
    } catch (...) {
        const QString error = kit::Error::current().text();
        if (alive) ToastService::show(this, u"Error adding language: "_s + error, std::nullopt, ToastType::error);
        // On failure nothing is sent again; the lists stay as the user document has them.
        co_return;
    }
    if (alive)
        ToastService::show(this, u"Added "_s + language.name.value_or(QString()) + u" to active languages"_s, std::nullopt,
                           ToastType::success);
}

QCoro::Task<> LanguagePicker::_handleRemoveLanguage(LanguageModel language) {
    auto alive = kit::alive(this);
    // Built before the await from the current active list, code and offered list; see
    // removalUpdate for the choice of the next current language.
    const QVariantMap update = removalUpdate(active(), language, currentCode(), offered());
    try {
        co_await AuthService::updateUser(update);
    } catch (...) {
        const QString error = kit::Error::current().text();
        if (alive) ToastService::show(this, u"Error removing language: "_s + error, std::nullopt, ToastType::error);
        co_return;
    }
    if (alive)
        ToastService::show(this, u"Removed "_s + language.name.value_or(QString()) + u" from active languages"_s,
                           std::nullopt, ToastType::success);
}

void LanguagePicker::install() {
    // Each call of the hook makes a new picker in the theme the app bar passes.
    VornAppBar::hooks().languagePicker = [](bool isDark) -> QWidget* { return new LanguagePicker(isDark); };
}
