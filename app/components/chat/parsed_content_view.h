// An assistant answer as shown in a bubble: its prose as Markdown with math and hashtags, its
// fenced blocks as cards, and the blinking cursor while it streams. A live answer is updated in
// place: unchanged pieces keep their widgets and layout, the growing text only redoes its end.
#pragma once

#include "utils/streaming_answer.h"

#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>

class QVBoxLayout;
class VornBlinkingCursor;

namespace kit {
class MarkdownView;
class MarkdownPictureProvider;
}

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

    explicit ParsedContentView(Options options, QWidget* parent = nullptr);

    // The whole answer as it stands; `streaming` while more is arriving.
    void setAnswer(const QString& text, bool streaming);

    // Cards come from the card components; until one is registered, fenced blocks are shown as
    // code in the Markdown view.
    static void setCardFactory(CardFactory factory);
    // Where Markdown pictures come from (the cached network picture); none: placeholders.
    static void setPictureProvider(kit::MarkdownPictureProvider* provider);

    // Where a tapped link goes: "#hashtag-…" nowhere, picture files to the picture handler.
    enum class LinkTarget { None, Picture, Link };
    static LinkTarget routeLink(const QString& url);

    int pieceCount() const { return int(m_pieceWidgets.size()); }
    QWidget* pieceWidget(int i) const { return m_pieceWidgets[size_t(i)]; }
    VornBlinkingCursor* cursor() const { return m_cursor; }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    QWidget* makePiece(const StreamingAnswer::Piece& piece);
    void placeCursor(bool streaming);
    void onUrl(const QString& url);

    Options m_options;
    StreamingAnswer m_answer;
    QVBoxLayout* m_column;
    std::vector<QWidget*> m_pieceWidgets;
    std::vector<StreamingAnswer::Piece> m_shown;
    VornBlinkingCursor* m_cursor = nullptr;
};
