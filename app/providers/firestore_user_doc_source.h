// The profile document users/{uid}, live, from the document database client.
#pragma once

#include "app/providers/user_doc_source.h"

class FirestoreUserDocSource : public UserDocSource {
public:
    kit::Stream<UserDocSnapshot> watchUserDoc(const QString& uid) override;
};
