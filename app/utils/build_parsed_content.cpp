/*
 * Builds a ParsedContentView from the answer's style and link handlers and hands it the first
 * text, so the caller receives a view that already shows the answer.
 */
#include "utils/build_parsed_content.h"

ParsedContentView* buildParsedContent(const QString& text, const QFont& font, const QColor& colour, bool isDark,
                                      bool isStreaming, ParsedContentView::UrlHandler onPictureLink,
                                      ParsedContentView::UrlHandler onLink, QWidget* parent) {
    auto* view = new ParsedContentView({font, colour, isDark, std::move(onPictureLink), std::move(onLink)}, parent);
    view->setAnswer(text, isStreaming);
    return view;
}
