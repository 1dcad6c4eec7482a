/*
 * Builds the shared pieces of the settings pages and sheets: fonts and wrapped labels, a sheet
 * grabber and close button, filled, cancel and outlined buttons, a busy state for buttons, a
 * cross-fade, a painted switch, a shimmer skeleton over a page, a list of import steps, and a
 * scrolling page body whose steppers leave the wheel to the page. Most helpers take a dark flag
 * once, at creation, and keep those colours. FilledButton restyles itself on a palette change,
 * SettingsSwitch reads AppTheme::isDark() on every paint, and SettingsSkeleton is recoloured
 * through setDark.
 */
#include "app/pages/settings/settings_controls.h"

#include "app/theme/scroll_bar_look.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/theme/app_theme.h"
#include "l10n/app_localizations.h"

#include "kit/async/animation.h"
#include "kit/widgets/progress_ring.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <memory>

using namespace Qt::StringLiterals;

const AppLocalizations& settingsTexts(const QWidget* context) { return *AppLocalizations::of(context); }

// The weight goes straight into QFont::Weight, so callers pass the 100–900 scale, e.g. 700 for
// bold.
QFont settingsFont(int pixelSize, int weight) {
    QFont f;
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Every label wraps, so a long translation breaks onto more lines instead of forcing the layout
// wider.
QLabel* settingsLabel(const QString& text, int pixelSize, int weight, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(settingsFont(pixelSize, weight));
    l->setWordWrap(true);
    return l;
}

// WA_StyledBackground is needed for a plain QWidget to paint the stylesheet background of this
// fixed 36×4 bar.
QWidget* settingsGrabber(bool dark, QWidget* parent) {
    auto* grabber = new QWidget(parent);
    grabber->setObjectName(QStringLiteral("sheetGrabber"));
    grabber->setFixedSize(36, 4);
    grabber->setAttribute(Qt::WA_StyledBackground);
    grabber->setStyleSheet(dark ? QStringLiteral("background: rgba(255,255,255,0.24); border-radius: 2px;")
                                : QStringLiteral("background: rgba(0,0,0,0.12); border-radius: 2px;"));
    return grabber;
}

// The text is only a cross glyph, so the accessible name carries the meaning for screen readers.
QToolButton* settingsCloseButton(bool dark, QWidget* parent) {
    auto* close = new QToolButton(parent);
    close->setObjectName(QStringLiteral("closeDialog"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setText(QStringLiteral("\u2715"));
    close->setFont(settingsFont(16, 500));
    close->setStyleSheet(dark ? QStringLiteral("QToolButton { color: rgba(255,255,255,0.7); border: none; }")
                              : QStringLiteral("QToolButton { color: #4B5563; border: none; }"));
    close->setAccessibleName(QStringLiteral("Close"));
    return close;
}

namespace {
// A filled button whose disabled look follows the program's: a faint light box on the dark look.
class FilledButton : public QPushButton {
public:
    FilledButton(const QString& text, QRgb background, QWidget* parent) : QPushButton(text, parent), _background(background) {
        restyle();
    }

protected:
    // A palette change stands for a switch of look; since restyle stores _dark before setting the
    // sheet, any palette change the new sheet raises finds the values equal and restyles nothing.
    void changeEvent(QEvent* event) override {
        QPushButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange && AppTheme::isDark() != _dark) restyle();
    }

private:
    void restyle() {
        _dark = AppTheme::isDark();
        // Only the disabled colours follow the look; the enabled background comes from name(),
        // which drops alpha, so a translucent QRgb is drawn opaque.
        setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 12px; }"
                      u" QPushButton:disabled { background: %2; color: %3; }"_s.arg(
                          QColor::fromRgba(_background).name(), _dark ? u"rgba(255,255,255,0.1)"_s : u"#E2E8F0"_s,
                          _dark ? u"rgba(255,255,255,0.3)"_s : u"#94A3B8"_s));
    }
    QRgb _background;
    bool _dark = false;
};
}  // namespace

