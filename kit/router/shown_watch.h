// Follows whether the page a widget lies on is shown: a page covered by a pushed page, or left for
// another branch or location, is not; the same page uncovered again is. Work that belongs to the page
// being seen (a live microphone, a watcher that navigates or signs out) stops or hands over on it.
//
// Every navigation that covers or uncovers a page hides or shows its surface, so the widget's own hide
// and show events are enough to notice; whether the page is still shown is then asked of the
// navigators (a window that is only minimised still shows its page).
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kit {

class ShownWatch : public QObject {
    Q_OBJECT
public:
    // changed(shown) is called on every change after this moment; the widget's state now is isShown().
    ShownWatch(QWidget* widget, std::function<void(bool shown)> changed);

    bool isShown() const { return _shown; }
    // Whether widget is on screen on a page that is shown.
    static bool shownNow(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recheck();

    QPointer<QWidget> _widget;
    std::function<void(bool)> _changed;
    bool _shown = false;
};

}  // namespace kit
