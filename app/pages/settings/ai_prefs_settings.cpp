/*
 * Shows the AI preferences page as one scrolled column and writes each choice to the user profile
 * the moment it is made. PreferencePill draws a rounded option whose fill and border blend between
 * idle and selected colours as its highlight animation runs, and ToneSlider turns a pointer
 * position into a whole tone from 0 to 100. AIPrefsSettings copies the first profile it receives
 * into its own fields, then builds the whole body from those fields. It throws the body away and
 * builds it again when the topic catalogue changes or the look flips between light and dark. Each
 * tap updates the local field first, then starts a detached write of that one field plus
 * updatedAt.
 */
#include "app/pages/settings/ai_prefs_settings.h"

#include "app/theme/scroll_bar_look.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/pages/settings/settings_controls.h"
#include "app/providers/providers.h"
#include "l10n/app_localizations.h"
#include "app/services/auth_service.h"
#include "app/services/global_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/widgets/svg_icon.h"
#include "kit/widgets/wrap_layout.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kPrimary = kSettingsPrimary;

// One choice: the value stored in the profile, the text key for its label, and an icon resource
// path; an empty path draws no icon and takes no room in the size hint.
struct Option {
    const char16_t* value;
    const char16_t* labelKey;
    const char16_t* icon;
};

const Option kPersonas[] = {
    {u"balanced", u"persona_balanced", u":/svgs/dashboard/palette.svg"},
    {u"scholar", u"persona_scholar", u":/svgs/dashboard/docs.svg"},
    {u"creative", u"persona_creative", u":/svgs/dashboard/lightbulb.svg"},
    {u"professional", u"persona_professional", u":/svgs/dashboard/folder.svg"},
    {u"friendly", u"persona_friendly", u":/svgs/dashboard/users.svg"},
    {u"direct", u"persona_direct", u":/svgs/dashboard/chevron_right.svg"},
    {u"cultural", u"persona_cultural", u":/svgs/dashboard/globe_people.svg"},
};
// The length options carry empty icon paths, so their pills show text and the round mark only.
const Option kLengths[] = {
    {u"balanced", u"length_balanced", u""}, {u"concise", u"length_concise", u""}, {u"detailed", u"length_detailed", u""}};

// The form a newly chosen topic is stored in: its tag, or its name when the tag is empty, e.g. tag
// "" and name "Art" give "Art".
QString topicKey(const CulturalFocus& topic) { return topic.tag.isEmpty() ? topic.name : topic.tag; }

}  // namespace

PreferencePill::PreferencePill(QString icon, QString label, bool selected, bool checkBox, QWidget* parent)
    : QWidget(parent), _icon(std::move(icon)), _label(std::move(label)), _selected(selected), _checkBox(checkBox) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_label);
    _press.setDuration(kPressMs);
    _press.setCurve(QEasingCurve::InOutCubic);
    _highlight.setDuration(200);
    // The highlight starts at its end value, so a pill built already selected is drawn fully
    // selected without animating in.
    _highlight.setValue(selected ? 1 : 0);
    connect(&_press, &kit::Animation::valueChanged, this, [this] { update(); });
    connect(&_highlight, &kit::Animation::valueChanged, this, [this] { update(); });
}

void PreferencePill::setSelected(bool selected) {
    // An unchanged value returns early, so the highlight animation is not restarted for nothing.
    if (selected == _selected) return;
    _selected = selected;
    if (selected) _highlight.forward();
    else _highlight.reverse();
    update();
}

void PreferencePill::setDark(bool dark) {
    _dark = dark;
    update();
}

QSize PreferencePill::sizeHint() const {
    const QFontMetrics fm(settingsFont(12));
    // Room for a 14-pixel icon and a 6-pixel gap, or nothing when there is no icon.
    const int icon = _icon.isEmpty() ? 0 : 14 + 6;
    // Left pad 14, icon, label, 8 before the mark, a 16-pixel mark and right pad 14: a 60-pixel
    // label with an icon asks for 132 by 36.
    return {14 + icon + fm.horizontalAdvance(_label) + 8 + 16 + 14, 36};
}

void PreferencePill::mousePressEvent(QMouseEvent* e) {
    // Only the left button starts the shrink, and only its release (below) reverses it and may
    // report a tap.
    if (e->button() == Qt::LeftButton) _press.forward();
}

void PreferencePill::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    _press.reverse();
    // A press that leaves the pill is cancelled: it only springs back.
    if (rect().contains(e->position().toPoint())) Q_EMIT tapped();
}

