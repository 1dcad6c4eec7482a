/*
 * Draws one chat message: a user's rounded box with their text and attachments, or an answer with
 * a header, an optional review card, media, parsed text and an action row. rebuild() deletes and
 * recreates the body widget from the current Input, keeping the parsed text view and the video
 * card when they still fit; setInput() updates a streaming answer in place when only its text
 * changed. The bubble reports height-for-width so the list can size it, and placeBody() positions
 * the body inside that size, adding room while an answer glows. A static hash keyed by message id
 * lets readingChangedFor() rebuild only the action rows it concerns, and the shared hooks supply
 * optional dialogs and reading aloud.
 */
#include "components/chat/chat_bubble.h"

#include "app/services/google_access.h"
#include "app/services/storage_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/menu_look.h"
#include "app/theme/responsive.h"
#include "components/chat/chat_bubble_actions.h"
#include "components/chat/chat_bubble_rules.h"
#include "components/chat/chat_icon_button.h"
#include "components/chat/chat_session.h"
#include "components/chat/chat_texts.h"
#include "components/chat/image_preview_card.h"
#include "components/chat/image_zoom_dialog.h"
#include "components/chat/open_url.h"
#include "components/chat/parsed_content_view.h"
#include "components/chat/user_attachment_preview.h"
#include "components/chat/video_preview_card.h"
#include "components/chat/vorn_video_player.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/pdf/pdf_builder.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/shimmer.h"
#include "kit/widgets/svg_icon.h"
#include "plugins/pdf_printing/client/pdf_printing.h"
#include "utils/build_parsed_content.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMultiHash>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBubble, "vornix.bubble")

namespace {

// Space kept below every bubble: heightForWidth adds it, and paintEvent leaves it out of the
// glow's rectangle.
constexpr int kBottomMargin = 16;
// Room on each side of an answer while it glows: bodyWidth and heightForWidth count it twice, and
// placeBody uses it once as the body's offset.
constexpr int kHighlightPadding = 12;
constexpr QRgb kBlue = 0xFF327EFA;

// Puts Google Sans Flex first in the theme font's family list, so the theme's own families remain
// as fallbacks when that font is missing.
QFont bubbleFont() {
    QFont f = AppTheme::current().font(14.5);
    f.setFamilies(QStringList{u"Google Sans Flex"_s} + f.families());
    return f;
}

// Escapes the text for rich text and turns each newline into <br>, because HTML rendering would
// otherwise fold line breaks into spaces.
QString htmlEscaped(const QString& s) { return s.toHtmlEscaped().replace(u'\n', u"<br>"_s); }

// A message's picture or video at an address that is not this installation's storage: never fetched.
// A web address is shown as a plain link the user may open in the browser; a local path or a file:
// address (which would show the viewer's own files inside someone's message) is not shown at all.
QWidget* foreignMediaLink(const QString& url, bool dark, QWidget* parent) {
    // Any address that isOpenableUrl rejects yields null, and the caller then adds nothing.
    if (!isOpenableUrl(url)) return nullptr;
    auto* label = new QLabel(parent);
    label->setObjectName(u"mediaLink"_s);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setText(u"<a href=\"%1\" style=\"color:%2\">%3</a>"_s.arg(url.toHtmlEscaped(), dark ? u"#60A5FA"_s : u"#2563EB"_s,
                                                                     url.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // Clicks go through openUrl instead of Qt's own link opener, so this link takes the same path
    // as the bubble's other links.
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString& link) { openUrl(link); });
    return label;
}

// The pulse of a highlighted bubble: up fast, a small dip, up again, then a slow fade (weights
// 15, 20, 20, 45 of the 2500 ms).
double pulseAt(double t) {
    // t is the animation's progress from 0 to 1. Example: t = 0.25 falls in the dip, (0.25 − 0.15)
    // / 0.2 = 0.5, InOutCubic(0.5) = 0.5, so the pulse is 1 − 0.2 = 0.8. The last segment clamps
    // its progress to 1, so the fade ends at exactly 0.
    const QEasingCurve out(QEasingCurve::OutCubic), inOut(QEasingCurve::InOutCubic), in(QEasingCurve::InCubic);
    if (t < 0.15) return out.valueForProgress(t / 0.15);
    if (t < 0.35) return 1 - 0.4 * inOut.valueForProgress((t - 0.15) / 0.2);
    if (t < 0.55) return 0.6 + 0.4 * inOut.valueForProgress((t - 0.35) / 0.2);
    return 1 - in.valueForProgress(qMin(1.0, (t - 0.55) / 0.45));
}

// The widest line of the user's text as drawn: links, hashtags and mentions in weight 600, the rest
// in the regular weight.
int userTextWidth(const QString& text, const QFont& font) {
    // Each run is measured in the same weight the label draws it with. The running line width
    // carries across runs, so one line made of several runs is added up.
    QFont strong = font;
    strong.setWeight(QFont::DemiBold);
    const QFontMetricsF plain(font), bold(strong);
    qreal widest = 0, line = 0;
    for (const TextRun& run : userTextRuns(text)) {
        const QFontMetricsF& fm = run.kind == TextRun::Kind::Plain ? plain : bold;
        // Each newline inside a run ends the current line: its width goes into the widest, and
        // counting restarts. Example: runs "ab\nc" then "de" measure the lines "ab" and "cde".
        const QStringList pieces = run.text.split(u'\n');
        for (int i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                widest = qMax(widest, line);
                line = 0;
            }
            line += fm.horizontalAdvance(pieces[i]);
        }
    }
    // The last line has no newline after it, so it is compared here. Rounding up keeps a line that
    // measured a fraction of a pixel wider from wrapping.
    return int(std::ceil(qMax(widest, line)));
}