QPushButton* settingsFilledButton(const QString& text, QWidget* parent, QRgb background) {
    auto* b = new FilledButton(text, background, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(48);
    b->setFont(settingsFont(14, 700));
    return b;
}

// The ring is found by name among direct children, so repeated calls reuse one ring and its
// centring layout, both made the first time busy is true.
void settingsSetButtonBusy(QPushButton* button, bool busy, const QString& label) {
    auto* ring = button->findChild<kit::ProgressRing*>(QStringLiteral("busyRing"), Qt::FindDirectChildrenOnly);
    if (!ring && busy) {
        ring = new kit::ProgressRing(22, 2, Qt::white, button);
        ring->setObjectName(QStringLiteral("busyRing"));
        ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* centre = new QHBoxLayout(button);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(ring, 0, Qt::AlignCenter);
    }
    if (ring) ring->setVisible(busy);
    // While busy the text is emptied so only the ring shows; the accessible name still carries the
    // label.
    button->setText(busy ? QString() : label);
    button->setAccessibleName(label);
    // Clicks are blocked by mouse transparency rather than by disabling, and enabled is forced on
    // so the button keeps its filled look instead of the disabled one; leaving busy does not
    // restore an earlier disabled state.
    button->setAttribute(Qt::WA_TransparentForMouseEvents, busy);
    if (busy) button->setEnabled(true);
}

// Only the background follows the dark flag; the text stays the same blue in both looks.
QPushButton* settingsCancelButton(const QString& text, bool dark, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(48);
    b->setFont(settingsFont(14, 600));
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #327EFA; border: none; border-radius: 12px; }")
                         .arg(dark ? QStringLiteral("rgba(255,255,255,0.1)") : QStringLiteral("#EFF6FF")));
    return b;
}

// The sheet comes from settingsOutlinedStyle so the same style can be set again on an existing
// button for the other look.
QPushButton* settingsOutlinedButton(const QString& text, bool dark, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(settingsFont(13, 600));
    b->setStyleSheet(settingsOutlinedStyle(dark));
    return b;
}

QString settingsOutlinedStyle(bool dark) {
    return QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 10px 16px;"
                          " color: %2; background: transparent; }")
        .arg(dark ? QStringLiteral("#334155") : QStringLiteral("#CBD5E1"),
             dark ? QStringLiteral("#FFFFFF") : QStringLiteral("#0F131A"));
}

// The old widget hides at once and the new one fades in over 300 ms.
void settingsCrossFade(QWidget* from, QWidget* to) {
    from->hide();
    auto* effect = new QGraphicsOpacityEffect(to);
    effect->setOpacity(0);
    to->setGraphicsEffect(effect);   // deletes an effect a fade still running had set
    to->show();
    auto* fade = new kit::Animation(to);
    fade->setDuration(300);
    // A later fade on the same widget deletes this effect, so the guard keeps this animation's
    // callbacks from touching it.
    QPointer<QGraphicsOpacityEffect> guard(effect);
    QObject::connect(fade, &kit::Animation::valueChanged, effect, [guard](double v) {
        if (guard) guard->setOpacity(v);
    });
    QObject::connect(fade, &kit::Animation::finished, to, [to, guard, fade](kit::Animation::Direction) {
        // The effect is removed only if it is still this fade's own, so a newer fade that is still
        // running keeps its effect; afterwards the widget paints without an opacity effect.
        if (guard && to->graphicsEffect() == guard) to->setGraphicsEffect(nullptr);
        fade->deleteLater();
    });
    fade->forward();
}

QString settingsTitleStyle(bool dark) {
    return dark ? QStringLiteral("color: #FFFFFF;") : QStringLiteral("color: #0F131A;");
}

QString settingsMutedStyle(bool dark) {
    return dark ? QStringLiteral("color: rgba(255,255,255,0.6);") : QStringLiteral("color: #4A5568;");
}

SettingsSwitch::SettingsSwitch(qreal scale, QWidget* parent) : QAbstractButton(parent), _scale(scale) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The base 46×26 size is multiplied by the scale, e.g. scale 1.5 gives 69×39.
QSize SettingsSwitch::sizeHint() const { return QSize(int(std::lround(46 * _scale)), int(std::lround(26 * _scale))); }

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF s = sizeHint();
    // The track is always drawn at the size hint, centred, so a widget stretched larger keeps the
    // same track.
    const QRectF track(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    const bool dark = AppTheme::isDark();
    // On uses the primary colour in both looks; a disabled switch draws at half alpha.
    QColor fill = isChecked() ? QColor::fromRgba(kSettingsPrimary) : (dark ? QColor(0x47, 0x55, 0x69) : QColor(0xCB, 0xD5, 0xE1));
    if (!isEnabled()) fill.setAlphaF(0.5);
    QPainterPath path;
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    p.fillPath(path, fill);
    // The knob is inset 3 scaled pixels on every side: at scale 1 it is 20 wide, at left+3 when
    // off and at right−23 when on.
    const qreal d = track.height() - 6 * _scale;
    const qreal x = isChecked() ? track.right() - 3 * _scale - d : track.left() + 3 * _scale;
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(x, track.top() + 3 * _scale, d, d));
}