void PreferencePill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = scale();
    // Scaling about the centre makes a pressed pill shrink in place instead of towards its
    // top-left corner.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(s, s);
    p.translate(-width() / 2.0, -height() / 2.0);
    const double t = _highlight.curved();
    const QColor primary = QColor::fromRgba(kPrimary);
    const QColor idleFill = _dark ? QColor(0x1E, 0x29, 0x3B) : QColor(0xF8, 0xFA, 0xFC);
    QColor selFill = primary;
    selFill.setAlphaF(_dark ? 0.22 : 0.10);
    // Blends every channel, alpha included, linearly by the highlight's curved progress: at t =
    // 0.5 the colour lies halfway between idle and selected.
    auto mix = [t](QColor a, QColor b) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    };
    const QColor idleBorder = _dark ? QColor(0x33, 0x41, 0x55) : QColor(0xE2, 0xE8, 0xF0);
    // The half-pixel inset keeps the 1-pixel border inside the widget's rectangle.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 30, 30);
    p.fillPath(path, mix(idleFill, selFill));
    p.setPen(QPen(mix(idleBorder, primary), 1));
    p.drawPath(path);
    // A chosen pill's text in the look's text blue: the brand blue reads too faintly on its dark tint.
    const QColor text = _selected ? AppTheme::current().primaryText : (_dark ? QColor(0xE2, 0xE8, 0xF0) : QColor(0x33, 0x41, 0x55));
    int x = 14;
    if (!_icon.isEmpty()) {
        // Topic icon paths come from the catalogue, so an icon missing from the resources is drawn
        // as the globe icon.
        const QString file = QFile::exists(_icon) ? _icon : u":/svgs/dashboard/globe_people.svg"_s;
        p.drawPixmap(x, (height() - 14) / 2, kit::SvgIcon::render(file, {14, 14}, text, devicePixelRatioF()));
        x += 14 + 6;
    }
    p.setFont(settingsFont(12));
    p.setPen(text);
    // The mark sits 14 pixels from the right edge; the label box ends 8 pixels before it, so a
    // long label is clipped there.
    const int markX = width() - 14 - 16;
    p.drawText(QRect(x, 0, markX - 8 - x, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
    const QRectF mark(markX, (height() - 16) / 2.0, 16, 16);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(_selected ? primary : idleBorder.darker(115), 1.5));
    // Topic chips draw a rounded square with a tick; persona and length pills draw a ring with a
    // filled 5-pixel dot.
    if (_checkBox) {
        p.drawRoundedRect(mark, 4, 4);
        if (_selected) {
            p.drawPixmap(mark.toRect(), kit::SvgIcon::render(u":/svgs/icons/check.svg"_s, {16, 16}, primary, devicePixelRatioF()));
        }
    } else {
        p.drawEllipse(mark);
        if (_selected) {
            p.setBrush(primary);
            p.setPen(Qt::NoPen);
            p.drawEllipse(mark.center(), 5, 5);
        }
    }
}

ToneSlider::ToneSlider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(28);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int ToneSlider::valueAt(double x, double width) {
    // A zero or negative width yields 0 instead of dividing by zero.
    if (width <= 0) return 0;
    // E.g. x 75 on a 200-pixel track: 37.5 per cent, stored as 37; points left of the track give 0
    // and points right of it give 100.
    return int(std::clamp(x / width * 100.0, 0.0, 100.0));   // cut to a whole number
}

void ToneSlider::setValue(int value) {
    _value = std::clamp(value, 0, 100);
    update();
}

void ToneSlider::setDark(bool dark) {
    _dark = dark;
    update();
}

void ToneSlider::mousePressEvent(QMouseEvent* e) {
    // A press jumps the thumb to the pointer at once, so a tap without dragging also moves it.
    setValue(valueAt(e->position().x(), width()));
    Q_EMIT dragged(_value);
}

void ToneSlider::mouseMoveEvent(QMouseEvent* e) {
    const int v = valueAt(e->position().x(), width());
    // Moves inside the same whole value emit nothing, so listeners get one signal per step.
    if (v == _value) return;
    setValue(v);
    Q_EMIT dragged(_value);
}

// The release sets the value from the final pointer position and reports it; the page writes the
// tone to the profile only on this signal.
void ToneSlider::mouseReleaseEvent(QMouseEvent* e) {
    setValue(valueAt(e->position().x(), width()));
    Q_EMIT released(_value);
}

void ToneSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, height() / 2.0 - 3, width(), 6);
    QPainterPath t;
    t.addRoundedRect(track, 3, 3);
    p.fillPath(t, _dark ? QColor(0x33, 0x41, 0x55) : QColor(0xE2, 0xE8, 0xF0));
    const double x = width() * _value / 100.0;
    QPainterPath fill;
    fill.addRoundedRect(QRectF(0, track.top(), x, track.height()), 3, 3);
    p.fillPath(fill, QColor::fromRgba(kPrimary));
    const double r = 11;
    // The thumb centre stays at least its radius from either end: on a 200-pixel track, value 0
    // puts it at 11 and value 100 at 189.
    const double cx = std::clamp(x, r, width() - r);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor::fromRgba(kPrimary), 3));
    // Drawn with radius 9 inside the 11-pixel reach, leaving room for the 3-pixel ring.
    p.drawEllipse(QPointF(cx, height() / 2.0), r - 2, r - 2);
}

QList<CulturalFocus> AIPrefsSettings::topics(const QList<CulturalFocus>& catalogue) {
    return catalogue.isEmpty() ? GlobalService::defaultCulturalFocus() : catalogue;
}

bool AIPrefsSettings::topicSelected(const QStringList& current, const CulturalFocus& topic) {
    // A stored list may hold either form of a topic, so a match on the tag or on the name counts
    // as selected.
    return current.contains(topic.tag) || current.contains(topic.name);
}

// Removing tag, name and key clears every form of the topic, duplicates included: with tag "art",
// name "Art" and current ["Art", "art"], the result is empty; an unselected topic is appended as
// its key.
QStringList AIPrefsSettings::toggledTopics(const QStringList& current, const CulturalFocus& topic) {
    QStringList next = current;
    if (topicSelected(current, topic)) {
        next.removeAll(topic.tag);
        next.removeAll(topic.name);
        next.removeAll(topicKey(topic));
    } else {
        next.append(topicKey(topic));
    }
    return next;
}

AIPrefsSettings::AIPrefsSettings(QWidget* parent) : QWidget(parent) {
    setObjectName(u"AIPrefsSettings"_s);
    _dark = AppTheme::isDark();
    // The scroll area is found again by this object name in rebuild.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"aiPrefsScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyScrollBarLook(scroll->verticalScrollBar());
    scroll->viewport()->setAutoFillBackground(false);
    QScroller::grabGesture(scroll->viewport(), QScroller::TouchGesture);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // The skeleton is a sibling laid over the scroll area; onProfile decides when it shows.
    _skeleton = new SettingsSkeleton(this);
    // Profile changes go to onProfile; catalogue changes rebuild the body with the current local
    // choices.
    kit::watch(this, userDocStreamProvider, [this] { onProfile(); });
    kit::watch(this, globalCulturalFocus, [this] { rebuild(); });
    // onProfile may already rebuild once the profile is there; the unconditional rebuild makes
    // sure a body exists in every case.
    onProfile();
    rebuild();
}

void AIPrefsSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Pills and the slider take the dark flag only when built, so a flip needs a full rebuild;
    // labels are re-coloured by applyLook on every palette or parent change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        const bool dark = AppTheme::isDark();
        if (dark != _dark) {
            _dark = dark;
            rebuild();
        }
        applyLook();
    }
}

void AIPrefsSettings::onProfile() {
    const auto& value = userDocStreamProvider().value();
    // Only the first non-null profile is copied, because _loaded is set here; later updates of the
    // stream leave the local fields as they are.
    if (!_loaded && value.hasValue() && value.value()) {
        const VornixUser& u = *value.value();
        _persona = u.persona.value_or(u"balanced"_s);
        _length = u.length.value_or(u"balanced"_s);
        _tone = u.tone.value_or(50);
        _culturalFocus = u.culturalFocus.value_or(QStringList());
        _sentimentAwareness = u.sentimentAwareness.value_or(false);
        _continuousLearning = u.continuousLearning.value_or(false);
        // Predictive typing defaults to on; the other two switches default to off, persona and
        // length to "balanced" and tone to 50.
        _predictiveTyping = u.predictiveTyping.value_or(true);
        _loaded = true;
        rebuild();
    }
    // The skeleton shows only while nothing is loaded yet and the stream is still loading without
    // a value; an error or a null profile hides it.
    const bool waiting = !_loaded && value.isLoading() && !value.hasValue();
    _skeleton->setVisible(waiting);
    // _body is null until the first rebuild, which is why it is checked here.
    if (_body) _body->setEnabled(!waiting);
    if (waiting) _skeleton->raise();
}