// The user's bubble: a rounded box behind its contents.
class UserBox : public QWidget {
public:
    UserBox(bool dark, QWidget* parent) : QWidget(parent), _dark(dark) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_dark ? QColor(0x1E293B) : QColor(0xEEF3FB));
        // Radius 24 at any height. The highlight shadow in paintEvent uses 26 so it sits just
        // outside this box.
        p.drawRoundedRect(QRectF(rect()), 24, 24);
    }

private:
    bool _dark;
};

// The "Convert to PDF" pill.
class PdfPill : public QAbstractButton {
public:
    PdfPill(bool dark, QWidget* parent) : QAbstractButton(parent), _dark(dark) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        // Fixed size: the label's width in its own 11 px demi-bold font plus 34 px for the icon
        // and padding, and 22 px tall. This leaves room for the icon at x 7–21 and the text from x
        // 25.
        setFixedSize(QFontMetrics(f).horizontalAdvance(u"Convert to PDF"_s) + 34, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_dark ? QColor(255, 255, 255, 30) : QColor(0xE2E8F0), 1));
        p.setBrush(_dark ? QColor(255, 255, 255, 10) : QColor(0xF8FAFC));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        p.drawPixmap(kit::visualRect(this, QRect(7, 4, 14, 14)), kit::SvgIcon::render(u":/svgs/chat/pdf.svg"_s, QSize(14, 14),
                                                                                      QColor(0xDD3333), devicePixelRatioF()));
        p.setPen(_dark ? QColor(255, 255, 255, 170) : QColor(0x475569));
        p.drawText(kit::visualRect(this, QRectF(25, 0, width() - 30, height())), Qt::AlignVCenter | Qt::AlignLeft, u"Convert to PDF"_s);
    }

private:
    bool _dark;
};

}  // namespace

// One set of hooks shared by every bubble, created on first use. Each member is checked before it
// is called, so an empty member leaves its feature out.
ChatBubble::Hooks& ChatBubble::hooks() {
    static Hooks h;
    return h;
}

namespace {
// The bubbles on screen by message id, so a reading-state change reaches only the two it concerns.
QMultiHash<QString, ChatBubble*>& bubblesById() {
    // A multi-hash because several bubbles may show the same message id. Bubbles without an id all
    // share the empty key.
    static QMultiHash<QString, ChatBubble*> bubbles;
    return bubbles;
}
}  // namespace

void ChatBubble::readingChangedFor(const QString& chatId) {
    // The empty key holds every bubble that has no id, so an empty id is ignored rather than
    // reaching all of them.
    if (chatId.isEmpty()) return;
    for (ChatBubble* bubble : bubblesById().values(chatId)) bubble->readingChanged();
}

ChatBubble::ChatBubble(Input input, QWidget* parent) : QWidget(parent), _input(std::move(input)) {
    // The registered id is kept separately because the destructor and setInput must remove exactly
    // this entry, even after _input has changed.
    _registeredId = _input.message.id.value_or(QString());
    bubblesById().insert(_registeredId, this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on the width because the text wraps, so the list sizes the bubble through
    // heightForWidth rather than the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _highlight.setDuration(2500);
    // t runs from 0 to 1 over 2500 ms. At t = 1 the pulse is forced to 0, so the glow ends fully
    // off.
    connect(&_highlight, &kit::Animation::valueChanged, this, [this](double t) {
        const bool glowing = _pulse > 0.01;
        _pulse = t >= 1.0 ? 0 : pulseAt(t);
        // A glowing answer gets padding around it: its height changes when the glow starts and ends.
        if (glowing != (_pulse > 0.01) && !_input.isUser) {
            placeBody();
            updateGeometry();
        }
        update();
    });
    rebuild();
    if (_input.highlighted) startHighlight();
    // Placed again on a direction change because the x of the viewer's own box depends on which
    // side is trailing.
    kit::onLayoutDirectionChange(this, [this] { placeBody(); });
}

// remove(key, value) drops only this bubble's entry and leaves other bubbles with the same id
// registered.
ChatBubble::~ChatBubble() { bubblesById().remove(_registeredId, this); }

void ChatBubble::startHighlight() {
    // Restarting from 0 replays the whole pulse, even while an earlier pulse is still running.
    _highlight.setValue(0);
    _highlight.forward();
}

QString ChatBubble::shownText() const { return bubbleShownText(_input.text, _input.isImage || _input.isVideo); }

void ChatBubble::setInput(Input input) {
    // Computed before _input is replaced. The pulse starts only when highlighting turns from off
    // to on, so later inputs that stay highlighted do not restart it.
    const bool newlyHighlighted = input.highlighted && !_input.highlighted;
    // old refers to _input itself, so it is valid only until the new input is moved in below;
    // every use of it comes before that.
    const Input& old = _input;
    const bool streamingBefore = old.status == u"streaming"_s || old.status == u"generating"_s;
    // The live answer: same kind and media, only the text changes. The text view takes it in place.
    const bool textOnly = !input.isUser && !old.isUser && _content && input.isImage == old.isImage &&
                          input.isVideo == old.isVideo && input.status == old.status && input.mediaUrl == old.mediaUrl &&
                          input.isDark == old.isDark && input.highlighted == old.highlighted && streamingBefore &&
                          !shownText().isEmpty() && !bubbleShownText(input.text, input.isImage || input.isVideo).isEmpty();
    if (textOnly) {
        _input = std::move(input);
        _content->setAnswer(shownText(), true);
        // Only the geometry is refreshed: the body and all its other children stay as they are.
        updateGeometry();
        return;
    }
    _input = std::move(input);
    // When the message's id differs from the one registered, the bubble moves its hash entry to
    // the new id.
    if (const QString id = _input.message.id.value_or(QString()); id != _registeredId) {
        bubblesById().remove(_registeredId, this);
        _registeredId = id;
        bubblesById().insert(_registeredId, this);
    }
    rebuild();
    // The pulse starts after rebuild, so its first frames apply to the new body.
    if (newlyHighlighted) startHighlight();
}

int ChatBubble::maxBodyWidth() const {
    // Example: a 1000 px window allows 750 px for a user's box and 850 px for an answer.
    const int window = Responsive::windowWidth(this);
    return int(window * (_input.isUser ? 0.75 : 0.85));
}

int ChatBubble::bodyWidth(int width) const {
    // Example: a glowing answer in an 800 px bubble with a 1000 px window gets 800 − 24 = 776 px,
    // under the 850 cap. A user's box is also capped at its natural width (at least 60), so a
    // short message gets a narrow box; 40 is the floor for any body.
    const int pad = _input.isUser ? 0 : (_pulse > 0.01 ? 2 * kHighlightPadding : 0);
    int w = qMin(width - pad, maxBodyWidth());
    if (_input.isUser) w = qMin(w, qMax(_userNaturalWidth, 60));
    return qMax(40, w);
}

int ChatBubble::heightForWidth(int width) const {
    if (!_body) return 0;
    const int bw = bodyWidth(width);
    // A body without height-for-width falls back to its size hint's height.
    const int h = _body->hasHeightForWidth() ? _body->heightForWidth(bw) : _body->sizeHint().height();
    // An empty body (nothing was built) reports zero, so the bubble takes no room, bottom margin
    // included.
    if (h <= 0) return 0;
    const int pad = !_input.isUser && _pulse > 0.01 ? 2 * kHighlightPadding : 0;
    return h + pad + kBottomMargin;
}

QSize ChatBubble::sizeHint() const {
    // Without a parent, a width of 600 px is assumed.
    const int w = parentWidget() ? parentWidget()->width() : 600;
    return QSize(w, heightForWidth(w));
}

void ChatBubble::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The body is not managed by a layout of the bubble, so it is placed by hand on every resize.
    placeBody();
}

