/*
 * Builds the help desk page: an app bar, a scrolling list of message bubbles, a typing line and an
 * input row, inside a column centred by hand and at most kMaxWidth wide. Messages are kept as
 * QVariantMaps in _messages, with the question each answers in _questions at the same index.
 * build() deletes every child widget and recreates the page from these two lists, which is how a
 * theme switch recolours it. Sending appends a user bubble, shows the typing line and starts a
 * timer whose firing appends an answer chosen by keywords. An agent message whose type names a
 * card gets that card below its text: quick actions that send their label, a status table, a
 * checklist, or contact buttons.
 */
#include "app/pages/help/help_agent_chat.h"

#include "app/components/chat/bubble_path.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/services/contact_links.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_change.h"
#include "kit/async/task.h"
#include "kit/router/router.h"
#include "kit/widgets/svg_icon.h"

#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Colours are stored as ARGB with an opaque alpha byte and read with QColor::fromRgba.
constexpr QRgb kBrand = 0xFF327EFA;
constexpr QRgb kGreen = 0xFF4CAF50;
constexpr QRgb kAmber = 0xFFFFC107;

// The pixel size is rounded with lround, so 11.5 becomes 12 and 14 stays 14. The families come
// from the app theme.
QFont deskFont(double pixelSize, int weight = 400) {
    QFont f;
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(int(std::lround(pixelSize)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Plain text format shows message text literally, markup included. The colour goes through the
// palette's WindowText. Wrapping is on by default; callers turn it off where a value must stay on
// one line.
QLabel* label(const QString& text, double size, const QColor& colour, int weight = 400, QWidget* parent = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(deskFont(size, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

QColor textColour(bool dark) { return QColor::fromRgba(dark ? 0xFFF1F5F9 : 0xFF0F131A); }

// A box with a border; the corner radius and colours of the cards and bubbles.
class Box : public QWidget {
public:
    // With no side, the box is a plain rounded rectangle; with a side, it takes the chat bubble
    // shape for that side. A user bubble takes the Preferred width policy so it keeps its own
    // width at the right, while other boxes expand. Height-for-width lets wrapped labels inside
    // give the box its height.
    Box(QColor fill, QColor border, double radius, QWidget* parent = nullptr, std::optional<bool> userSide = std::nullopt)
        : QWidget(parent), _fill(std::move(fill)), _border(std::move(border)), _radius(radius), _side(userSide) {
        QSizePolicy policy(userSide && *userSide ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The height for a width is taken from the layout. Without one, -1 reports that the box has
    // none.
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return hasHeightForWidth() ? layout()->totalHeightForWidth(w) : -1; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the 1-point border on whole pixels.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        if (!_side) {
            path.addRoundedRect(r, _radius, _radius);
        } else {
            path = chatBubblePath(r, _radius, *_side);
        }
        p.fillPath(path, _fill);
        // The border is drawn only when it is not fully transparent; the avatar, the input section
        // and user bubbles pass a transparent one.
        if (_border.alpha() > 0) {
            p.setPen(QPen(_border, 1));
            p.drawPath(path);
        }
    }

private:
    QColor _fill, _border;
    double _radius;
    std::optional<bool> _side;
};

// A bubble on its side of the list: the row gives it its width, and its height for that width.
QWidget* sideRow(QWidget* bubble, bool right) {
    // The stretch on the opposite side pushes a user bubble to the right and an agent bubble to
    // the left.
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    if (right) l->addStretch(1);
    l->addWidget(bubble);
    if (!right) l->addStretch(1);
    return row;
}

// Cards share one fill and border per look; only the radius varies.
Box* card(bool dark, double radius, QWidget* parent = nullptr) {
    return new Box(QColor::fromRgba(dark ? 0xFF020617 : 0xFFFFFFFF), QColor::fromRgba(dark ? 0xFF1E293B : 0xFFEBEBEB),
                   radius, parent);
}

// A row that sends its label when tapped.
class ActionRow : public QWidget {
public:
    // onTap is given the row's own text, which becomes the message sent.
    ActionRow(QString text, std::function<void(const QString&)> onTap, bool dark, QWidget* parent)
        : QWidget(parent), _text(std::move(text)), _onTap(std::move(onTap)) {
        setObjectName(u"helpQuickAction"_s);
        setAccessibleName(_text);
        setCursor(Qt::PointingHandCursor);
        auto* l = new QHBoxLayout(this);
        l->setContentsMargins(12, 10, 12, 10);
        l->setSpacing(10);
        auto* icon = new QLabel(this);
        icon->setPixmap(kit::SvgIcon::render(u":/svgs/chat/sparkle.svg"_s, {18, 18}, QColor::fromRgba(kBrand)));
        l->addWidget(icon);
        l->addWidget(label(_text, 13, textColour(dark), 500, this), 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Only a left-button release inside the row counts, so dragging off cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap(_text);
    }

private:
    QString _text;
    std::function<void(const QString&)> _onTap;
};

class Dot : public QWidget {
public:
    Dot(QColor colour, QWidget* parent) : QWidget(parent), _colour(std::move(colour)) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_colour);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor _colour;
};

}  // namespace

// ---- cards ---------------------------------------------------------------------------------------------

const QStringList& GenUIActions::actions() {
    // These labels are both the shown text and the text sent when an action is tapped.
    static const QStringList a{u"Supported Locales & Status"_s, u"Image & Video Generation limits"_s};
    return a;
}

// Each action gets its own card with radius 8, and every row receives a copy of onAction.
GenUIActions::GenUIActions(std::function<void(const QString&)> onAction, bool dark, QWidget* parent) : QWidget(parent) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    for (const QString& a : actions()) {
        Box* box = card(dark, 8, this);
        auto* bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(new ActionRow(a, onAction, dark, box));
        l->addWidget(box);
    }
}

// Three fixed rows, each holding a name, a dot and a state in that row's colour. The name takes
// the spare width, and the state stays on one line.
GenUIStatus::GenUIStatus(bool dark, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Box* box = card(dark, 10, this);
    outer->addWidget(box);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(12, 12, 12, 12);
    l->setSpacing(8);
    const std::tuple<QString, QString, QRgb> rows[] = {{u"Translation Engine:"_s, u"99.9% Uptime"_s, kGreen},
                                                       {u"Image Rendering GPU:"_s, u"Operational"_s, kGreen},
                                                       {u"Cinema Presenter:"_s, u"High Load (Busy)"_s, kAmber}};
    for (const auto& [name, state, colour] : rows) {
        auto* row = new QHBoxLayout;
        row->addWidget(label(name, 12, textColour(dark), 500, box), 1);
        row->addWidget(new Dot(QColor::fromRgba(colour), box));
        QLabel* s = label(state, 12, QColor::fromRgba(colour), 500, box);
        s->setWordWrap(false);
        row->addWidget(s);
        l->addLayout(row);
    }
}

// These tips are listed in this order by GenUIChecklist.
const QStringList& GenUIChecklist::tips() {
    static const QStringList t{u"Describe the scene clearly (e.g., \"portrait of Yoruba chief\")"_s,
                               u"Specify preferred style (e.g., oil painting, 3D render)"_s,
                               u"Include traditional Afrocentric attires (Kente, Agbada)"_s,
                               u"Keep cinematic video prompt description under 20 words"_s};
    return t;
}

GenUIChecklist::GenUIChecklist(bool dark, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Box* box = card(dark, 10, this);
    outer->addWidget(box);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(12, 12, 12, 12);
    l->setSpacing(6);
    for (const QString& tip : tips()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* icon = new QLabel(box);
        icon->setPixmap(kit::SvgIcon::render(u":/svgs/icons/check.svg"_s, {14, 14}, QColor::fromRgba(kBrand)));
        row->addWidget(icon, 0, Qt::AlignTop);
        // A size of 11.5 rounds to a 12-pixel font in deskFont.
        row->addWidget(label(tip, 11.5, textColour(dark), 400, box), 1);
        l->addLayout(row);
    }
}

// Both buttons get stretch 1 in the loop below, so they share the card's width equally.
GenUIContact::GenUIContact(std::function<void()> onEmail, std::function<void()> onCommunity, bool dark, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Box* box = card(dark, 10, this);
    outer->addWidget(box);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(12, 12, 12, 12);
    l->setSpacing(10);
    auto* email = new QPushButton(dashboardText(this, u"email_desk"), box);
    email->setObjectName(u"helpEmailDesk"_s);
    email->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/chat/mail.svg"_s, {14, 14}, QColor::fromRgba(kBrand))));
    email->setStyleSheet(u"QPushButton { border: 1px solid #327EFA; border-radius: 8px; color: #327EFA; background: transparent; padding: 0 10px; }"_s);
    auto* community = new QPushButton(dashboardText(this, u"telegram_community"), box);
    community->setObjectName(u"helpCommunity"_s);
    community->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/chat/send.svg"_s, {14, 14}, Qt::white)));
    // The callback ignores its argument and reads the fill from AppTheme::current() each time it
    // runs, so the style sheet takes the look current at that call.
    followLook(community, [community](bool) {
        community->setStyleSheet(u"QPushButton { border: none; border-radius: 8px; color: white; background: %1; padding: 0 10px; }"_s.arg(
            AppTheme::current().primaryFill.name()));
    });
    for (QPushButton* b : {email, community}) {
        b->setFixedHeight(36);
        b->setFont(deskFont(11, 500));
        b->setCursor(Qt::PointingHandCursor);
        l->addWidget(b, 1);
    }
    connect(email, &QPushButton::clicked, this, [onEmail] { onEmail(); });
    connect(community, &QPushButton::clicked, this, [onCommunity] { onCommunity(); });
}

// ---- the page ------------------------------------------------------------------------------------------

const QString& HelpAgentChat::greeting() {
    static const QString g =
        u"Hello! I am your Vornix Support Companion. I am here to help you get the most out of your cultural AI "
        u"experience. Select any of the common inquiries below or type your question!"_s;
    return g;
}

// Matching is by substring on the lower-cased text, and the groups are tried in order, so "offline
// image" gets the status card and "generating videos" the checklist through "generat". The given
// time becomes the answer's timestamp.
QVariantMap HelpAgentChat::_getAgentResponseFor(const QString& text, const QDateTime& now) {
    const QString lower = text.toLower();
    auto any = [&](std::initializer_list<QString> words) {
        return std::any_of(words.begin(), words.end(), [&](const QString& w) { return lower.contains(w); });
    };
    QString answer, type;
    if (any({u"language"_s, u"offline"_s, u"patois"_s})) {
        answer = u"We currently support 34+ languages. Check our live connectivity diagnostic dashboard below to see "
                 u"our system status:"_s;
        type = u"gen-ui-status"_s;
    } else if (any({u"image"_s, u"video"_s, u"generat"_s})) {
        answer = u"Generating images/videos on Vornix is extremely easy! We compiled a Quick Checklist for successful "
                 u"generations:"_s;
        type = u"gen-ui-checklist"_s;
    } else {
        // This desk runs on the device and routes nothing anywhere: it says so, and offers the two
        // ways that really reach people.
        answer = u"Got it! I cannot answer this one here. You can e-mail your question to our support desk or ask "
                 u"the community through the buttons below:"_s;
        type = u"gen-ui-contact"_s;
    }
    return {{u"sender"_s, u"agent"_s}, {u"text"_s, answer}, {u"timestamp"_s, now}, {u"type"_s, type}};
}

// Both parts are percent-encoded, so a question like "a&b=c" becomes "a%26b%3Dc" and cannot add
// its own parameters. The subject becomes "Help%20desk%20question".
QString HelpAgentChat::mailQuery(const QString& question) {
    const QString subject = QString::fromLatin1(QUrl::toPercentEncoding(u"Help desk question"_s));
    const QString body = QString::fromLatin1(QUrl::toPercentEncoding(question));
    return u"?subject="_s + subject + u"&body="_s + body;
}

// The greeting carries the quick-action card. An empty question is appended alongside it so
// _questions keeps the same indices as _messages.
HelpAgentChat::HelpAgentChat(QWidget* parent) : QWidget(parent) {
    setObjectName(u"HelpAgentChat"_s);
    _dark = AppTheme::isDark();
    _messages.append({{u"sender"_s, u"agent"_s},
                      {u"text"_s, greeting()},
                      {u"timestamp"_s, QDateTime::currentDateTime()},
                      {u"type"_s, u"gen-ui-actions"_s}});
    _questions.append(QString());
    build();
}

void HelpAgentChat::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // build() reads _dark for every colour, so the whole page is recreated when darknessChanged
    // reports a new look.
    if (darknessChanged(event, _dark)) build();
}

// Back to what lies below; opened alone (by its link at start) it leads to the dashboard.
void HelpAgentChat::leave() {
    // Without a router Escape and Back do nothing.
    auto* router = kit::Router::of(this);
    if (!router) return;
    if (router->canPop()) router->pop();
    else router->go(u"/app"_s);
}

void HelpAgentChat::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpAgentChat::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The column is placed first because placeBubbles reads its width.
    placeColumn();
    placeBubbles();
}

void HelpAgentChat::placeColumn() {
    if (!_column) return;
    // A window narrower than kMaxWidth gives the column the full width at x = 0.
    const int w = std::min(width(), int(kMaxWidth));
    _column->setGeometry((width() - w) / 2, 0, w, height());
}

void HelpAgentChat::placeBubbles() {
    const int w = window() ? window()->width() : width();
    // The room comes from the column, placed by hand at once; the list inside it is laid out only
    // later, so its own width may still be that of an earlier size (or none) here.
    const int room = _column ? _column->width() - 32 - 24 : w;
    // The 32 is the list's side margins. With a window 1000 wide and a column of 860, room is 804
    // and 80% is 800, so max is 800. With a window 150 wide, both are below 160, so the floor of
    // 160 applies.
    const int max = std::max(160, std::min(int(w * 0.8), room));
    for (const auto& b : _bubbles) {
        if (!b) continue;
        b->setMaximumWidth(max);
        // The minimum is the text's one-line width, capped at max: a short message stays on one
        // line, and a long one wraps at max.
        b->setMinimumWidth(std::min(max, b->property("naturalWidth").toInt()));
    }
}

void HelpAgentChat::build() {
    // The draft is read before its field is deleted, so a rebuild keeps what the user was typing.
    const QString typed = _input ? _input->text() : QString();
    // Deleting the direct children removes the old column with every bubble; _column, _scroll,
    // _list, _input and _typingLabel are all reassigned below.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    _bubbles.clear();
    // The column is placed by hand: at most 860 wide, centred at the top.
    auto* column = new QWidget(this);
    column->setObjectName(u"helpColumn"_s);
    _column = column;
    auto* l = new QVBoxLayout(column);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    // App bar.
    auto* bar = new QWidget(column);
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(8, 8, 16, 8);
    bl->setSpacing(10);
    auto* back = new QPushButton(bar);
    back->setObjectName(u"back"_s);
    back->setAccessibleName(u"Back"_s);
    back->setFlat(true);
    back->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/chat/back.svg"_s, {20, 20}, textColour(_dark))));
    back->setFixedSize(36, 36);
    connect(back, &QPushButton::clicked, this, [this] {
        leave();
    });
    bl->addWidget(back);
    auto* avatar = new Box(QColor(0x32, 0x7E, 0xFA, 40), QColor(Qt::transparent), 18, bar);
    avatar->setFixedSize(36, 36);
    auto* al = new QVBoxLayout(avatar);
    al->setContentsMargins(8, 8, 8, 8);
    auto* ai = new QLabel(avatar);
    ai->setPixmap(kit::SvgIcon::render(u":/svgs/chat/sparkle.svg"_s, {20, 20}, QColor::fromRgba(kBrand)));
    al->addWidget(ai);
    bl->addWidget(avatar);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(label(dashboardText(this, u"support_desk"), 15, textColour(_dark), 600, bar));
    titles->addWidget(label(dashboardText(this, u"ai_agent_online"), 12, QColor(0x94, 0xA3, 0xB8), 400, bar));
    bl->addLayout(titles, 1);
    l->addWidget(bar);

    // Messages.
    _scroll = new QScrollArea(column);
    _scroll->setObjectName(u"helpList"_s);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _list = new QWidget;
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(16, 12, 16, 12);
    _listLayout->setSpacing(16);
    _listLayout->addStretch();
    _scroll->setWidget(_list);
    l->addWidget(_scroll, 1);
    // _questions.value(i) gives an empty string for an index it lacks, so a contact card then
    // mails no question.
    for (qsizetype i = 0; i < _messages.size(); ++i) {
        const QVariantMap& m = _messages.at(i);
        const bool isUser = m.value(u"sender"_s).toString() == u"user"_s;
        QWidget* bubble = _buildMsgBubble(m, isUser, _dark, _questions.value(i));
        // count() − 1 is the trailing stretch, so each bubble goes just before it and the stretch
        // stays last.
        _listLayout->insertWidget(_listLayout->count() - 1, sideRow(bubble, isUser));
        _bubbles.append(bubble);
    }

    _typingLabel = label(dashboardText(this, u"agent_typing"), 12, QColor(0x94, 0xA3, 0xB8), 400, column);
    _typingLabel->setObjectName(u"helpTyping"_s);
    _typingLabel->setContentsMargins(20, 4, 0, 4);
    // Visibility comes from _typing, so a rebuild during the reply delay keeps the typing line
    // shown.
    _typingLabel->setVisible(_typing);
    l->addWidget(_typingLabel);
    l->addWidget(_buildInputSection());
    // _input now points to the field made by _buildInputSection just above.
    _input->setText(typed);
    // A child created after its parent is shown is not shown automatically, so the new column is
    // shown here.
    column->show();
    placeColumn();
    placeBubbles();
}

QWidget* HelpAgentChat::_buildInputSection() {
    // A radius of 0 and a transparent border make the section a plain filled strip.
    auto* section = new Box(QColor::fromRgba(_dark ? 0xFF020617 : 0xFFFFFFFF), QColor(Qt::transparent), 0);
    section->setObjectName(u"helpInputSection"_s);
    auto* l = new QHBoxLayout(section);
    l->setContentsMargins(16, 12, 16, 12);
    l->setSpacing(8);
    auto* line = new QFrame(section);
    line->setFrameShape(QFrame::HLine);
    _input = new QLineEdit(section);
    _input->setObjectName(u"helpInput"_s);
    _input->setPlaceholderText(dashboardText(this, u"type_your_message_support"));
    _input->setFont(deskFont(14));
    _input->setFixedHeight(44);
    // The text and hint colours through the palette: a "color" in the style sheet would make the hint
    // the text colour at half strength, whatever the palette says.
    QPalette colours = _input->palette();
    colours.setColor(QPalette::Text, textColour(_dark));
    colours.setColor(QPalette::PlaceholderText, _dark ? QColor(0x94A3B8) : QColor(0x64748B));
    _input->setPalette(colours);
    // The background and the pill shape go in the style sheet: radius 22 is half the 44-point
    // height.
    _input->setStyleSheet(u"QLineEdit { border: none; border-radius: 22px; padding: 0 16px; background: %1; }"_s.arg(
        QColor::fromRgba(_dark ? 0xFF0A0E1A : 0xFFF7F7F7).name()));
    // Enter and the send button both go through _handleUserSendMessage with no preset.
    connect(_input, &QLineEdit::returnPressed, this, [this] { _handleUserSendMessage(); });
    l->addWidget(_input, 1);
    auto* send = new QPushButton(section);
    send->setObjectName(u"helpSend"_s);
    send->setAccessibleName(u"Send"_s);
    send->setFixedSize(44, 44);
    send->setCursor(Qt::PointingHandCursor);
    send->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/chat/send.svg"_s, {20, 20}, Qt::white)));
    send->setStyleSheet(u"QPushButton { border: none; border-radius: 22px; background: #327EFA; }"_s);
    connect(send, &QPushButton::clicked, this, [this] { _handleUserSendMessage(); });
    l->addWidget(send);
    // The 1-pixel top border.
    auto* wrap = new QWidget;
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(0, 0, 0, 0);
    wl->setSpacing(0);
    auto* border = new QWidget(wrap);
    border->setFixedHeight(1);
    border->setAutoFillBackground(true);
    QPalette pal = border->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(_dark ? 0xFF1E293B : 0xFFEBEBEB));
    border->setPalette(pal);
    wl->addWidget(border);
    wl->addWidget(section);
    delete line;
    return wrap;
}

QWidget* HelpAgentChat::_renderGenUICard(const QString& type, const QString& question) {
    // An unknown type returns nullptr, and the bubble then holds only its text.
    if (type == u"gen-ui-actions"_s)
        return new GenUIActions([this](const QString& label) { _handleUserSendMessage(label); }, _dark);
    if (type == u"gen-ui-status"_s) return new GenUIStatus(_dark);
    if (type == u"gen-ui-checklist"_s) return new GenUIChecklist(_dark);
    if (type == u"gen-ui-contact"_s)
        return new GenUIContact(
            [this, question] { kit::detach(ContactLinks::open(this, ContactLinks::Kind::SupportEmail, mailQuery(question))); },
            [this] { kit::detach(ContactLinks::open(this, ContactLinks::Kind::CommunityLink)); }, _dark);
    return nullptr;
}

QWidget* HelpAgentChat::_buildMsgBubble(const QVariantMap& message, bool isUser, bool isDark, const QString& question) {
    auto* bubble = new Box(isUser ? QColor::fromRgba(kBrand) : QColor::fromRgba(isDark ? 0xFF0A0E1A : 0xFFF7F7F7),
                           isUser ? QColor(Qt::transparent) : QColor::fromRgba(isDark ? 0xFF1E293B : 0xFFEBEBEB), 16,
                           nullptr, isUser);
    bubble->setObjectName(u"helpBubble"_s);
    bubble->setProperty("sender", message.value(u"sender"_s));
    auto* l = new QVBoxLayout(bubble);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(12);
    QLabel* text = label(message.value(u"text"_s).toString(), 14, isUser ? QColor(Qt::white) : textColour(isDark), 400, bubble);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(text);
    // A wrapping label asks for a narrow, tall shape; the bubble asks for its text's one-line width instead,
    // up to the list's limit (placeBubbles).
    int natural = 0;
    for (const QString& line : text->text().split(u'\n'))
        natural = std::max(natural, text->fontMetrics().horizontalAdvance(line));
    // The longest line plus the 16-point margins on both sides and 2 more. A longest line of 200
    // gives 234.
    bubble->setProperty("naturalWidth", natural + 32 + 2);
    const QString type = message.value(u"type"_s).toString();
    // User messages have type "text" and get no card.
    if (type != u"text"_s)
        if (QWidget* c = _renderGenUICard(type, question)) {
            c->setObjectName(type);
            l->addWidget(c);
        }
    return bubble;
}

// Appends one bubble without a rebuild, keeping _messages and _questions aligned.
void HelpAgentChat::append(const QVariantMap& message, const QString& question) {
    _messages.append(message);
    _questions.append(question);
    const bool isUser = message.value(u"sender"_s).toString() == u"user"_s;
    QWidget* bubble = _buildMsgBubble(message, isUser, _dark, question);
    _listLayout->insertWidget(_listLayout->count() - 1, sideRow(bubble, isUser));
    _bubbles.append(bubble);
    placeBubbles();
}

void HelpAgentChat::_handleUserSendMessage(std::optional<QString> preset) {
    // A preset label is used as given, while typed text is trimmed. Empty text sends nothing.
    const QString text = preset ? *preset : _input->text().trimmed();
    if (text.isEmpty()) return;
    append({{u"sender"_s, u"user"_s}, {u"text"_s, text}, {u"timestamp"_s, QDateTime::currentDateTime()}, {u"type"_s, u"text"_s}});
    _typing = true;
    _typingLabel->setVisible(true);
    // The field is cleared even when a preset was sent, dropping any draft.
    _input->clear();
    _scrollToBottom();
    // Finished timers are pruned. Each send gets its own timer, so two quick sends get two
    // answers, each to its own text.
    _replies.remove_if([](const kit::Timer& t) { return !t.isActive(); });
    // Each firing hides the typing line, even if another reply is still pending. The answer is
    // appended with the user's text as its question.
    _replies.emplace_back().start(kReplyDelayMs, [this, text] {
        _typing = false;
        _typingLabel->setVisible(false);
        append(_getAgentResponseFor(text), text);
        _scrollToBottom();
    });
}

void HelpAgentChat::_scrollToBottom() {
    // The zero-delay start runs the scroll after events already queued, and restarting merges
    // several calls into one.
    _scrollTimer.start(0, [this] {
        if (!_scroll) return;
            QScrollBar* bar = _scroll->verticalScrollBar();
        // Parented to the scroll bar and deleted when it finishes.
        auto* animation = new kit::Animation(bar);
        animation->setDuration(kScrollMs);
        animation->setCurve(QEasingCurve::OutCubic);
        const int from = bar->value();
        connect(animation, &kit::Animation::valueChanged, bar, [bar, animation, from] {
            // The end is read from maximum() at every tick, so the scroll still reaches the bottom
            // if the range grows while it runs.
            bar->setValue(int(std::lround(from + (bar->maximum() - from) * animation->curved())));
        });
        connect(animation, &kit::Animation::finished, animation, &QObject::deleteLater);
        animation->forward();
    });
}
