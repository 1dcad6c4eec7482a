/*
 * Shows a picture full size in a transparent modal dialog: a spinner while it loads through the
 * shared image cache, a zoomable viewer once it arrives, or a broken-picture mark if it fails. The
 * view only emits closeRequested, from the close button, a click outside the viewer's picture or a
 * left click on its own background. showImageZoomDialog connects that signal to closing the route
 * it opened.
 */
#include "components/chat/image_zoom_dialog.h"

#include "components/chat/chat_icon_button.h"
#include "kit/async/alive.h"
#include "kit/async/task.h"
#include "kit/overlay/modal_route.h"
#include "kit/widgets/cached_network_image.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/network_image_cache.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/zoom_viewer.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

ImageZoomView::ImageZoomView(const QString& url, QWidget* parent) : QWidget(parent) {
    _viewer = new kit::ZoomViewer(this);
    _viewer->setRadius(12);
    _viewer->hide();
    connect(_viewer, &kit::ZoomViewer::clickedOutside, this, &ImageZoomView::closeRequested);
    _ring = new kit::ProgressRing(36, 3, QColor(0x327EFA), this);
    auto* close = new ChatIconButton(u":/svgs/chat/close.svg"_s, 20, Qt::white, 36, this);
    close->setCircle(QColor(0, 0, 0, 150));
    close->setObjectName(u"close"_s);
    connect(close, &QAbstractButton::clicked, this, &ImageZoomView::closeRequested);
    _close = close;

    // Any load error is swallowed and treated as a null image. The guard keeps the coroutine from
    // touching the view if it was destroyed while waiting.
    auto load = [](ImageZoomView* self, QString source) -> QCoro::Task<> {
        auto guard = kit::alive(self);
        QImage image;
        try {
            image = co_await kit::NetworkImageCache::instance().image(source);
        } catch (...) {
        }
        if (!guard) co_return;
        self->_ring->hide();
        self->_failed = image.isNull();
        if (!self->_failed) {
            self->_viewer->setImage(image);
            self->_viewer->show();
            // Raised so the close button stays above the viewer that has just been shown.
            self->_close->raise();
        }
        self->update();
    };
    kit::detach(load(this, url));
}

void ImageZoomView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _viewer->setGeometry(rect());
    _ring->move((width() - _ring->width()) / 2, (height() - _ring->height()) / 2);
    kit::setVisualGeometry(_close, QRect(QPoint(width() - _close->width() - 8, 8), _close->size()));   // trailing corner
}

void ImageZoomView::paintEvent(QPaintEvent*) {
    // Nothing is painted while loading or after success; the ring or the viewer covers those
    // states.
    if (!_failed) return;
    QPainter p(this);
    kit::CachedNetworkImage::paintBrokenPicture(p, QRectF(width() / 2.0 - 20, height() / 2.0 - 20, 40, 40),
                                                QColor(0xDD3333));
}

void ImageZoomView::mouseReleaseEvent(QMouseEvent* event) {
    // The space around a picture that failed or has not arrived is outside it as well.
    if (event->button() == Qt::LeftButton) Q_EMIT closeRequested();
}

void showImageZoomDialog(QWidget* context, const QString& url) {
    // The overlay holding the context is preferred, then the root overlay; when there is neither,
    // no dialog opens.
    kit::Overlay* overlay = context ? kit::Overlay::of(context) : nullptr;
    if (!overlay) overlay = kit::Overlay::root();
    if (!overlay) return;
    kit::ModalOptions options;
    options.opener = context;
    options.kind = kit::ModalOptions::Kind::Dialog;
    // The dialog is transparent, square-cornered and shadowless so only the picture shows. It
    // keeps a 12 px margin, may use the full height, and a tap on the barrier dismisses it.
    options.background = Qt::transparent;
    options.barrierDismissible = true;
    options.insets = QMargins(12, 12, 12, 12);
    options.maxHeightFactor = 1.0;
    options.radius = 0;
    options.shadow = false;
    auto* view = new ImageZoomView(url);
    kit::ModalRoute* route = kit::ModalRoute::open(overlay, options, view);
    QObject::connect(view, &ImageZoomView::closeRequested, route, [route] { route->close(); });
}
