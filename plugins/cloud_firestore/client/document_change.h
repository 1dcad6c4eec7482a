// How one document of a live query's result changed since the previous snapshot.
#pragma once

#include "plugins/cloud_firestore/client/document_snapshot.h"

namespace plugins::cloud_firestore {

struct DocumentChange {
    enum class Type { added, modified, removed };

    Type type = Type::added;
    DocumentSnapshot doc;
    int oldIndex = -1;  // -1 for an added document
    int newIndex = -1;  // -1 for a removed document
};

}  // namespace plugins::cloud_firestore
