// Protocol of deep-link reception: links addressed to the application (its "vornix" scheme and https
// links on the product's web host), at cold start and while running.
//
//   kChannel       getInitialLink null -> string: the link the application was started with, or null
//   kLinksChannel  event channel: every later link (as a string), in arrival order; links that arrive
//                  before anybody listens are kept and delivered to the first listener
//
// A second launch hands itself to the running instance over the local socket of its data folder: it sends its
// link as one UTF-8 line, or an empty line when it has none (the instance then only comes to the
// front), and waits for "ok" (accepted) or "refused" (not an application link).
#pragma once

#include <QLatin1String>

namespace plugins::deep_links {

inline constexpr const char* kRegistrarName = "DeepLinksPlugin";
inline constexpr const char* kChannel = "vornix/deep_links";
inline constexpr const char* kLinksChannel = "vornix/deep_links/links";

inline constexpr QLatin1String kGetInitialLink{"getInitialLink"};

// The application's own scheme and the product's web host (links on it, and on "www." in front of it).
inline constexpr QLatin1String kScheme{"vornix"};
inline constexpr QLatin1String kWebHost{"vornix.app"};

// The local socket of the running instance, when it cannot live in the data folder: this prefix, the
// user's id and a key of the folder.
inline constexpr QLatin1String kServerNamePrefix{"vornix-links-"};
inline constexpr QLatin1String kAccepted{"ok"};
inline constexpr QLatin1String kRefused{"refused"};
// The longest link line a running instance reads from a second launch.
inline constexpr int kMaxLinkBytes = 8192;

}  // namespace plugins::deep_links
