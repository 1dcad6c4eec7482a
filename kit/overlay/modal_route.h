// A modal entry of the overlay: a barrier over the whole root view and a panel holding content,
// either a centred dialog (fade and scale in) or a bottom sheet (slides up). Closing it plays the
// transition back, removes it and completes its result.
// While it is open, what lies behind it is inert: Tab and Shift+Tab cycle through the panel's
// controls, focus that something behind takes is handed back, and shortcuts of widgets behind do not
// fire. When it goes, the focus returns to where it was before it opened.
#pragma once

#include "kit/async/animation.h"
#include "kit/async/completer.h"
#include "kit/overlay/overlay.h"

#include <QColor>
#include <QCoroTask>
#include <QMargins>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace kit {

struct ModalOptions {
    enum class Kind { Dialog, BottomSheet };
    Kind kind = Kind::Dialog;
    QColor barrierColor = QColor(0, 0, 0, 138);
    bool barrierDismissible = true;
    QString barrierLabel;
    int enterMs = 220;
    int exitMs = 220;
    QColor background = Qt::white;
    int maxWidth = 0;               // 0: no bound beyond the window
    double maxHeightFactor = 0.85;  // of the window height
    int radius = 20;                // dialog: every corner; sheet: the two top corners
    QMargins insets;                // dialog: space kept to the window's edges
    bool shadow = true;
    // The widget the dialog was opened from. When the router replaces the location and that widget's
    // page is no longer the one shown (or the widget is gone), the dialog goes with its page.
    QPointer<QWidget> opener;
};

class ModalRoute : public QWidget {
    Q_OBJECT
public:
    // Opens content in the overlay; the route owns content from now on.
    static ModalRoute* open(Overlay* overlay, const ModalOptions& options, QWidget* content);
    // The route that holds widget, or nullptr.
    static ModalRoute* of(const QWidget* widget);

    // The value the route was closed with (invalid when dismissed).
    QCoro::Task<QVariant> result() const { return _result.future(); }
    // Plays the exit transition, then removes the route; later calls are ignored.
    void close(const QVariant& result = {});

    QWidget* panel() const { return _panel; }
    QWidget* content() const { return _content; }
    const ModalOptions& options() const { return _options; }
    bool isClosing() const { return _closing; }
    // The panel's controls that Tab reaches, in focus-chain order.
    QList<QWidget*> tabChain() const;
    // The topmost open route of window that is not closing, or nullptr.
    static ModalRoute* topOf(const QWidget* window);
    // Whether widget lies below this route in its window (is covered by the barrier).
    bool covers(const QWidget* widget) const;
    // Focus back inside the panel: where it was last, else the first control, else the route.
    void takeBackFocus();
    // Remembers the control focused inside the panel (the one focus goes back to).
    void noteFocus(QWidget* widget);
    // The panel's place once the entry transition has finished.
    QRect panelTargetRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ModalRoute(Overlay* overlay, const ModalOptions& options, QWidget* content);
    void applyProgress();
    void followOpener();

    QPointer<Overlay> _overlay;
    ModalOptions _options;
    QWidget* _panel;
    QWidget* _content;
    Animation _animation;
    Completer<QVariant> _result;
    QVariant _closeValue;
    bool _closing = false;
    QPointer<QWidget> _previousFocus;  // focused when the route opened
    QPointer<QWidget> _lastInside;     // the last control focused inside the panel
};

}  // namespace kit
