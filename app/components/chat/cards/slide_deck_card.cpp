/*
 * Shows a slide deck that an answer gave as JSON. SlideDeckCard decodes the body once; if that
 * fails it shows only SlideErrorBox with the raw text. Otherwise it embeds a GeneratedFileCard,
 * whose preview opens SlideDeckDialog and whose download exports the deck's HTML through
 * startDownload. The card and any open dialog share the slide index through a shared_ptr, so the
 * position survives closing and reopening. showSlide clamps that index and rebuilds the slide's
 * widgets on every change.
 */
#include "components/chat/cards/slide_deck_card.h"

#include "components/chat/cards/card_dialog.h"
#include "components/chat/cards/card_look.h"
#include "components/chat/cards/generated_file_card.h"
#include "components/chat/cards/generated_file_download.h"
#include "components/chat/chat_texts.h"
#include "kit/widgets/svg_icon.h"
#include "utils/generated_files.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor kOrange(0xEA580C);
const QColor kRed(0xDC2626);

// The red box that stands in for a deck that could not be read.
class SlideErrorBox : public QWidget {
public:
    // The extra 8 px at the top and bottom match paintEvent's 8.5 px vertical inset, so the text
    // sits 12 px inside the drawn box.
    SlideErrorBox(const QString& message, const QString& raw, QWidget* parent) : QWidget(parent) {
        setObjectName(u"slideDeckError"_s);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12 + 8, 12, 12 + 8);
        layout->setSpacing(6);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new kit::SvgIcon(u":/svgs/chat/broken_file.svg"_s, kRed, 16, this));
        auto* label = new QLabel(message, this);
        label->setFont(card_look::font(13, QFont::Bold));
        label->setStyleSheet(u"color: %1;"_s.arg(kRed.name()));
        row->addWidget(label, 1);
        layout->addLayout(row);
        auto* text = new QLabel(raw, this);
        text->setObjectName(u"rawText"_s);
        // Plain text, so the raw JSON is never read as markup.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(card_look::font(11, QFont::Normal));
        text->setStyleSheet(u"color: %1;"_s.arg(kRed.name()));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(card_look::faded(kRed, 0.30), 1));
        p.setBrush(card_look::faded(kRed, 0.08));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 8.5, -0.5, -8.5), 10, 10);
    }
};

// The rounded background behind the slide: translucent white on dark, a pale fill on light.
class SlidePanel : public QWidget {
public:
    SlidePanel(bool dark, QWidget* parent) : QWidget(parent), _dark(dark) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(card_look::border(_dark), 1));
        p.setBrush(_dark ? QColor(255, 255, 255, 10) : QColor(0xF8FAFC));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }

private:
    bool _dark;
};

class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kOrange);
        p.drawEllipse(rect());
    }
};

// Fills both placeholders in the localized template; for example, 3 and 7 replace {current} and
// {total}.
QString slidePosition(const QWidget* context, int current, int total) {
    return chatText(context, u"slide_x_of_y")
        .replace(u"{current}"_s, QString::number(current))
        .replace(u"{total}"_s, QString::number(total));
}

}  // namespace

