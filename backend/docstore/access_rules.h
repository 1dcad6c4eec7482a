#pragma once

#include "docstore/auth_context.h"
#include "docstore/query_plan.h"
#include "docstore/resource_path.h"

#include <QVariantMap>
#include <functional>
#include <optional>

namespace docstore {

// Who may read and write what. Evaluated on every request; the trusted backend context passes
// everything. Thread documents are consulted for membership and publicity.
class AccessRules {
public:
    using Loader = std::function<std::optional<QVariantMap>(const QString& path)>;
    // Whether a URL is a download URL of this installation's storage (media fields of messages take
    // no other address from a client). Without one, no address passes.
    using UrlCheck = std::function<bool(const QString& url)>;

    // The message of every refusal (it names no document: paths carry uids).
    static inline const QString kRefused = QStringLiteral("Missing or insufficient permissions.");

    enum class ReadAccess {
        Denied,
        Full,
        // Another user's profile: only the name and the picture are shown.
        PublicProfile,
    };

    static ReadAccess documentRead(const AuthContext& auth, const ResourcePath& path,
                                   const std::optional<QVariantMap>& data, const Loader& load);
    // Throws permission-denied when the write may not happen. before/after: the document as it
    // was and as the write leaves it (nullopt: absent / deleted).
    static void checkWrite(const AuthContext& auth, const ResourcePath& path,
                           const std::optional<QVariantMap>& before,
                           const std::optional<QVariantMap>& after, const Loader& load,
                           const UrlCheck& storedUrl = {});
    // A query passes only when its constraints guarantee that every result is readable; it is
    // refused as a whole otherwise (never silently filtered).
    static void checkQuery(const AuthContext& auth, const QueryPlan& plan, const Loader& load);

    static QVariantMap publicProfile(const QVariantMap& profile);
    static bool isCatalogue(const QString& collectionId);
};

}  // namespace docstore
