/*
 * A card that shows an e-mail parsed from an answer's text. It has a tinted header with the
 * subject and recipient, the body as selectable word-wrapped paragraphs, and a pill that copies
 * the body. The layout stacks header, body and button row inside 12 px vertical margins.
 * paintEvent draws the shadow, the card and the header tint behind the widgets, using the header
 * widget's geometry to size the tint. Copying runs as a detached coroutine that reports success or
 * failure in a toast.
 */
#include "components/chat/cards/email_card.h"

#include "app/services/toast_service.h"
#include "components/chat/cards/card_look.h"
#include "components/chat/cards/generated_file_download.h"
#include "components/chat/chat_texts.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/widgets/svg_icon.h"
#include "utils/generated_files.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor kBlue(0x327EFA);

// A single line of text that elides itself at paint time to whatever width the layout gives it.
class ElidedLine : public QWidget {
public:
    ElidedLine(QString text, QFont font, QColor colour, QWidget* parent)
        : QWidget(parent), _text(std::move(text)), _font(std::move(font)), _colour(colour) {
        // Ignored horizontal policy lets the layout make the line narrower than its text, so long
        // subjects elide instead of widening the card.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAccessibleName(_text);
    }
    QSize sizeHint() const override { return {100, QFontMetrics(_font).height()}; }
    QSize minimumSizeHint() const override { return {10, QFontMetrics(_font).height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(_font);
        p.setPen(_colour);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, card_look::elided(_text, _font, width()));
    }

private:
    QString _text;
    QFont _font;
    QColor _colour;
};

// Replaces every occurrence of key in the localised pattern.
QString fill(QString pattern, const QString& key, const QString& value) { return pattern.replace(key, value); }

}  // namespace

EmailCard::EmailCard(const QString& text, bool dark, QWidget* parent)
    : QWidget(parent), _email(EmailText::of(text)), _dark(dark) {
    setObjectName(u"emailCard"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(0);

    _header = new QWidget(this);
    auto* row = new QHBoxLayout(_header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    row->addWidget(new kit::SvgIcon(u":/svgs/chat/mail.svg"_s, kBlue, 18, _header), 0, Qt::AlignVCenter);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    // Missing subject or recipient fall back to localised placeholder texts.
    const QString subject = _email.subject.value_or(chatText(parent, u"generated_email"));
    const QString recipient = _email.recipient.value_or(chatText(parent, u"recipient_txt"));
    auto* subjectLine = new ElidedLine(fill(chatText(parent, u"subject_prefix"), u"{subject}"_s, subject),
                                       card_look::font(13.5, QFont::Bold), card_look::text(dark), _header);
    subjectLine->setObjectName(u"emailSubject"_s);
    auto* toLine = new ElidedLine(fill(chatText(parent, u"to_prefix"), u"{recipient}"_s, recipient),
                                  card_look::font(11, QFont::Normal), card_look::muted(dark), _header);
    toLine->setObjectName(u"emailRecipient"_s);
    col->addWidget(subjectLine);
    col->addWidget(toLine);
    row->addLayout(col, 1);
    layout->addWidget(_header);

    auto* body = new QWidget(this);
    auto* paragraphs = new QVBoxLayout(body);
    paragraphs->setContentsMargins(16, 16, 16, 4);
    paragraphs->setSpacing(12);
    for (const QString& p : _email.paragraphs()) {
        auto* label = new QLabel(body);
        label->setObjectName(u"emailParagraph"_s);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setFont(card_look::font(13.5, QFont::Normal));
        label->setStyleSheet(u"color: %1;"_s.arg(card_look::text(dark).name()));
        // Each paragraph is HTML-escaped before being placed in rich text, then its newlines
        // become line breaks.
        label->setText(u"<div style=\"line-height:145%\">"_s + generated_files::escapeHtml(p).replace(u'\n', u"<br>"_s) +
                       u"</div>"_s);
        paragraphs->addWidget(label);
    }
    layout->addWidget(body);

    auto* copy = new card_look::PillButton(u":/svgs/chat/copy.svg"_s, chatText(parent, u"copy_body_txt"), kBlue,
                                           card_look::faded(kBlue, 0.12), this);
    copy->setObjectName(u"copyBody"_s);
    _copy = copy;
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 0, 16, 14);
    bottom->addStretch(1);
    bottom->addWidget(copy);
    layout->addLayout(bottom);
    connect(copy, &QAbstractButton::clicked, this, [this] {
        auto job = [](EmailCard* self, QString body) -> QCoro::Task<> {
            auto guard = kit::alive(self);
            try {
                // Copies the whole body, not the paragraphs as split for display.
                co_await answer_cards::platform().setClipboard(body);
            } catch (...) {
                // On failure the current error's text is shown, and the success toast is skipped.
                if (guard) ToastService::show(self, kit::Error::current().text(), std::nullopt, ToastType::error);
                co_return;
            }
            if (guard) ToastService::show(self, chatText(self, u"email_body_copied"), std::nullopt, ToastType::success);
        };
        kit::detach(job(this, _email.body));
    });
}

void EmailCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 12.75 px vertical inset sits just inside the layout's 12 px margins, leaving room for
    // the shadow below.
    const QRectF box = QRectF(rect()).adjusted(1, 12.75, -1, -12.75);
    // A soft shadow, then the card with its border.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, _dark ? 14 : 6));
        p.drawRoundedRect(box.adjusted(-i * 0.5, i * 0.3, i * 0.5, i * 0.9), 16 + i, 16 + i);
    }
    p.setPen(QPen(card_look::border(_dark), 1.5));
    p.setBrush(card_look::surface(_dark));
    p.drawRoundedRect(box, 16, 16);
    QPainterPath head;
    // The tint runs from the card's top to the header widget's bottom edge, so it follows the
    // header's real height.
    const QRectF h(box.left(), box.top(), box.width(), _header->geometry().bottom() - box.top() + 1);
    head.addRoundedRect(h, 16, 16);
    QPainterPath bottomSquare;
    // The square part starts 16 px, one corner radius, down, so the union keeps the top corners
    // round and makes the header's bottom edge straight.
    bottomSquare.addRect(QRectF(h.left(), h.top() + 16, h.width(), h.height() - 16));
    p.setPen(Qt::NoPen);
    p.setBrush(card_look::faded(kBlue, _dark ? 0.16 : 0.08));
    p.drawPath(head.united(bottomSquare));
}
