/*
 * Fetches the signed-in user's generated pictures with one collection-group query over every
 * "chats" collection, filtered on author and the isImage flag. Each document becomes a Chat whose
 * ids are taken from its store path. The pictures are then sorted newest first and cut to the
 * limit. Also reads the picture-style catalogue. Both are static coroutines that share no state.
 */
#include "services/image_service.h"

#include "kit/async/error.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "services/signed_in_user.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

Q_LOGGING_CATEGORY(lcImageService, "vornix.image_service")

QCoro::Task<QList<Chat>> ImageService::getMyImages() {
    const QString uid = signedInUserId();
    if (uid.isEmpty()) co_return QList<Chat>();
    try {
        const fs::Query q = fs::FirebaseFirestore::instance()
                                .collectionGroup(u"chats"_s)
                                .where(u"authorId"_s, fs::Op::isEqualTo, uid)
                                .where(u"isImage"_s, fs::Op::isEqualTo, true);
        const fs::QuerySnapshot snapshot = co_await q.get();
        QList<Chat> images;
        for (const fs::DocumentSnapshot& d : snapshot.docs()) {
            QVariantMap map = d.data();
            map.insert(u"id"_s, d.id());
            map.insert(u"chatId"_s, d.id());
            // users/{owner}/threads/{threadId}/chats/{chatId}
            map.insert(u"threadId"_s, d.reference().path().section(u'/', -3, -3));
            map.insert(u"threadOwnerId"_s, d.reference().path().section(u'/', 1, 1));
            images.append(Chat::fromJson(map));
        }
        // Newest first; undated ones after every dated one, keeping their order.
        auto dated = [](const Chat& c) { return c.createdAt && c.createdAt->canConvert<fs::Timestamp>(); };
        std::stable_sort(images.begin(), images.end(), [&](const Chat& a, const Chat& b) {
            // When either side is undated, a goes first only if a is dated and b is not. Two
            // undated entries compare equal, so stable_sort keeps their query order.
            if (!dated(a) || !dated(b)) return dated(a) && !dated(b);
            return b.createdAt->value<fs::Timestamp>() < a.createdAt->value<fs::Timestamp>();
        });
        // Trimmed only after sorting, so the kept entries are the newest of everything the query
        // returned, not its first 20.
        if (images.size() > kMyImagesLimit) images.resize(kMyImagesLimit);
        co_return images;
    } catch (...) {
        // Any failure, whether from the query or from Chat::fromJson, is only logged; execution
        // falls through to the empty list below.
        qCDebug(lcImageService).noquote() << u"Error fetching my images: "_s + kit::Error::current().text();
    }
    co_return QList<Chat>();
}

QCoro::Task<QList<ImageStyle>> ImageService::getImageStyles() {
    // There is no try here, so a failed read or a throwing ImageStyle::fromJSON reaches whoever
    // awaits this task.
    const fs::QuerySnapshot snapshot = co_await fs::FirebaseFirestore::instance().collection(u"image styles"_s).get();
    QList<ImageStyle> styles;
    for (const fs::DocumentSnapshot& d : snapshot.docs()) styles.append(ImageStyle::fromJSON(d.data()));
    co_return styles;
}
