/*
 * Sorts each file attached to a user's message into picture, video or document and shows it as a
 * tappable tile in a wrapping layout. attachmentKindOf decides the kind from the MIME type or from
 * substrings of the address, and documentBadgeOf derives a short type label. Tile shows a picture
 * as a network image, draws a document as a white card with a tinted icon and badge, and a video
 * as a dark card with a play icon. buildUserAttachmentPreview ties these together: it classifies
 * only the app's own storage addresses and sends each tile's address to the handler for its kind.
 */
#include "components/chat/user_attachment_preview.h"

#include "app/services/storage_service.h"
#include "app/utils/attachment_name.h"
#include "kit/widgets/cached_network_image.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/svg_icon.h"
#include "kit/widgets/wrap_layout.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

// Matching looks for substrings anywhere in the lowercased address, so "IMG.PNG?token=x" counts as
// a picture, as does an address with ".png" in a folder name.
AttachmentKind attachmentKindOf(const ChatFile& file) {
    const QString url = file.url.toLower();
    auto has = [&](std::initializer_list<const char16_t*> parts) {
        for (auto part : parts)
            if (url.contains(QStringView(part))) return true;
        return false;
    };
    // The type is tested before extensions, and pictures before videos, so "image/jpeg" wins even
    // when the address contains ".mp4".
    if (file.type.contains(u"image"_s) || has({u".png", u".jpg", u".jpeg", u".webp", u".gif"}))
        return AttachmentKind::Picture;
    if (file.type.contains(u"video"_s) || has({u".mp4", u".mov"})) return AttachmentKind::Video;
    return AttachmentKind::Document;
}

// Example through the MIME step: with no extension in the name or address and type "text/plain;
// charset=utf-8", the text after "/" and before ";" is "plain", which passes the pattern and
// becomes "PLAIN", then "TXT".
QString documentBadgeOf(const ChatFile& file) {
    QString badge = attachmentExtension(displayAttachmentName(file.name));
    if (badge.isEmpty()) badge = attachmentExtension(attachmentFileName(file.url));
    if (badge.isEmpty()) {
        // "application/pdf", "text/plain": the subtype, when it is one short word.
        const QString subtype = file.type.section(u'/', 1).section(u';', 0, 0).trimmed();
        // The pattern is built once; it takes 1 to 5 letters or digits, so a subtype like
        // "vnd.ms-excel" fails and ends as "FILE".
        static const QRegularExpression word(u"^[A-Za-z0-9]{1,5}$"_s);
        badge = word.match(subtype).hasMatch() ? subtype.toUpper() : QString();
        if (badge == u"PLAIN"_s) badge = u"TXT"_s;
    }
    // This last check covers every source: an empty badge, or an extension longer than five
    // characters, also becomes "FILE".
    return badge.isEmpty() || badge.size() > 5 ? u"FILE"_s : badge;
}

namespace {

class Tile : public QWidget {
public:
    Tile(AttachmentKind kind, QString url, QString badge, UrlAction onTap, QWidget* parent)
        : QWidget(parent), _kind(kind), _url(std::move(url)), _badge(std::move(badge)), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // Video tiles are 80 pixels square; picture and document tiles are 50.
        const int side = kind == AttachmentKind::Video ? 80 : 50;
        setFixedSize(side, side);
        if (kind == AttachmentKind::Picture) {
            auto* picture = new kit::CachedNetworkImage(this);
            picture->setGeometry(rect());
            picture->setRadius(8);
            picture->setFit(kit::CachedNetworkImage::Fit::Cover);
            picture->setErrorLook(QColor(0xE5E7EB), QColor(0xDD3333), 20);
            // The image ignores the mouse, so the tile's own release handler gets the tap.
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            picture->setSource(_url);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A left release inside the tile calls its handler with the tile's address.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap(_url);
    }
    void paintEvent(QPaintEvent*) override {
        // Picture tiles paint nothing themselves; the child image covers the whole tile.
        if (_kind == AttachmentKind::Picture) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel outline on whole pixels rather than smearing it
        // across two.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        auto badge = [&](const QString& text, const QPointF& at, const QColor& bg) {
            QFont f = font();
            f.setPixelSize(8);
            f.setWeight(QFont::Bold);
            p.setFont(f);
            // Each badge is 12 pixels high and as wide as its text plus 8 pixels of padding.
            const QRectF b(at, QSizeF(QFontMetricsF(f).horizontalAdvance(text) + 8, 12));
            p.setPen(Qt::NoPen);
            p.setBrush(bg);
            p.drawRoundedRect(b, 3, 3);
            p.setPen(Qt::white);
            p.drawText(b, Qt::AlignCenter, text);
        };
        if (_kind == AttachmentKind::Document) {
            p.setPen(QPen(QColor(0, 0, 0, 25), 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(r, 12, 12);
            // Red is the colour of a PDF; any other document is drawn in slate.
            const QColor tint = _badge == u"PDF"_s ? QColor(0xDD3333) : QColor(0x475569);
            // The icon is centred and pushed 3 pixels down, clear of the badge in the top-left
            // corner.
            p.drawPixmap(QPointF((width() - 28) / 2.0, (height() - 28) / 2.0 + 3),
                         kit::SvgIcon::render(u":/svgs/chat/document.svg"_s, QSize(28, 28), tint, devicePixelRatioF()));
            badge(_badge, QPointF(3, 3), QColor(0x0F172A));
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0F172A));
        p.drawRoundedRect(r, 12, 12);
        p.drawPixmap(QPointF((width() - 24) / 2.0, (height() - 24) / 2.0),
                     kit::SvgIcon::render(u":/svgs/chat/play.svg"_s, QSize(24, 24), Qt::white, devicePixelRatioF()));
        // Video tiles always read "MP4", whatever the file's real type, on translucent white.
        badge(u"MP4"_s, QPointF(5, 5), QColor(255, 255, 255, 50));
    }

private:
    AttachmentKind _kind;
    QString _url;
    QString _badge;
    UrlAction _onTap;
};

}  // namespace

QWidget* buildUserAttachmentPreview(const Chat& message, const QString& fallbackUrl, UrlAction onPicture,
                                    UrlAction onDocument, UrlAction onVideo, QWidget* parent) {
    // Missing or empty file lists give nullptr, so the caller adds nothing under the message.
    if (!message.files || message.files->isEmpty()) return nullptr;
    auto* area = new QWidget(parent);
    auto* wrap = new kit::WrapLayout(area, 8);
    for (const ChatFile& file : *message.files) {
        // Files without an address of their own use fallbackUrl for both classification and
        // tapping.
        const QString url = file.url.isEmpty() ? fallbackUrl : file.url;
        // Only this installation's storage is fetched from; any other address is a document tile,
        // opened (in the browser, web addresses only) when tapped and never loaded here.
        const AttachmentKind kind = StorageService::isOwnDownloadUrl(url) ? attachmentKindOf(file) : AttachmentKind::Document;
        const UrlAction& action =
            kind == AttachmentKind::Picture ? onPicture : kind == AttachmentKind::Video ? onVideo : onDocument;
        auto* tile = new Tile(kind, url, documentBadgeOf(file), action, area);
        if (kind == AttachmentKind::Document) {
            tile->setObjectName(u"documentTile"_s);
            tile->setAccessibleName(documentBadgeOf(file));
        }
        wrap->addWidget(tile);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the wrap layout report how tall the area must be once tiles wrap at a
    // given width.
    policy.setHeightForWidth(true);
    area->setSizePolicy(policy);
    return area;
}