SlideDeckCard::SlideDeckCard(QString body, bool dark, QWidget* parent)
    : QWidget(parent), _body(std::move(body)), _dark(dark), _deck(SlideDeck::decode(_body)) {
    setObjectName(u"slideDeckCard"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // With no deck, _card stays null, and title, openPreview and download all return early.
    if (!_deck) {
        layout->addWidget(new SlideErrorBox(chatText(parent, u"failed_to_load_slide_deck"), _body, this));
        return;
    }
    _card = new GeneratedFileCard(title(), u"Formatted Slide Deck (.pptx)"_s, u"pptx"_s, chatText(parent, u"preview_txt"),
                                  dark, this);
    layout->addWidget(_card);
    connect(_card, &GeneratedFileCard::previewRequested, this, [this] { openPreview(); });
    connect(_card, &GeneratedFileCard::downloadRequested, this, &SlideDeckCard::download);
}

QString SlideDeckCard::title() const {
    if (!_deck) return {};
    return _deck->title ? *_deck->title : chatText(this, u"presentation_deck");
}

QWidget* SlideDeckCard::openPreview() {
    if (!_deck) return nullptr;
    // The dialog gets a copy of the deck and the shared index; the dialog is returned only if
    // card_dialog::open reports success.
    auto* dialog = new SlideDeckDialog(title(), *_deck, _index, _dark);
    return card_dialog::open(this, dialog, 0.9, 0.65, _dark) ? dialog : nullptr;
}

void SlideDeckCard::download() {
    if (!_deck) return;
    answer_cards::Download d;
    // The HTML is made once, when download is requested, and copied into the lambda; there is no
    // worker step. pdf is left false, so the file goes to the share sheet.
    d.build = [html = _deck->html()]() -> QCoro::Task<QByteArray> { co_return html.toUtf8(); };
    // The file name uses the deck's own title or "Presentation", not the localized default that
    // title() would give.
    d.fileName = generated_files::fileSlug(_deck->title.value_or(u"Presentation"_s), u"presentation"_s) + u".html"_s;
    d.subject = title();
    d.successToast = u"Presentation downloaded!"_s;
    // The fallback copies the raw JSON body.
    d.fallbackText = _body;
    d.fallbackToast = chatText(this, u"slide_deck_json_copied");
    answer_cards::startDownload(this, std::move(d));
}

SlideDeckDialog::SlideDeckDialog(QString title, SlideDeck deck, std::shared_ptr<int> index, bool dark, QWidget* parent)
    : QWidget(parent), _deck(std::move(deck)), _index(std::move(index)), _dark(dark) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(card_dialog::header(u":/svgs/chat/slides.svg"_s, kOrange, title, dark, this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Transparent, so SlidePanel's painted background shows through the scroll area.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* panel = new SlidePanel(dark, scroll);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(16, 16, 16, 16);
    panelLayout->setSpacing(10);
    _counter = new QLabel(panel);
    _counter->setObjectName(u"slideCounter"_s);
    _counter->setFont(card_look::font(10, QFont::Bold));
    _counter->setStyleSheet(u"color: %1; letter-spacing: 1px;"_s.arg(kOrange.name()));
    panelLayout->addWidget(_counter);
    _slide = new QWidget(panel);
    panelLayout->addWidget(_slide);
    panelLayout->addStretch(1);
    scroll->setWidget(panel);
    layout->addWidget(scroll, 1);

    auto* bottom = new QHBoxLayout;
    _position = new QLabel(this);
    _position->setObjectName(u"slidePosition"_s);
    _position->setFont(card_look::font(12.5, QFont::Medium));
    _position->setStyleSheet(u"color: %1;"_s.arg(card_look::muted(dark).name()));
    bottom->addWidget(_position, 1);
    const QColor navBg = card_look::faded(kOrange, 0.12);
    auto* previous = new card_look::PillButton(u":/svgs/chat/chevron_left.svg"_s, {}, kOrange, navBg, this);
    auto* next = new card_look::PillButton(u":/svgs/chat/chevron_right.svg"_s, {}, kOrange, navBg, this);
    for (auto* b : {previous, next}) {
        b->setPadding(10, 8);
        b->setIconSize(16);
        bottom->addWidget(b);
    }
    previous->setObjectName(u"previousSlide"_s);
    previous->setAccessibleName(u"Previous slide"_s);
    next->setObjectName(u"nextSlide"_s);
    next->setAccessibleName(u"Next slide"_s);
    _previous = previous;
    _next = next;
    layout->addLayout(bottom);
    connect(previous, &QAbstractButton::clicked, this, [this] {
        // Moves back only above 0; showSlide refreshes the counters and the buttons either way.
        if (*_index > 0) --*_index;
        showSlide();
    });
    connect(next, &QAbstractButton::clicked, this, [this] {
        if (*_index < _deck.slides.size() - 1) ++*_index;
        showSlide();
    });
    showSlide();
}

QString SlideDeckDialog::counterText() const { return _counter->text(); }

void SlideDeckDialog::showSlide() {
    const int total = int(_deck.slides.size());
    *_index = std::clamp(*_index, 0, total - 1);
    const int i = *_index;
    const SlideDeck::Slide& slide = _deck.slides[i];
    // Shown 1-based; index 2 of 5 slides reads "SLIDE 3 OF 5".
    _counter->setText(u"SLIDE %1 OF %2"_s.arg(i + 1).arg(total));
    _position->setText(slidePosition(this, i + 1, total));
    _previous->setEnabled(i > 0);
    _next->setEnabled(i < total - 1);

    // The slide's content is made anew for each slide.
    auto* fresh = new QWidget(_slide->parentWidget());
    auto* col = new QVBoxLayout(fresh);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* title = new QLabel(slide.title.value_or(QString()), fresh);
    title->setObjectName(u"slideTitle"_s);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFont(card_look::font(20, QFont::Bold));
    title->setStyleSheet(u"color: %1;"_s.arg(card_look::text(_dark).name()));
    col->addWidget(title);
    for (const QString& bullet : slide.bullets) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* dot = new Dot(fresh);
        row->addWidget(dot, 0, Qt::AlignTop);
        dot->setContentsMargins(0, 0, 0, 0);
        auto* text = new QLabel(fresh);
        text->setObjectName(u"slideBullet"_s);
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        text->setFont(card_look::font(14, QFont::Normal));
        // Escaped first, and only then are newlines turned into <br>, so the rich-text label shows
        // the bullet's characters literally while keeping its line breaks.
        text->setText(u"<div style=\"line-height:145%\">"_s + generated_files::escapeHtml(bullet).replace(u'\n', u"<br>"_s) +
                      u"</div>"_s);
        text->setStyleSheet(u"color: %1;"_s.arg(card_look::text(_dark).name()));
        row->addWidget(text, 1);
        col->addLayout(row);
    }
    auto* panelLayout = static_cast<QVBoxLayout*>(_slide->parentWidget()->layout());
    panelLayout->replaceWidget(_slide, fresh);
    delete _slide;   // not the sender: the buttons live outside the slide
    _slide = fresh;
}
