/*
 * Runs the general settings page, which has a profile picture with upload progress, auto-saved
 * name, nickname and custom-occupation fields, an occupation menu, two notification switches and
 * three theme previews. Fields are filled from userDocStreamProvider only once, with _filling set
 * so the fill is not saved back. After that, typing collects in _pending and is written after a
 * pause, while menu, switch and avatar changes are written at once by detached coroutines. Each
 * successful write invalidates userDocStreamProvider. Upload snapshots feed _uploadProgress and
 * _uploadStatus, which refreshUpload shows on the status label and UploadBar, and the theme
 * previews follow themeProvider.
 */
#include "app/pages/settings/general_settings.h"

#include "app/theme/scroll_bar_look.h"
#include "app/theme/menu_look.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_input.h"
#include "app/pages/settings/settings_controls.h"
#include "app/providers/providers.h"
#include "app/services/analytics_service.h"
#include "app/services/auth_service.h"
#include "app/services/fcm_service.h"
#include "app/services/storage_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/widgets/cached_network_image.h"
#include "kit/widgets/svg_icon.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "plugins/image_picker/client/image_picker.h"
#include "plugins/storage/client/upload_task.h"

#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

// Debug output for failed saves goes to this category; logLine below prints the message without
// quotes.
Q_LOGGING_CATEGORY(lcGeneralSettings, "vornix.settings.general")

namespace {

constexpr QRgb kPrimary = kSettingsPrimary;

void logLine(const QString& line) { qCDebug(lcGeneralSettings).noquote() << line; }

// Only the System preview asks this, so its miniature follows the desktop rather than the app's
// chosen mode.
bool systemIsDark() { return AppTheme::desktopIsDark(); }

}  // namespace

// The picture in a primary-bordered circle, or the name's initial when there is none.
class GeneralAvatar : public QWidget {
public:
    explicit GeneralAvatar(QWidget* parent) : QWidget(parent) {
        // The picture is inset 2 px on each side to leave room for the 2-px border, and a radius
        // of 43 (half of 86) turns it into a circle.
        setFixedSize(90, 90);
        _image = new kit::CachedNetworkImage(this);
        _image->setGeometry(2, 2, 86, 86);
        _image->setRadius(43);
        _image->setFit(kit::CachedNetworkImage::Fit::Cover);
        _image->hide();
    }
    // An empty avatar hides the picture so paintEvent draws the initial instead. The source is set
    // only when it differs, so a repeated profile update does not reload the same address.
    void set(const QString& avatar, const QString& initial) {
        _initial = initial;
        _image->setVisible(!avatar.isEmpty());
        if (!avatar.isEmpty() && _image->source() != avatar) _image->setSource(avatar);
        setAccessibleName(avatar.isEmpty() ? initial : avatar);
        update();
    }
    QString initial() const { return _initial; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(kPrimary), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        // The border is drawn in both cases; the initial is drawn only when no picture covers the
        // middle.
        if (_image->isVisible()) return;
        p.setFont(settingsFont(32, 700));
        p.setPen(QColor::fromRgba(kPrimary));
        p.drawText(rect(), Qt::AlignCenter, _initial);
    }

private:
    kit::CachedNetworkImage* _image;
    QString _initial;
};

