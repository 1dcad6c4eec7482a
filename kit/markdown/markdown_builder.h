// Parses Markdown (CommonMark with tables, strikethrough, autolinks and task lists) with
// cmark-gfm into render blocks. TeX between \( \) and \[ \] is taken out before parsing, so
// Markdown never touches it, and laid out as formulas.
#pragma once

#include "kit/markdown/markdown_block.h"
#include "kit/markdown/markdown_style.h"

#include <QString>
#include <vector>

namespace kit {

class MarkdownBuilder {
public:
    struct TopBlock {
        qsizetype start = 0;   // offset of the block's first line in the source
        MarkdownBlock block;
    };

    explicit MarkdownBuilder(const MarkdownStyle& style) : m_style(style) {}
    // Parses `source` (a suffix of a document starting at a line start) into top-level blocks;
    // their starts are offsets into `source`.
    std::vector<TopBlock> parse(const QString& source) const;

private:
    const MarkdownStyle& m_style;
};

}  // namespace kit
