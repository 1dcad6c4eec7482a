// What a project's context files add to a conversation in the project: the text of its text files
// (txt, csv) for the system instruction, its PDFs and pictures as inline parts of the user's turn, and
// a line naming every file left out and why. Only objects inside the project's own folder of the
// bucket are read, whatever an entry's URL says, and everything read stays within the bounds below.
#pragma once

#include <QString>
#include <QVariantList>

namespace docstore {
class DocumentStore;
}

namespace backend::storage {
class StorageService;
}

namespace backend::functions {

struct ProjectContext {
    struct Limits {
        qsizetype fileTextChars = 20000;            // of one text file
        qsizetype totalTextChars = 60000;           // of all text files together
        qint64 inlineBytes = 4LL * 1024 * 1024;     // of all PDFs and pictures together
    };

    QString text;        // appended to the system instruction; empty without files
    QVariantList parts;  // inline parts ({text} naming a file, then {inline_data}) for the user's turn

    // The context of the project `projectId` of `owner` (a missing project or one without files: none).
    static ProjectContext read(docstore::DocumentStore& documents, storage::StorageService& storage,
                               const QString& owner, const QString& projectId, const Limits& limits);
    static ProjectContext read(docstore::DocumentStore& documents, storage::StorageService& storage,
                               const QString& owner, const QString& projectId) {
        return read(documents, storage, owner, projectId, Limits{});
    }
};

}  // namespace backend::functions