// 200 x 6 with rounded ends: the share sent, or a band that runs to and fro while the total is unknown.
class UploadBar : public QWidget {
public:
    explicit UploadBar(QWidget* parent) : QWidget(parent) {
        setFixedSize(200, 6);
        // One sweep of the busy band takes 1200 ms and repeats until a known share arrives.
        _busy.setDuration(1200);
        _busy.setRepeating(true);
        connect(&_busy, &kit::Animation::valueChanged, this, [this] { update(); });
        _busy.runOnlyWhileSeen(this);  // runs only while it can be seen
    }
    // A known share stops the band. An unknown share starts it only if it is not already running,
    // so repeated unknown snapshots do not restart the sweep.
    void set(std::optional<double> share) {
        _share = share;
        if (share) _busy.stop();
        else if (!_busy.isRunning()) _busy.forward();
        update();
    }
    bool busy() const { return !_share.has_value(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor track = QColor::fromRgba(kPrimary);
        // The track is the primary colour at 18 % opacity, and the filled part uses the full
        // colour.
        track.setAlphaF(0.18);
        QPainterPath whole;
        whole.addRoundedRect(QRectF(rect()), 3, 3);
        p.fillPath(whole, track);
        QRectF part;
        if (_share) {
            // The share is clamped before scaling; for example, 0.5 on the 200-px bar fills 100
            // px.
            part = QRectF(0, 0, width() * std::clamp(*_share, 0.0, 1.0), height());
        } else {
            // The band is 30 % of the width (60 px). Its left edge is (200 + 60) * value - 60, so
            // at 0 it sits fully left of the bar, at 1 fully right, and at 0.5 it starts at 70.
            // The intersection clips it to the bar.
            const double w = width() * 0.3;
            part = QRectF((width() + w) * _busy.value() - w, 0, w, height()).intersected(QRectF(rect()));
        }
        // A share of 0, or a band lying wholly outside the bar, leaves nothing to fill.
        if (part.width() <= 0) return;
        QPainterPath bar;
        bar.addRoundedRect(part, 3, 3);
        p.fillPath(bar, QColor::fromRgba(kPrimary));
    }

private:
    // Starting at 0.0 rather than nullopt makes a new bar show an empty track instead of the
    // moving band.
    std::optional<double> _share = 0.0;
    kit::Animation _busy;
};

// A miniature conversation in one mode's colours; the chosen one has a primary border and a glow.
class ThemePreview : public QWidget {
public:
    ThemePreview(ThemeMode mode, QString label, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _mode(mode), _label(std::move(label)), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // 120 px for the card and its glow, plus 30 px for the label drawn below it.
        setMinimumHeight(120 + 30);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(_label);
        _anim.setDuration(200);
        connect(&_anim, &kit::Animation::valueChanged, this, [this] { update(); });
    }
    ThemeMode mode() const { return _mode; }
    bool selected() const { return _selected; }
    // An animated call that changes nothing returns early. A non-animated call always jumps the
    // animation to 0 or 1, which is how the constructor sets the first selection.
    void setSelected(bool selected, bool animate) {
        if (selected == _selected && animate) return;
        _selected = selected;
        if (!animate) _anim.setValue(selected ? 1 : 0);
        else if (selected) _anim.forward();
        else _anim.reverse();
        update();
    }
    void setPageDark(bool dark) {
        _pageDark = dark;
        update();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The tap fires only for a left-button release that ends inside the preview, so dragging
        // off it cancels.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = _anim.value();
        // The card's colours come from the preview's own mode. The border and label instead use
        // _pageDark, which follows the page.
        const bool dark = _mode == ThemeMode::Dark || (_mode == ThemeMode::System && systemIsDark());
        const QRectF card = QRectF(4, 4, width() - 8, 120 - 8);
        const QColor primary = QColor::fromRgba(kPrimary);
        // Four rounded rects, grown outward by 4 down to 1 px, are each filled at 6 % * t opacity.
        // Where they overlap near the card the glow is stronger, and the card fill then covers the
        // inside.
        if (t > 0) {   // the soft glow
            for (int i = 4; i >= 1; --i) {
                QColor g = primary;
                g.setAlphaF(0.06 * t);
                QPainterPath glow;
                glow.addRoundedRect(card.adjusted(-i, -i, i, i), 14 + i, 14 + i);
                p.fillPath(glow, g);
            }
        }
        QPainterPath box;
        box.addRoundedRect(card, 14, 14);
        p.fillPath(box, dark ? QColor::fromRgba(0xFF0F172A) : QColor::fromRgba(0xFFF1F5F9));
        const QColor grey = dark ? QColor(0x33, 0x41, 0x55) : QColor(0xCB, 0xD5, 0xE1);
        auto bubble = [&](QRectF r, QColor c) {
            QPainterPath b;
            b.addRoundedRect(r, r.height() / 2, r.height() / 2);
            p.fillPath(b, c);
        };
        // The bubbles are sized as fractions of the card width, so the miniature keeps its
        // proportions as the row stretches.
        const double w = card.width();
        bubble(QRectF(card.left() + 10, card.top() + 12, w * 0.55, 12), grey);
        bubble(QRectF(card.left() + 10, card.top() + 30, w * 0.4, 12), grey);
        bubble(QRectF(card.right() - 10 - w * 0.45, card.top() + 50, w * 0.45, 14), primary);
        const QRectF input(card.left() + 8, card.bottom() - 30, w - 16, 22);
        QPainterPath bar;
        bar.addRoundedRect(input, 11, 11);
        p.fillPath(bar, dark ? QColor(0x1E, 0x29, 0x3B) : QColor(Qt::white));
        p.setBrush(primary);
        p.setPen(Qt::NoPen);
        // A 16-px primary circle at the right end of the input bar, with three white strokes
        // meeting 3 px right of its centre as an arrow.
        p.drawEllipse(QRectF(input.right() - 19, input.top() + 3, 16, 16));
        p.setPen(QPen(Qt::white, 1.5));
        const QPointF c = QRectF(input.right() - 19, input.top() + 3, 16, 16).center();
        p.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
        p.drawLine(c + QPointF(0, -3), c + QPointF(3, 0));
        p.drawLine(c + QPointF(0, 3), c + QPointF(3, 0));
        // The border: 1 neutral pixel growing into 2 primary ones.
        const QColor neutral = _pageDark ? QColor(0x47, 0x55, 0x69) : QColor(0xD1, 0xD5, 0xDB);
        // Each channel moves linearly from neutral to primary with t. For example, at t = 0.5 on a
        // light page the red value lies halfway between 0xD1 and the primary red.
        QColor border(int(neutral.red() + (primary.red() - neutral.red()) * t),
                      int(neutral.green() + (primary.green() - neutral.green()) * t),
                      int(neutral.blue() + (primary.blue() - neutral.blue()) * t));
        // The pen grows from 1 px to 2 px. The rect is inset by half the pen width so the stroke
        // stays inside the card.
        const double bw = 1 + t;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(border, bw));
        p.drawRoundedRect(card.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 14, 14);
        p.setFont(settingsFont(13, _selected ? 600 : 400));
        p.setPen(_selected ? primary : (_pageDark ? QColor(0xE2, 0xE8, 0xF0) : QColor(0x33, 0x41, 0x55)));
        // The label sits in the 24-px strip under the card, bold and in the primary colour when
        // selected.
        p.drawText(QRectF(0, 124, width(), 24), Qt::AlignCenter, _label);
    }

private:
    ThemeMode _mode;
    QString _label;
    std::function<void()> _onTap;
    bool _selected = false;
    bool _pageDark = false;
    kit::Animation _anim;
};

