// Protocol of the push messages service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::messaging {

inline constexpr const char* kRegistrarName = "MessagingPlugin";
inline constexpr const char* kChannel = "vornix/messaging";

}  // namespace plugins::messaging
