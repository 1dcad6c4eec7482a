// The signed-in user's profile, the document users/{uid}. Every field may be absent; the reader fills
// no defaults.
#pragma once

#include "models/language_model.h"
#include "models/ordered_fields.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class VornixUser {
public:
    std::optional<QString> id;
    std::optional<QString> email;
    std::optional<QString> name;
    std::optional<QString> nickname;
    std::optional<QString> organisation;
    std::optional<QVariant> joinedAt;  // the store's timestamp
    std::optional<QString> avatar;
    std::optional<QString> workType;   // "workType", falling back to "work"
    std::optional<QString> otherWork;
    std::optional<bool> pushNotification;
    std::optional<bool> emailNotification;
    std::optional<QString> persona;
    std::optional<QString> length;
    std::optional<QStringList> culturalFocus;
    std::optional<bool> sentimentAwareness;
    std::optional<bool> continuousLearning;
    std::optional<bool> predictiveTyping;
    std::optional<qint64> tone;  // 0 to 100
    std::optional<bool> autoTranslate;
    std::optional<QString> language;
    std::optional<QList<LanguageModel>> availableLanguages;
    std::optional<bool> improveAI;
    std::optional<bool> searchReferenceChats;
    std::optional<bool> rememberChats;
    std::optional<qint64> audioListenCount;
    std::optional<bool> allowConsent;

    // Throws DocumentFormatError when a stored value has another type than its field.
    static VornixUser fromMap(const QVariantMap& map);
    // Every field under its key, in declaration order; absent fields as null.
    OrderedFields toMap() const;
};
