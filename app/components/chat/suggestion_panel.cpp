/*
 * Builds a completion card from a header with a title and a hint, a divider, and a scrolling
 * column of clickable rows, one per suggestion. Each row renders its label through rowText and
 * passes its suggestion to the shared onChoose callback. rowText mutes a typed prefix, matched
 * without regard to case, and bolds the rest. The scroll area is as tall as the list wants, up to
 * kMaxListHeight, and never takes focus. row and rowCount find rows again by their object name.
 */
#include "components/chat/suggestion_panel.h"

#include "kit/widgets/svg_icon.h"
#include "app/theme/scroll_bar_look.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Grey for the header title; at 70% alpha for the hint, at 30% for each row's chevron and at 50%
// for the rules between rows.
QColor headerColour(bool dark) { return dark ? QColor(0x9CA3AF) : QColor(0x4B5563); }

// One clickable suggestion: a sparkle icon, a rich-text label and a chevron, tinted while hovered
// and ruled along its bottom edge unless it is the last row.
class Row : public QWidget {
public:
    Row(const QString& suggestion, const QString& typed, bool dark, bool last, std::function<void(const QString&)> onChoose,
        QWidget* parent)
        : QWidget(parent), _suggestion(suggestion), _dark(dark), _last(last), _onChoose(std::move(onChoose)) {
        // This object name is how SuggestionPanel::row and rowCount find the rows again.
        setObjectName(u"suggestionRow"_s);
        setAccessibleName(suggestion);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->setSpacing(10);
        layout->addWidget(new kit::SvgIcon(u":/svgs/chat/sparkle.svg"_s, QColor(0x327EFA), 16, this));
        auto* text = new QLabel(SuggestionPanel::rowText(suggestion, typed, dark), this);
        text->setTextFormat(Qt::RichText);
        QFont f = text->font();
        f.setPixelSize(13);
        text->setFont(f);
        // The label lets mouse events pass through, so a click lands on the row and reaches its
        // mouseReleaseEvent.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(text, 1);
        QColor arrow = headerColour(dark);
        arrow.setAlphaF(0.3f);
        layout->addWidget(new kit::SvgIcon(u":/svgs/chat/chevron_right.svg"_s, arrow, 14, this));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The hover tint is the brand blue at alpha 16 of 255, repainted on enter and leave.
        if (underMouse()) p.fillRect(rect(), QColor(0x32, 0x7E, 0xFA, 16));
        if (_last) return;   // the rules part rows; the card's own edge ends the last one
        QColor rule = headerColour(_dark);
        rule.setAlphaF(0.5f);
        // The rule is a 0.8-pixel strip flush with the bottom edge.
        p.fillRect(QRectF(0, height() - 0.8, width(), 0.8), rule);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only a left release still inside the row counts, so dragging off before letting go
        // cancels the choice.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onChoose) {
            auto choose = _onChoose;   // the panel may go away while choosing
            choose(_suggestion);
        }
    }
    // Entering and leaving only repaint; paintEvent reads underMouse to decide on the tint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QString _suggestion;
    bool _dark;
    bool _last;
    std::function<void(const QString&)> _onChoose;
};

}  // namespace

// A prefix keeps the suggestion's own casing: with "Hello world" and typed "he", "He" is muted and
// "llo world" bold. An empty or non-matching typed text gives the whole suggestion in the strong
// colour at normal weight. Both parts are HTML-escaped, so a "<" in a suggestion shows literally.
QString SuggestionPanel::rowText(const QString& suggestion, const QString& typed, bool dark) {
    if (!typed.isEmpty() && suggestion.toLower().startsWith(typed.toLower())) {
        const QString muted = dark ? u"rgba(255,255,255,0.38)"_s : u"rgba(0,0,0,0.45)"_s;
        const QString strong = dark ? u"#FFFFFF"_s : u"#1A1208"_s;
        return u"<span style=\"color:%1\">%2</span><span style=\"color:%3; font-weight:700\">%4</span>"_s.arg(
            muted, suggestion.left(typed.size()).toHtmlEscaped(), strong, suggestion.mid(typed.size()).toHtmlEscaped());
    }
    return u"<span style=\"color:%1\">%2</span>"_s.arg(dark ? u"#FFFFFF"_s : u"#1A1208"_s, suggestion.toHtmlEscaped());
}

