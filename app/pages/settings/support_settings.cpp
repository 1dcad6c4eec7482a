/*
 * The support page of the settings, which switches between a home view, a list of previous
 * conversations and a chat view by rebuilding its content widget from scratch on each switch or
 * change of look. Each view builds its widgets and opens live Firestore listeners on the user's
 * support thread document and, where needed, its chats collection; onThread and onMessages store
 * what arrives (conversation id, messages, consent) and refreshPreview and refreshChatState turn
 * it into what shows. The chat shows only the newest messages at first and inserts older ones
 * above as the user nears the top, keeping the distance from the list's end so the view does not
 * jump. Sending, accepting and uploading run as detached coroutines that reach the page through
 * QPointer, with _sending and _uploading disabling the matching controls while a call is out.
 */
#include "app/pages/settings/support_settings.h"

#include "app/components/chat/bubble_path.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/pages/settings/settings_controls.h"
#include "app/services/contact_links.h"
#include "app/services/function_service.h"
#include "app/services/live_query.h"
#include "app/services/signed_in_user.h"
#include "app/services/storage_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/scroll_bar_look.h"
#include "app/theme/theme_change.h"
#include "app/utils/answer_parser.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/markdown/markdown_view.h"
#include "kit/widgets/svg_icon.h"
#include "models/document_fields.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "plugins/file_selector/client/file_selector.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUuid>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

Q_LOGGING_CATEGORY(lcSupport, "vornix.settings.support")

namespace {

constexpr QRgb kPrimary = kSettingsPrimary;
constexpr QRgb kGreen = 0xFF12B76A;
constexpr QRgb kBlue = 0xFF3B82F6;
constexpr QRgb kAmber = 0xFFFBBF24;
// The share of the window's width a bubble may take at most, and the pinned notice's larger share;
// placeBubbles also caps both by the room the list has.
constexpr double kBubbleShare = 0.80;
constexpr double kNoticeShare = 0.85;

// The thread document every view listens to; its chats collection under it holds the messages.
QString supportThreadPath(const QString& uid) { return u"users/"_s + uid + u"/threads/support"_s; }

QColor muted(bool dark) { return dark ? QColor(255, 255, 255, 150) : QColor::fromRgba(0xFF627188); }
QColor cardFill(bool dark) { return dark ? QColor::fromRgba(0xFF0F172A) : QColor::fromRgba(0xFFF8FAFC); }
QColor cardBorder(bool dark) { return dark ? QColor::fromRgba(0xFF1E293B) : QColor::fromRgba(0xFFE5E7EB); }

// The agent's picture: the square logo tile (the word mark would be squeezed into the square).
const QString kAgentPicture = u":/svgs/vornix_blue.svg"_s;

// The pixmap is rendered at the parent's device pixel ratio, 1.0 when there is no parent, and the
// label is fixed to the icon's square size.
QLabel* iconLabel(const QString& path, int size, const QColor& tint, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFixedSize(size, size);
    l->setPixmap(kit::SvgIcon::render(path, {size, size}, tint, parent ? parent->devicePixelRatioF() : 1.0));
    return l;
}

QLabel* agentPicture(int size, QWidget* parent) {
    QLabel* l = iconLabel(kAgentPicture, size, QColor(), parent);
    l->setObjectName(u"supportAgentPicture"_s);
    l->setProperty("source", kAgentPicture);
    return l;
}

// A rounded box of one colour; the corner on the sender's side at the bottom is sharper.
class BubbleFrame : public QWidget {
public:
    BubbleFrame(QColor fill, bool userSide, QWidget* parent = nullptr)
        : QWidget(parent), _fill(std::move(fill)), _userSide(userSide) {
        setObjectName(u"supportBubble"_s);
        setProperty("side", userSide ? u"user"_s : u"agent"_s);
        // Answers take the room they may have; the user's short texts only what they need.
        QSizePolicy policy(userSide ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Height-for-width lets wrapped text ask for more height as the bubble narrows; the two
        // overrides below hand that question to the bubble's layout.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(14, 10, 14, 10);
    }
    bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
    // -1 is Qt's answer for "no preference" when the layout has no height-for-width.
    int heightForWidth(int w) const override { return hasHeightForWidth() ? layout()->totalHeightForWidth(w) : -1; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        // The side is passed to chatBubblePath, which shapes the bottom corner on that side.
        p.fillPath(chatBubblePath(r, 16, _userSide), _fill);
    }

private:
    QColor _fill;
    bool _userSide;
};

// Three grey dots in an agent bubble while an answer is due.
class TypingDots : public QWidget {
public:
    // Three 6-pixel dots with two 5-pixel gaps: 28 by 6.
    explicit TypingDots(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(6 * 3 + 5 * 2, 6); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x94, 0xA3, 0xB8));
        // The dots start at x 0, 11 and 22, so the last ends at 28, the widget's width.
        for (int i = 0; i < 3; ++i) p.drawEllipse(QRectF(i * 11, 0, 6, 6));
    }
};

// A whole-card button: the row reacts to a click anywhere on it.
class OptionRow : public QWidget {
public:
    OptionRow(std::function<void()> action, bool dark, QWidget* parent = nullptr)
        : QWidget(parent), _action(std::move(action)), _dark(dark) {
        setCursor(Qt::PointingHandCursor);
        // WA_Hover makes the widget repaint when the mouse enters and leaves, which is what lets
        // underMouse() in paintEvent switch the fill.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Inset by half a pixel so the 1-pixel border lands on whole pixels inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, underMouse() ? cardBorder(_dark) : cardFill(_dark));
        p.setPen(QPen(cardBorder(_dark), 1));
        p.drawPath(path);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The action runs only when the left button is released inside the row, so a press dragged
        // off the row does nothing; an empty action is ignored.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _action) _action();
    }

private:
    std::function<void()> _action;
    bool _dark;
};

kit::MarkdownStyle markdownStyle(bool dark) {
    kit::MarkdownStyle s = dark ? kit::MarkdownStyle::dark() : kit::MarkdownStyle::light();
    // Agent answers use the same 14-pixel font as the user's bubbles.
    s.font = settingsFont(14);
    s.lineHeight = 1.35;
    return s;
}

QPushButton* iconButton(const QString& icon, const QColor& tint, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(QIcon(kit::SvgIcon::render(icon, {20, 20}, tint, parent ? parent->devicePixelRatioF() : 1.0)));
    b->setIconSize({20, 20});
    b->setFixedSize(34, 34);
    return b;
}

}  // namespace