QWidget* AIPrefsSettings::heading(const QString& key, QWidget* body) {
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    auto* title = settingsLabel(dashboardText(this, key), 13, 400, box);
    // Captions go into _muted so applyLook gives them the secondary colour.
    _muted << title;
    l->addWidget(title);
    l->addWidget(body);
    return box;
}

QWidget* AIPrefsSettings::toggleTile(const QString& titleKey, const QString& descKey, const QString& profileKey, bool value) {
    auto* row = new QWidget;
    row->setObjectName(profileKey + u"Tile"_s);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = settingsLabel(dashboardText(this, titleKey), 13, 600, row);
    auto* desc = settingsLabel(dashboardText(this, descKey), 13, 400, row);
    _texts << title;
    _muted << desc;
    texts->addWidget(title);
    texts->addWidget(desc);
    h->addLayout(texts, 1);
    auto* toggle = new SettingsSwitch(1.0, row);
    toggle->setObjectName(profileKey + u"Switch"_s);
    toggle->setChecked(value);
    h->addWidget(toggle, 0, Qt::AlignVCenter);
    // Any key other than the first two sets _predictiveTyping, so the tile's key must be one of
    // the three profile names.
    connect(toggle, &QAbstractButton::clicked, this, [this, profileKey](bool on) {
        (profileKey == u"sentimentAwareness"_s ? _sentimentAwareness
         : profileKey == u"continuousLearning"_s ? _continuousLearning
                                                 : _predictiveTyping) = on;
        _updatePreference(profileKey, on);
    });
    return row;
}

