// The catalogue reads, until the document-store client is connected: every read fails, and each
// operation answers what it answers for a failed read (no languages; the built-in topics).
// The document-store client's reads replace this file.
#include "services/global_service.h"

QCoro::Task<QList<LanguageModel>> GlobalService::getLanguages() { co_return QList<LanguageModel>(); }

QCoro::Task<QList<CulturalFocus>> GlobalService::getCulturalFocus() { co_return defaultCulturalFocus(); }
