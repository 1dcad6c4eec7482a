// The title a new conversation gets from its first prompt.
#pragma once

#include <QString>

inline constexpr int kThreadTitleMaxUnits = 30;

// A prompt longer than 30 UTF-16 units is cut to 30 and gets "..."; the cut never splits a surrogate
// pair (an emoji across the boundary is left out whole, so the title keeps 29 units). An empty prompt
// gives "New Chat"; anything else is kept as it is, blanks included.
QString threadTitleFor(const QString& firstPrompt);
