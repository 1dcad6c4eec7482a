// The card laid over the top of the window when a push message arrives while the program is in front:
// it drops in, stays five seconds, and can be tapped, or pulled up and let go to send it away.
#pragma once

#include "app/components/notifications/banner_motion.h"
#include "kit/async/animation.h"
#include "kit/async/clock.h"

#include <QPointF>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;

namespace kit {
class Overlay;
}

class ForegroundNotificationBanner : public QWidget {
    Q_OBJECT
public:
    ForegroundNotificationBanner(QString title, QString body, QString imageUrl, std::function<void()> onTap,
                                 std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~ForegroundNotificationBanner() override;

    // Lays a new banner over the top of overlay's window and returns it (the overlay owns it).
    static ForegroundNotificationBanner* showIn(kit::Overlay* overlay, QString title, QString body, QString imageUrl,
                                                std::function<void()> onTap, std::function<void()> onDismiss);

    const BannerMotion& motion() const { return _motion; }
    double slide() const;
    // Where the card sits now (its top, relative to the resting place) and how opaque it is.
    double cardShift() const { return _motion.shift(slide()); }
    double cardOpacity() const { return _motion.opacity(); }
    bool isLeaving() const { return _leaving; }
    bool hasImage() const { return _image != nullptr; }
    QLabel* titleLabel() const { return _title; }
    QLabel* bodyLabel() const { return _body; }

    QSize sizeHint() const override;

    // Sends the card away (its dismiss action runs once it has gone), as a pull upwards would.
    void leave() { dismiss(); }

    // Drag steps as the gesture delivers them (also driven by the mouse).
    void dragUpdate(std::optional<double> dy);
    void dragEnd(std::optional<double> velocityY);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dismiss();
    void placeCard();
    void tap();
    int textWidth(int width) const;

    class Card;
    BannerMotion _motion;
    kit::Animation _animation;
    kit::Timer _timer;
    std::function<void()> _onTap;
    std::function<void()> _onDismiss;
    bool _leaving = false;
    bool _dismissRun = false;
    Card* _card;
    QGraphicsOpacityEffect* _fade;
    QLabel* _title;
    QLabel* _body;
    QWidget* _image = nullptr;
    // Mouse gesture
    bool _pressed = false;
    bool _dragging = false;
    QPointF _pressPos;
    QPointF _lastPos;
    qint64 _lastMs = 0;
    double _velocity = 0.0;
};