// The order here is the menu's item order. indexOf on this list maps a stored workType back to a
// menu index, so the list and the menu must stay in step.
const QStringList& GeneralSettings::occupations() {
    static const QStringList keys{u"product_management"_s, u"engineering"_s, u"human_resources"_s, u"finance"_s,
                                  u"marketing"_s,          u"legal"_s,       u"sales"_s,           u"operations"_s,
                                  u"data_science"_s,       u"design"_s,      u"other"_s};
    return keys;
}

// For example, sent 512 of 2048 gives a share of 0.25 and the text "… (25%)". The int cast
// truncates, so 0.999 shows 99 %. An unknown total leaves the text bare.
QString GeneralSettings::uploadStatus(const QString& transmittingText, qint64 sent, qint64 total) {
    const std::optional<double> share = uploadShare(sent, total);
    if (!share) return transmittingText;
    return transmittingText + u" ("_s + QString::number(int(*share * 100)) + u"%)"_s;
}

std::optional<double> GeneralSettings::uploadShare(qint64 sent, qint64 total) {
    // A total of zero or less counts as unknown. The clamp keeps sent > total from passing 100 %.
    if (total <= 0) return std::nullopt;
    return std::clamp(double(sent) / double(total), 0.0, 1.0);
}

GeneralSettings::GeneralSettings(QWidget* parent) : QWidget(parent) {
    setObjectName(u"GeneralSettings"_s);
    _dark = AppTheme::isDark();
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyScrollBarLook(_scroll->verticalScrollBar());
    _scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_scroll);
    _body = new QWidget;
    _scroll->setWidget(_body);
    _body->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 8, 24);
    col->setSpacing(24);

    // Profile: picture, upload status, buttons.
    auto* profile = section(u"profile"_s);
    // section always gives its box a QVBoxLayout, so this cast matches.
    auto* pl = static_cast<QVBoxLayout*>(profile->layout());
    _avatar = new GeneralAvatar(profile);
    _avatar->setObjectName(u"generalAvatar"_s);
    pl->addWidget(_avatar, 0, Qt::AlignHCenter);
    _status = settingsLabel({}, 12, 600, profile);
    _status->setObjectName(u"uploadStatus"_s);
    _status->setAlignment(Qt::AlignCenter);
    _status->setStyleSheet(u"color: #327EFA;"_s);
    pl->addWidget(_status, 0, Qt::AlignHCenter);
    _bar = new UploadBar(profile);
    _bar->setObjectName(u"uploadBar"_s);
    pl->addWidget(_bar, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    _change = new QPushButton(dashboardText(this, u"change"), profile);
    _change->setObjectName(u"changeAvatar"_s);
    _remove = new QPushButton(dashboardText(this, u"remove_txt"), profile);
    _remove->setObjectName(u"removeAvatar"_s);
    for (QPushButton* b : {_change, _remove}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(settingsFont(13, 600));
        b->setIconSize(QSize(16, 16));
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    pl->addLayout(buttons);
    col->addWidget(profile);
    connect(_change, &QPushButton::clicked, this, [this] { _pickAndUploadAvatar(); });
    connect(_remove, &QPushButton::clicked, this, [this] { _removeAvatar(); });

    // The fields.
    auto* fields = new QWidget(_body);
    auto* fl = new QVBoxLayout(fields);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(20);
    const CustomInput::Validator notBlank = [](const QString& t) { return !t.trimmed().isEmpty(); };
    // Each input's controller reports edits under its key (name, nickname, otherWork). Edits made
    // while _filling is set come from onProfile and are not saved back.
    auto field = [&](const QString& labelKey, const QString& hint, kit::TextController* controller, const QString& key) {
        CustomInput::Config c;
        c.label = dashboardText(this, labelKey);
        c.hint = hint;
        c.controller = controller;
        c.validators = {notBlank};
        auto* input = new CustomInput(c, fields);
        input->setObjectName(key + u"Field"_s);
        connect(controller, &kit::TextController::textChanged, this, [this, key](const QString& text) {
            if (!_filling) _onFieldChanged(key, text);
        });
        fl->addWidget(input);
        return input;
    };
    field(u"full_name"_s, dashboardText(this, u"enter_your_name"), &_name, u"name"_s);
    field(u"what_should_vorn_call_you"_s, dashboardText(this, u"enter_your_nickname"), &_nickname, u"nickname"_s);
    auto* occupationBox = new QWidget(fields);
    auto* ol = new QVBoxLayout(occupationBox);
    ol->setContentsMargins(0, 0, 0, 0);
    ol->setSpacing(8);
    _occupationLabel = settingsLabel(dashboardText(this, u"what_best_describes_your_work"), 14, 400, occupationBox);
    ol->addWidget(_occupationLabel);
    _occupation = new QComboBox(occupationBox);
    _occupation->setObjectName(u"occupationMenu"_s);
    _occupation->setPlaceholderText(dashboardText(this, u"select_what_best_describes_your_work"));
    _occupation->setMinimumHeight(44);
    _occupation->setFont(settingsFont(14));
    for (const QString& key : occupations())
        _occupation->addItem(dashboardText(this, key == u"other"_s ? u"other_occupation"_s : key), key);
    // With no current item the placeholder shows until a profile provides a workType.
    _occupation->setCurrentIndex(-1);
    applyMenuLook(_occupation);
    ol->addWidget(_occupation);
    fl->addWidget(occupationBox);
    // activated fires only on a user's choice. The setCurrentIndex calls in onProfile and
    // _saveOccupation therefore never trigger a save.
    connect(_occupation, &QComboBox::activated, this, [this](int index) {
        _saveOccupation(_occupation->itemData(index).toString());
    });
    // Shown only while the occupation is "other". Its text saves under otherWork, and savePending
    // also copies it into work.
    _otherField = field(u"other_occupation"_s, u"Enter your occupation"_s, &_otherWork, u"otherWork"_s);
    _otherField->hide();
    col->addWidget(fields);

    // Notifications.
    auto* notifications = section(u"notifications"_s);
    _push = new SettingsSwitch(0.8);
    _push->setObjectName(u"pushNotificationSwitch"_s);
    _email = new SettingsSwitch(0.8);
    _email->setObjectName(u"emailNotificationSwitch"_s);
    notifications->layout()->addWidget(notificationRow(u"response_completions"_s, u"response_completions_desc"_s, _push));
    notifications->layout()->addWidget(notificationRow(u"email_notifications"_s, u"email_notifications_desc"_s, _email));
    // clicked carries the switch's new state. Setting it with setChecked emits no clicked, so
    // loading the profile does not save.
    connect(_push, &QAbstractButton::clicked, this, [this](bool on) { _saveNotificationToggle(u"pushNotification"_s, on); });
    connect(_email, &QAbstractButton::clicked, this, [this](bool on) { _saveNotificationToggle(u"emailNotification"_s, on); });
    col->addWidget(notifications);

    // Theme.
    auto* theme = section(u"theme"_s);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Each key serves both as the text key for the label and as the object-name suffix.
    const std::pair<ThemeMode, const char16_t*> modes[] = {
        {ThemeMode::System, u"system"}, {ThemeMode::Dark, u"dark"}, {ThemeMode::Light, u"light"}};
    for (const auto& [mode, key] : modes) {
        const ThemeMode m = mode;
        // A tap only asks themeProvider to change. The highlight moves when the watch below calls
        // refreshTheme, not directly on tap.
        auto* preview = new ThemePreview(m, dashboardText(this, QStringView(key)), [m] { kit::detach(themeProvider().setTheme(m)); },
                                         theme);
        preview->setObjectName(u"themePreview_"_s + QString::fromUtf16(key));
        row->addWidget(preview, 1);
        _previews << preview;
    }
    static_cast<QVBoxLayout*>(theme->layout())->addLayout(row);
    col->addWidget(theme);
    col->addStretch(1);

    _skeleton = new SettingsSkeleton(this);
    // Each later profile or theme change calls these handlers again.
    kit::watch(this, userDocStreamProvider, [this] { onProfile(); });
    kit::watch(this, themeProvider, [this] { refreshTheme(); });
    // The watches only react to later changes, so the current state is applied here once.
    // applyLook comes last because it touches the buttons, skeleton and previews built above.
    onProfile();
    refreshAvatar();
    refreshUpload();
    for (ThemePreview* p : _previews) p->setSelected(p->mode() == themeProvider().state(), false);
    applyLook();
}

GeneralSettings::~GeneralSettings() {
    // Leaving the page does not lose what the fields show: a pending save goes out now.
    _debounce.stop();
    savePending();
}

QWidget* GeneralSettings::section(const QString& titleKey) {
    auto* box = new QWidget(_body);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    auto* title = settingsLabel(dashboardText(this, titleKey), 17, 700, box);
    // Titles go into _headings so applyLook can recolour them when the theme changes.
    _headings << title;
    l->addWidget(title);
    return box;
}

QWidget* GeneralSettings::notificationRow(const QString& titleKey, const QString& descKey, SettingsSwitch* toggle) {
    auto* row = new QWidget(_body);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = settingsLabel(dashboardText(this, titleKey), 14, 600, row);
    auto* desc = settingsLabel(dashboardText(this, descKey), 13, 400, row);
    _headings << title;
    // Descriptions use the muted colour in applyLook, while titles use the heading colour.
    _muted << desc;
    texts->addWidget(title);
    texts->addWidget(desc);
    h->addLayout(texts, 1);
    toggle->setParent(row);
    h->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

void GeneralSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change covers a theme switch, and a parent change covers the page being placed.
    // Both need the colours worked out again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyLook();
}

void GeneralSettings::applyLook() {
    const bool dark = AppTheme::isDark();
    _dark = dark;
    const QString text = dark ? u"color: #FFFFFF;"_s : u"color: #0F131A;"_s;
    for (QLabel* l : _headings) l->setStyleSheet(text);
    for (QLabel* l : _muted) l->setStyleSheet(dark ? u"color: #94A3B8;"_s : u"color: #64748B;"_s);
    _occupationLabel->setStyleSheet(text);
    const QString button = u"QPushButton { border: 1px solid #327EFA; border-radius: 10px; padding: 8px 16px; color: #327EFA;"
                           u" background: transparent; }"
                           u" QPushButton:disabled { border-color: %1; color: %1; }"_s.arg(dark ? u"#475569"_s : u"#CBD5E1"_s);
    _change->setStyleSheet(button);
    _remove->setStyleSheet(button);
    // The icons are rendered as pixmaps, so they are rebuilt here along with the colours.
    _change->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/dashboard/edit.svg"_s, {16, 16}, QColor::fromRgba(kPrimary), 2)));
    _remove->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/dashboard/trash.svg"_s, {16, 16}, QColor::fromRgba(kPrimary), 2)));
    _skeleton->setDark(dark);
    for (ThemePreview* p : _previews) p->setPageDark(dark);
}

void GeneralSettings::onProfile() {
    const auto& value = userDocStreamProvider().value();
    // The fields are filled only from the first profile that arrives. Later stream updates,
    // including those caused by this page's own saves, do not overwrite what the user is typing.
    if (!_loaded && value.hasValue() && value.value()) {
        const VornixUser& user = *value.value();
        _filling = true;
        _name.setText(user.name.value_or(QString()));
        _nickname.setText(user.nickname.value_or(QString()));
        _otherWork.setText(user.otherWork.value_or(QString()));
        _filling = false;
        _selectedOccupation = user.workType;
        _pushNotifications = user.pushNotification.value_or(false);
        _emailNotifications = user.emailNotification.value_or(false);
        _loaded = true;
        // A missing workType, or one not in occupations(), gives -1 and leaves the placeholder
        // showing.
        const int index = _selectedOccupation ? int(occupations().indexOf(*_selectedOccupation)) : -1;
        _occupation->setCurrentIndex(index);
        _otherField->setVisible(_selectedOccupation == u"other"_s);
        _push->setChecked(_pushNotifications);
        _email->setChecked(_emailNotifications);
    }
    // The cover stays while the first profile is on its way; no profile at all shows the empty page.
    const bool waiting = !_loaded && value.isLoading() && !value.hasValue();
    // For example, loading with no value shows the skeleton and disables the body. A value,
    // including an empty one, or a finished load ends the wait.
    _skeleton->setVisible(waiting);
    _body->setEnabled(!waiting);
    if (waiting) _skeleton->raise();
    refreshAvatar();
}

void GeneralSettings::refreshAvatar() {
    const auto& value = userDocStreamProvider().value();
    const VornixUser* user = value.hasValue() && value.value() ? &*value.value() : nullptr;
    const QString avatar = user ? user->avatar.value_or(QString()) : QString();
    const QString name = user ? user->name.value_or(QString()) : QString();
    // With no name the initial is "V"; otherwise it is the name's first character in upper case.
    _avatar->set(avatar, name.isEmpty() ? u"V"_s : name.left(1).toUpper());
    _change->setEnabled(!_uploading);
    // Both buttons are locked during an upload, and remove also needs a stored avatar.
    _remove->setEnabled(!_uploading && !avatar.isEmpty());
}

// Returns an empty string while no upload is shown, whatever text the hidden label still holds.
QString GeneralSettings::uploadStatusText() const { return _status->isVisible() ? _status->text() : QString(); }

void GeneralSettings::refreshUpload() {
    _status->setVisible(_uploading);
    _bar->setVisible(_uploading);
    // Before the first status is set, the label falls back to the "uploading_metrics" text.
    _status->setText(_uploadStatus.value_or(dashboardText(this, u"uploading_metrics")));
    // An unknown total passes nullopt, which switches the bar to its moving band.
    _bar->set(_progressKnown ? std::optional<double>(_uploadProgress) : std::nullopt);
    refreshAvatar();
}

void GeneralSettings::refreshTheme() {
    // Animated, unlike the constructor's call, so the border and glow fade between the old and new
    // choice.
    for (ThemePreview* p : _previews) p->setSelected(p->mode() == themeProvider().state(), true);
}

void GeneralSettings::_showSnackBar(const QString& message, bool isError) {
    // A page that is both hidden and without a parent shows no toast.
    if (!isVisible() && !parentWidget()) return;
    ToastService::show(this, message, std::nullopt, isError ? ToastType::error : ToastType::success);
}

void GeneralSettings::_onFieldChanged(const QString& field, const QString& text) {
    // Every field typed in since the last save is saved when typing pauses, not only the last one.
    _pending.insert(field, text);
    // Each keystroke restarts the wait. For example, editing the name and then the nickname within
    // kSaveDelayMs sends one update with both keys.
    _debounce.stop();
    // QPointer keeps the timer from calling into a page that has been deleted.
    QPointer<GeneralSettings> self(this);
    _debounce.start(kSaveDelayMs, [self] {
        if (self) self->savePending();
    });
}

void GeneralSettings::savePending() {
    if (_pending.isEmpty()) return;
    // _pending is emptied before the write starts, so typing during the write begins a new batch.
    const QMap<QString, QString> pending = std::exchange(_pending, {});
    kit::detach([](QMap<QString, QString> pending) -> QCoro::Task<> {
        // Signed out, the batch is dropped.
        if (!AuthService::getUser()) co_return;
        QVariantMap update;
        for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
            // The custom occupation text is stored under both otherWork and work.
            if (it.key() == u"otherWork"_s) update.insert(u"work"_s, it.value());
            update.insert(it.key(), it.value());   // saved as typed, not trimmed
        }
        update.insert(u"updatedAt"_s, fs::serverTimestamp());
        try {
            co_await AuthService::updateUser(update);
            // The display name changes only after the document update succeeded. A failure in
            // either step is only logged, and the batch is not put back.
            if (pending.contains(u"name"_s)) {
                const QString name = pending.value(u"name"_s);
                co_await AuthService::updateDisplayName(name);
            }
            // One analytics event is sent per saved field.
            for (const QString& field : pending.keys())
                kit::detach(AnalyticsService::logEvent(u"settings_field_updated"_s, QVariantMap{{u"field"_s, field}}));
            userDocStreamProvider().invalidate();
        } catch (...) {
            logLine(u"Error auto-saving "_s + QStringList(pending.keys()).join(u", "_s) + u": "_s + kit::Error::current().text());
        }
    }(pending));
}

