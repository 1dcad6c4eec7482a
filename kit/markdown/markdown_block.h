// The render tree of one top-level Markdown block: nested containers (quotes, lists, tables)
// down to text flows, display formulas and rules.
#pragma once

#include "kit/markdown/text_flow.h"

#include <QRectF>
#include <memory>
#include <vector>

namespace kit {

struct MarkdownBlock {
    enum class Kind { Paragraph, Heading, Code, Quote, List, Item, Rule, Table, Row, Cell, DisplayMath };
    Kind kind = Kind::Paragraph;
    int level = 0;              // heading level; list nesting
    bool ordered = false;
    int number = 0;             // item number in an ordered list
    int checked = -1;           // task item: 0 open, 1 done
    bool header = false;        // table row
    char align = 0;             // cell: 'l', 'c', 'r' or 0
    bool rightToLeft = false;
    std::unique_ptr<TextFlow> flow;   // Paragraph, Heading, Code, Cell
    TexFormula formula;               // DisplayMath
    QString source;                   // DisplayMath: copied text
    std::vector<MarkdownBlock> children;

    // Geometry after layout, relative to the top-level block's origin.
    QRectF rect;
    qreal formulaScale = 1;
};

}  // namespace kit
