/*
 * Shows one video clip at a time on a VideoSurface. When there are several scenes, a row of pills
 * above it picks between the merged full video and each scene. Every clip gets a new
 * VideoController: load replaces the old one, initializes it in a detached coroutine, and keeps a
 * spinner up until it is ready or a failure label replaces it. setMessage can run again on each
 * update of the message: it rebuilds the "Updated" badge, rebuilds or reselects the pills, and
 * moves to the full video with a toast once a merge finishes. place and heightForWidth derive the
 * layout from the width and the clip's aspect ratio.
 */
#include "components/chat/video_preview_card.h"

#include "app/services/toast_service.h"
#include "app/theme/responsive.h"
#include "components/chat/chat_texts.h"
#include "components/chat/vorn_video_player.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/animation.h"
#include "kit/async/task.h"
#include "kit/widgets/bouncing_row.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/svg_icon.h"
#include "plugins/video_player/client/video_player_client.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;
using plugins::video_player::VideoController;

namespace {
Q_LOGGING_CATEGORY(lcVideoCard, "vornix.video")

constexpr int kLoadingHeight = 180;
constexpr int kPillHeight = 28;

// Linear blend of each channel, alpha included: t = 0 gives a, 1 gives b, and 0.5 between 0xF3F4F6
// and 0x327EFA gives about (146, 185, 248).
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// One pill of the row: a scene, the full video, or the amber mark of a merge in progress.
class VideoPill : public QAbstractButton {
public:
    // A merging pill is disabled with an arrow cursor, so it cannot be chosen, and carries a
    // spinning amber ring instead.
    VideoPill(const QString& text, bool selected, bool merging, bool dark, QWidget* parent)
        : QAbstractButton(parent), _merging(merging), _dark(dark) {
        setText(text);
        setCursor(merging ? Qt::ArrowCursor : Qt::PointingHandCursor);
        setEnabled(!merging);
        QFont f = font();
        f.setPixelSize(12);  // 11.5 in the design; whole pixels here
        f.setWeight(QFont::DemiBold);
        setFont(f);
        _selected.setDuration(200);
        // The animation starts at its end value, so a freshly built pill shows its state without
        // animating into it.
        _selected.setValue(selected ? 1 : 0);
        _isSelected = selected;
        // Each animation step repaints the pill, which reads the curved value in paintEvent.
        connect(&_selected, &kit::Animation::valueChanged, this, qOverload<>(&QWidget::update));
        if (merging) {
            _ring = new kit::ProgressRing(10, 1.5, QColor(0xF59E0B), this);
            // The ring sits 10 pixels in and vertically centred: (28 − 10) / 2 = 9.
            _ring->move(10, (kPillHeight - 10) / 2);
        }
        // The fixed size stops the row layout from stretching or squeezing pills.
        setFixedSize(sizeHint());
    }
    // An unchanged state returns early, so repeated selectPill calls do not restart the animation.
    void setSelected(bool selected) {
        if (selected == _isSelected) return;
        _isSelected = selected;
        selected ? _selected.forward() : _selected.reverse();
    }
    QSize sizeHint() const override {
        // Slack for a colour emoji, drawn wider than the metrics say.
        const int text = QFontMetrics(font()).horizontalAdvance(this->text()) + 6;
        // Width is the text advance plus 6 of slack, 24 for 12 pixels of padding on each side, and
        // 16 more for the ring on a merging pill.
        return QSize(text + 24 + (_merging ? 16 : 0), kPillHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill, border, ink;
        if (_merging) {
            fill = QColor(245, 158, 11, _dark ? 46 : 31);
            border = QColor(245, 158, 11, 128);
            ink = QColor(_dark ? 0xFBBF24 : 0xB45309);
        } else {
            // As the selection animates from 0 to 1, fill, border and ink move from neutral to
            // blue and white.
            const double t = _selected.curved();
            const QColor neutral = _dark ? QColor(0x1E293B) : QColor(0xF3F4F6);
            const QColor faint = _dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 20);
            fill = mix(neutral, QColor(0x327EFA), t);
            border = mix(faint, QColor(0x327EFA), t);
            ink = mix(_dark ? QColor(0xE2E8F0) : QColor(0x334155), Qt::white, t);
        }
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // A corner radius of half the height gives fully round ends.
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(ink);
        p.setFont(font());
        // Merging text starts at 26 pixels so it clears the ring drawn from 10 to 20.
        p.drawText(rect().adjusted(_merging ? 26 : 12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    kit::Animation _selected;
    kit::ProgressRing* _ring = nullptr;
    bool _isSelected = false;
    bool _merging;
    bool _dark;
};

}  // namespace

VideoPreviewCard::VideoPreviewCard(QString url, bool isDark, Chat message, std::function<void(const QString&)> onActiveUrl,
                                   QWidget* parent)
    : QWidget(parent), _message(std::move(message)), _dark(isDark), _onActiveUrl(std::move(onActiveUrl)) {
    setObjectName(u"video_card"_s);
    _video = new QWidget(this);
    _video->setObjectName(u"video"_s);
    // Clicks on the video area are handled in eventFilter rather than by a subclass.
    _video->installEventFilter(this);
    _video->setCursor(Qt::PointingHandCursor);
    _surface = new VideoSurface(_video);
    _surface->setRadius(16);
    // The surface, ring and failure label all let clicks through to the video area beneath them.
    _surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    _ring = new kit::ProgressRing(30, 2, QColor(0x327EFA), _video);
    _ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    _failed = new QLabel(u"Failed to play video"_s, _video);
    _failed->setObjectName(u"failed"_s);
    _failed->setAlignment(Qt::AlignCenter);
    _failed->setAttribute(Qt::WA_TransparentForMouseEvents);
    _failed->setStyleSheet(u"color: #DD3333; font-weight: 600;"_s);
    _failed->hide();

    // The first clip: the merged video, else the first scene, else what the bubble chose; the bubble
    // already knows it.
    const QStringList all = scenes();
    if (hasMerged()) {
        _activeUrl = *_message.mergedVideoUrl;
        // Index −1 stands for the full video everywhere: pill clipIndex, switchTo and the scene
        // advance.
        _activeIndex = -1;
    } else {
        _activeUrl = all.isEmpty() ? url : all.first();
        _activeIndex = 0;
    }
    // The active index is set before setMessage so the right pill starts selected; the message is
    // unchanged here, so no merge toast fires.
    setMessage(_message, isDark);
    // The first clip does not autoplay; a play mark appears once it is ready.
    load(_activeUrl, false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // cardWidth follows the window width, so a width change must re-measure and re-lay out the
    // card.
    Responsive::onWindowWidthChange(this, [this] {
        updateGeometry();
        place();
    });
}

VideoPreviewCard::~VideoPreviewCard() = default;

// Failure has no flag of its own; it is the failure label being visible.
bool VideoPreviewCard::hasFailed() const { return !_failed->isHidden(); }

QStringList VideoPreviewCard::scenes() const { return _message.videoScenes.value_or(QStringList()); }

// A merged video counts only with both the flag set and a non-empty address.
bool VideoPreviewCard::hasMerged() const {
    return _message.hasMergedVideo.value_or(false) && !_message.mergedVideoUrl.value_or(QString()).isEmpty();
}

void VideoPreviewCard::setMessage(const Chat& message, bool isDark) {
    // Read from the old message before it is replaced, so a merge that just finished can be
    // detected below.
    const bool wasMerging = _message.isMerging.value_or(false);
    _message = message;
    _dark = isDark;
    _surface->setBackground(_dark ? QColor(0x0F172A) : QColor(0xE5E7EB));
    _surface->setBorder(_dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 20));
    // Once a clip is playing the background is black, matching the video's letterbox.
    if (_initialized) _surface->setBackground(Qt::black);

    // _badge is cleared before the delete, so eventFilter, which paints whatever _badge points to,
    // never matches a badge being destroyed.
    QWidget* oldBadge = _badge;
    _badge = nullptr;
    delete oldBadge;
    // Only the "update_video" outcome shows the badge, and it is built anew on every call.
    if (_message.videoOutcome == u"update_video"_s) {
        auto* badge = new QWidget(_video);
        badge->setObjectName(u"updated_badge"_s);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->installEventFilter(this);  // paints its rounded box
        auto* row = new QHBoxLayout(badge);
        row->setContentsMargins(8, 4, 10, 4);
        row->setSpacing(4);
        auto* mark = new QLabel(badge);
        mark->setPixmap(kit::SvgIcon::render(u":/svgs/chat/sparkle.svg"_s, QSize(12, 12), QColor(0xFFC107), devicePixelRatioF()));
        row->addWidget(mark);
        auto* text = new QLabel(u"Updated"_s, badge);
        QFont f = text->font();
        f.setPixelSize(11);
        f.setWeight(QFont::DemiBold);
        text->setFont(f);
        QPalette pal = text->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        text->setPalette(pal);
        row->addWidget(text);
        badge->adjustSize();
        // The badge sits 10 pixels into the top-left corner of the video; place raises it above
        // the surface.
        badge->move(10, 10);
        badge->show();
        _badge = badge;
    }
    rebuildPills();
    // The toast appears only on the step from merging to not merging with a usable merged address;
    // switchTo(−1) moves playback to the full video.
    if (wasMerging && !_message.isMerging.value_or(false) && hasMerged()) {
        switchTo(-1);
        const QString ready = chatText(this, u"video_ready");
        // An empty lookup, or one that returns its own key, falls back to the English text.
        ToastService::show(this, ready.isEmpty() || ready == u"video_ready"_s ? u"Video is ready"_s : ready,
                           std::nullopt, ToastType::success);
    }
    place();
}

// Pill labels in child order, so a rebuilt list can be compared with what is on screen.
QStringList VideoPreviewCard::pillTexts() const {
    QStringList texts;
    if (!_pills) return texts;
    for (auto* pill : _pills->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) texts << pill->text();
    return texts;
}

void VideoPreviewCard::rebuildPills() {
    const QStringList all = scenes();
    // With zero or one scene there is no row, and heightForWidth drops the 36-pixel pill band.
    if (all.size() <= 1) {
        // Forgotten before it goes: the pill lookups must not find it while it is taken down.
        QWidget* oldRow = _pillRow;
        _pillRow = nullptr;
        _pills = nullptr;
        delete oldRow;
        return;
    }
    enum class Lead { None, Full, Merging };
    // A ready merged video outranks a merge in progress.
    const Lead lead = hasMerged() ? Lead::Full : _message.isMerging.value_or(false) ? Lead::Merging : Lead::None;
    QStringList texts;
    if (lead == Lead::Full) texts << u"🎬 Full Video"_s;
    if (lead == Lead::Merging) texts << u"Merging in background..."_s;
    // A merged video with 3 scenes gives "🎬 Full Video", "Scene 1", "Scene 2", "Scene 3".
    for (int i = 0; i < all.size(); ++i) texts << u"Scene %1"_s.arg(i + 1);
    // The same pills (a like, a new record of the same video): the row stays as it is, scrolled
    // where the user left it, and only the selection follows.
    if (_pillRow && _pills && texts == pillTexts() && _pillsDark == _dark) return selectPill(_activeIndex);

    // The BouncingRow survives rebuilds; only its content widget is replaced.
    if (!_pillRow) {
        _pillRow = new kit::BouncingRow(this);
        _pillRow->setObjectName(u"pills"_s);
        _pillRow->setFixedHeight(kPillHeight);
        _pillRow->show();
    }
    auto* pills = new QWidget;
    auto* row = new QHBoxLayout(pills);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto addPill = [this, row, pills](const QString& text, int index) {
        auto* pill = new VideoPill(text, index == _activeIndex, false, _dark, pills);
        // clipIndex ties a pill to its clip; the merging pill has none, so selectPill skips it.
        pill->setProperty("clipIndex", index);
        connect(pill, &QAbstractButton::clicked, this, [this, index] { switchTo(index); });
        row->addWidget(pill);
    };
    if (lead == Lead::Full) addPill(texts.first(), -1);
    // The merging pill is not connected to anything, and it is disabled anyway.
    if (lead == Lead::Merging) row->addWidget(new VideoPill(texts.first(), false, true, _dark, pills));
    for (int i = 0; i < all.size(); ++i) addPill(u"Scene %1"_s.arg(i + 1), i);
    row->addStretch();  // pills start at the left when the row is wider
    pills->adjustSize();
    _pills = pills;
    _pillsDark = _dark;
    _pillRow->setContent(pills);
}

void VideoPreviewCard::selectPill(int index) {
    if (!_pills) return;
    // Only direct children are checked, which are the pills; the layout's stretch is not a widget.
    for (auto* pill : _pills->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (const QVariant of = pill->property("clipIndex"); of.isValid())
            static_cast<VideoPill*>(pill)->setSelected(of.toInt() == index);
    }
}

void VideoPreviewCard::switchTo(int index) {
    const QStringList all = scenes();
    QString target;
    // Full-video requests need a merged address, and out-of-range scene indices do nothing.
    if (index == -1 && hasMerged()) target = *_message.mergedVideoUrl;
    else if (index >= 0 && index < all.size()) target = all.at(index);
    else return;
    // Choosing the clip already shown neither notifies nor reloads.
    if (target == _activeUrl) return;
    _activeIndex = index;
    _activeUrl = target;
    selectPill(index);
    if (_onActiveUrl) _onActiveUrl(target);
    load(target, true);
}

void VideoPreviewCard::load(const QString& url, bool autoplay) {
    delete _controller;  // the old clip's player goes with it
    // With _initialized false, videoHeight falls back to 180 and clicks on the video are ignored
    // until the new controller is ready.
    _initialized = false;
    auto* controller = new VideoController(url, this);
    _controller = controller;
    _surface->setController(controller);
    _surface->setPlayMark(false, 12);
    _surface->setBackground(_dark ? QColor(0x0F172A) : QColor(0xE5E7EB));
    _ring->show();
    _failed->hide();
    // The play mark shows only on an initialized clip that is paused.
    auto refreshMark = [this] { _surface->setPlayMark(_initialized && _controller && !_controller->isPlaying(), 12); };
    connect(controller, &VideoController::playingChanged, this, refreshMark);
    // A scene that ends starts the next one; the full video and the last scene stop at their end.
    connect(controller, &VideoController::completed, this, [this] {
        const int count = int(scenes().size());
        // With 3 scenes, playback runs from 0 to 1 to 2 and stops there; the full video (−1) never
        // advances.
        if (count > 1 && _activeIndex >= 0 && _activeIndex < count - 1) switchTo(_activeIndex + 1);
    });
    connect(controller, &VideoController::failed, this,
            [](const QString& message) { qCWarning(lcVideoCard).noquote() << "Video playback error: " + message; });

    // The coroutine receives self and controller as parameters, and checks the guard taken on that
    // controller before any use of self after a suspension.
    auto start = [](VideoPreviewCard* self, VideoController* controller, bool autoplay) -> QCoro::Task<> {
        auto guard = kit::alive(controller);
        try {
            co_await controller->initialize();
        } catch (...) {
            // A clip still loading keeps the ring; one that cannot be played says so instead of
            // spinning for ever.
            qCWarning(lcVideoCard).noquote() << "Video Player Init Error: " + kit::Error::current().text();
            if (guard) {
                self->_ring->hide();
                self->_failed->show();
                self->place();
            }
            co_return;
        }
        if (!guard) co_return;
        self->_initialized = true;
        self->_ring->hide();
        self->_surface->setBackground(Qt::black);
        // Without autoplay the play mark invites a tap; with it, playback starts at once.
        self->_surface->setPlayMark(!autoplay, 12);
        if (autoplay) controller->play();
        self->place();
        // The height now follows the real aspect ratio instead of the 180-pixel placeholder, so
        // layouts must ask again.
        self->updateGeometry();
    };
    // Detached, so load returns at once with the spinner showing while initialization runs.
    kit::detach(start(this, controller, autoplay));
    place();
    updateGeometry();
}

// Sixty-five percent of the window width, never below 120: an 800-pixel window gives 520.
int VideoPreviewCard::cardWidth() const { return qMax(120, int(Responsive::windowWidth(this) * 0.65)); }

int VideoPreviewCard::videoHeight(int width) const {
    // 180 stands in while loading or when the ratio is unknown; otherwise width 520 at 16:9 (about
    // 1.78) gives 293, and never less than 60.
    if (!_initialized || !_controller || _controller->aspectRatio() <= 0) return kLoadingHeight;
    return qMax(60, qRound(width / _controller->aspectRatio()));
}

int VideoPreviewCard::heightForWidth(int width) const {
    // A column wider than the card still gives it only its own width.
    const int w = qMin(width, cardWidth());
    // The pill band adds 28 pixels plus an 8-pixel gap.
    return (_pillRow ? kPillHeight + 8 : 0) + videoHeight(w);
}

QSize VideoPreviewCard::sizeHint() const { return QSize(cardWidth(), heightForWidth(cardWidth())); }

void VideoPreviewCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void VideoPreviewCard::place() {
    // Before the first resize the width can be 0, so the card's preferred width is used instead.
    const int w = width() > 0 ? width() : cardWidth();
    int y = 0;
    if (_pillRow) {
        _pillRow->setGeometry(0, 0, w, kPillHeight);
        y = kPillHeight + 8;
    }
    _video->setGeometry(0, y, w, videoHeight(w));
    _surface->setGeometry(_video->rect());
    _ring->move((_video->width() - _ring->width()) / 2, (_video->height() - _ring->height()) / 2);
    _failed->setGeometry(_video->rect());
    // The badge is kept above the surface, ring and label.
    if (_badge) _badge->raise();
}

bool VideoPreviewCard::eventFilter(QObject* watched, QEvent* event) {
    // Returning true skips the badge's default paint after its translucent box is drawn; its child
    // labels still paint themselves.
    if (watched == _badge && event->type() == QEvent::Paint) {
        QPainter p(_badge);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 166));
        p.drawRoundedRect(QRectF(_badge->rect()), 12, 12);
        return true;
    }
    if (watched == _video && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Taps toggle play and pause only on an initialized clip; the mark is refreshed at once,
        // and playingChanged refreshes it again.
        if (_initialized && _controller) _controller->isPlaying() ? _controller->pause() : _controller->play();
        _surface->setPlayMark(_initialized && _controller && !_controller->isPlaying(), 12);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
