// Whether this build can reach the user's Google account, which the Docs export and the Gmail draft
// need. The Google sign-in service is asked once; until it answers, and when it says no (this
// desktop build has no Google sign-in), the entries that need the account are not offered, rather
// than offered only to fail.
#pragma once

namespace google_access {

bool offered();

}  // namespace google_access
