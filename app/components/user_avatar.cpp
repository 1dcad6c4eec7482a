/*
 * Draws a 40 px circle in the brand blue. With a photo URL, a cover-fit CachedNetworkImage child
 * rounded to the same radius sits over the circle; without one, paintEvent writes the name's
 * initial in white.
 */
#include "app/components/user_avatar.h"

#include "app/theme/app_theme.h"
#include "kit/widgets/cached_network_image.h"
#include "kit/widgets/elided_label.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

UserAvatar::UserAvatar(QString photoUrl, QString name, QWidget* parent)
    : QWidget(parent), _photo(new kit::CachedNetworkImage(this)) {
    setFixedSize(sizeHint());
    _photo->setGeometry(rect());
    _photo->setFit(kit::CachedNetworkImage::Fit::Cover);
    _photo->setRadius(kRadius);
    _photo->setPlaceholder(kit::CachedNetworkImage::Placeholder::None);
    _photo->hide();
    setUser(photoUrl, name);
}

void UserAvatar::setUser(const QString& photoUrl, const QString& name) {
    _name = name;
    // The image is re-sourced only when the URL changes, so calling again with the same URL and a
    // new name just repaints.
    if (photoUrl != _photoUrl) {
        _photoUrl = photoUrl;
        _photo->setVisible(!photoUrl.isEmpty());
        if (!photoUrl.isEmpty()) _photo->setSource(photoUrl);
    }
    setToolTip(kit::plainToolTip(name));
    update();
}

QString UserAvatar::initialFor(const QString& name) {
    if (name.isEmpty()) return u"V"_s;
    // A surrogate pair is one character to the reader.
    const int len = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(len).toUpper();
}

void UserAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(AppTheme::kBrandBlue));
    p.drawEllipse(rect());
    if (!_photoUrl.isEmpty()) return;   // the photo covers the circle; no letter under it
    QFont f = font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, initialFor(_name));
}
