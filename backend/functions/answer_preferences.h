// How the user asked the assistant to answer, as their profile (users/{uid}) keeps it, turned into the
// model's instructions: persona, length, tone, cultural focus, sentiment awareness and automatic
// translation; and what the two memory switches let reach the prompt: the user's earlier conversations
// as memory ("rememberChats") and passages of them that bear on the question ("searchReferenceChats").
// Both switches are on when the profile lacks them. Nothing of another conversation reaches a private
// (incognito) conversation or a group, and a private conversation is never remembered or cited.
#pragma once

#include <QString>
#include <QVariantMap>

namespace docstore {
class DocumentStore;
}

namespace backend::functions {

class AnswerPreferences {
public:
    static constexpr int kMemoryThreads = 10;     // the most recent conversations remembered
    static constexpr int kSearchedThreads = 30;   // the most recent conversations searched
    static constexpr int kSearchedMessages = 40;  // of each, its latest messages
    static constexpr int kReferences = 3;         // passages cited at most
    static constexpr qsizetype kExcerptChars = 300;

    // The instructions the profile asks for (empty when it asks for nothing beyond the defaults).
    // The store is read only for the name of the interface language.
    static QString instruction(docstore::DocumentStore& store, const QVariantMap& profile);

    // The memory and the cited passages for a question asked by `uid` in its own thread `threadPath`
    // (empty when the switches are off or nothing fits).
    static QString earlierConversations(docstore::DocumentStore& store, const QString& uid, const QString& threadPath,
                                        const QVariantMap& profile, const QString& question);

    static bool remembersChats(const QVariantMap& profile);
    static bool referencesChats(const QVariantMap& profile);
};

}  // namespace backend::functions
