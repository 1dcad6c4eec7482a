#include "components/chat/parsed_content_view.h"

#include "components/chat/vorn_blinking_cursor.h"
#include "kit/markdown/markdown_view.h"

#include <QEvent>

using namespace Qt::StringLiterals;

namespace {
ParsedContentView::CardFactory& cardFactory() {
    static ParsedContentView::CardFactory factory;
    return factory;
}
}  // namespace

void ParsedContentView::setCardFactory(CardFactory factory) { cardFactory() = std::move(factory); }

ParsedContentView::LinkTarget ParsedContentView::routeLink(const QString& url) {
    if (url.startsWith(u"#hashtag-"_s)) return LinkTarget::None;
    const QString lower = url.toLower();
    for (auto ext : {u".png", u".jpg", u".jpeg", u".gif", u".webp"})
        if (lower.endsWith(QStringView(ext))) return LinkTarget::Picture;
    return LinkTarget::Link;
}

ParsedContentView::ParsedContentView(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ParsedContentView::~ParsedContentView() = default;

bool ParsedContentView::hasHeightForWidth() const { return true; }

int ParsedContentView::pieceHeight(QWidget* w, int width) const {
    const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    return std::max(h, w->minimumSizeHint().height() > 0 && !w->hasHeightForWidth() ? w->minimumSizeHint().height() : 0);
}

void ParsedContentView::invalidateFrom(size_t index) {
    m_measuredUpTo = std::min(m_measuredUpTo, index);
    m_placedUpTo = std::min(m_placedUpTo, index);
}

void ParsedContentView::measure(int width) const {
    if (width != m_measuredWidth) {
        m_measuredWidth = width;
        m_measuredUpTo = 0;
    }
    for (size_t i = m_measuredUpTo; i < m_pieces.size(); ++i) {
        Piece& p = m_pieces[i];
        p.top = i == 0 ? 0 : m_pieces[i - 1].top + m_pieces[i - 1].height + kGap;
        // A long finished answer: the text far below the top is laid out when it is shown, not
        // to answer one height query.
        p.estimated = p.markdown && !p.seen && p.top >= kit::MarkdownDocument::kExactExtent;
        p.height = p.estimated ? static_cast<kit::MarkdownView*>(p.widget)->estimatedHeightForWidth(width)
                               : pieceHeight(p.widget, width);
    }
    m_measuredUpTo = m_pieces.size();
    m_cursorHeight = m_cursorShown ? m_cursor->sizeHint().height() : 0;
}

int ParsedContentView::contentHeight() const {
    int h = m_pieces.empty() ? 0 : m_pieces.back().top + m_pieces.back().height;
    if (m_cursorShown) h += (m_pieces.empty() ? 0 : kGap) + m_cursorHeight;
    return h;
}

int ParsedContentView::heightForWidth(int width) const {
    measure(width);
    return contentHeight();
}

QSize ParsedContentView::sizeHint() const {
    // The size at the width it was last measured at. Before that there is no width to go by, and
    // laying out every piece at a guessed one would only be thrown away: the layouts that hold
    // this view ask heightForWidth with the real width.
    if (m_measuredWidth > 0) return {m_measuredWidth, heightForWidth(m_measuredWidth)};
    return {480, 0};
}

QSize ParsedContentView::minimumSizeHint() const { return {40, 0}; }

void ParsedContentView::placeChildren() {
    const int w = width();
    measure(w);
    for (size_t i = m_placedUpTo; i < m_pieces.size(); ++i) {
        const Piece& p = m_pieces[i];
        p.widget->setGeometry(0, p.top, w, p.height);
    }
    m_placedUpTo = m_pieces.size();
    if (m_cursorShown) {
        const QSize s = m_cursor->sizeHint();
        const int y = m_pieces.empty() ? 0 : m_pieces.back().top + m_pieces.back().height + kGap;
        m_cursor->setGeometry(0, y, s.width(), s.height());
    }
}

void ParsedContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_placedUpTo = 0;
    placeChildren();
}

bool ParsedContentView::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // A card changed its size. Markdown pieces report their own changes (below), so only
        // the cards are asked again.
        for (size_t i = 0; i < m_pieces.size() && i < m_measuredUpTo; ++i) {
            const Piece& p = m_pieces[i];
            if (!p.markdown && pieceHeight(p.widget, m_measuredWidth) != p.height) {
                invalidateFrom(i);
                break;
            }
        }
        if (m_measuredUpTo < m_pieces.size() || m_placedUpTo < m_pieces.size()) {
            updateGeometry();
            placeChildren();
        }
        return true;
    }
    return QWidget::event(event);
}

int ParsedContentView::estimatedPieces() const {
    int n = 0;
    for (const Piece& p : m_pieces) n += p.estimated;
    return n;
}

