// An assistant answer as shown in a bubble: its prose as Markdown with math and hashtags, its
// fenced blocks as cards, and the blinking cursor while it streams. A live answer is updated in
// place: unchanged pieces keep their widgets and layout, the growing text only redoes its end.
//
// The pieces are stacked by the view itself rather than by a box layout: it keeps each piece's
// height for the current width and the running tops, so a streaming step measures and moves only
// the pieces that changed (a box layout would query every piece on every step).
#pragma once

#include "utils/streaming_answer.h"

#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>

class VornBlinkingCursor;

class ParsedContentView : public QWidget {
    Q_OBJECT
public:
    using UrlHandler = std::function<void(const QString& url)>;
    // Builds the card of a fenced block (code, slides, documents, sheets, e-mail).
    using CardFactory = std::function<QWidget*(const ContentSegment& segment, bool isDark, QWidget* parent)>;

    struct Options {
        QFont font;                 // the answer's text style
        QColor colour;
        bool isDark = false;
        UrlHandler onPicture;       // picture links and tapped pictures
        UrlHandler onLink;          // every other link
    };

    static constexpr int kGap = 6;   // between pieces, and between the last text and the cursor

    explicit ParsedContentView(Options options, QWidget* parent = nullptr);
    ~ParsedContentView() override;

    // The whole answer as it stands; `streaming` while more is arriving.
    void setAnswer(const QString& text, bool streaming);

    // Cards come from the card components; until one is registered, fenced blocks are shown as
    // code in the Markdown view.
    static void setCardFactory(CardFactory factory);

    // Where a tapped link goes: "#hashtag-…" nowhere, picture files to the picture handler.
    enum class LinkTarget { None, Picture, Link };
    static LinkTarget routeLink(const QString& url);

    int pieceCount() const { return int(m_pieces.size()); }
    QWidget* pieceWidget(int i) const { return m_pieces[size_t(i)].widget; }
    // The cursor while it is shown, else null.
    VornBlinkingCursor* cursor() const { return m_cursorShown ? m_cursor : nullptr; }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Pieces of text below the first screens are not laid out until they are shown (their
    // height is guessed from their text till then). How many are, for tests.
    int estimatedPieces() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Piece {
        QWidget* widget = nullptr;
        bool markdown = false;      // a kit::MarkdownView (else a card)
        StreamingAnswer::Piece shown;
        int height = 0;             // at m_measuredWidth, valid before m_measuredUpTo
        int top = 0;
        bool estimated = false;     // height guessed from the text: not shown yet
        bool seen = false;          // painted once: measured exactly from then on
    };

    QWidget* makePiece(const StreamingAnswer::Piece& piece, bool* markdown);
    void replacePiece(size_t index, const StreamingAnswer::Piece& piece);
    void placeCursor(bool streaming);
    void onUrl(const QString& url);
    void invalidateFrom(size_t index);
    void measure(int width) const;   // brings heights and tops up to date for `width`
    void placeChildren();             // moves the pieces from the first one not yet placed
    int contentHeight() const;
    int pieceHeight(QWidget* w, int width) const;

    Options m_options;
    StreamingAnswer m_answer;
    mutable std::vector<Piece> m_pieces;
    VornBlinkingCursor* m_cursor = nullptr;   // made once and hidden while not wanted
    bool m_cursorShown = false;
    mutable int m_measuredWidth = -1;
    mutable size_t m_measuredUpTo = 0;   // pieces before it have their height and top for m_measuredWidth
    size_t m_placedUpTo = 0;             // pieces before it sit where they belong at width()
    mutable int m_cursorHeight = 0;
};
