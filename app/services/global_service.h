// The read-only catalogues: languages and cultural-focus topics. Nothing is cached here; the root keeps
// what it reads in providers.
#pragma once

#include "models/cultural_focus.h"
#include "models/language_model.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"

#include <QCoroTask>
#include <QList>

class GlobalService {
public:
    static plugins::cloud_firestore::FirebaseFirestore& db();

    // The 18 built-in topics, in their fixed order.
    static const QList<CulturalFocus>& defaultCulturalFocus();

    // The catalogue "languages" in the store's order; the empty list on any failure.
    static QCoro::Task<QList<LanguageModel>> getLanguages();
    // The catalogue "cultural focus" completed with the built-in topics (see mergeCulturalFocus); the
    // built-in topics alone when the catalogue is empty or cannot be read. Never empty.
    static QCoro::Task<QList<CulturalFocus>> getCulturalFocus();

    // The stored topics in their order, then the built-in topics whose tag (compared in lower case) is
    // not among them.
    static QList<CulturalFocus> mergeCulturalFocus(const QList<CulturalFocus>& stored);
};