bool ParsedContentView::eventFilter(QObject* watched, QEvent* event) {
    // A piece painted while its height is a guess is on screen: measure it for real (after this
    // paint) and move what follows.
    if (event->type() == QEvent::Paint) {
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            Piece& p = m_pieces[i];
            if (p.widget != watched || !p.estimated) continue;
            p.seen = true;
            invalidateFrom(i);
            QMetaObject::invokeMethod(this, [this] {
                updateGeometry();
                if (isVisible()) placeChildren();
            }, Qt::QueuedConnection);
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ParsedContentView::onUrl(const QString& url) {
    switch (routeLink(url)) {
    case LinkTarget::None: break;
    case LinkTarget::Picture:
        if (m_options.onPicture) m_options.onPicture(url);
        break;
    case LinkTarget::Link:
        if (m_options.onLink) m_options.onLink(url);
        break;
    }
}

QWidget* ParsedContentView::makePiece(const StreamingAnswer::Piece& piece, bool* markdown) {
    const ContentSegment& s = piece.segment;
    *markdown = false;
    if (s.type != SegmentType::text) {
        if (const auto& factory = cardFactory())
            if (QWidget* card = factory(s, m_options.isDark, this)) return card;
    }
    *markdown = true;
    auto* view = new kit::MarkdownView(this);
    kit::MarkdownStyle style = m_options.isDark ? kit::MarkdownStyle::dark() : kit::MarkdownStyle::light();
    style.font = m_options.font;
    if (m_options.colour.isValid()) style.text = m_options.colour;
    style.link = m_options.isDark ? QColor(0xFF60A5FAu) : QColor(0xFF2563EBu);
    style.linkWeight = 600;
    view->setMarkdownStyle(style);
    view->setLinkHandler([this](const QString& url) { onUrl(url); });
    view->setPictureHandler([this](const QString& url) {
        if (m_options.onPicture) m_options.onPicture(url);
    });
    if (s.type == SegmentType::text)
        view->setMarkdown(piece.markdown);
    else if (s.type == SegmentType::email && s.language.isEmpty())
        view->setMarkdown(s.content);
    else   // no card component: the block as code
        view->setMarkdown(u"```"_s + s.language + u'\n' + s.content + (s.content.endsWith(u'\n') ? u""_s : u"\n"_s) +
                          u"```"_s);
    view->installEventFilter(this);
    // Its height changes later too (a picture arrives): measure it and what follows again.
    connect(view, &kit::MarkdownView::contentChanged, this, [this, view] {
        for (size_t i = m_pieces.size(); i-- > 0;)
            if (m_pieces[i].widget == view) {
                invalidateFrom(i);
                updateGeometry();
                if (isVisible()) placeChildren();
                break;
            }
    });
    view->show();
    return view;
}

void ParsedContentView::replacePiece(size_t index, const StreamingAnswer::Piece& piece) {
    Piece& p = m_pieces[index];
    bool markdown = false;
    QWidget* fresh = makePiece(piece, &markdown);
    delete p.widget;
    p.widget = fresh;
    p.markdown = markdown;
    p.shown = piece;
}

void ParsedContentView::setAnswer(const QString& text, bool streaming) {
    const size_t firstChanged = size_t(std::max(0, m_answer.setText(text, streaming)));
    const auto& pieces = m_answer.pieces();
    // Pieces before firstChanged are the same as shown: nothing to compare or redo there.
    size_t i = std::min(firstChanged, m_pieces.size());
    const size_t dirty = i;
    // While a piece grows its view reports the change itself; keep the signal quiet here, the
    // invalidation below covers it.
    for (; i < pieces.size(); ++i) {
        const auto& p = pieces[i];
        if (i < m_pieces.size()) {
            Piece& old = m_pieces[i];
            if (old.shown.segment == p.segment && old.shown.markdown == p.markdown) continue;
            if (old.markdown && old.shown.segment.type == SegmentType::text && p.segment.type == SegmentType::text) {
                // The growing text: the view redoes only its last blocks.
                auto* view = static_cast<kit::MarkdownView*>(old.widget);
                const QSignalBlocker quiet(view);
                view->setMarkdown(p.markdown);
                old.shown = p;
                continue;
            }
            replacePiece(i, p);
            continue;
        }
        Piece fresh;
        bool markdown = false;
        fresh.widget = makePiece(p, &markdown);
        fresh.markdown = markdown;
        fresh.shown = p;
        m_pieces.push_back(std::move(fresh));
    }
    while (m_pieces.size() > pieces.size()) {
        delete m_pieces.back().widget;
        m_pieces.pop_back();
    }
    invalidateFrom(dirty);
    placeCursor(streaming);
    updateGeometry();
    if (isVisible() && width() > 0) placeChildren();
}

void ParsedContentView::placeCursor(bool streaming) {
    // While streaming: after a last text piece (6 pixels below it), or alone when nothing has
    // arrived yet. Never after a card. It is kept while hidden: a live answer passes many cards,
    // and measuring its glyph anew each time would cost a step.
    const bool none = m_pieces.empty();
    const bool wanted = streaming && (none || m_pieces.back().shown.segment.type == SegmentType::text);
    if (!wanted) {
        if (m_cursor && !streaming) {
            delete m_cursor;
            m_cursor = nullptr;
        } else if (m_cursor) {
            m_cursor->hide();
        }
        m_cursorShown = false;
        return;
    }
    if (!m_cursor) {
        m_cursor = new VornBlinkingCursor(m_options.font.pixelSize() > 0 ? std::optional<QFont>(m_options.font)
                                                                          : std::nullopt,
                                          m_options.colour, this);
    }
    m_cursor->show();
    m_cursorShown = true;
}
