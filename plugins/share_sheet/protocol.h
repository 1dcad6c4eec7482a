// Protocol of the the share sheet service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::share_sheet {

inline constexpr const char* kRegistrarName = "ShareSheetPlugin";
inline constexpr const char* kChannel = "vornix/share_sheet";

}  // namespace plugins::share_sheet
