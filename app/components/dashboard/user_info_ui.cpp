/*
 * Shows the signed-in account as a rounded pill holding an avatar, the name, the email and an
 * options icon that opens the account popover. setAccount and setProfile store their input and
 * call refresh. refresh recomputes the shown values, colours and height, then re-lays out the
 * children by calling resizeEvent directly. Layout is done by hand in left-to-right coordinates
 * and mirrored by setVisualGeometry. It is run again when the layout direction changes.
 */
#include "app/components/dashboard/user_info_ui.h"

#include "app/components/dashboard/account_popover.h"
#include "app/components/dashboard/user_options.h"
#include "app/components/user_avatar.h"
#include "app/theme/app_theme.h"
#include "kit/overlay/size_units.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/svg_icon.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {
// The pill is inset 18 px from each side of the widget, and its content a further 9 px
// horizontally and 8 px vertically.
constexpr int kOuterPad = 18;
constexpr int kInnerH = 9;
constexpr int kInnerV = 8;

// Sizes scale with the reference size when one is set, and fall back to the window's own size
// otherwise.
QSize reference(const QWidget* w) {
    const QSize ref = kit::SizeUnits::referenceSize();
    return ref.isValid() ? ref : w->window()->size();
}
}  // namespace

UserInfoUI::UserInfoUI(QWidget* parent)
    : QWidget(parent), _avatar(new UserAvatar({}, {}, this)), _name(new QLabel(this)), _email(new QLabel(this)),
      _options(new kit::SvgIcon(u":/svgs/dashboard/dots.svg"_s, QColor(0x627188), 20, this)) {
    QFont nf = _name->font();
    nf.setPixelSize(14);
    nf.setWeight(QFont::Medium);
    _name->setFont(nf);
    QFont ef = _email->font();
    ef.setPixelSize(12);
    _email->setFont(ef);
    _options->setFixedSize(32, 32);   // the 20-point glyph with 6 around it
    _options->setCursor(Qt::PointingHandCursor);
    _options->installEventFilter(this);
    kit::alignToReadingSide(_name);    // a Latin name or address still starts beside the avatar
    kit::alignToReadingSide(_email);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refresh();
    // A direction change only re-places the children, so avatar and options swap sides at once.
    kit::onLayoutDirectionChange(this, [this] { resizeEvent(nullptr); });
}

void UserInfoUI::setAccount(const AccountSnapshot& account) {
    _account = account;
    refresh();
}

void UserInfoUI::setProfile(const std::optional<VornixUser>& profile) {
    if (profile) _profile = profile;   // a missing profile (loading, error) keeps what is shown
    refresh();
}

void UserInfoUI::refresh() {
    // The card values merge the account with the last profile that arrived.
    _values = accountvalues::card(_account, _profile);
    _avatar->setUser(_values.photoUrl, _values.name);
    const bool dark = AppTheme::isDark();
    _name->setStyleSheet(u"color: %1;"_s.arg(dark ? u"#FFFFFF"_s : u"#0F172A"_s));
    _email->setStyleSheet(u"color: #A7AAAE;"_s);
    // The cast holds because _options was constructed as a kit::SvgIcon.
    static_cast<kit::SvgIcon*>(_options)->setTint(dark ? QColor::fromRgba(0xB3FFFFFF) : QColor(0x627188));
    // Height is 7.2% of the reference height, at least 52. Example: 900 px gives 64.
    setFixedHeight(std::max(52, int(reference(this).height() * 0.072)));
    // The handler ignores its argument, so it is called directly to re-place and re-elide with the
    // new values.
    resizeEvent(nullptr);
    update();
}

void UserInfoUI::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The name's colour follows the look of the side bar it stands on, also when the theme changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) refresh();
}

void UserInfoUI::resizeEvent(QResizeEvent*) {
    const QRect pill = rect().adjusted(kOuterPad, 0, -kOuterPad, 0);
    const QRect inner = pill.adjusted(kInnerH, kInnerV, -kInnerH, -kInnerV);
    // Placed left to right; a right-to-left card shows the avatar on the right and the menu on the left.
    const QRect avatarAt(QPoint(inner.left(), inner.center().y() - _avatar->height() / 2 + 1), _avatar->size());
    const QRect optionsAt(QPoint(inner.right() - _options->width() + 1, inner.center().y() - _options->height() / 2 + 1),
                          _options->size());
    kit::setVisualGeometry(_avatar, avatarAt);
    kit::setVisualGeometry(_options, optionsAt);
    // At least 6 px, or 0.8% of the reference width when that is more.
    const int gap = std::max(6, int(reference(this).width() * 0.008));
    const int textLeft = avatarAt.right() + 1 + gap;
    // The text stops 6 px before the options icon and is never given a negative width.
    const int textW = std::max(0, optionsAt.x() - 6 - textLeft);
    const int nameH = _name->fontMetrics().height();
    const int emailH = _email->fontMetrics().height();
    // Name and email are stacked with 2 px between them, and the block is centred on the pill's
    // middle.
    const int top = inner.center().y() - (nameH + 2 + emailH) / 2 + 1;
    kit::setVisualGeometry(_name, QRect(textLeft, top, textW, nameH));
    kit::setVisualGeometry(_email, QRect(textLeft, top + nameH + 2, textW, emailH));
    // Eliding is redone on every layout from the full values, so a wider card shows more of the
    // text again.
    _name->setText(_name->fontMetrics().elidedText(_values.name, Qt::ElideRight, textW));
    _email->setText(_email->fontMetrics().elidedText(_values.email, Qt::ElideRight, textW));
}

void UserInfoUI::paintEvent(QPaintEvent*) {
    const bool dark = AppTheme::isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = dark ? QColor(0x131924) : QColor(0xFC, 0xFD, 0xFE);
    if (!dark) fill.setAlphaF(0.12);
    p.setPen(QPen(dark ? QColor(0x1F2937) : QColor(0xE9EAEB), 0.5));
    p.setBrush(fill);
    // The half-pixel inset keeps the 0.5 px outline inside the widget.
    const QRectF pill = QRectF(rect()).adjusted(kOuterPad + 0.5, 0.5, -kOuterPad - 0.5, -0.5);
    // A radius of half the height gives the pill fully round ends.
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
}

bool UserInfoUI::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _options && event->type() == QEvent::MouseButtonRelease) {
        showMenu();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void UserInfoUI::showMenu() {
    // While _menu is set, a second click opens nothing, so menus do not stack.
    if (_menu) return;
    auto* menu = new UserOptions(_account);
    _menu = menu;
    auto* pop = AccountPopover::open(_options, menu);
    connect(menu, &UserOptions::chosen, this, [this, pop](int index) {
        // The popover closes before the index is emitted, so receivers run with the menu already
        // gone.
        pop->close();
        Q_EMIT menuEntryChosen(index);
    });
}
