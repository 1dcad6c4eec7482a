// Protocol of the share sheet: a small dialog that offers what can be done with files or a text.
//
//   share {title?, subject?, text?, paths?: [absolute local paths]}
//         -> string: the action the user took — "saved", "copied", "opened", "emailed" — or "dismissed"
// Errors: "invalid-argument" (nothing to share, a relative path, a file that does not exist).
#pragma once

#include <QLatin1String>

namespace plugins::share_sheet {

inline constexpr const char* kRegistrarName = "ShareSheetPlugin";
inline constexpr const char* kChannel = "vornix/share_sheet";

inline constexpr QLatin1String kShare{"share"};

inline constexpr QLatin1String kTitleArg{"title"};
inline constexpr QLatin1String kSubjectArg{"subject"};
inline constexpr QLatin1String kTextArg{"text"};
inline constexpr QLatin1String kPathsArg{"paths"};

inline constexpr QLatin1String kSaved{"saved"};
inline constexpr QLatin1String kCopied{"copied"};
inline constexpr QLatin1String kOpened{"opened"};
inline constexpr QLatin1String kEmailed{"emailed"};
inline constexpr QLatin1String kPrinted{"printed"};  // only where the host itself offers printing
inline constexpr QLatin1String kDismissed{"dismissed"};

inline constexpr QLatin1String kInvalidArgument{"invalid-argument"};

}  // namespace plugins::share_sheet
