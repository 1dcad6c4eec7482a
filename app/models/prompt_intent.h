// A suggestion chip of the home page: its label, its icon glyph and the tool it selects.
#pragma once

#include <QString>

class PromptIntent {
public:
    QString label;
    QString icon;
    QString intent;

    bool operator==(const PromptIntent&) const = default;
};