// A bubble on its side of the list: the row gives it its width, and its height for that width.
QWidget* sideRow(QWidget* bubble, bool right) {
    // The stretch on the opposite side pushes the bubble to its side; the row adds no margins or
    // spacing, so only the list's spacing separates rows. Deleting the row deletes its bubble,
    // which onMessages relies on.
    auto* row = new QWidget;
    row->setObjectName(u"supportRow"_s);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    if (right) l->addStretch(1);
    l->addWidget(bubble);
    if (!right) l->addStretch(1);
    return row;
}

// ---- TypewriterText ----------------------------------------------------------------------------------

TypewriterText::TypewriterText(QString fullText, std::function<void()> onWord, QWidget* parent)
    : QWidget(parent), _onWord(std::move(onWord)) {
    _view = new kit::MarkdownView(this);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_view);
    _full = std::move(fullText);
    // The reveal starts as soon as the widget is made.
    restart();
}

void TypewriterText::setFullText(const QString& text) {
    // The same text again keeps the current progress instead of starting over.
    if (text == _full) return;
    _full = text;
    restart();
}

int TypewriterText::heightForWidth(int width) const { return _view->heightForWidth(width); }

void TypewriterText::restart() {
    // Stopping first drops any step still pending for the old text, so words of two texts never
    // mix.
    _timer.stop();
    _shown.clear();
    _view->setMarkdown(QString());
    _words = support_rules::typewriterWords(_full);
    _next = 0;
    // The first word appears only after one kWordMs delay, not at once.
    _timer.start(kWordMs, [this] { step(); });
}

void TypewriterText::step() {
    // A step arriving after the last word does nothing.
    if (_next >= _words.size()) return;
    if (_next > 0) _shown += u' ';
    _shown += _words.at(_next++);
    // The whole text so far is rendered again on each step, through normaliseMath, so Markdown
    // spanning several words takes effect once its last word is in.
    _view->setMarkdown(normaliseMath(_shown));
    // The timer is started again only while words remain; onWord is still called after the last
    // word, so the page can follow the finished bubble too.
    if (_next < _words.size()) _timer.start(kWordMs, [this] { step(); });
    if (_onWord) _onWord();
}

// ---- SupportSettings -----------------------------------------------------------------------------------

const QStringList& SupportSettings::emojiSet() {
    // Built once on first use and shared by every page; the emoji are split at blanks, skipping
    // empty parts.
    static const QStringList set = QString::fromUtf8(
        "😀 😃 😄 😁 😆 😅 😂 🤣 😊 😇 🙂 🙃 😉 😌 😍 🥰 😘 😗 😙 😚 😋 😛 😝 😜 🤪 🤨 🧐 🤓 😎 🥸 🥳 😏 😒 😞 😔 😟 "
        "😕 🙁 ☹️ 😣 😖 😫 😩 🥺 😢 😭 😤 😠 😡 🤬 🤯 😳 🥵 🥶 😱 😨 😰 😥 😓 🤗 🤔 🫣 🤭 🤫 🤥 😶 😐 😑 😬 🫠 🙄 😯 "
        "😦 😧 😮 😲 🥱 😴 🤤 😪 👋 👍 👎 🙌 👏 🙏 ❤️ 🔥 🎉 ✨").split(u' ', Qt::SkipEmptyParts);
    return set;
}

SupportSettings::SupportSettings(QWidget* parent, std::function<QDateTime()> now)
    : QWidget(parent), _now(std::move(now)) {
    setObjectName(u"SupportSettings"_s);
    // _openedAt decides which answers are typed out: only those written after this moment (see
    // onMessages).
    _openedAt = this->now();
    _dark = AppTheme::isDark();
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(0, 0, 0, 0);
    _scrollAnimation.setDuration(kScrollMs);
    _scrollAnimation.setCurve(QEasingCurve::OutCubic);
    connect(&_scrollAnimation, &kit::Animation::valueChanged, this, [this] {
        if (!_scroll) return;
        QScrollBar* bar = _scroll->verticalScrollBar();
        // Each frame moves from _scrollFrom towards the bar's maximum, read anew every frame so
        // rows laid out during the animation are still reached: from 200 towards a maximum of 1000
        // at curved 0.5 gives 600.
        setScrollValue(int(std::lround(_scrollFrom + (bar->maximum() - _scrollFrom) * _scrollAnimation.curved())));
    });
    // At the end the page shows the list's end; when that leaves less than a view of older messages
    // above (a list too short to scroll), more come without the user scrolling.
    connect(&_scrollAnimation, &kit::Animation::finished, this, [this] { loadOlderIfShort(); });
    rebuild();
}

SupportSettings::~SupportSettings() = default;

QString SupportSettings::uid() const { return signedInUserId(); }
// A clock given at construction replaces the system time, for _openedAt and for the relative times
// alike.
QDateTime SupportSettings::now() const { return _now ? _now() : QDateTime::currentDateTime(); }

void SupportSettings::showView(SupportView view) {
    _view = view;
    // rebuild leaves _view, _conversationId, _sending, _uploading and _emojiShown as they were, so
    // these carry over into the new view.
    rebuild();
}

void SupportSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // darknessChanged is handed _dark, which every view reads for its colours; a change rebuilds
    // the whole view in the new look.
    if (darknessChanged(event, _dark)) rebuild();
}

void SupportSettings::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Bubble widths depend on the window's and the viewport's widths, so they are measured again
    // on every resize.
    placeBubbles();
}

bool SupportSettings::eventFilter(QObject* watched, QEvent* event) {
    // The chat's view narrows when its scroll bar appears (and widens when it goes): the bubbles take
    // their widths from it again.
    if (_scroll && watched == _scroll->viewport() && event->type() == QEvent::Resize) placeBubbles();
    return QWidget::eventFilter(watched, event);
}

