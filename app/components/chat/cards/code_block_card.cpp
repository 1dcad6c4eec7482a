/*
 * A card that shows a code block in a dark panel, with a language label and a copy button in its
 * header. CodeView holds the code's lines and sets its own fixed size from them; the card puts it
 * in a scroll area that scrolls sideways only, and asks for a height that fits every line, plus a
 * scroll bar when the code is wider than the card. Copying runs as a detached coroutine. On
 * success the button switches to a "copied" look, and a clock timer switches it back after
 * kCopiedMs.
 */
#include "components/chat/cards/code_block_card.h"

#include "components/chat/cards/card_look.h"
#include "components/chat/cards/generated_file_download.h"
#include "components/chat/chat_texts.h"
#include "kit/async/alive.h"
#include "kit/async/task.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace {

// Vertical margin around the card, header height, padding inside the code panel, and corner
// radius, in pixels.
constexpr int kMarginV = 8, kHeader = 36, kPad = 12, kRadius = 12;
const QColor kPanel(0x0D0D0D);
const QColor kCode(0xD4D4D4);
const QColor kGreen(0x22C55E);

// The code's lines, painted as far as they are visible: a long block costs what shows, not what it holds.
class CodeView : public QWidget {
public:
    CodeView(const QString& code, QWidget* parent) : QWidget(parent), _font(card_look::mono(12)) {
        QString text = code.trimmed();
        text.replace(u'\t', u"    "_s);
        _lines = text.split(u'\n');
        const QFontMetricsF fm(_font);
        // The line height is 1.35 times the 12 px font, rounded up: ceil(16.2) = 17 px.
        _lineHeight = qCeil(12 * 1.35);
        // Centres the font's own height inside the taller line box.
        _ascent = fm.ascent() + (_lineHeight - fm.height()) / 2;
        qsizetype longest = 0;
        for (const QString& l : std::as_const(_lines)) longest = std::max(longest, l.size());
        // Fixed pitch: the longest line by characters is the widest (wide characters aside).
        qreal widest = 0;
        for (const QString& l : std::as_const(_lines))
            if (l.size() + 8 >= longest) widest = std::max(widest, fm.horizontalAdvance(l));
        // A fixed size makes the scroll area scroll sideways instead of squeezing the view.
        setFixedSize(int(std::ceil(widest)) + 2 * kPad, int(_lines.size()) * _lineHeight + 2 * kPad);
        // Every paint fills its dirty rectangle first, so Qt need not clear the background.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.fillRect(event->rect(), kPanel);
        p.setFont(_font);
        p.setPen(kCode);
        // Only the lines crossing the dirty rectangle are drawn. Example: a rectangle from y 100
        // to 150 gives lines (100 − 12) / 17 = 5 through (150 − 12) / 17 = 8.
        const int first = std::max(0, (event->rect().top() - kPad) / _lineHeight);
        const int last = std::min(int(_lines.size()) - 1, (event->rect().bottom() - kPad) / _lineHeight);
        for (int i = first; i <= last; ++i)
            p.drawText(QPointF(kPad, kPad + i * _lineHeight + _ascent), _lines[i]);
    }

private:
    QFont _font;
    QStringList _lines;
    int _lineHeight;
    qreal _ascent;
};

}  // namespace

CodeBlockCard::CodeBlockCard(QString code, const QString& language, bool dark, QWidget* parent)
    : QWidget(parent), _code(std::move(code)), _label(language.isEmpty() ? u"code"_s : language.toUpper()), _dark(dark) {
    setObjectName(u"codeBlockCard"_s);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Height-for-width, because the height depends on whether the code needs a horizontal scroll
    // bar at the given width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _copy = new card_look::PillButton(u":/svgs/chat/copy.svg"_s, chatText(parent, u"copy_txt"), QColor(0xA3A3A3),
                                      Qt::transparent, this);
    _copy->setObjectName(u"copyCode"_s);
    _copy->setPadding(8, 4);
    _copy->setFontSpec(11, QFont::Medium);
    connect(_copy, &QAbstractButton::clicked, this, &CodeBlockCard::copy);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // No vertical bar: heightForWidth gives the card room for every line.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setStyleSheet(u"QScrollArea { background: #0D0D0D; }"_s);
    _view = new CodeView(_code, _scroll);
    _scroll->setWidget(_view);
}

CodeBlockCard::~CodeBlockCard() {
    // Stops a pending reset so its callback does not fire after the card is gone.
    if (_reset) kit::clock().cancelTimer(_reset);
}

QAbstractButton* CodeBlockCard::copyButton() const { return _copy; }

int CodeBlockCard::heightForWidth(int width) const {
    // The scroll bar's height is added only when the code is wider than the card. Example: a 300
    // px tall view at width 480 that needs no bar gives 16 + 36 + 300 = 352.
    const bool bar = _view->width() > width;
    return 2 * kMarginV + kHeader + _view->height() + (bar ? _scroll->horizontalScrollBar()->sizeHint().height() : 0);
}

QSize CodeBlockCard::sizeHint() const { return QSize(480, heightForWidth(480)); }

void CodeBlockCard::resizeEvent(QResizeEvent*) {
    const QSize c = _copy->sizeHint();
    _copy->setGeometry(width() - 8 - c.width(), kMarginV + (kHeader - c.height()) / 2, c.width(), c.height());
    _scroll->setGeometry(0, kMarginV + kHeader, width(), height() - 2 * kMarginV - kHeader);
    // The panel keeps the card's rounded bottom corners.
    QPainterPath shape;
    // The rounded rectangle starts kRadius above the panel, so only its bottom corners are rounded
    // and the top meets the header square.
    const QRectF r(0, -kRadius, _scroll->width(), _scroll->height() + kRadius);
    shape.addRoundedRect(r, kRadius, kRadius);
    _scroll->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void CodeBlockCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0, kMarginV, 0, -kMarginV);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1A1A1A));
    p.drawRoundedRect(box, kRadius, kRadius);
    QFont f = card_look::font(10, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    p.setFont(f);
    p.setPen(QColor(0x9CA3AF));
    p.drawText(QRectF(14, kMarginV, width() / 2.0, kHeader), Qt::AlignLeft | Qt::AlignVCenter, _label);
}

void CodeBlockCard::copy() {
    auto job = [](CodeBlockCard* self, QString code) -> QCoro::Task<> {
        auto guard = kit::alive(self);
        co_await answer_cards::platform().setClipboard(code);   // the code as it came, not trimmed
        // The guard is checked after the await, because the card can be destroyed while the
        // clipboard call is pending.
        if (guard) self->setCopied(true);
    };
    kit::detach(job(this, _code));
}

void CodeBlockCard::setCopied(bool copied) {
    _copied = copied;
    // A new copy cancels the running reset, so repeated clicks restart the full interval.
    if (_reset) kit::clock().cancelTimer(_reset);
    _reset = 0;
    if (copied) {
        _copy->setContent(u":/svgs/icons/check.svg"_s, chatText(this, u"copied_txt"), kGreen);
        QPointer self(this);
        _reset = kit::clock().startTimer(kCopiedMs, [self] {
            if (!self) return;
            // Cleared before calling setCopied(false), so that call does not try to cancel the
            // timer that is firing.
            self->_reset = 0;
            self->setCopied(false);
        });
    } else {
        _copy->setContent(u":/svgs/chat/copy.svg"_s, chatText(this, u"copy_txt"), QColor(0xA3A3A3));
    }
    // Called directly because the button's size changes with its label, and resizeEvent re-places
    // it at the header's right edge.
    resizeEvent(nullptr);
}
