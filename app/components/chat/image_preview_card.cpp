/*
 * Shows one generated picture as a fixed-size card: a cached network image fills it inside a 1 px
 * rounded border, and two small round buttons sit at its top right. A click on the picture opens
 * the zoom dialog, the open button passes the address to openUrl, and the save button runs a
 * detached save that reports through a toast. The width follows the window: each window-width
 * change calls updateGeometry, so sizeHint is asked again.
 */
#include "components/chat/image_preview_card.h"

#include "app/services/storage_service.h"
#include "app/services/toast_service.h"
#include "app/theme/responsive.h"
#include "components/chat/chat_icon_button.h"
#include "components/chat/image_zoom_dialog.h"
#include "components/chat/open_url.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/widgets/cached_network_image.h"

#include <QDateTime>
#include <QPainter>

using namespace Qt::StringLiterals;

ImagePreviewCard::ImagePreviewCard(const QString& url, bool isDark, QWidget* parent)
    : QWidget(parent), _url(url), _dark(isDark) {
    _picture = new kit::CachedNetworkImage(this);
    _picture->setRadius(16);
    _picture->setFit(kit::CachedNetworkImage::Fit::Cover);
    _picture->setPlaceholder(kit::CachedNetworkImage::Placeholder::Shimmer);
    _picture->setShimmerColors(isDark ? QColor(0x1E293B) : QColor(0xE5E7EB), isDark ? QColor(0x334155) : QColor(0xF3F4F6));
    _picture->setErrorLook(isDark ? QColor(0x1E293B) : QColor(0xF3F4F6), QColor(0xDD3333), 32);
    _picture->setClickable(true);
    _picture->setSource(url);
    connect(_picture, &kit::CachedNetworkImage::clicked, this, [this] { showImageZoomDialog(this, _url); });

    // Each small button is 26 px, with a 14 px white icon on a translucent black circle.
    auto small = [this](const QString& icon) {
        auto* b = new ChatIconButton(icon, 14, Qt::white, 26, this);
        b->setCircle(QColor(0, 0, 0, 153));
        return b;
    };
    _open = small(u":/svgs/chat/open_external.svg"_s);
    _open->setObjectName(u"open"_s);
    connect(_open, &QAbstractButton::clicked, this, [this] { openUrl(_url); });
    _save = small(u":/svgs/chat/download.svg"_s);
    _save->setObjectName(u"save"_s);
    connect(_save, &QAbstractButton::clicked, this, [this] {
        // The job takes the card pointer and its own copy of the address, so the save goes on if
        // the card is destroyed; the guard then skips the toasts.
        auto job = [](ImagePreviewCard* self, QString url) -> QCoro::Task<> {
            auto guard = kit::alive(self);
            try {
                // The current date and time in ISO format become the saved picture's name.
                const QString name = QDateTime::currentDateTime().toString(Qt::ISODate);
                co_await StorageService::saveImage(name, url);
                if (guard) ToastService::show(self, u"Saved"_s, std::nullopt, ToastType::success);
            } catch (...) {
                // The card reports a failed save the way the bubble's own save does.
                if (guard) ToastService::show(self, kit::Error::current().text(), std::nullopt, ToastType::error);
            }
        };
        kit::detach(job(this, _url));
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Responsive::onWindowWidthChange(this, [this] { updateGeometry(); });
}

QSize ImagePreviewCard::sizeHint() const {
    // The width is 65 % of the window, but never below 120: a 1000 px window gives 650 × 180.
    return QSize(qMax(120, int(Responsive::windowWidth(this) * 0.65)), kHeight);
}

void ImagePreviewCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _picture->setGeometry(rect().adjusted(1, 1, -1, -1));
    // The buttons sit 6 px below the top edge; save is 6 px from the right edge, and open is 6 px
    // to the left of save.
    _save->move(width() - 6 - _save->width(), 6);
    _open->move(_save->x() - 6 - _open->width(), 6);
}

void ImagePreviewCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 20), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}
