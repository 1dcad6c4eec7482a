// Protocol of the clipboard with pictures and files service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::clipboard {

inline constexpr const char* kRegistrarName = "ClipboardPlugin";
inline constexpr const char* kChannel = "vornix/clipboard";

}  // namespace plugins::clipboard
