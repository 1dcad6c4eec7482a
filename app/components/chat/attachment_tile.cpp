/*
 * Builds one composer attachment tile in one of three looks. A web address outside own storage
 * becomes a link chip, a document draws a mark, and any other source loads into a cached picture.
 * A progress overlay child sits above the picture and reads the tile's progress and done state
 * each time it paints. setProgress stores these values and repaints the tile and each direct
 * child, so the overlay follows.
 */
#include "components/chat/attachment_tile.h"

#include "components/chat/chat_icon_button.h"
#include "app/services/storage_service.h"
#include "kit/widgets/cached_network_image.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/svg_icon.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

// Drawn over the picture while the upload runs: the tile darkened, a bar and the percentage.
class ProgressOverlay : public QWidget {
public:
    // The overlay covers the whole tile from the start. The tile's size is fixed before the
    // overlay is created, so its geometry is not tracked afterwards.
    explicit ProgressOverlay(AttachmentTile* tile) : QWidget(tile), _tile(tile) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(tile->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Once the upload is done the overlay paints nothing, leaving the picture plain.
        if (_tile->isDone()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(box, QColor(0, 0, 0, 120));
        const QRectF track((width() - 40) / 2.0, height() / 2.0 - 5, 40, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 70));
        p.drawRoundedRect(track, 2, 2);
        p.setBrush(Qt::white);
        // The filled part is the 40 px track scaled by the percentage, so 25 % draws 10 px.
        p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * _tile->progress() / 100.0, track.height())),
                          2, 2);
        QFont f = font();
        f.setPixelSize(8);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, height() / 2.0 + 3, width(), 12), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(_tile->progress()) + u'%');
    }

private:
    AttachmentTile* _tile;
};

}  // namespace

AttachmentTile::AttachmentTile(bool isDoc, const QString& source, bool isDark, QWidget* parent)
    : QWidget(parent), _isDoc(isDoc), _dark(isDark) {
    setFixedSize(kSide, kSide);
    const bool web = source.startsWith(u"http://"_s, Qt::CaseInsensitive) || source.startsWith(u"https://"_s, Qt::CaseInsensitive);
    // Only pictures at http or https addresses that are not this storage's download URLs become
    // chips. Documents never do, and every other picture loads into the cached image.
    _linkChip = !isDoc && web && !StorageService::isOwnDownloadUrl(source);
    if (_linkChip) {
        setObjectName(u"linkChip"_s);
        setToolTip(kit::plainToolTip(source));
    } else if (!isDoc) {
        _picture = new kit::CachedNetworkImage(this);
        _picture->setGeometry(rect());
        _picture->setRadius(10);
        _picture->setFit(kit::CachedNetworkImage::Fit::Cover);
        _picture->setPlaceholder(kit::CachedNetworkImage::Placeholder::Spinner);
        _picture->setErrorLook(isDark ? QColor(0x1E293B) : QColor(0xE5E7EB), QColor(0xDD3333), 22);
        // The picture ignores the mouse so that events go to the tile beneath it.
        _picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        _picture->setSource(source);
    }
    new ProgressOverlay(this);
    _close = new ChatIconButton(u":/svgs/chat/close.svg"_s, 11, Qt::white, 20, this);
    _close->setCircle(QColor(0, 0, 0, 150));
    // The 20 px circle sits 4 px in from the top right corner: x = 72 - 20 - 4 = 48.
    _close->move(kSide - 20 - 4, 4);
    connect(_close, &QAbstractButton::clicked, this, &AttachmentTile::removeRequested);
}

void AttachmentTile::setProgress(int percent, bool done) {
    // The percentage is clamped to 0..100, so 130 is stored as 100.
    _progress = qBound(0, percent, 100);
    _done = done;
    update();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->update();
}

void AttachmentTile::paintEvent(QPaintEvent*) {
    // Pictures draw themselves through the child image, so the tile itself paints only the chip
    // and document looks.
    if (!_isDoc && !_linkChip) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(box, _dark ? QColor(0x1E293B) : QColor(0xEFF6FF));
    const QString mark = _linkChip ? u":/svgs/chat/link.svg"_s : u":/svgs/chat/document.svg"_s;
    const QPixmap icon = kit::SvgIcon::render(mark, QSize(30, 30), QColor(0x327EFA), devicePixelRatioF());
    // The 30 px mark is centred, (72 - 30) / 2 = 21 px from each edge.
    p.drawPixmap(QPointF((kSide - 30) / 2.0, (kSide - 30) / 2.0), icon);
}