QColor SettingsSkeleton::baseColor(bool dark) { return dark ? QColor::fromRgb(0x1E293B) : QColor::fromRgb(0xE5E7EB); }
QColor SettingsSkeleton::highlightColor(bool dark) { return dark ? QColor::fromRgb(0x334155) : QColor::fromRgb(0xF3F4F6); }

// The shimmer starts with the light colours and setDark corrects them; it covers the whole page
// and is raised above the page's other children.
SettingsSkeleton::SettingsSkeleton(QWidget* page) : kit::Shimmer(baseColor(false), highlightColor(false), 12, page) {
    setObjectName(QStringLiteral("settingsSkeleton"));
    setFocusPolicy(Qt::StrongFocus);
    setDark(AppTheme::isDark());
    page->installEventFilter(this);
    setGeometry(page->rect());
    raise();
}

void SettingsSkeleton::setDark(bool dark) { setColors(baseColor(dark), highlightColor(dark)); }

bool SettingsSkeleton::eventFilter(QObject* watched, QEvent* event) {
    // Returning false lets the page still handle its own resize.
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

// Each row gets its own opacity effect here, which setCurrent casts back, so a row must keep that
// effect; rows show the bare step text until setCurrent is called.
SettingsStepList::SettingsStepList(const QStringList& steps, bool dark, QWidget* parent)
    : QWidget(parent), _steps(steps), _dark(dark) {
    setObjectName(u"stepList"_s);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#stepList { background: %1; border-radius: 12px; }"_s.arg(dark ? u"rgba(255,255,255,0.05)"_s
                                                                                  : u"#F8FAFC"_s));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    for (const QString& s : steps) {
        auto* row = settingsLabel(s, 13, 400, this);
        row->setGraphicsEffect(new QGraphicsOpacityEffect(row));
        column->addWidget(row);
        _rows << row;
    }
}

// With three steps and step 1, row 0 is ticked and green, row 1 gets the marker in semibold, and
// row 2 gets the circle at 0.35 opacity; a step at or past the count marks every row done.
void SettingsStepList::setCurrent(int step) {
    for (int i = 0; i < _rows.size(); ++i) {
        QLabel* row = _rows[i];
        const bool done = i < step;
        const bool running = i == step;
        row->setText((done ? u"\u2713  "_s : running ? u"\u25B8  "_s : u"\u25CB  "_s) + _steps[i]);
        row->setFont(settingsFont(13, running ? 600 : 400));
        row->setStyleSheet(done ? u"color: #12B76A;"_s : settingsTitleStyle(_dark));
        static_cast<QGraphicsOpacityEffect*>(row->graphicsEffect())->setOpacity(done || running ? 1.0 : 0.35);
    }
}

namespace {

// The filter is installed on the whole application and owned by root, so it is removed when root
// is destroyed.
class WheelScrollsPage : public QObject {
public:
    explicit WheelScrollsPage(QWidget* root) : QObject(root), _root(root) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* control = qobject_cast<QWidget*>(watched);
        // Only wheel events over combo boxes, spin boxes and sliders inside root are taken.
        if (!control || !steppedByWheel(control) || !_root->isAncestorOf(control)) return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Walks up to the nearest scroll area and stops at root unless root itself is one; the
        // event is re-sent to that viewport at the mapped position, so the page scrolls as if the
        // wheel were over empty space.
        for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(w);
            if (!area) {
                if (w == _root) break;
                continue;
            }
            QWidget* viewport = area->viewport();
            const QPointF at = viewport->mapFromGlobal(wheel->globalPosition());
            QWheelEvent moved(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                              wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
            QCoreApplication::sendEvent(viewport, &moved);
            break;
        }
        // When no scroll area is found the wheel is still swallowed.
        return true;  // the control itself never sees the wheel
    }

private:
    // Scroll bars are sliders too, but they are left out so they keep scrolling.
    static bool steppedByWheel(const QWidget* w) {
        if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
        return qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w);
    }

    QWidget* _root;
};

}  // namespace

void settingsWheelScrollsPage(QWidget* root) { new WheelScrollsPage(root); }

// The scroll area fills the page through a new layout, so the page should have no layout yet;
// widgetResizable keeps the body as wide as the viewport, and neither is filled, so the page
// background shows through.
QWidget* settingsScrollBody(QWidget* page) {
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyScrollBarLook(scroll->verticalScrollBar());
    scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    scroll->setWidget(body);
    body->setAutoFillBackground(false);   // after setWidget, which turns it on
    return body;
}
