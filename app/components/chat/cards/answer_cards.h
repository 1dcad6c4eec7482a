// The cards of an answer's fenced blocks, by segment type.
#pragma once

#include "utils/content_segment.h"

class QWidget;

namespace answer_cards {

// The card for a segment that is not prose (code, slide deck, PDF, Word, spreadsheet, e-mail).
QWidget* makeCard(const ContentSegment& segment, bool isDark, QWidget* parent);
// Makes these the cards every answer view and bubble shows (with the human-review card).
void registerCards();

}  // namespace answer_cards
