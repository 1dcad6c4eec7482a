// Where the profile document users/{uid} comes from, live. The document-store client implements this
// and installs itself with setUserDocSource(); tests install their own.
#pragma once

#include "kit/async/stream.h"

#include <QString>
#include <QVariantMap>

// One version of a document.
struct UserDocSnapshot {
    QString id;
    bool exists = false;
    QVariantMap data;
};

class UserDocSource {
public:
    virtual ~UserDocSource() = default;
    // The document now, then one snapshot after every change, until the subscription ends. A read
    // that is refused or fails arrives as an error.
    virtual kit::Stream<UserDocSnapshot> watchUserDoc(const QString& uid) = 0;
};

UserDocSource* userDocSource();
void setUserDocSource(UserDocSource* source);