bool ChatBubble::event(QEvent* event) {
    // The body's layout asks for room after its content changed its size (a clip finished loading, a
    // picture arrived, the window's width moved a card): the body is placed again, and the list that
    // holds the bubble measures it again.
    if (event->type() == QEvent::LayoutRequest) {
        placeBody();
        updateGeometry();
        return true;
    }
    return QWidget::event(event);
}

void ChatBubble::placeBody() {
    if (!_body) return;
    const int bw = bodyWidth(width());
    const int h = _body->hasHeightForWidth() ? _body->heightForWidth(bw) : _body->sizeHint().height();
    // The offset is one padding: the glow's room on the leading side and at the top, with the
    // second padding from bodyWidth left over on the trailing side.
    const int pad = !_input.isUser && _pulse > 0.01 ? kHighlightPadding : 0;
    // The viewer's own box at the trailing edge; another member's and an answer at the leading one:
    // mirrored right to left.
    const int x = _input.isUser && _input.isOwn ? width() - bw : pad;
    kit::setVisualGeometry(_body, QRect(x, pad, bw, h));
}

void ChatBubble::rebuild() {
    // The text view and the video card outlive the old body; the new one takes them back when they
    // still fit, else they go below.
    QPointer<ParsedContentView> oldContent = _content;
    // The text view and video card are moved to the bubble so that deleting the old body below
    // does not delete them. They stay hidden until a builder adds them back.
    if (_content) {
        _content->hide();
        _content->setParent(this);
    }
    if (_videoCard) {
        _videoCard->hide();
        _videoCard->setParent(this);
    }
    // Deleting the old body deletes every other child it held, which is why the raw pointers to
    // those children are cleared next.
    delete _body;
    _body = nullptr;
    // The kept view is offered to the builder through _content; buildAssistant reuses it only when
    // its _contentKey matches.
    _content = oldContent;
    _actions = nullptr;
    _userText = nullptr;
    _body = new QWidget(this);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    _body->setSizePolicy(policy);
    if (_input.isUser) buildUser(column);
    else buildAssistant(column);
    // A kept view that is still parented to the bubble was not taken by the new body because its
    // text, theme or streaming state changed, or no text is shown now. It is deleted, and _content
    // is cleared if the builder left it pointing there.
    if (oldContent && oldContent->parent() == this) {
        if (_content == oldContent.data()) _content = nullptr;
        delete oldContent.data();
    }
    // Likewise, a video card the new body did not take is deleted, and its QPointer then reads
    // null.
    if (_videoCard && _videoCard->parent() == this) delete _videoCard.data();
    _body->show();
    placeBody();
    // Placed and measured again at once, because the new body may have a different height.
    updateGeometry();
}

// --- The user's message ------------------------------------------------------------------------