SuggestionPanel::SuggestionPanel(QStringList suggestions, QString typed, bool dark,
                                 std::function<void(const QString&)> onChoose, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"suggestionPanel"_s);
    auto* outer = new QVBoxLayout(this);
    // The 12-pixel bottom margin leaves room under the card for its drop shadow.
    outer->setContentsMargins(0, 0, 0, 12);
    auto* card = new QWidget(this);
    card->setObjectName(u"suggestionCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(u"#suggestionCard { background: %1; border: 1.2px solid %2; border-radius: 16px; }"_s.arg(
        dark ? u"#1A222D"_s : u"#FFFFFF"_s, dark ? u"#283241"_s : u"#E5E7EB"_s));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    // The shadow is much stronger in dark mode (alpha 77 against 13), where a faint one would not
    // show.
    shadow->setColor(QColor(0, 0, 0, dark ? 77 : 13));
    card->setGraphicsEffect(shadow);
    auto* col = new QVBoxLayout(card);
    // The one-pixel inset keeps the header, divider and rows inside the card's border.
    col->setContentsMargins(1, 1, 1, 1);
    col->setSpacing(0);
    auto* header = new QWidget(card);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(12, 8, 12, 8);
    auto* title = new QLabel(u"SUGGESTIONS"_s, header);
    QFont tf = title->font();
    tf.setPixelSize(10);
    tf.setWeight(QFont::Bold);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    title->setFont(tf);
    const QColor hc = headerColour(dark);
    title->setStyleSheet(u"color: %1;"_s.arg(hc.name()));
    auto* hint = new QLabel(u"Tap to select"_s, header);
    QFont hf = hint->font();
    hf.setPixelSize(10);
    hint->setFont(hf);
    QColor faded = hc;
    faded.setAlphaF(0.7f);
    // HexArgb keeps the 0.7 alpha in the stylesheet colour; the plain name() form would drop it.
    hint->setStyleSheet(u"color: %1;"_s.arg(faded.name(QColor::HexArgb)));
    hl->addWidget(title);
    hl->addStretch(1);
    hl->addWidget(hint);
    col->addWidget(header);
    auto* divider = new QWidget(card);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1;"_s.arg((dark ? QColor(0x283241) : QColor(0xE5E7EB)).name()));
    col->addWidget(divider);
    // The list needs no parent here: setWidget below reparents it into the scroll area.
    auto* list = new QWidget;
    list->setObjectName(u"suggestionRows"_s);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Only the final index gets last = true, so only that row skips its bottom rule; every row
    // gets its own copy of onChoose.
    for (qsizetype i = 0; i < suggestions.size(); ++i)
        rows->addWidget(new Row(suggestions[i], typed, dark, i + 1 == suggestions.size(), onChoose, list));
    auto* scroll = new QScrollArea(card);
    scroll->setObjectName(u"suggestionScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget makes the rows span the viewport width; with the horizontal bar off, long
    // rows never scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both the viewport and the list are transparent so the card's background shows behind the
    // rows.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    applyScrollBarLook(scroll->verticalScrollBar());
    scroll->setWidget(list);
    // A click on a row must not pull the focus out of the text field: typing goes on there.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The height comes from the list's size hint with every row already added: rows totalling 240
    // pixels give an area 180 high that scrolls, and shorter lists get their exact height.
    scroll->setFixedHeight(std::min(kMaxListHeight, list->sizeHint().height()));
    col->addWidget(scroll);
    outer->addWidget(card);
}

// Indices at or beyond the number of rows give nullptr.
QWidget* SuggestionPanel::row(int i) const {
    const auto rows = findChildren<QWidget*>(u"suggestionRow"_s);
    return i < rows.size() ? rows[i] : nullptr;
}

// Counts the same named rows that row() indexes.
int SuggestionPanel::rowCount() const { return int(findChildren<QWidget*>(u"suggestionRow"_s).size()); }
