#include "docstore/group_indexes.h"

using namespace Qt::StringLiterals;

namespace docstore {

GroupIndexes defaultGroupIndexes() {
    return {
        // the side bar's recent threads, public-thread lookups and finding a thread by its id
        {u"threads"_s, {u"id"_s, u"userId"_s, u"members"_s, u"isIncognito"_s, u"isPinned"_s, u"isPublic"_s, u"createdAt"_s, u"updatedAt"_s}},
        // the user's generated pictures
        {u"chats"_s, {u"authorId"_s, u"isImage"_s, u"createdAt"_s}},
    };
}

}  // namespace docstore