void ChatBubble::buildUser(QVBoxLayout* outer) {
    const QString text = shownText().trimmed();
    const bool hasFiles = _input.message.files && !_input.message.files->isEmpty();
    // Nothing to show: the body stays empty, heightForWidth returns 0, and bodyWidth falls back to
    // its 60 px floor.
    if (text.isEmpty() && !hasFiles) {
        _userNaturalWidth = 0;
        return;
    }
    int natural = 0;
    if (!_input.isOwn) {
        // Another member's message: their name above it, so nobody's words pass for someone else's.
        auto* name = new QLabel(_input.authorName, _body);
        name->setObjectName(u"author"_s);
        QFont nf = bubbleFont();
        nf.setPixelSize(12);
        nf.setWeight(QFont::DemiBold);
        name->setFont(nf);
        QPalette np = name->palette();
        np.setColor(QPalette::WindowText, _input.isDark ? QColor(0x94A3B8) : QColor(0x627188));
        name->setPalette(np);
        name->setContentsMargins(4, 0, 4, 4);
        outer->addWidget(name);
        // The natural width counts the name plus its 4 px margins on both sides.
        natural = QFontMetrics(nf).horizontalAdvance(_input.authorName) + 8;
    }
    auto* box = new UserBox(_input.isDark, _body);
    auto* column = new QVBoxLayout(box);
    // The 14 px side margins are the 28 px added to the natural widths below.
    column->setContentsMargins(14, 9, 14, 9);
    column->setSpacing(6);
    const QFont font = bubbleFont();
    const QColor textColour = _input.isDark ? QColor(0xF1F5F9) : QColor(0x0F131A);
    const QString link = _input.isDark ? u"#60A5FA"_s : u"#2563EB"_s;
    if (!text.isEmpty()) {
        QString html;
        // Tags get only weight and colour. Links also become anchors whose href is the run's text
        // escaped for the attribute, while the visible text also turns newlines into <br>.
        for (const TextRun& run : userTextRuns(text)) {
            switch (run.kind) {
                case TextRun::Kind::Plain: html += htmlEscaped(run.text); break;
                case TextRun::Kind::Tag:
                    html += u"<span style=\"font-weight:600;color:%1\">%2</span>"_s.arg(link, htmlEscaped(run.text));
                    break;
                case TextRun::Kind::Link:
                    html += u"<a href=\"%1\" style=\"font-weight:600;color:%2;text-decoration:underline\">%3</a>"_s.arg(
                        run.text.toHtmlEscaped(), link, htmlEscaped(run.text));
                    break;
            }
        }
        _userText = new QLabel(box);
        _userText->setTextFormat(Qt::RichText);
        // Line height 1.4 times the font size, as the answers' text: a fixed line box (a percentage
        // would scale the font's own, larger, line spacing).
        const int lineBox = qRound(14.5 * 1.4);  // of the 14.5 px bubble text
        _userText->setText(u"<div style=\"line-height:%1px; -qt-line-height-type:fixed\">"_s.arg(lineBox) + html +
                           u"</div>"_s);
        _userText->setWordWrap(true);
        _userText->setFont(font);
        QPalette pal = _userText->palette();
        pal.setColor(QPalette::WindowText, textColour);
        _userText->setPalette(pal);
        _userText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
        _userText->setOpenExternalLinks(false);
        connect(_userText, &QLabel::linkActivated, this, [](const QString& url) { openUrl(url); });
        column->addWidget(_userText);
        // 28 px covers the box's side margins and 4 px more is spare, so the measured line fits
        // without wrapping. Example: a 200 px line gives a natural width of 232.
        natural = qMax(natural, userTextWidth(text, font) + 28 + 4);
    }
    // The builder may return null. Pictures open in the zoom dialog, other files open by address,
    // and videos play from the cache without the click waiting on it.
    if (QWidget* files = buildUserAttachmentPreview(
            _input.message, _input.mediaUrl, [this](const QString& url) { showImageZoomDialog(this, url); },
            [](const QString& url) { openUrl(url); },
            [this](const QString& url) { kit::detach(playCachedVideo(this, url)); }, box)) {
        column->addWidget(files);
        natural = qMax(natural, files->sizeHint().width() + 28);
    }
    // bodyWidth reads this and clamps the user's body to it, with a minimum of 60.
    _userNaturalWidth = natural;
    outer->addWidget(box);
}

// --- An answer ---------------------------------------------------------------------------------

QString ChatBubble::headerText() const {
    const ReviewState review = reviewStateOf(_input.message, _input.isUser);
    if (review.underReview) return u"Vornix Communicating with team"_s;
    return chatText(this, bubbleHeaderKey(_input.text, _input.isVideo));
}