void SupportSettings::rebuild() {
    // The listener handles are emptied first and every pointer into the old view is nulled below,
    // so callbacks and timers that test those pointers do nothing until the new view sets them.
    _threadSub = {};
    _statusSub = {};
    _messagesSub = {};
    _threadKnown = false;
    _newestKnown = false;
    _bubbles.clear();
    _firstBubble = 0;
    _olderQueued = false;
    _keepFromEnd.reset();
    _messages.clear();
    _consent = false;
    _scrollWait.stop();
    _scrollAnimation.stop();
    if (_current) {
        _current->hide();
        // Hidden at once so it never shows beside the new view, and deleted later because rebuild
        // is often reached from a click handler of the old view itself.
        _current->deleteLater();
    }
    // Nothing of the view going away is touched again.
    _healthDate = nullptr;
    _previousRow = nullptr;
    _messagesBody = nullptr;
    _scroll = nullptr;
    _list = nullptr;
    _listLayout = nullptr;
    _disclaimer = _emojiPanel = _composer = _typing = nullptr;
    _accept = nullptr;
    _field = nullptr;
    _attach = _emojiToggle = _send = nullptr;
    _newest.reset();
    _followedConversation.clear();
    // Without a signed-in user no listener is opened and only the sign-in notice shows.
    if (uid().isEmpty()) {
        auto* l = new QLabel(u"Please sign in to access support"_s, this);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(settingsFont(14));
        _current = l;
    } else if (_view == SupportView::home) {
        _current = _buildHomeView();
    } else if (_view == SupportView::messages) {
        _current = _buildMessagesView();
    } else {
        _current = _buildChatView();
    }
    _outer->addWidget(_current);
}

QWidget* SupportSettings::header(const QString& title, bool agent, std::function<void()> back) {
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 8);
    l->setSpacing(10);
    auto* backButton = iconButton(u":/svgs/chat/back.svg"_s, _dark ? Qt::white : QColor::fromRgba(0xFF0F131A), row);
    backButton->setObjectName(u"supportBack"_s);
    backButton->setAccessibleName(u"Back"_s);
    // back is copied into the slot, so the caller's function lives as long as the button.
    connect(backButton, &QPushButton::clicked, this, [back] { back(); });
    l->addWidget(backButton);
    if (agent) l->addWidget(agentPicture(28, row));
    l->addWidget(settingsLabel(title, 16, 600, row));
    l->addStretch();
    return row;
}

QWidget* SupportSettings::_buildOptionRow(const QString& icon, const QString& title, std::function<void()> action,
                                          QColor iconColor) {
    auto* row = new OptionRow(std::move(action), _dark);
    row->setObjectName(u"supportOption"_s);
    row->setAccessibleName(title);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(16, 14, 16, 14);
    l->setSpacing(12);
    l->addWidget(iconLabel(icon, 22, iconColor.isValid() ? iconColor : QColor::fromRgba(kPrimary), row));
    l->addWidget(settingsLabel(title, 14, 500, row), 1);
    l->addWidget(iconLabel(u":/svgs/chat/chevron_right.svg"_s, 18, muted(_dark), row));
    return row;
}

QWidget* SupportSettings::_buildHomeView() {
    auto* page = new QWidget;
    page->setObjectName(u"supportHome"_s);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(14);
    l->addWidget(settingsLabel(dashboardText(this, u"vornix_help_support"), 18, 600, page));

    auto* status = new QWidget(page);
    status->setObjectName(u"supportStatus"_s);
    auto* sl = new QHBoxLayout(status);
    sl->setContentsMargins(0, 4, 0, 4);
    sl->setSpacing(12);
    sl->addWidget(iconLabel(u":/svgs/icons/check_circle.svg"_s, 32, QColor::fromRgba(kGreen), status));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(settingsLabel(dashboardText(this, u"status_all_systems_operational"), 14, 600, status));
    // Reads "Updated just now" until the status listener below reports a checkedAt.
    _healthDate = settingsLabel(support_rules::formatHealthDate(std::nullopt), 12, 400, status);
    _healthDate->setObjectName(u"supportHealthDate"_s);
    QPalette pal = _healthDate->palette();
    pal.setColor(QPalette::WindowText, muted(_dark));
    _healthDate->setPalette(pal);
    texts->addWidget(_healthDate);
    sl->addLayout(texts, 1);
    l->addWidget(status);

    l->addWidget(_buildOptionRow(u":/svgs/chat/chat.svg"_s, dashboardText(this, u"send_us_a_message"),
                                 [this] { showView(SupportView::chat); }, QColor::fromRgba(kBlue)));
    // Made hidden; onThread shows it once the thread has a conversation id.
    _previousRow = _buildOptionRow(u":/svgs/chat/eye_read.svg"_s, dashboardText(this, u"view_previous_conversations"),
                                   [this] { showView(SupportView::messages); });
    _previousRow->setParent(page);
    _previousRow->hide();
    l->addWidget(_previousRow);
    l->addWidget(_buildOptionRow(u":/svgs/chat/mail.svg"_s, dashboardText(this, u"send_us_an_email"),
                                 [this] {
                                     // The open task is detached: the click returns at once and
                                     // its result is not awaited.
                                     kit::detach(ContactLinks::open(this, ContactLinks::Kind::SupportEmail,
                                                                    u"?subject=Support%20Request&body=Hi%20team,"_s));
                                 },
                                 QColor::fromRgba(kAmber)));
    l->addStretch();

    const QString id = uid();
    // A failed thread read counts as no thread, so the previous-conversations row stays hidden.
    _threadSub = live_query::snapshots(fs::FirebaseFirestore::instance().doc(supportThreadPath(id)))
                     .listen([this](const fs::DocumentSnapshot& d) { onThread(d.exists(), d.data()); },
                             [this](const kit::Error&) { onThread(false, {}); });
    _statusSub = live_query::snapshots(fs::FirebaseFirestore::instance().doc(u"Analytics/Vornix"_s))
                     .listen([this](const fs::DocumentSnapshot& d) {
                         const QVariant at = d.data().value(u"checkedAt"_s);
                         // A missing or non-timestamp checkedAt falls back to "Updated just now".
                         _checkedAt = docfields::isTimestamp(at) ? std::optional(docfields::timestampToDateTime(at))
                                                                 : std::nullopt;
                         if (_healthDate) _healthDate->setText(support_rules::formatHealthDate(_checkedAt));
                     });
    return page;
}

