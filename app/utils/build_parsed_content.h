// Turns an assistant answer into the component that shows it (see ParsedContentView).
#pragma once

#include "components/chat/parsed_content_view.h"

// `font`/`colour`: the answer's text style; `isDark` picks link colours and card looks;
// `isStreaming` while the answer still arrives. For a live answer keep the returned view and
// call setAnswer() with each longer text instead of building a new one.
ParsedContentView* buildParsedContent(const QString& text, const QFont& font, const QColor& colour, bool isDark,
                                      bool isStreaming, ParsedContentView::UrlHandler onPictureLink,
                                      ParsedContentView::UrlHandler onLink, QWidget* parent = nullptr);