void ChatBubble::buildAssistant(QVBoxLayout* column) {
    const QString shown = shownText();
    const bool media = _input.isImage || _input.isVideo;
    const ReviewState review = reviewStateOf(_input.message, false);
    // An answer with no shown text, no media and no review state builds nothing, so the bubble
    // takes no height.
    if (shown.isEmpty() && !media && !review.underReview && !review.blocked && !review.approved) return;
    const bool dark = _input.isDark;
    const QColor textColour = dark ? QColor(0xF1F5F9) : QColor(0x0F131A);
    const QColor muted = dark ? QColor(255, 255, 255, 97) : QColor(0, 0, 0, 97);

    // Header: wheel, title, info mark, "Updated".
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    auto* wheel = new QLabel(_body);
    wheel->setPixmap(kit::SvgIcon::render(u":/svgs/wheel.svg"_s, QSize(16, 16), {}, devicePixelRatioF()));
    header->addWidget(wheel);
    header->addSpacing(6);
    auto* title = new QLabel(headerText(), _body);
    title->setObjectName(u"header"_s);
    QFont tf = bubbleFont();
    tf.setPixelSize(13);  // 13.5 in the design; fonts here take whole pixels at this size
    tf.setPixelSize(13);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    QPalette tp = title->palette();
    tp.setColor(QPalette::WindowText, textColour);
    title->setPalette(tp);
    header->addWidget(title);
    if (!review.underReview && !review.approved) {
        header->addSpacing(4);
        auto* info = new QLabel(_body);
        info->setPixmap(kit::SvgIcon::render(u":/svgs/chat/info_outline.svg"_s, QSize(14, 14), muted, devicePixelRatioF()));
        info->setContentsMargins(0, 1, 0, 0);
        header->addWidget(info);
    }
    if (_input.message.videoOutcome == u"update_video"_s) {
        header->addSpacing(6);
        auto* badge = new QLabel(u"Updated"_s, _body);
        QFont bf = badge->font();
        bf.setPixelSize(10);
        bf.setWeight(QFont::DemiBold);
        badge->setFont(bf);
        badge->setStyleSheet(u"QLabel { color: #FFA000; background: rgba(255,193,7,38); border: 0.5px solid rgba(255,193,7,128);"
                             u" border-radius: 6px; padding: 1px 6px; }"_s);
        header->addWidget(badge);
    }
    header->addStretch(1);
    column->addLayout(header);
    column->addSpacing(8);

    // Review state.
    auto& h = hooks();
    // Under review or declined, the review card stands in for the media, text and actions. Without
    // a reviewCard hook, only the header shows.
    if (review.underReview || review.blocked) {
        if (h.reviewCard)
            column->addWidget(h.reviewCard(_input.message, review.underReview ? u"under_review"_s : u"declined"_s, dark, _body));
        return;
    }
    // An approved answer shows its card above the usual content, which follows below.
    if (review.approved && h.reviewCard) {
        column->addWidget(h.reviewCard(_input.message, u"accepted"_s, dark, _body));
        column->addSpacing(12);
    }

    // Media.
    if (media) {
        if (_input.status == u"generating"_s) {
            auto* shimmer = new kit::Shimmer(dark ? QColor(0x1E293B) : QColor(0xE5E7EB),
                                             dark ? QColor(0x334155) : QColor(0xF3F4F6), 12, _body);
            // 65 % of the window at most, but never wider than the message column it sits in.
            shimmer->setFixedHeight(180);
            shimmer->setMinimumWidth(120);
            // Called again on every window width change. The 120 floor matches the minimum width,
            // so the maximum never falls below it. Example: a 1000 px window gives at most 650 px.
            const auto followWindow = [shimmer] {
                shimmer->setMaximumWidth(qMax(120, int(Responsive::windowWidth(shimmer) * 0.65)));
            };
            followWindow();
            Responsive::onWindowWidthChange(shimmer, followWindow);
            shimmer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            shimmer->setObjectName(u"media_placeholder"_s);
            auto* inner = new QVBoxLayout(shimmer);
            inner->setAlignment(Qt::AlignCenter);
            auto* icon = new QLabel(shimmer);
            icon->setPixmap(kit::SvgIcon::render(_input.isVideo ? u":/svgs/chat/video.svg"_s : u":/svgs/chat/picture.svg"_s,
                                                 QSize(32, 32), muted, devicePixelRatioF()));
            icon->setAlignment(Qt::AlignCenter);
            inner->addWidget(icon);
            inner->addSpacing(12);
            auto* label = new QLabel(chatText(this, _input.isVideo ? u"rendering_frames" : u"mixing_paint_palette"), shimmer);
            QFont lf = label->font();
            lf.setPixelSize(12);
            lf.setWeight(QFont::Bold);
            label->setFont(lf);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            QPalette lp = label->palette();
            lp.setColor(QPalette::WindowText, muted);
            label->setPalette(lp);
            inner->addWidget(label);
            column->addWidget(shimmer, 0, Qt::AlignLeft);
            column->addSpacing(8);
        } else if (_input.status == u"completed"_s && !_input.mediaUrl.isEmpty()) {
            QString url;
            if (_input.isImage) {
                // A non-empty generated image address takes priority over the bubble's media
                // address.
                url = _input.message.generatedImage.value_or(QString()).isEmpty() ? _input.mediaUrl
                                                                                   : *_input.message.generatedImage;
            } else {
                // For video, the address the card last reported as active comes first, then the
                // merged video, then the generated one, and finally the media address. Each is
                // taken only while nothing earlier was found.
                url = _activeVideoUrl;
                for (const auto& candidate : {_input.message.mergedVideoUrl, _input.message.generatedVideo})
                    if (url.isEmpty()) url = candidate.value_or(QString());
                if (url.isEmpty()) url = _input.mediaUrl;
            }
            // Media outside this installation's storage never get a preview card, only a link or
            // nothing.
            if (!StorageService::isOwnDownloadUrl(url)) {
                if (QWidget* link = foreignMediaLink(url, dark, _body)) column->addWidget(link);
            } else if (_input.isImage) {
                column->addWidget(new ImagePreviewCard(url, dark, _body), 0, Qt::AlignLeft);
            } else {
                const QString id = _input.message.id.value_or(QString());
                // The kept card is reused only for the same non-empty message id. It is moved into
                // the new body and given the new message instead of being recreated.
                if (_videoCard && _videoCardId == id && !id.isEmpty()) {
                    _videoCard->setParent(_body);
                    _videoCard->setMessage(_input.message, dark);
                } else {
                    // Any other card is deleted first; deleting a null pointer does nothing.
                    delete _videoCard.data();
                    QPointer<ChatBubble> self(this);
                    _videoCard = new VideoPreviewCard(
                        url, dark, _input.message,
                        [self](const QString& active) {
                            if (self) self->_activeVideoUrl = active;
                        },
                        _body);
                    _videoCardId = id;
                }
                column->addWidget(_videoCard, 0, Qt::AlignLeft);
                _videoCard->show();
            }
            column->addSpacing(8);
        } else {
            // Media in any other state, or completed without an address, get only the spacing and
            // no placeholder.
            column->addSpacing(8);
        }
    }

    // The answer text.
    const bool streaming = _input.status == u"generating"_s || _input.status == u"streaming"_s;
    if (!shown.isEmpty()) {
        // The key joins the text with one marker for the theme and another for streaming versus
        // finished. A kept view is reused only when all three match, and any change builds a new
        // view.
        const QString key = shown + (dark ? u"\x01d"_s : u"\x01l"_s) + (streaming ? u"s"_s : u"f"_s);
        if (_content && key == _contentKey) {
            _content->setParent(_body);
        } else {
            QPointer<ChatBubble> self(this);
            _content = buildParsedContent(
                shown, bubbleFont(), textColour, dark, streaming,
                [self](const QString& url) {
                    // The guarded pointer keeps a click that comes after the bubble is destroyed
                    // from opening a dialog.
                    if (self) showImageZoomDialog(self, url);
                },
                [](const QString& url) { openUrl(url); }, _body);
            _contentKey = key;
        }
        column->addWidget(_content);
        _content->show();
    }
    // The action row exists only for a completed answer. A streaming answer has none, so
    // readingChanged has nothing to replace for it.
    if (_input.status == u"completed"_s) {
        column->addSpacing(12);
        _actions = buildActionRow();
        column->addWidget(_actions);
    }
}