QWidget* SupportSettings::_buildMessagesView() {
    auto* page = new QWidget;
    page->setObjectName(u"supportMessages"_s);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    l->addWidget(header(dashboardText(this, u"messages"), false, [this] { showView(SupportView::home); }));
    _messagesBody = new QWidget(page);
    _messagesBody->setObjectName(u"supportMessagesBody"_s);
    new QVBoxLayout(_messagesBody);
    _messagesBody->layout()->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_messagesBody);
    auto* newMessage = new CustomButton(u"New Message"_s, page);
    newMessage->setObjectName(u"supportNewMessage"_s);
    newMessage->setFixedWidth(160);
    newMessage->setAction([this]() -> QCoro::Task<> {
        showView(SupportView::chat);
        co_return;
    });
    l->addWidget(newMessage, 0, Qt::AlignLeft);
    l->addStretch();
    // The first refresh shows the waiting mark, since nothing about the thread is known yet.
    refreshPreview();

    const QString id = uid();
    _threadSub = live_query::snapshots(fs::FirebaseFirestore::instance().doc(supportThreadPath(id)))
                     .listen([this](const fs::DocumentSnapshot& d) { onThread(d.exists(), d.data()); },
                             [this](const kit::Error&) { onThread(false, {}); });
    return page;
}

