// Whether the desktop shows the see-through parts of a top-level window (a pop-up's rounded corners)
// as see-through. On X11 that takes a compositing manager; without one those parts are drawn black,
// so a pop-up then keeps to square corners.
#pragma once

#include <optional>

namespace kit {

bool seeThroughWindowsShow();
// Tests: answers `answer` instead of asking the desktop (nullopt: ask again).
void setSeeThroughWindowsForTesting(std::optional<bool> answer);

}  // namespace kit
