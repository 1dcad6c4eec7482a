// Protocol of the open and save dialogs service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::file_selector {

inline constexpr const char* kRegistrarName = "FileSelectorPlugin";
inline constexpr const char* kChannel = "vornix/file_selector";

}  // namespace plugins::file_selector
