// Protocol of the deep-link reception (custom-scheme and web links) service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::deep_links {

inline constexpr const char* kRegistrarName = "DeepLinksPlugin";
inline constexpr const char* kChannel = "vornix/deep_links";

}  // namespace plugins::deep_links