QWidget* ChatBubble::findAction(const QString& name) const {
    // Returns null when there is no action row or no child with that object name.
    return _actions ? _actions->findChild<QWidget*>(name) : nullptr;
}

QWidget* ChatBubble::buildActionRow() {
    const bool dark = _input.isDark;
    const QColor tint = dark ? QColor(255, 255, 255, 97) : QColor(0xFF627188u);
    const QColor blue = QColor::fromRgba(kBlue);
    const QString uid = signedInUid();
    // An empty uid never counts as a mark, even if the list holds an empty entry.
    const bool liked = _input.message.likedBy && _input.message.likedBy->contains(uid) && !uid.isEmpty();
    const bool disliked = _input.message.disLikedBy && _input.message.disLikedBy->contains(uid) && !uid.isEmpty();
    const bool media = _input.isImage || _input.isVideo;

    auto* row = new QWidget(_body);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Spacing is 2 % of the window, at least 6 px. Example: a 1000 px window gives 20 px.
    layout->setSpacing(qMax(6, int(Responsive::windowWidth(this) * 0.02)));
    auto icon = [&](const QString& name, const QString& path, const QColor& colour) {
        auto* b = new ChatIconButton(path, 17, colour, 18, row);
        b->setObjectName(name);
        layout->addWidget(b);
        return b;
    };
    if (_input.canGiveFeedback) {
        connect(icon(u"like"_s, liked ? u":/svgs/chat/like_filled.svg"_s : u":/svgs/chat/like.svg"_s, liked ? blue : tint),
                &QAbstractButton::clicked, this, [this] { onLike(true); });
        connect(icon(u"dislike"_s, disliked ? u":/svgs/chat/dislike_filled.svg"_s : u":/svgs/chat/dislike.svg"_s,
                     disliked ? blue : tint),
                &QAbstractButton::clicked, this, [this] { onLike(false); });
    }
    // Offered only where the screen can regenerate (the thread's owner): a button that only said
    // "regenerating" and did nothing would promise what a member or a viewer cannot do.
    if (_input.onRegenerate)
        connect(icon(u"regenerate"_s, u":/svgs/chat/regenerate.svg"_s, tint), &QAbstractButton::clicked, this, [this] {
            // Read at click time from the current _input.
            if (_input.onRegenerate) _input.onRegenerate();
        });
    if (!media) {
        connect(icon(u"copy"_s, u":/svgs/chat/copy.svg"_s, tint), &QAbstractButton::clicked, this, &ChatBubble::onCopy);
        auto* pdf = new PdfPill(dark, row);
        pdf->setObjectName(u"pdf"_s);
        connect(pdf, &QAbstractButton::clicked, this, &ChatBubble::onExportPdf);
        layout->addWidget(pdf);
    }
    auto& h = hooks();
    const QString id = _input.message.id.value_or(QString());
    // State 1 shows a progress ring, 2 a pause icon, and any higher value a play icon; both icons
    // send togglePause for this id. Values below 1 add nothing.
    if (h.readingState && !id.isEmpty()) {
        const int state = h.readingState(id);
        if (state == 1) {
            auto* ring = new kit::ProgressRing(17, 2, blue, row);
            ring->setObjectName(u"reading"_s);
            layout->addWidget(ring);
        } else if (state >= 2) {
            auto* b = icon(u"reading"_s, state == 2 ? u":/svgs/chat/pause.svg"_s : u":/svgs/chat/play.svg"_s, blue);
            // Captures only the id and looks up the hook at click time, so the click does not
            // depend on the bubble.
            connect(b, &QAbstractButton::clicked, this, [id] {
                if (hooks().togglePause) hooks().togglePause(id);
            });
        }
    }
    if (!_input.mediaUrl.isEmpty()) {
        // Saving downloads the media: only from this installation's storage.
        if (StorageService::isOwnDownloadUrl(bubbleMediaLink(_input.message, _input.isVideo, _activeVideoUrl, _input.mediaUrl)))
            connect(icon(u"save"_s, u":/svgs/chat/download.svg"_s, tint), &QAbstractButton::clicked, this,
                    &ChatBubble::onSaveMedia);
        connect(icon(u"copy_link"_s, u":/svgs/chat/link.svg"_s, tint), &QAbstractButton::clicked, this,
                &ChatBubble::onCopyMediaLink);
        connect(icon(u"reuse"_s, u":/svgs/chat/reuse.svg"_s, tint), &QAbstractButton::clicked, this, [this] {
            if (_input.onReusePrompt) _input.onReusePrompt();
        });
    }
    // The more button is always added; showMoreMenu shows nothing when no entry applies.
    auto* more = icon(u"more"_s, u":/svgs/chat/more.svg"_s, tint);
    connect(more, &QAbstractButton::clicked, this, [this, more] { showMoreMenu(more); });
    layout->addStretch(1);
    return row;
}