void SupportSettings::refreshPreview() {
    if (!_messagesBody) return;
    QLayout* l = _messagesBody->layout();
    // Every item is taken out and its widget deleted later, so each refresh starts from an empty
    // body.
    while (QLayoutItem* item = l->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // The card waits for the newest message too, so it never shows a preview without its text.
    if (!_threadKnown || (!_conversationId.isEmpty() && !_newestKnown)) {
        auto* wait = new QLabel(u"…"_s, _messagesBody);
        wait->setObjectName(u"supportWaiting"_s);
        wait->setAlignment(Qt::AlignCenter);
        l->addWidget(wait);
        return;
    }
    if (_conversationId.isEmpty()) {
        auto* none = settingsLabel(u"No active support conversations."_s, 14, 400, _messagesBody);
        none->setObjectName(u"supportNoConversation"_s);
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, 32, 0, 32);
        QPalette pal = none->palette();
        pal.setColor(QPalette::WindowText, muted(_dark));
        none->setPalette(pal);
        l->addWidget(none);
        return;
    }
    auto* card = new OptionRow([this] { showView(SupportView::chat); }, _dark, _messagesBody);
    card->setObjectName(u"supportConversationCard"_s);
    auto* cl = new QHBoxLayout(card);
    cl->setContentsMargins(14, 12, 14, 12);
    cl->setSpacing(12);
    cl->addWidget(agentPicture(36, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(settingsLabel(dashboardText(this, u"vorn_agent"), 14, 600, card));
    const QString newestText = _newest ? _newest->text : QString();
    auto* preview = settingsLabel(support_rules::preview(_conversationId, newestText), 13, 400, card);
    preview->setObjectName(u"supportPreview"_s);
    // Plain text, so Markdown or HTML in the message shows literally.
    preview->setTextFormat(Qt::PlainText);
    texts->addWidget(preview);
    cl->addLayout(texts, 1);
    // The newest message's own time is preferred; without one the thread's updatedAt is used, and
    // with neither formatRelativeTime gives "Just now".
    const std::optional<QDateTime> at = _newest && _newest->createdAt ? _newest->createdAt : _threadUpdatedAt;
    auto* time = settingsLabel(support_rules::formatRelativeTime(at, now()), 12, 400, card);
    time->setObjectName(u"supportTime"_s);
    cl->addWidget(time, 0, Qt::AlignTop);
    l->addWidget(card);
}

void SupportSettings::onThread(bool exists, const QVariantMap& data) {
    _threadKnown = true;
    _threadExists = exists;
    const QVariant id = data.value(u"conversationId"_s);
    // A thread that does not exist, or whose conversationId is not a string, counts as having no
    // conversation.
    _conversationId = exists && id.typeId() == QMetaType::QString ? id.toString() : QString();
    const QVariant updated = data.value(u"updatedAt"_s);
    _threadUpdatedAt = docfields::isTimestamp(updated) ? std::optional(docfields::timestampToDateTime(updated)) : std::nullopt;
    if (_previousRow) _previousRow->setVisible(!_conversationId.isEmpty());
    if (_view == SupportView::messages) {
        // The newest-message listener is opened only when the conversation id changes, so repeated
        // thread snapshots keep one listener; a new id replaces it.
        if (!_conversationId.isEmpty() && _followedConversation != _conversationId) {
            _followedConversation = _conversationId;
            // The one document this query returns is what the card treats as the newest message.
            const fs::Query newest = fs::FirebaseFirestore::instance()
                                         .collection(supportThreadPath(uid()) + u"/chats"_s)
                                         .orderBy(u"createdAt"_s, true)
                                         .limit(1);
            _messagesSub = live_query::snapshots(newest).listen([this](const fs::QuerySnapshot& s) {
                // An empty result still marks the newest as known, so the card shows with the
                // conversation id alone.
                _newestKnown = true;
                _newest.reset();
                if (!s.docs().isEmpty())
                    _newest = SupportMessage::fromDocument(s.docs().first().id(), s.docs().first().data());
                refreshPreview();
            });
        }
        // Refreshed on each thread snapshot as well, so the waiting mark gives way as soon as the
        // thread is known.
        refreshPreview();
    }
}

// ---- chat view ---------------------------------------------------------------------------------------

QWidget* SupportSettings::agentBubble(QWidget* content) {
    auto* bubble = new BubbleFrame(QColor::fromRgba(_dark ? kAgentDark : kAgentLight), false);
    bubble->layout()->addWidget(content);
    // The content becomes the bubble's child, so it is deleted with the bubble.
    content->setParent(bubble);
    return bubble;
}

QWidget* SupportSettings::bubbleFor(const SupportMessage& message, bool typed) {
    if (message.onUserSide(uid())) {
        // The look's fill under a white text: on the dark look a deeper blue, where white reads.
        auto* bubble = new BubbleFrame(AppTheme::current().primaryFill, true);
        auto* text = new QLabel(message.text, bubble);
        text->setObjectName(u"supportUserText"_s);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setFont(settingsFont(14));
        int natural = 0;
        const QFontMetrics metrics(text->font());
        // The widest line plus one pixel, measured in the label's font; placeBubbles uses it as
        // the label's minimum width, capped by the bubble's room.
        for (const QString& line : message.text.split(u'\n')) natural = std::max(natural, metrics.horizontalAdvance(line) + 1);
        text->setProperty("naturalWidth", natural);
        QPalette pal = text->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        text->setPalette(pal);
        bubble->layout()->addWidget(text);
        return bubble;
    }
    if (typed) {
        // Each revealed word jumps the list to its end at once, without the animation, so the
        // growing answer stays in view.
        auto* typewriter = new TypewriterText(message.text, [this] { _jumpToBottom(); });
        typewriter->view()->setMarkdownStyle(markdownStyle(_dark));
        return agentBubble(typewriter);
    }
    auto* view = new kit::MarkdownView;
    view->setMarkdownStyle(markdownStyle(_dark));
    // Agent answers are Markdown passed through normaliseMath, while user texts stay plain labels.
    view->setMarkdown(normaliseMath(message.text));
    return agentBubble(view);
}

QWidget* SupportSettings::_buildChatView() {
    auto* page = new QWidget;
    page->setObjectName(u"supportChat"_s);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    l->addWidget(header(dashboardText(this, u"vorn_agent"), true, [this] {
        // Back leads to the conversation list only when a conversation exists.
        showView(_conversationId.isEmpty() ? SupportView::home : SupportView::messages);
    }));

    _scroll = new QScrollArea(page);
    _scroll->setObjectName(u"supportChatScroll"_s);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list = new QWidget;
    _list->setAutoFillBackground(false);
    _listLayout = new QVBoxLayout(_list);
    // The 6-pixel right margin keeps bubbles clear of the scroll bar; placeBubbles subtracts it
    // from the room it gives them.
    _listLayout->setContentsMargins(0, 0, 6, 0);
    _listLayout->setSpacing(10);
    _scroll->setWidget(_list);
    _scroll->viewport()->setAutoFillBackground(false);
    // The filter lets eventFilter react to the viewport's own resizes.
    _scroll->viewport()->installEventFilter(this);
    l->addWidget(_scroll, 1);
    QScrollBar* bar = _scroll->verticalScrollBar();
    applyScrollBarLook(bar);
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int max) {
        // While a distance from the end is kept (after older rows go in above), each new range
        // puts the view that far from the new maximum: a kept 300 with a new maximum of 1500
        // scrolls to 1200.
        if (_keepFromEnd) setScrollValue(max - *_keepFromEnd);
    });
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        // Moves made through setScrollValue are the page's own and are ignored here.
        if (_ownScroll) return;
        // The user scrolls: what was kept in place is theirs to move now, and near the top older
        // messages come.
        _keepFromEnd.reset();
        loadOlderIfNear();
    });

    // The pinned notice.
    auto* notice = new QLabel(u"📌 "_s + dashboardText(this, u"high_volume_notice"));
    notice->setWordWrap(true);
    notice->setFont(settingsFont(13));
    auto* noticeBubble = agentBubble(notice);
    noticeBubble->setObjectName(u"supportNotice"_s);
    // The notice is the first row; message rows are inserted later before the typing row, so they
    // follow the notice and the disclaimer.
    _listLayout->addWidget(sideRow(noticeBubble, false));

    // The disclaimer and its two answers, until consent is given.
    _disclaimer = new QWidget;
    _disclaimer->setObjectName(u"supportDisclaimer"_s);
    auto* dl = new QVBoxLayout(_disclaimer);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(8);
    auto* disclaimerText = new QLabel(dashboardText(this, u"bot_disclaimer_greeting") + u"\n\n"_s +
                                      dashboardText(this, u"bot_disclaimer_body") + u"\n\n"_s +
                                      dashboardText(this, u"bot_disclaimer_question"));
    disclaimerText->setWordWrap(true);
    disclaimerText->setFont(settingsFont(14));
    // This bubble carries the supportBubble name, which placeBubbles looks for inside the
    // disclaimer to cap its width.
    dl->addWidget(sideRow(agentBubble(disclaimerText), false));
    auto* answers = new QHBoxLayout;
    answers->addStretch();
    auto* decline = new CustomButton(dashboardText(this, u"decline"));
    decline->setObjectName(u"supportDecline"_s);
    decline->setBackgroundColor(Qt::transparent);
    decline->setBorderColor(QColor::fromRgba(kPrimary));
    decline->setBorderWidth(1);
    decline->setLabelColor(QColor::fromRgba(kPrimary));
    decline->setAction([this]() -> QCoro::Task<> {
        // Declining leaves the chat without sending anything.
        showView(SupportView::home);
        co_return;
    });
    _accept = new CustomButton(dashboardText(this, u"accept_txt"));
    _accept->setObjectName(u"supportAccept"_s);
    _accept->setAction([this]() -> QCoro::Task<> {
        _handleAccept();
        co_return;
    });
    answers->addWidget(decline);
    answers->addWidget(_accept);
    dl->addLayout(answers);
    _listLayout->addWidget(_disclaimer);

    auto* dots = new TypingDots;
    _typing = agentBubble(dots);
    _typing->setObjectName(u"supportTyping"_s);
    _typing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _listLayout->addWidget(sideRow(_typing, false));
    _typing->hide();
    // The stretch stays last, keeping rows at the top while the list is shorter than the view; the
    // typing row before it is where new messages go in.
    _listLayout->addStretch();

    // The emoji panel and the composer, once consent is given. The panel's grid is made when it is
    // first opened: measuring 90 colour emoji costs more than the rest of the page.
    _emojiPanel = new QScrollArea(page);
    // The panel is held through a plain widget pointer, so it is cast back to its QScrollArea
    // wherever its widget is needed.
    auto* emojiScroll = static_cast<QScrollArea*>(_emojiPanel.data());
    emojiScroll->setObjectName(u"supportEmojiPanel"_s);
    emojiScroll->setFixedHeight(140);
    emojiScroll->setFrameShape(QFrame::NoFrame);
    emojiScroll->setWidgetResizable(true);
    applyScrollBarLook(emojiScroll->verticalScrollBar());
    _emojiPanel->hide();
    l->addWidget(_emojiPanel);

    _composer = new QWidget(page);
    _composer->setObjectName(u"supportComposer"_s);
    auto* cl = new QVBoxLayout(_composer);
    cl->setContentsMargins(14, 10, 14, 8);
    cl->setSpacing(4);
    _composer->setStyleSheet(u"#supportComposer { border-radius: 24px; border: 1px solid %1; background: %2; }"_s.arg(
        cardBorder(_dark).name(), cardFill(_dark).name()));
    _field = new QPlainTextEdit(_composer);
    _field->setObjectName(u"supportField"_s);
    _field->setPlaceholderText(dashboardText(this, u"type_your_message"));
    _field->setFrameShape(QFrame::NoFrame);
    _field->setFont(settingsFont(14));
    // Four lines of the font plus 12 pixels, whatever is typed; longer texts scroll inside the
    // field.
    _field->setFixedHeight(QFontMetrics(_field->font()).lineSpacing() * 4 + 12);
    applyScrollBarLook(_field->verticalScrollBar());
    _field->setStyleSheet(u"QPlainTextEdit { background: transparent; color: %1; }"_s.arg(_dark ? u"#F1F5F9"_s : u"#0F131A"_s));
    cl->addWidget(_field);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    const QColor tint = muted(_dark);
    _attach = iconButton(u":/svgs/chat/plus.svg"_s, tint, _composer);
    _attach->setObjectName(u"supportAttach"_s);
    _attach->setAccessibleName(u"Attach a file"_s);
    connect(_attach, &QPushButton::clicked, this, [this] { _pickAndUploadFile(); });
    _emojiToggle = new QPushButton(u"🙂"_s, _composer);
    _emojiToggle->setObjectName(u"supportEmojiToggle"_s);
    _emojiToggle->setFlat(true);
    _emojiToggle->setFixedSize(34, 34);
    _emojiToggle->setCursor(Qt::PointingHandCursor);
    connect(_emojiToggle, &QPushButton::clicked, this, [this] {
        // The click only flips the flag; refreshChatState shows or hides the panel and makes its
        // grid on first opening.
        _emojiShown = !_emojiShown;
        refreshChatState();
    });
    auto* mic = iconButton(u":/svgs/chat/mic.svg"_s, tint, _composer);
    mic->setObjectName(u"supportMic"_s);
    connect(mic, &QPushButton::clicked, this, [this] {
        ToastService::show(this, u"Voice typing is not supported on this mobile client yet"_s, std::nullopt, ToastType::warning);
    });
    _send = iconButton(u":/svgs/chat/send.svg"_s, QColor::fromRgba(kPrimary), _composer);
    _send->setObjectName(u"supportSend"_s);
    _send->setAccessibleName(u"Send"_s);
    connect(_send, &QPushButton::clicked, this, [this] { _handleSend(); });
    buttons->addWidget(_attach);
    buttons->addWidget(_emojiToggle);
    buttons->addWidget(mic);
    buttons->addStretch();
    buttons->addWidget(_send);
    cl->addLayout(buttons);
    l->addWidget(_composer);
    // The first state before any snapshot: no consent yet, so the disclaimer shows and the
    // composer stays hidden.
    refreshChatState();

    const QString id = uid();
    _threadSub = live_query::snapshots(fs::FirebaseFirestore::instance().doc(supportThreadPath(id)))
                     .listen([this](const fs::DocumentSnapshot& d) { onThread(d.exists(), d.data()); },
                             [this](const kit::Error&) { onThread(false, {}); });
    const fs::Query all =
        fs::FirebaseFirestore::instance().collection(supportThreadPath(id) + u"/chats"_s).orderBy(u"createdAt"_s);
    // Each snapshot carries the whole list ordered by createdAt, which onMessages compares against
    // the bubbles already made.
    _messagesSub = live_query::snapshots(all).listen([this](const fs::QuerySnapshot& s) {
        QList<SupportMessage> messages;
        messages.reserve(s.size());
        for (const fs::DocumentSnapshot& d : s.docs()) messages.append(SupportMessage::fromDocument(d.id(), d.data()));
        onMessages(messages);
    });
    return page;
}

