#include "app/providers/providers.h"

#include "models/document_fields.h"

using namespace Qt::StringLiterals;

kit::Stream<std::optional<AuthUser>> buildAuthState(kit::StreamRef&) {
    if (AuthStateSource* source = authStateSource()) return source->authStateChanges();
    return kit::Stream<std::optional<AuthUser>>::error(
        {u"unavailable"_s, u"The authentication client is not connected"_s});
}

kit::Stream<std::optional<VornixUser>> buildUserDocStream(kit::StreamRef& ref) {
    using Result = kit::Stream<std::optional<VornixUser>>;
    const auto& auth = ref.watch(authStateProvider).value();
    // Still waiting for the first sign-in state: the profile waits too.
    if (auth.isLoading()) return Result::never();
    // A sign-in state in error is passed on, so readers show an error instead of loading for ever.
    if (auth.hasError()) return Result::error(auth.error());
    // Signed out: no profile, at once.
    if (!auth.value()) return Result::just(std::nullopt);

    UserDocSource* source = userDocSource();
    if (!source) return Result::error({u"unavailable"_s, u"The document store client is not connected"_s});
    const QString uid = auth.value()->uid;
    return source->watchUserDoc(uid).map([](const UserDocSnapshot& doc) -> std::optional<VornixUser> {
        if (!doc.exists || doc.data.isEmpty()) return std::nullopt;
        QVariantMap data = doc.data;
        if (docfields::isNull(data.value(u"id"_s))) data.insert(u"id"_s, doc.id);
        return VornixUser::fromMap(data);  // a mistyped value becomes the stream's error
    });
}
