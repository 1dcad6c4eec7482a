// Protocol of opening links and mail in the user's default applications.
//
//   canLaunch {url} -> bool: the link would be opened (an http, https or mailto link)
//   launch    {url} -> null once handed to the default application
// Only http and https (with a host) and mailto links are ever opened. Anything else — file:,
// javascript:, data:, custom schemes, links without a scheme — is refused and logged.
// Errors: "refused-scheme", "invalid-url", "launch-failed".
#pragma once

#include <QLatin1String>

namespace plugins::url_launcher {

inline constexpr const char* kRegistrarName = "UrlLauncherPlugin";
inline constexpr const char* kChannel = "vornix/url_launcher";

inline constexpr QLatin1String kCanLaunch{"canLaunch"};
inline constexpr QLatin1String kLaunch{"launch"};

inline constexpr QLatin1String kUrlArg{"url"};

inline constexpr QLatin1String kRefusedScheme{"refused-scheme"};
inline constexpr QLatin1String kInvalidUrl{"invalid-url"};
inline constexpr QLatin1String kLaunchFailed{"launch-failed"};

}  // namespace plugins::url_launcher