// Rebuilds the whole body from the local fields and keeps the vertical scroll position across the
// swap.
void AIPrefsSettings::rebuild() {
    auto* scroll = findChild<QScrollArea*>(u"aiPrefsScroll"_s);
    const int scrolled = scroll->verticalScrollBar() ? scroll->verticalScrollBar()->value() : 0;
    // The old labels die with the old body, so both colour lists are emptied and refilled by the
    // builders below.
    _texts.clear();
    _muted.clear();
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 8, 40);
    col->setSpacing(0);
    auto* title = settingsLabel(dashboardText(this, u"vornix_behaviour"), 18, 800, body);
    QFont tf = title->font();
    tf.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    title->setFont(tf);
    _texts << title;
    col->addWidget(title);
    col->addSpacing(24);

    auto pills = [this](const Option* options, size_t n, const QString& current, const QString& key) {
        auto* box = new QWidget;
        auto* wrap = new kit::WrapLayout(box, 10);
        // The stored value is compared in lower case, so e.g. "Scholar" still selects the scholar
        // pill.
        const QString chosen = current.toLower();
        for (size_t i = 0; i < n; ++i) {
            const QString value = QString::fromUtf16(options[i].value);
            auto* pill = new PreferencePill(QString::fromUtf16(options[i].icon), dashboardText(this, QStringView(options[i].labelKey)),
                                            chosen == value, false, box);
            pill->setObjectName(key + u"_"_s + value);
            pill->setDark(_dark);
            wrap->addWidget(pill);
            connect(pill, &PreferencePill::tapped, this, [this, box, key, value] {
                // Exactly one pill in this group ends selected: the one whose object name carries
                // the tapped value.
                for (auto* p : box->findChildren<PreferencePill*>()) p->setSelected(p->objectName() == key + u"_"_s + value);
                (key == u"persona"_s ? _persona : _length) = value;
                _updatePreference(key, value);
            });
        }
        return box;
    };
    col->addWidget(heading(u"response_persona"_s, pills(kPersonas, std::size(kPersonas), persona(), u"persona"_s)));
    col->addSpacing(28);
    col->addWidget(heading(u"response_length"_s, pills(kLengths, std::size(kLengths), _length.value_or(u"balanced"_s), u"length"_s)));
    col->addSpacing(28);

    auto* toneBox = new QWidget;
    auto* tl = new QVBoxLayout(toneBox);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(8);
    auto* slider = new ToneSlider(toneBox);
    slider->setObjectName(u"toneSlider"_s);
    slider->setDark(_dark);
    slider->setValue(tone());
    tl->addWidget(slider);
    auto* ends = new QHBoxLayout;
    auto* casual = settingsLabel(dashboardText(this, u"tone_casual"), 12, 400, toneBox);
    auto* formal = settingsLabel(dashboardText(this, u"tone_formal"), 12, 400, toneBox);
    formal->setAlignment(Qt::AlignRight);
    _muted << casual << formal;
    ends->addWidget(casual);
    ends->addWidget(formal);
    tl->addLayout(ends);
    // Dragging only updates the local tone; the profile is written once, on release, as a 64-bit
    // integer.
    connect(slider, &ToneSlider::dragged, this, [this](int v) { _tone = v; });
    connect(slider, &ToneSlider::released, this, [this](int v) { _updatePreference(u"tone"_s, qint64(v)); });
    col->addWidget(heading(u"response_tone"_s, toneBox));
    col->addSpacing(28);

    auto* chips = new QWidget;
    chips->setObjectName(u"culturalChips"_s);
    auto* wrap = new kit::WrapLayout(chips, 10);
    for (const CulturalFocus& topic : topics(globalCulturalFocus().value())) {
        // A topic with a localisation key shows its translated label; otherwise its raw name.
        const QString label = topic.localizedNameKey() ? dashboardText(this, *topic.localizedNameKey()) : topic.name;
        auto* chip = new PreferencePill(u":/svgs/"_s + topic.icon, label, topicSelected(_culturalFocus, topic), true, chips);
        chip->setObjectName(u"topic_"_s + topicKey(topic));
        chip->setDark(_dark);
        wrap->addWidget(chip);
        connect(chip, &PreferencePill::tapped, this, [this, chip, topic] {
            _culturalFocus = toggledTopics(_culturalFocus, topic);
            // The chip's state is read back from the new list, not flipped, so it always agrees
            // with what is saved.
            chip->setSelected(topicSelected(_culturalFocus, topic));
            // The whole topic list is written, not just the tapped topic.
            _updatePreference(u"culturalFocus"_s, QVariant(_culturalFocus));
        });
    }
    col->addWidget(heading(u"cultural_focus_section"_s, chips));
    col->addSpacing(28);
    col->addWidget(toggleTile(u"sentiment_awareness"_s, u"sentiment_awareness_desc"_s, u"sentimentAwareness"_s, _sentimentAwareness));
    col->addSpacing(12);
    col->addWidget(toggleTile(u"continuous_learning"_s, u"continuous_learning_desc"_s, u"continuousLearning"_s, _continuousLearning));
    col->addSpacing(12);
    col->addWidget(toggleTile(u"predictive_typing"_s, u"predictive_typing_desc"_s, u"predictiveTyping"_s, _predictiveTyping));
    col->addStretch(1);

    // takeWidget hands the old body back, and deleting it frees the old pills, slider and labels.
    delete scroll->takeWidget();
    scroll->setWidget(body);
    body->setAutoFillBackground(false);
    _body = body;
    scroll->verticalScrollBar()->setValue(scrolled);
    applyLook();
    // The new body was added after the skeleton, so a visible skeleton must be raised again to
    // stay on top.
    if (_skeleton->isVisible()) _skeleton->raise();
}

void AIPrefsSettings::applyLook() {
    const bool dark = AppTheme::isDark();
    for (QLabel* l : _texts) l->setStyleSheet(dark ? u"color: #FFFFFF;"_s : u"color: #0F131A;"_s);
    for (QLabel* l : _muted) l->setStyleSheet(dark ? u"color: #94A3B8;"_s : u"color: #64748B;"_s);
    _skeleton->setDark(dark);
}

void AIPrefsSettings::_updatePreference(const QString& key, const QVariant& value) {
    // The coroutine gets its own copies of the page pointer, key and value, so it does not depend
    // on the caller's references once it is suspended.
    kit::detach([](AIPrefsSettings* page, QString key, QVariant value) -> QCoro::Task<> {
        // Tracks whether the page still exists, so no toast is shown on a destroyed page.
        auto alive = kit::alive(page);
        try {
            const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
            const QVariantMap fields{{key, value}, {u"updatedAt"_s, now}};
            co_await AuthService::updateUser(fields);
            // After a successful write the profile stream is refreshed; onProfile ignores it for
            // the fields because _loaded is already set.
            userDocStreamProvider().invalidate();
        } catch (...) {
            // A failed write shows the error text in a toast; the local choice stays as it is.
            const QString error = kit::Error::current().text();
            if (alive) ToastService::show(page, settingsTexts(page).error_saving_preferences(error), std::nullopt, ToastType::error);
        }
    }(this, key, value));
}
