// Protocol of the web views service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::web_view {

inline constexpr const char* kRegistrarName = "WebViewPlugin";
inline constexpr const char* kChannel = "vornix/web_view";

}  // namespace plugins::web_view