void SupportSettings::onMessages(const QList<SupportMessage>& messages) {
    // A snapshot arriving after the chat's list is gone is ignored.
    if (!_listLayout) return;
    _messages = messages;
    // The bubbles already made stay when their messages are still the same ones in the same places;
    // only what is new is made and laid out.
    const qsizetype count = messages.size();
    // Reuse needs every made bubble to still exist and to match the id at its place, offset by
    // _firstBubble: with _firstBubble 10, 20 bubbles and 31 messages, if ids 10 to 29 still match,
    // only message 30 is made.
    bool same = !_bubbles.empty() && _firstBubble + qsizetype(_bubbles.size()) <= count;
    for (size_t i = 0; same && i < _bubbles.size(); ++i)
        same = _bubbles[i].first == messages.at(_firstBubble + qsizetype(i)).id && _bubbles[i].second;
    if (!same) {
        for (auto& [id, bubble] : _bubbles)
            if (bubble) bubble->parentWidget()->deleteLater();
        _bubbles.clear();
        _keepFromEnd.reset();
        _firstBubble = std::max<qsizetype>(0, count - kOpenBubbles);
    }
    const QString me = uid();
    for (qsizetype i = _firstBubble + qsizetype(_bubbles.size()); i < count; ++i) {
        const SupportMessage& m = messages.at(i);
        // Only the last answer, and only one written after the page opened, is typed out.
        const bool typed = i == count - 1 && !m.onUserSide(me) && (!m.createdAt || *m.createdAt > _openedAt);
        // Each new row goes in just before the typing row, keeping message order with the typing
        // dots last.
        _bubbles.emplace_back(m.id, addBubble(i, _listLayout->indexOf(_typing->parentWidget()), typed));
    }
    // Consent is read from the whole list, so it holds for every later snapshot that still has the
    // "Accept" message.
    _consent = support_rules::hasConsent(_messages);
    refreshChatState();
    placeBubbles();
    // Any snapshot with messages scrolls to the end, including one that only reused bubbles.
    if (!_messages.isEmpty()) _scrollToBottom();
}

QWidget* SupportSettings::addBubble(qsizetype index, int layoutIndex, bool typed) {
    const SupportMessage& m = _messages.at(index);
    QWidget* bubble = bubbleFor(m, typed);
    // The row's side follows onUserSide, so an "Accept" from anyone sits on the user's side.
    _listLayout->insertWidget(layoutIndex, sideRow(bubble, m.onUserSide(uid())));
    return bubble;
}

void SupportSettings::setScrollValue(int value) {
    if (!_scroll) return;
    // The flag marks the change as the page's own for the valueChanged handler, which runs inside
    // setValue.
    _ownScroll = true;
    _scroll->verticalScrollBar()->setValue(value);
    _ownScroll = false;
}

