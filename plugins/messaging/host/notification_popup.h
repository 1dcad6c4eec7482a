// A small notification card in the corner of the screen, for desktops without a tray that shows
// messages: title and body, closes itself after a while, a click opens the message.
#pragma once

#include <QWidget>

#include <functional>

namespace plugins::messaging {

class NotificationPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowMs = 8000;
    NotificationPopup(const QString& title, const QString& body, std::function<void()> onClicked);
    // Places it at the bottom right of the primary screen and shows it.
    void present();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString _title;
    QString _body;
    std::function<void()> _onClicked;
};

}  // namespace plugins::messaging