void GeneralSettings::_saveOccupation(const QString& key) {
    // Signed out, the menu goes back to the last saved choice and nothing is written.
    if (!AuthService::getUser()) {
        const int index = _selectedOccupation ? int(occupations().indexOf(*_selectedOccupation)) : -1;
        _occupation->setCurrentIndex(index);
        return;
    }
    _selectedOccupation = key;
    _otherField->setVisible(key == u"other"_s);
    QString work = key;
    if (key == u"other"_s) {
        const auto& value = userDocStreamProvider().value();
        const auto stored = value.hasValue() && value.value() ? value.value()->otherWork : std::nullopt;
        // Choosing "other" writes the stored custom text as work, or the literal "other" when none
        // is stored yet.
        work = stored.value_or(u"other"_s);
    }
    kit::detach([](QString key, QString work) -> QCoro::Task<> {
        try {
            const QVariantMap fields{{u"work"_s, work}, {u"workType"_s, key}, {u"updatedAt"_s, fs::serverTimestamp()}};
            co_await AuthService::updateUser(fields);
            kit::detach(AnalyticsService::logEvent(u"settings_occupation_changed"_s, QVariantMap{{u"occupation"_s, key}}));
            userDocStreamProvider().invalidate();
        } catch (...) {
            logLine(u"Error saving occupation: "_s + kit::Error::current().text());
        }
    }(key, work));
}

