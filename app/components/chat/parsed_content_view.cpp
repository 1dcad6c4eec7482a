#include "components/chat/parsed_content_view.h"

#include "components/chat/vorn_blinking_cursor.h"
#include "kit/markdown/markdown_view.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
ParsedContentView::CardFactory& cardFactory() {
    static ParsedContentView::CardFactory factory;
    return factory;
}
kit::MarkdownPictureProvider*& pictureProvider() {
    static kit::MarkdownPictureProvider* provider = nullptr;
    return provider;
}
}  // namespace

void ParsedContentView::setCardFactory(CardFactory factory) { cardFactory() = std::move(factory); }
void ParsedContentView::setPictureProvider(kit::MarkdownPictureProvider* provider) { pictureProvider() = provider; }

ParsedContentView::LinkTarget ParsedContentView::routeLink(const QString& url) {
    if (url.startsWith(u"#hashtag-"_s)) return LinkTarget::None;
    const QString lower = url.toLower();
    for (auto ext : {u".png", u".jpg", u".jpeg", u".gif", u".webp"})
        if (lower.endsWith(QStringView(ext))) return LinkTarget::Picture;
    return LinkTarget::Link;
}

ParsedContentView::ParsedContentView(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_column(new QVBoxLayout(this)) {
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);   // also the gap between the last text and the cursor
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool ParsedContentView::hasHeightForWidth() const { return true; }
int ParsedContentView::heightForWidth(int width) const { return m_column->totalHeightForWidth(width); }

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

QWidget* ParsedContentView::makePiece(const StreamingAnswer::Piece& piece) {
    const ContentSegment& s = piece.segment;
    if (s.type != SegmentType::text) {
        if (const auto& factory = cardFactory())
            if (QWidget* card = factory(s, m_options.isDark, this)) return card;
    }
    auto* view = new kit::MarkdownView(this);
    kit::MarkdownStyle style = m_options.isDark ? kit::MarkdownStyle::dark() : kit::MarkdownStyle::light();
    style.font = m_options.font;
    if (m_options.colour.isValid()) style.text = m_options.colour;
    style.link = m_options.isDark ? QColor(0xFF60A5FAu) : QColor(0xFF2563EBu);
    style.linkWeight = 600;
    view->setMarkdownStyle(style);
    view->setPictureProvider(pictureProvider());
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
    return view;
}

void ParsedContentView::setAnswer(const QString& text, bool streaming) {
    m_answer.setText(text, streaming);
    const auto& pieces = m_answer.pieces();
    size_t i = 0;
    for (; i < pieces.size(); ++i) {
        const auto& p = pieces[i];
        if (i < m_shown.size()) {
            const auto& old = m_shown[i];
            if (old.segment == p.segment && old.markdown == p.markdown) continue;
            if (old.segment.type == SegmentType::text && p.segment.type == SegmentType::text) {
                // The growing text: the view redoes only its last blocks.
                static_cast<kit::MarkdownView*>(m_pieceWidgets[i])->setMarkdown(p.markdown);
                m_shown[i] = p;
                continue;
            }
            QWidget* fresh = makePiece(p);
            delete m_column->replaceWidget(m_pieceWidgets[i], fresh);   // the old layout item is ours
            delete m_pieceWidgets[i];
            m_pieceWidgets[i] = fresh;
            m_shown[i] = p;
            continue;
        }
        QWidget* w = makePiece(p);
        m_column->insertWidget(int(i), w);
        m_pieceWidgets.push_back(w);
        m_shown.push_back(p);
    }
    while (m_pieceWidgets.size() > pieces.size()) {
        delete m_pieceWidgets.back();
        m_pieceWidgets.pop_back();
        m_shown.pop_back();
    }
    placeCursor(streaming);
    updateGeometry();
}

void ParsedContentView::placeCursor(bool streaming) {
    // While streaming: after a last text piece (6 pixels below it), or alone when nothing has
    // arrived yet. Never after a card.
    const bool none = m_shown.empty();
    const bool wanted = streaming && (none || m_shown.back().segment.type == SegmentType::text);
    if (!wanted) {
        delete m_cursor;
        m_cursor = nullptr;
        return;
    }
    if (!m_cursor) {
        m_cursor = new VornBlinkingCursor(m_options.font.pixelSize() > 0 ? std::optional<QFont>(m_options.font)
                                                                          : std::nullopt,
                                          m_options.colour, this);
    }
    m_column->removeWidget(m_cursor);
    m_column->addWidget(m_cursor, 0, none ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignLeft);
}
