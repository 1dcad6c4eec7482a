// A picture that can be zoomed (wheel, pinch, double click) and panned (drag) inside its box. It
// starts fitted to the box (contain), zoom stays within the scale limits, and the picture cannot be
// dragged away from the box: once larger than the box it always covers it, and while smaller it
// stays centred.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace kit {

class ZoomViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMinScale = 0.8;
    static constexpr qreal kMaxScale = 2.5;

    explicit ZoomViewer(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return _image; }
    void setRadius(qreal radius);

    // Zoom relative to the fitted picture (1 = fitted), and the pan offset in pixels.
    qreal scale() const { return _scale; }
    QPointF offset() const { return _offset; }
    // Zooms by factor around a point of the widget, within the limits.
    void zoomBy(qreal factor, QPointF anchor);
    void panBy(QPointF delta);
    void reset();
    // Where the picture is drawn now.
    QRectF pictureRect() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // A click on the box outside the picture (dialogs close on it).
    void clickedOutside();
    void transformChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QRectF fittedRect() const;
    void clampOffset();

    QImage _image;
    QPixmap _pixmap;
    qreal _radius = 0;
    qreal _scale = 1;
    QPointF _offset;
    QPointF _lastPos;
    QPointF _pressPos;
    bool _dragging = false;
    bool _moved = false;
};

}  // namespace kit
