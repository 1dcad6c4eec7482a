// Protocol of the opening links and mail service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::url_launcher {

inline constexpr const char* kRegistrarName = "UrlLauncherPlugin";
inline constexpr const char* kChannel = "vornix/url_launcher";

}  // namespace plugins::url_launcher