void SupportSettings::loadOlderIfNear() {
    // Near means within one viewport height of the top: with a 500-pixel view, any value up to 500
    // queues older messages.
    if (!_scroll || _scroll->verticalScrollBar()->value() > _scroll->viewport()->height()) return;
    queueOlder();
}

void SupportSettings::loadOlderIfShort() {
    if (!_scroll || !_listLayout) return;
    const QWidget* viewport = _scroll->viewport();
    const int height = _listLayout->totalHeightForWidth(viewport->width());
    // The scroll range is the list's height minus the view's; when it is no more than one view
    // (900 in a 500 view gives 400), older messages are queued without any scrolling.
    if (height - viewport->height() > viewport->height()) return;
    queueOlder();
}

void SupportSettings::queueOlder() {
    // Nothing older exists once _firstBubble is 0, and the flag keeps at most one load waiting.
    if (_firstBubble == 0 || _olderQueued) return;
    _olderQueued = true;
    // Queued, so the load runs after the current scroll or animation event instead of inside it.
    QMetaObject::invokeMethod(this, [this] { loadOlder(); }, Qt::QueuedConnection);
}

void SupportSettings::loadOlder() {
    _olderQueued = false;
    if (!_listLayout || !_scroll || _firstBubble == 0 || _bubbles.empty() || !_bubbles.front().second) return;
    const QScrollBar* bar = _scroll->verticalScrollBar();
    // The distance from the end is taken before inserting, and the rangeChanged handler restores
    // it as the new rows grow the list, so what the user sees stays put.
    _keepFromEnd = bar->maximum() - bar->value();
    // Up to kOlderBubbles more, stopping at the first message.
    const qsizetype from = std::max<qsizetype>(0, _firstBubble - kOlderBubbles);
    const int at = _listLayout->indexOf(_bubbles.front().second->parentWidget());
    std::vector<std::pair<QString, QPointer<QWidget>>> older;
    older.reserve(size_t(_firstBubble - from));
    for (qsizetype i = from; i < _firstBubble; ++i)
        older.emplace_back(_messages.at(i).id, addBubble(i, at + int(i - from), false));
    _bubbles.insert(_bubbles.begin(), older.begin(), older.end());
    _firstBubble = from;
    placeBubbles();
    // Still at the list's end (it could not be scrolled): once the new rows are shown, which the
    // layout queues, see whether the view is full now.
    if (*_keepFromEnd == 0) QMetaObject::invokeMethod(this, [this] { loadOlderIfShort(); }, Qt::QueuedConnection);
}

QWidget* SupportSettings::emojiGrid() {
    auto* grid = new QWidget;
    auto* gl = new QGridLayout(grid);
    gl->setSpacing(6);
    for (int i = 0; i < emojiSet().size(); ++i) {
        auto* b = new QPushButton(emojiSet().at(i), grid);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(settingsFont(20));
        const QString emoji = emojiSet().at(i);
        connect(b, &QPushButton::clicked, this, [this, emoji] {
            // The emoji is added at the end of the field's whole text, wherever the cursor is.
            if (_field) _field->setPlainText(_field->toPlainText() + emoji);
        });
        // Eight to a row: index 17 goes to row 2, column 1.
        gl->addWidget(b, i / 8, i % 8);
    }
    return grid;
}

void SupportSettings::refreshChatState() {
    if (!_composer) return;
    // Only the user's own message counts here (isFrom), not everything on the user's side.
    const bool lastIsMine = !_messages.isEmpty() && _messages.last().isFrom(uid());
    if (_disclaimer) _disclaimer->setVisible(!_consent);
    if (_accept) {
        _accept->setLabel(dashboardText(this, _sending ? u"accepting_txt" : u"accept_txt"));
        // Disabled while any send or accept is out, so one call runs at a time.
        _accept->setDisabled(_sending);
    }
    if (_typing) {
        // The dots show after consent while a call is out or while the last message is the user's,
        // that is until an answer arrives.
        _typing->setVisible(_consent && (_sending || lastIsMine));
        // The row follows its bubble, so a hidden typing bubble leaves no empty row and spacing
        // behind.
        _typing->parentWidget()->setVisible(_typing->isVisibleTo(_typing->parentWidget()));
    }
    _composer->setVisible(_consent);
    if (_emojiPanel) {
        const bool shown = _consent && _emojiShown;
        auto* emojiScroll = static_cast<QScrollArea*>(_emojiPanel.data());
        // The grid is made only the first time the panel shows, then kept.
        if (shown && !emojiScroll->widget()) emojiScroll->setWidget(emojiGrid());
        _emojiPanel->setVisible(shown);
    }
    if (_emojiToggle) _emojiToggle->setText(_emojiShown ? u"⌨"_s : u"🙂"_s);
    // Send stays disabled during an accept too, since both set _sending.
    if (_send) _send->setEnabled(!_sending);
    if (_attach) _attach->setEnabled(!_uploading);
    if (_attach) _attach->setToolTip(_uploading ? u"Uploading…"_s : QString());
}

void SupportSettings::placeBubbles() {
    if (!_list || !_scroll || !_listLayout) return;
    // The window's width when there is one, else the page's own.
    const int windowWidth = window() ? window()->width() : width();
    // The room beside the scroll bar, when it shows: the list itself may have been pushed wider by
    // bubbles measured before the bar appeared.
    const QMargins margins = _listLayout->contentsMargins();
    const int room = _scroll->viewport()->width() - margins.left() - margins.right();
    // At least 120 pixels, otherwise the smaller of 80% of the window and the list's room: a
    // 1000-wide window with a 700-wide viewport has room 694 after the 6-pixel margin, and 80% is
    // 800, so bubbles cap at 694.
    const int bubbleMax = std::max(120, std::min(int(windowWidth * kBubbleShare), room));
    for (auto& [id, bubble] : _bubbles) {
        if (!bubble) continue;
        bubble->setMaximumWidth(bubbleMax);
        // A user's text takes the width it needs on one line, up to the bubble's limit, and wraps only
        // beyond it (a wrapping label on its own would guess a narrow box for it).
        if (auto* text = bubble->findChild<QLabel*>(u"supportUserText"_s)) {
            const QMargins m = bubble->layout()->contentsMargins();
            // The bubble's side margins come off first: a natural 300 in a bubble capped at 694
            // gets a minimum of 300, while a natural 900 gets 666 and wraps there.
            text->setMinimumWidth(std::min(text->property("naturalWidth").toInt(), bubbleMax - m.left() - m.right()));
        }
    }
    if (auto* notice = _list->findChild<QWidget*>(u"supportNotice"_s))
        notice->setMaximumWidth(std::max(120, std::min(int(windowWidth * kNoticeShare), room)));
    if (_disclaimer)
        for (auto* b : _disclaimer->findChildren<QWidget*>(u"supportBubble"_s)) b->setMaximumWidth(bubbleMax);
}

