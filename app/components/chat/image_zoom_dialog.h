// The zoomable picture dialog: the picture from the network cache, fitted and rounded, inside a
// zoom-and-pan viewer; a progress ring while it loads, a broken-picture mark when it cannot; a tap
// outside the picture or the round close button closes it.
#pragma once

#include <QWidget>

namespace kit {
class ZoomViewer;
class ProgressRing;
}  // namespace kit

class ImageZoomView : public QWidget {
    Q_OBJECT
public:
    explicit ImageZoomView(const QString& url, QWidget* parent = nullptr);

    kit::ZoomViewer* viewer() const { return _viewer; }
    bool hasFailed() const { return _failed; }
    QSize sizeHint() const override { return QSize(4000, 4000); }  // as much as the dialog gives

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    kit::ZoomViewer* _viewer;
    kit::ProgressRing* _ring;
    QWidget* _close;
    bool _failed = false;
};

// Opens the dialog over the window that holds context.
void showImageZoomDialog(QWidget* context, const QString& url);
