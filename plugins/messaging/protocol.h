// Protocol of the cloud messaging service: channel and registrar names shared by both sides.
//
// Methods on kChannel: "requestPermission" → {authorizationStatus}, "getNotificationSettings" → same,
// "getToken" → text, "deleteToken", "subscribeToTopic" {topic}, "unsubscribeFromTopic" {topic},
// "getInitialMessage" → message or null (the message that launched the application, handed out once).
// Message: {messageId, from, sentTime (ms), data: {threadId?, chatId?, mediaUrl?, title?, body?, …},
// notification?: {title, body}}.
// Event channels: kOnMessageChannel (messages arriving while the window is active) and
// kOnMessageOpenedAppChannel (messages whose desktop notification the user clicked).
#pragma once

namespace plugins::messaging {

inline constexpr const char* kRegistrarName = "MessagingPlugin";
inline constexpr const char* kChannel = "vornix/messaging";
inline constexpr const char* kOnMessageChannel = "vornix/messaging/onMessage";
inline constexpr const char* kOnMessageOpenedAppChannel = "vornix/messaging/onMessageOpenedApp";
// Command-line option with which a launcher hands over the message that opened the application.
inline constexpr const char* kOpenMessageOption = "--open-message=";

}  // namespace plugins::messaging