QPlainTextEdit* SupportSettings::field() const { return _field; }
QScrollArea* SupportSettings::chatScroll() const { return _scroll; }

// isHidden reports the page's own choice, even while the page itself is not on screen.
bool SupportSettings::isTypingShown() const { return _typing && !_typing->isHidden(); }

QList<QWidget*> SupportSettings::bubbles() const {
    QList<QWidget*> out;
    for (const auto& [id, bubble] : _bubbles)
        if (bubble) out.append(bubble);
    return out;
}

void SupportSettings::_handleSend() {
    if (!_field) return;
    const QString original = _field->toPlainText();
    const QString text = original.trimmed();
    // Texts of only whitespace and a second send during a pending one are dropped; the text sent
    // is the trimmed one.
    if (text.isEmpty() || _sending) return;
    // The field is cleared and the emoji panel closed before the call, so the next message can be
    // typed meanwhile.
    _field->clear();
    _sending = true;
    _emojiShown = false;
    refreshChatState();
    // The coroutine takes its texts by value and the page through QPointer, because the page may
    // be deleted while the call is awaited; after the await only the pointer check makes self
    // usable.
    auto job = [](QPointer<SupportSettings> self, QString text, QString original) -> QCoro::Task<> {
        QString failure;
        try {
            const std::optional<QVariantMap> payload = QVariantMap{{u"text"_s, text}};
            const QString name = u"chatWithSupportAgent"_s;
            // Any exception from the call is caught below and becomes the failure text.
            co_await FunctionService::callFunction(name, payload);
        } catch (...) {
            failure = kit::Error::current().text();
            qCDebug(lcSupport).noquote() << "Error calling support agent: " + failure;
        }
        if (!self) co_return;
        // _sending is cleared whether the call failed or not; the typing dots then follow the last
        // message alone.
        self->_sending = false;
        if (!failure.isEmpty() && self->_field) {
            // The text comes back, before anything typed meanwhile, with its file links.
            const QString typed = self->_field->toPlainText();
            self->_field->setPlainText(typed.isEmpty() ? original : original + u'\n' + typed);
            ToastService::show(self, failure, std::nullopt, ToastType::error);
        }
        self->refreshChatState();
    };
    kit::detach(job(this, text, original));
    // The scroll starts now, not when the call ends.
    _scrollToBottom();
}

void SupportSettings::_handleAccept() {
    // Consent itself is not set here: it comes when onMessages finds an "Accept" message in the
    // list.
    if (_sending) return;
    _sending = true;
    refreshChatState();
    auto job = [](QPointer<SupportSettings> self) -> QCoro::Task<> {
        QString failure;
        try {
            const std::optional<QVariantMap> payload = QVariantMap{{u"text"_s, u"Accept"_s}};
            const QString name = u"chatWithSupportAgent"_s;
            co_await FunctionService::callFunction(name, payload);
            // Scrolls only after a call that did not throw.
            if (self) self->_scrollToBottom();
        } catch (...) {
            failure = kit::Error::current().text();
            qCDebug(lcSupport).noquote() << "Error accepting terms: " + failure;
        }
        if (!self) co_return;
        self->_sending = false;
        if (!failure.isEmpty()) ToastService::show(self, failure, std::nullopt, ToastType::error);
        self->refreshChatState();
    };
    kit::detach(job(this));
}

void SupportSettings::_pickAndUploadFile() {
    // Checked here and again after the dialog, since a second dialog can be opened before the
    // first upload starts.
    if (_uploading) return;
    auto job = [](QPointer<SupportSettings> self) -> QCoro::Task<> {
        QString picked;
        try {
            const plugins::file_selector::DialogOptions options;
            // A failing dialog is logged and leaves picked empty, which ends the job without a
            // toast.
            picked = co_await plugins::file_selector::FileSelector::openFile(options);
        } catch (...) {
            qCDebug(lcSupport).noquote() << "Error uploading support file: " + kit::Error::current().text();
        }
        if (!self || picked.isEmpty() || self->_uploading) co_return;
        self->_uploading = true;
        self->refreshChatState();
        const QString name = QFileInfo(picked).fileName();
        const QString path =
            u"uploads/"_s + self->uid() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'_' + name;
        try {
            const QString url = co_await StorageService::uploadFile(picked, path);
            // self is checked again because the page may have gone during the upload.
            if (self && self->_field) {
                // The link is only added to the field; it goes out with the next message sent.
                self->_field->setPlainText(self->_field->toPlainText() + support_rules::attachmentMarkdown(name, url));
                ToastService::show(self, dashboardText(self, u"file_uploaded_success"), std::nullopt, ToastType::success);
            }
        } catch (...) {
            qCDebug(lcSupport).noquote() << "Error uploading support file: " + kit::Error::current().text();
            if (self) ToastService::show(self, dashboardText(self, u"file_upload_failed"), std::nullopt, ToastType::error);
        }
        if (!self) co_return;
        // Cleared after success and failure alike, so the attach button comes back either way.
        self->_uploading = false;
        self->refreshChatState();
    };
    kit::detach(job(this));
}

void SupportSettings::_scrollToBottom() {
    // The wait gives the layout time to size new rows before the animation reads the maximum.
    _scrollWait.start(kScrollWaitMs, [this] {
        if (!_scroll) return;
        _keepFromEnd.reset();  // the end is where the list goes now
        _scrollFrom = _scroll->verticalScrollBar()->value();
        _scrollAnimation.stop();
        _scrollAnimation.setValue(0);
        // Progress restarts at 0 from the present value, and the valueChanged handler carries it
        // to the maximum.
        _scrollAnimation.forward();
    });
}

void SupportSettings::_jumpToBottom() {
    if (!_scroll || !_list) return;
    _keepFromEnd.reset();
    // Unlike _scrollToBottom, this moves at once, with no wait and no animation.
    setScrollValue(_scroll->verticalScrollBar()->maximum());
}
