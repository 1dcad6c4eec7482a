/*
 * Measures the width of the root view holding a widget, which is the overlay host when the widget
 * sits in an overlay and its top-level window otherwise, and tells callers when that width
 * changes. A watcher filters the widget itself, to find the root again after reparenting, and the
 * root, to compare widths on each resize.
 */
#include "app/theme/responsive.h"

#include "kit/overlay/overlay.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Watches the root view that windowWidth reads (found again when the widget moves to another parent)
// and reports each change of its width.
class WindowWidthWatcher : public QObject {
public:
    WindowWidthWatcher(QWidget* widget, std::function<void()> changed)
        : QObject(widget), _widget(widget), _changed(std::move(changed)) {
        widget->installEventFilter(this);
        attach();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _widget && event->type() == QEvent::ParentChange) {
            attach();
        } else if (watched == _root && event->type() == QEvent::Resize) {
            const int width = Responsive::windowWidth(_widget);
            // Resizes that leave the measured width unchanged, such as height-only ones, do not
            // call back.
            if (width != _width) {
                _width = width;
                _changed();
            }
        }
        return false;
    }

private:
    void attach() {
        QWidget* root = nullptr;
        // A widget that is its own window gets no root, so no resize is watched for it.
        if (kit::Overlay* overlay = kit::Overlay::of(_widget)) root = overlay->host();
        else if (_widget->window() != _widget) root = _widget->window();
        // The width is re-read even when the root is unchanged, so the next resize compares
        // against the current value and not a stale one.
        _width = Responsive::windowWidth(_widget);
        if (root == _root) return;
        if (_root) _root->removeEventFilter(this);
        _root = root;
        if (_root) _root->installEventFilter(this);
    }

    QWidget* _widget;
    // QPointer, so a root destroyed first reads as null instead of dangling.
    QPointer<QWidget> _root;
    int _width = 0;
    std::function<void()> _changed;
};

}  // namespace

int Responsive::windowWidth(const QWidget* context) {
    if (!context) return 0;
    if (kit::Overlay* overlay = kit::Overlay::of(context)) return overlay->host()->width();
    return context->window()->width();
}

bool Responsive::isWide(const QWidget* context) { return isWideWidth(windowWidth(context)); }

void Responsive::onWindowWidthChange(QWidget* context, std::function<void()> changed) {
    // The watcher is parented to context and freed with it; a null context registers nothing.
    if (context) new WindowWidthWatcher(context, std::move(changed));
}
