/*
 * Builds a scroll area, its page and a width-limited column, and hands back the pieces the caller
 * fills; the page belongs to the scroll area and the column to the page.
 */
#include "kit/widgets/scroll_column.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace kit {

ScrollColumn makeScrollColumn(int maxWidth) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width; with the horizontal bar off, only vertical scrolling
    // is left.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    scroll->setWidget(page);
    page->setAutoFillBackground(false);
    auto* pageLayout = new QVBoxLayout(page);
    auto* column = new QWidget(page);
    column->setMaximumWidth(maxWidth);
    auto* centre = new QHBoxLayout;
    centre->addWidget(column, 1);
    pageLayout->addLayout(centre);
    // The stretch keeps the column at the top when the content is shorter than the view.
    pageLayout->addStretch(1);
    return {scroll, pageLayout, column};
}

}  // namespace kit
