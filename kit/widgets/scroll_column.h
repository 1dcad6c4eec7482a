// A frameless scroll area that scrolls up and down only, whose page centres one column of at most a given
// width above a stretch: the frame of the long dashboard pages.
#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kit {

struct ScrollColumn {
    QScrollArea* scroll;
    QVBoxLayout* pageLayout;   // the page: the centred column's row, then a stretch
    QWidget* column;           // lay the content out in this widget
};

ScrollColumn makeScrollColumn(int maxWidth);

}  // namespace kit