void ChatBubble::readingChanged() {
    // A bubble without an action row (a user message or an unfinished answer) has nothing to
    // update.
    if (!_actions) return;
    // Only the action row follows the reading; the parsed text stays as it is.
    QWidget* old = _actions;
    QLayout* column = _body ? _body->layout() : nullptr;
    if (!column) return;
    _actions = buildActionRow();
    // replaceWidget returns the layout item that held the old row. Deleting that item frees only
    // the item; the old row widget itself is handled below.
    delete column->replaceWidget(old, _actions);
    // Later, not now: the change may come from a tap on a button of this very row.
    old->hide();
    old->deleteLater();
    // Shown now, not when the layout's deferred show comes: a hidden row counts for nothing, and a
    // body measured in between came out a row short, so the row, once shown, took the text's last
    // line. The body is placed again for the text and the new row, and the list measures again.
    _actions->show();
    placeBody();
    updateGeometry();
}

void ChatBubble::showMoreMenu(QWidget* anchor) {
    auto* menu = new QMenu(this);
    menu->setObjectName(u"moreMenu"_s);
    // Deleted when closed, or deleted at once below if it ends up with no actions.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    applyMenuLook(menu, _input.isDark);
    const bool media = _input.isImage || _input.isVideo;
    auto& h = hooks();
    // Reading aloud and the Google exports apply only to text answers, not to media.
    if (!_input.text.isEmpty() && !media) {
        if (h.readAloud) {
            menu->addAction(chatText(this, u"read_aloud"), this, [this] {
                // The hook is checked again when the entry is triggered, not only when the menu
                // was built.
                if (hooks().readAloud) hooks().readAloud(this, _input.message, _input.text);
            })->setObjectName(u"read_aloud"_s);
        }
        // Both need the user's Google account: where the build reaches none they could only fail.
        if (google_access::offered()) {
            menu->addAction(chatText(this, u"export_to_docs"), this, [this] { onGoogleExport(false); })
                ->setObjectName(u"export_to_docs"_s);
            menu->addAction(chatText(this, u"draft_in_gmail"), this, [this] { onGoogleExport(true); })
                ->setObjectName(u"draft_in_gmail"_s);
        }
    }
    if (h.reportDialog) {
        menu->addAction(chatText(this, u"report_issue"), this, [this] {
            if (hooks().reportDialog) hooks().reportDialog(this, _input.message, _input.isDark);
        })->setObjectName(u"report_issue"_s);
    }
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    // Pops up 30 px below the anchor's top-left corner.
    menu->popup(anchor->mapToGlobal(QPoint(0, 30)));
}

// --- Actions -----------------------------------------------------------------------------------

void ChatBubble::onLike(bool like) {
    const QString uid = signedInUid();
    // Picks the list for the tapped mark: likedBy for like, disLikedBy for dislike.
    const auto& marks = like ? _input.message.likedBy : _input.message.disLikedBy;
    const bool marked = !uid.isEmpty() && marks && marks->contains(uid);
    // On a first tap, the feedback dialog hook takes over when it is set. Otherwise the mark is
    // set directly, with no toast.
    if (!marked) {
        if (hooks().feedbackDialog) hooks().feedbackDialog(this, _input.message, _input.owner, like, _input.isDark);
        else kit::detach(chat_bubble_actions::setMark(_input.message, _input.owner, like, true));
        return;
    }
    // A second tap removes the mark; the thank-you follows at once.
    kit::detach(chat_bubble_actions::setMark(_input.message, _input.owner, like, false));
    ToastService::show(this, chatText(this, u"feedback_submitted_thank_you"), std::nullopt, ToastType::success);
}

void ChatBubble::onCopy() {
    // The coroutine captures nothing: the bubble and the text are passed as arguments, so the text
    // is copied into the coroutine frame, and the guard tells whether the bubble still exists
    // after the await.
    auto job = [](ChatBubble* self, QString text) -> QCoro::Task<> {
        auto guard = kit::alive(self);
        try {
            co_await chat_bubble_actions::copyText(text);
            if (guard)
                ToastService::show(self, chatText(self, u"response_copied_to_clipboard"), std::nullopt, ToastType::success);
        } catch (...) {
            if (guard) ToastService::show(self, kit::Error::current().text(), std::nullopt, ToastType::error);
        }
    };
    // The copy is the shown text, not the raw input text.
    kit::detach(job(this, shownText()));
}

void ChatBubble::onCopyMediaLink() {
    const QString link = bubbleMediaLink(_input.message, _input.isVideo, _activeVideoUrl, _input.mediaUrl);
    auto job = [](ChatBubble* self, QString text) -> QCoro::Task<> {
        auto guard = kit::alive(self);
        try {
            co_await chat_bubble_actions::copyText(text);
            if (guard) ToastService::show(self, chatText(self, u"chat_link_copied"), std::nullopt, ToastType::success);
        } catch (...) {
            if (guard) ToastService::show(self, kit::Error::current().text(), std::nullopt, ToastType::error);
        }
    };
    kit::detach(job(this, link));
}

