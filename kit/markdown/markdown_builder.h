// Parses Markdown (CommonMark with tables, strikethrough, autolinks and task lists) with
// cmark-gfm into render blocks. TeX between \( \) and \[ \] is taken out before parsing, so
// Markdown never touches it, and laid out as formulas.
#pragma once

#include "kit/markdown/markdown_block.h"
#include "kit/markdown/markdown_style.h"

#include <QString>
#include <optional>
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
    // A paragraph without letters of either direction (a line of numbers) reads in the direction of
    // the text before it; `rightToLeft` is that direction at the start of `source`.
    std::vector<TopBlock> parse(const QString& source, bool rightToLeft = false) const;
    // The direction the last lettered paragraph of `block` (or its children) reads in, if any.
    static std::optional<bool> lastDirection(const MarkdownBlock& block);

private:
    const MarkdownStyle& m_style;
};

}  // namespace kit
