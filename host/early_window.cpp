#include "host/early_window.h"

#include "host/backing_store_memory.h"

#include <QChildEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>

namespace early_window {
namespace {

// Under X11 a window that Qt makes has no background of its own: from its mapping until its first frame is
// flushed, the server shows whatever was there (black). Given the splash's page as its background, the
// server fills it at once. Taken away again with the App's first screen: on a later resize the server would
// otherwise fill the new strip with white before a page of another look is drawn there.
void setServerBackground(QWidget* window, bool firstPage) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window->windowHandle()) return;
    const uint32_t value = firstPage ? 0xFF000000u | kFirstPageRgb : uint32_t(XCB_BACK_PIXMAP_NONE);
    xcb_change_window_attributes(x11->connection(), xcb_window_t(window->winId()),
                                 firstPage ? XCB_CW_BACK_PIXEL : XCB_CW_BACK_PIXMAP, &value);
}

class BeforeTheApp : public QObject {
public:
    BeforeTheApp(QMainWindow* window, QWidget* content) : QObject(window), _window(window), _content(content) {
        content->installEventFilter(this);
        QTimer::singleShot(kLatestMs, this, [this] { end(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _content) return false;
        if (event->type() == QEvent::Paint && !_ended) {
            QPainter painter(_content);
            painter.fillRect(_content->rect(), QColor::fromRgb(kFirstPageRgb));
        } else if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
            // Before the new screen is laid out: only the window's layout moves, the screen is not in
            // `content`'s layout until its constructor has run.
            _window->menuBar()->show();
            if (_window->layout()) _window->layout()->activate();
            QTimer::singleShot(0, this, [this] { end(); });
        }
        return false;
    }

private:
    void end() {
        if (_ended) return;
        _ended = true;
        if (_content) {
            _content->removeEventFilter(this);
            _content->update();
        }
        setServerBackground(_window, false);
        _window->menuBar()->show();
        deleteLater();
    }

    QMainWindow* _window;
    QPointer<QWidget> _content;
    bool _ended = false;
};

}  // namespace

void showBeforeTheApp(QMainWindow* window, QWidget* content) {
    window->menuBar()->hide();
    new BeforeTheApp(window, content);
    window->winId();
    setServerBackground(window, true);
    backing_store_memory::mapInFirstFrameAtItsExpose(window);
    window->show();
}

}  // namespace early_window