void ChatBubble::onSaveMedia() {
    const QString link = bubbleMediaLink(_input.message, _input.isVideo, _activeVideoUrl, _input.mediaUrl);
    QString name = _input.message.id.value_or(QString());
    // Without an id, the current time in milliseconds names the saved file.
    if (name.isEmpty()) name = QString::number(QDateTime::currentMSecsSinceEpoch());
    auto job = [](ChatBubble* self, QString name, QString link, bool video) -> QCoro::Task<> {
        auto guard = kit::alive(self);
        try {
            if (video) co_await StorageService::saveVideo(name, link);
            else co_await StorageService::saveImage(name, link);
            if (guard) ToastService::show(self, u"Saved"_s, std::nullopt, ToastType::success);
        } catch (...) {
            if (guard) ToastService::show(self, kit::Error::current().text(), std::nullopt, ToastType::error);
        }
    };
    kit::detach(job(this, name, link, _input.isVideo));
}

void ChatBubble::onGoogleExport(bool gmail) {
    auto job = [](ChatBubble* self, QString text, bool gmail) -> QCoro::Task<> {
        auto guard = kit::alive(self);
        // Shown before the first await, while the bubble still exists, so this toast needs no
        // guard check.
        ToastService::show(self, chatText(self, gmail ? u"drafting_in_gmail" : u"exporting_to_docs"), std::nullopt,
                           ToastType::info);
        const chat_bubble_actions::GoogleExport result = co_await chat_bubble_actions::exportToGoogle(text, gmail);
        // After the await the bubble may be gone, and then nothing more is shown.
        if (!guard) co_return;
        switch (result.outcome) {
            case chat_bubble_actions::GoogleExport::Outcome::Opened:
                ToastService::showWithAction(self, chatText(self, gmail ? u"draft_created_opening" : u"doc_created_opening"),
                                             gmail ? u"OPEN GMAIL"_s : u"OPEN"_s, [url = result.url] { openUrl(url); });
                break;
            case chat_bubble_actions::GoogleExport::Outcome::Refused:
                ToastService::show(self, chatText(self, gmail ? u"failed_to_draft_gmail" : u"failed_to_export_docs"),
                                   std::nullopt, ToastType::error);
                break;
            case chat_bubble_actions::GoogleExport::Outcome::Failed:
                // The reason (most often: no Google account on this device) is said plainly.
                ToastService::show(self,
                                   chatText(self, u"failed_to_auth_or_export") +
                                       (result.reason.isEmpty() ? QString() : u" "_s + result.reason),
                                   std::nullopt, ToastType::error);
                break;
        }
    };
    // Exports the raw input text, whereas copy and PDF use the shown text.
    kit::detach(job(this, _input.text, gmail));
}

void ChatBubble::onExportPdf() {
    ToastService::show(this, u"Generating PDF..."_s, std::nullopt, ToastType::info);
    auto job = [](ChatBubble* self, QString text) -> QCoro::Task<> {
        auto guard = kit::alive(self);
        try {
            const QDateTime now = QDateTime::currentDateTime();
            kit::pdf::Document doc = answerPdfDocument(text, now);
            const kit::pdf::Result pdf = co_await kit::pdf::buildOnWorker(std::move(doc));
            // The file name and the document's date come from the same timestamp, taken once.
            const QString fileName = u"Vornix_Response_"_s + QString::number(now.toMSecsSinceEpoch()) + u".pdf"_s;
            const QString title = u"Vornix Response PDF"_s;
            co_await plugins::pdf_printing::PdfPrinting::sharePdf(pdf.bytes, fileName, title);
        } catch (...) {
            const QString message = u"Failed to generate PDF: "_s + kit::Error::current().text();
            qCDebug(lcBubble).noquote() << message;
            // The failure is logged whether or not the bubble still exists; the toast appears only
            // if it does.
            if (guard) ToastService::show(self, message, std::nullopt, ToastType::error);
        }
    };
    kit::detach(job(this, shownText()));
}

void ChatBubble::paintEvent(QPaintEvent*) {
    // Nothing is painted outside a pulse or without a body. The threshold is the same 0.01 that
    // decides the padding.
    if (_pulse <= 0.01 || !_body) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue = QColor::fromRgba(0xFF2196F3);
    if (_input.isUser) {
        // A soft shadow under the user's box.
        const QRectF r = QRectF(_body->geometry()).adjusted(-2, 0, 2, 4);
        QColor c(0, 0, 0);
        c.setAlphaF(0.12 * _pulse);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(r, 26, 26);
        return;
    }
    // For an answer, the glow wraps the whole bubble minus the bottom margin, inset by 1 px.
    const QRectF r = QRectF(0, 0, width(), height() - kBottomMargin).adjusted(1, 1, -1, -1);
    // Four strokes are drawn, from the widest and faintest to the narrowest and strongest. Example
    // at full pulse: i = 4 gives a 24 px pen at alpha 0.15 × 1/8 ≈ 0.019, and i = 1 gives a 6 px
    // pen at 0.15 × 4/8 = 0.075.
    for (int i = 4; i >= 1; --i) {
        QColor glow = blue;
        glow.setAlphaF(0.15 * _pulse * (5 - i) / 8.0);
        p.setPen(QPen(glow, 2 * i * _pulse * 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 14, 14);
    }
    // A faint fill and a 1.5 px border are drawn last, on top of the glow strokes, both scaled by
    // the pulse.
    QColor fill = blue;
    fill.setAlphaF(0.05 * _pulse);
    QColor border = blue;
    border.setAlphaF(0.45 * _pulse);
    p.setPen(QPen(border, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(r, 14, 14);
}
