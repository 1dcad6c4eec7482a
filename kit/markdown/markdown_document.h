// A Markdown text laid out for drawing, kept in top-level chunks so that a growing text (a
// streamed answer) only re-parses and re-lays out its last chunks; finished chunks keep their
// layout. Independent of widgets: the view draws it, benchmarks drive it directly.
#pragma once

#include "kit/markdown/markdown_block.h"
#include "kit/markdown/markdown_style.h"

#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace kit {

class MarkdownDocument {
public:
    // A place in the text: chunk, selectable unit (a text flow or a display formula) and
    // offset in it.
    struct Position {
        int chunk = -1, unit = 0, offset = 0;
        bool isValid() const { return chunk >= 0; }
        auto operator<=>(const Position&) const = default;
    };
    struct Hit {
        Position position;
        QString link;      // a link under the point
        QString picture;   // a picture under the point
    };

    MarkdownDocument();
    ~MarkdownDocument();

    // The state of a picture decides the room it takes: 50 x 50 while it loads, 40 x 40 for the
    // broken-picture mark, its own size (scaled to fit the width) once it is there.
    struct PictureState {
        enum class Kind { Loading, Ready, Failed };
        Kind kind = Kind::Loading;
        QSize size;   // Ready: the picture's own size
    };
    using PictureStates = std::function<PictureState(const QString& url)>;
    // A picture laid out: its address and its box in document coordinates.
    struct PicturePlace {
        QString url;
        QRectF rect;
    };

    void setStyle(const MarkdownStyle& style);
    const MarkdownStyle& style() const { return m_style; }
    // Where the states of pictures come from (by default every picture is loading).
    void setPictureStates(PictureStates states) {
        m_pictureStates = std::move(states);
        invalidateLayout();
    }
    // Lays out again the chunks that hold pictures (a picture's state changed).
    void invalidatePictures();
    int pictureCount() const { return m_pictureCount; }
    // The pictures of the laid-out text, in text order.
    std::vector<PicturePlace> picturePlaces() const;

    // Replaces the text. Chunks before the first change (less one, which a change may extend)
    // keep their parse and layout. Returns the index of the first chunk that changed.
    int setMarkdown(const QString& text);
    void append(const QString& more) { setMarkdown(m_text + more); }
    const QString& markdown() const { return m_text; }

    // Lays out chunks not yet laid out at `width`; returns the height. Only the chunks that start
    // within kExactExtent of the top are laid out exactly: the height of those below is estimated
    // from their text (a long finished answer would otherwise shape every line to answer one
    // height query) until layoutRange() is asked for them, as they come into view.
    qreal layout(qreal width);
    static constexpr qreal kExactExtent = 3000;
    // Lays out exactly the estimated chunks that meet [top, bottom] (after layout()); true when
    // that changed the height.
    bool layoutRange(qreal top, qreal bottom);
    // How many chunks hold an estimated height (for tests).
    int estimatedChunks() const;
    // The height a Markdown text would take at `width`, guessed from its lines without parsing.
    static qreal estimateHeight(QStringView source, const MarkdownStyle& style, qreal width);
    qreal height() const { return m_height; }
    qreal layoutWidth() const { return m_width; }   // -1 before the first layout
    qreal idealWidth() const;   // the width the text needs without wrapping, capped by the layout width
    void invalidateLayout();

    void paint(QPainter& painter, const QRectF& clip) const;

    Hit hitTest(QPointF point) const;
    void setSelection(Position anchor, Position focus);
    void selectAll();
    void clearSelection() { m_anchor = m_focus = {}; }
    bool hasSelection() const { return m_anchor.isValid() && m_anchor != m_focus; }
    QString selectedText() const;
    QString plainText() const;

    int chunkCount() const { return int(m_chunks.size()); }
    // How many chunks were parsed and laid out again by the last setMarkdown/layout (for tests).
    int lastReparsedChunks() const { return m_lastReparsed; }
    int lastRelaidChunks() const { return m_lastRelaid; }

private:
    struct Unit {
        TextFlow* flow = nullptr;
        const MarkdownBlock* math = nullptr;
        const MarkdownBlock* row = nullptr;   // table cells: their row (copied cells are tab-separated)
        QPointF origin;   // within the chunk
        QRectF rect;
    };
    struct PictureRef {
        size_t unit, object;
    };
    struct Chunk {
        qsizetype start = 0;
        QString source;
        std::vector<MarkdownBlock> blocks;
        qreal width = -1;
        qreal height = 0;
        qreal y = 0;
        qreal naturalWidth = 0;
        bool estimated = false;               // height guessed from the text; no units yet
        std::vector<Unit> units;
        int pictureCount = 0;                 // set when parsed
        std::vector<PictureRef> pictures;     // set when laid out
    };

    void parseFrom(int chunkIndex);
    void layoutChunk(Chunk& c, qreal width);
    void estimateChunk(Chunk& c, qreal width) const;
    // Lays out every estimated chunk: what reads the whole text (copying it) needs every unit.
    // Layout is a cache of the text, so const readers may complete it.
    void completeLayout() const;
    qreal layoutBlock(MarkdownBlock& b, qreal x, qreal y, qreal width, Chunk& c, bool tight);
    void updatePictures(TextFlow& flow, qreal width);
    void paintBlock(QPainter& p, const MarkdownBlock& b, QPointF origin) const;
    void paintMarker(QPainter& p, const MarkdownBlock& item, QPointF origin) const;
    int chunkAt(qreal y) const;
    std::pair<Position, Position> orderedSelection() const;
    QString unitText(const Chunk& c, const Unit& u, int from, int to) const;
    static QChar separator(const Unit& before, const Unit& after);

    MarkdownStyle m_style;
    PictureStates m_pictureStates;
    int m_pictureCount = 0;
    QString m_text;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    qreal m_width = -1;
    qreal m_height = 0;
    Position m_anchor, m_focus;
    int m_lastReparsed = 0, m_lastRelaid = 0;
    size_t m_dirtyFrom = 0;   // chunks before it are laid out at m_width and placed
};

}  // namespace kit