void GeneralSettings::_saveNotificationToggle(const QString& field, bool value) {
    // clicked has already flipped the switch, so signed out it is set back to the old state.
    if (!AuthService::getUser()) {
        (field == u"pushNotification"_s ? _push : _email)->setChecked(!value);
        return;
    }
    (field == u"pushNotification"_s ? _pushNotifications : _emailNotifications) = value;
    kit::detach([](QString field, bool value) -> QCoro::Task<> {
        try {
            const std::optional<QString> token = co_await FCMService::getToken();
            const QVariant t = token ? QVariant(*token) : QVariant();
            // The token goes under both fcmToken and token. A missing token writes an empty
            // QVariant to both.
            const QVariantMap fields{{field, value}, {u"updatedAt"_s, fs::serverTimestamp()}, {u"fcmToken"_s, t}, {u"token"_s, t}};
            co_await AuthService::updateUser(fields);
            userDocStreamProvider().invalidate();
        } catch (...) {
            logLine(u"Error saving notification toggle: "_s + kit::Error::current().text());
        }
    }(field, value));
}

void GeneralSettings::_pickAndUploadAvatar() {
    kit::detach([](GeneralSettings* page) -> QCoro::Task<> {
        // alive tracks whether the page still exists across each co_await, and page is touched
        // only while it does.
        auto alive = kit::alive(page);
        const std::optional<plugins::auth::User> user = AuthService::getUser();
        if (!user) {
            page->_showSnackBar(dashboardText(page, u"please_sign_in_first"), true);
            co_return;
        }
        // The texts are read before the first suspension, while the page is known to exist.
        const QString uploadFailed = dashboardText(page, u"upload_failed");
        const QString transmitting = dashboardText(page, u"uploading_transmitting");
        const plugins::image_picker::ImageBound bound{512, 512, -1};
        try {
            const QString file = co_await plugins::image_picker::ImagePicker::pickImage(
                plugins::image_picker::ImageSource::Gallery, bound);
            if (!alive) co_return;
            // An empty path means no image was picked, so the upload state is cleared and nothing
            // is sent.
            if (file.isEmpty()) {
                page->_uploading = false;
                page->refreshUpload();
                co_return;
            }
            page->_uploading = true;
            page->_uploadProgress = 0;
            page->_progressKnown = true;
            page->_uploadStatus = dashboardText(page, u"uploading_compressing");
            page->refreshUpload();
            // Each user has one fixed path, so a new upload replaces the previous file.
            const QString path = u"users/"_s + user->uid + u"/avatar.png"_s;
            const auto task = StorageService::uploadFileTask(file, path);
            // With page as the context the connection ends if the page is destroyed. Each snapshot
            // switches between a percentage and the busy band depending on whether the total is
            // known.
            QObject::connect(task.get(), &plugins::storage::UploadTask::snapshotChanged, page,
                             [page, transmitting](const plugins::storage::TaskSnapshot& s) {
                                 const auto share = uploadShare(s.bytesTransferred, s.totalBytes);
                                 page->_progressKnown = share.has_value();
                                 page->_uploadProgress = share.value_or(0);
                                 page->_uploadStatus = uploadStatus(transmitting, s.bytesTransferred, s.totalBytes);
                                 page->refreshUpload();
                             });
            co_await task->result();
            // The stored file's download address becomes both the account photo and the document's
            // avatar.
            const QString url = co_await StorageService::storage().ref(path).getDownloadURL();
            co_await AuthService::updatePhotoURL(url);
            const QVariantMap fields{{u"avatar"_s, url}, {u"updatedAt"_s, fs::serverTimestamp()}};
            co_await AuthService::updateUser(fields);
            userDocStreamProvider().invalidate();
            if (alive) page->_showSnackBar(dashboardText(page, u"profile_image_updated"));
        } catch (...) {
            const QString error = kit::Error::current().text();
            if (alive) page->_showSnackBar(uploadFailed + u": "_s + error, true);
        }
        // The upload state is cleared after success or failure, but only if the page still exists.
        if (!alive) co_return;
        page->_uploading = false;
        page->_uploadStatus.reset();
        page->refreshUpload();
    }(this));
}

void GeneralSettings::_removeAvatar() {
    kit::detach([](GeneralSettings* page) -> QCoro::Task<> {
        auto alive = kit::alive(page);
        if (!AuthService::getUser()) co_return;
        try {
            const QString noPhoto;
            // An empty photo URL clears the account picture, and a null avatar clears the document
            // field.
            co_await AuthService::updatePhotoURL(noPhoto);
            const QVariantMap fields{{u"avatar"_s, QVariant()}, {u"updatedAt"_s, fs::serverTimestamp()}};
            co_await AuthService::updateUser(fields);
            userDocStreamProvider().invalidate();
            if (alive) page->_showSnackBar(dashboardText(page, u"profile_image_updated"));
        } catch (...) {
            const QString error = kit::Error::current().text();
            if (alive) page->_showSnackBar(u"Failed to remove avatar: "_s + error, true);
        }
    }(this));
}
