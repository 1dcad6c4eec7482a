// A choice chip of the persona section of the AI preferences.
#pragma once

#include <QString>

class SectionChip {
public:
    QString key;  // "balanced", "scholar", "creative", "professional", "friendly", "direct" or "cultural"
    QString icon;
    QString label;

    bool operator==(const SectionChip&) const = default;
};
