// When VORNIX_REPORT_FIRST_FRAME is set, tells on stdout when the first frames reach the screen, for the
// start-up benchmark (which starts the program and reads these lines):
//   vornix-first-frame mapped <ns>    the platform shows the top-level window (its first expose)
//   vornix-first-frame window <ns>    the top-level window's first frame
//   vornix-first-frame content <ns>   the first frame with a widget inside `content` (what the user came for)
// <ns> is CLOCK_MONOTONIC, the clock std::chrono::steady_clock reads. A paint event is followed, in the
// same pass, by the flush of the window's backing store; the line is written right after that pass, by
// an event posted ahead of everything else waiting (work the program queued for after its first frame
// would otherwise delay the line, not the frame). "mapped" is written as the expose arrives: from then until "window" the
// window is on screen without a frame of its own. Header-only so that the bare-window benchmark program reports in the
// very same way.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>

class FirstFrameProbe : public QObject {
public:
    // Does nothing unless asked for by the environment. `content` outlives the probe or is cleared by it.
    static void installIfAsked(QWidget* content) {
        if (qEnvironmentVariableIsEmpty("VORNIX_REPORT_FIRST_FRAME")) return;
        auto* probe = new FirstFrameProbe(content);
        QCoreApplication::instance()->installEventFilter(probe);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!_mappedSeen && event->type() == QEvent::Expose && watched->isWindowType() && _content &&
            watched == _content->window()->windowHandle() && static_cast<QWindow*>(watched)->isExposed()) {
            _mappedSeen = true;
            report("mapped");
        }
        // Only a paint into the shown window makes a frame (not one drawn off screen with QWidget::render).
        if (!_mappedSeen || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!_windowSeen && widget->isWindow()) {
            _windowSeen = true;
            reportAfterFlush("window");
        }
        if (!_contentSeen && _content && widget != _content && _content->isAncestorOf(widget)) {
            _contentSeen = true;
            reportAfterFlush("content");
        }
        if (_mappedSeen && _windowSeen && _contentSeen) QCoreApplication::instance()->removeEventFilter(this);
        return false;
    }

private:
    explicit FirstFrameProbe(QWidget* content) : QObject(QCoreApplication::instance()), _content(content) {}

    static void report(const char* what) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("vornix-first-frame %s %lld\n", what, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
    }
    class Flushed : public QEvent {
    public:
        explicit Flushed(const char* what) : QEvent(QEvent::User), what(what) {}
        const char* what;
    };
    void reportAfterFlush(const char* what) {
        QCoreApplication::postEvent(this, new Flushed(what), Qt::HighEventPriority);
    }
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        report(static_cast<Flushed*>(event)->what);
        return true;
    }

    QPointer<QWidget> _content;
    bool _mappedSeen = false;
    bool _windowSeen = false;
    bool _contentSeen = false;
};
