// The video of an answer: a row of pills for the scenes (and the merged full video, or a merging
// mark while the backend joins them), the clip in a rounded card with a tap to play or pause, and an
// "Updated" badge on a revised video. A scene that ends starts the next one; the last one stops.
#pragma once

#include "models/chat.h"

#include "plugins/video_player/client/video_player_client.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class VideoSurface;
namespace kit {
class BouncingRow;
class ProgressRing;
}

class VideoPreviewCard : public QWidget {
    Q_OBJECT
public:
    // url: the clip the bubble chose; onActiveUrl hears every later switch of clip.
    VideoPreviewCard(QString url, bool isDark, Chat message, std::function<void(const QString&)> onActiveUrl,
                     QWidget* parent = nullptr);
    ~VideoPreviewCard() override;

    // The bubble rebuilt with the message's new record: the clip playing goes on. A merge that has
    // just finished switches to the full video and says so once.
    void setMessage(const Chat& message, bool isDark);
    // -1 for the merged full video, else the scene's index; a target that does not exist or is the
    // clip shown already changes nothing.
    void switchTo(int index);

    int activeIndex() const { return _activeIndex; }
    const QString& activeUrl() const { return _activeUrl; }
    plugins::video_player::VideoController* controller() const { return _controller; }
    bool isInitialized() const { return _initialized; }
    // The clip cannot be played (not merely still loading).
    bool hasFailed() const;
    // The pill texts in order (empty without a pill row), for tests and the look.
    QStringList pillTexts() const;

    // 65 % of the window wide (less when its column is narrower), the clip at its own shape below the
    // pills; it measures again when the clip is ready and when the window changes its width.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList scenes() const;
    bool hasMerged() const;
    void load(const QString& url, bool autoplay);
    void rebuildPills();
    void selectPill(int index);
    void place();
    int cardWidth() const;
    // The clip's height in a card of that width: 180 while it loads, else at the clip's aspect ratio.
    int videoHeight(int width) const;

    Chat _message;
    bool _dark;
    std::function<void(const QString&)> _onActiveUrl;
    QString _activeUrl;
    int _activeIndex = 0;
    QPointer<plugins::video_player::VideoController> _controller;
    bool _initialized = false;
    kit::BouncingRow* _pillRow = nullptr;  // scrolls sideways, bouncing at its ends
    QWidget* _pills = nullptr;
    bool _pillsDark = false;
    QWidget* _video;
    VideoSurface* _surface;
    kit::ProgressRing* _ring;
    QLabel* _failed;
    QWidget* _badge = nullptr;
};
