// What the project pages decide from data alone: the list filter, the grid's columns, the workspace's
// layout, context-file formats and icons, the memory shown and stored, and the locations and links
// the pages open.
#pragma once

#include "models/project.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace projectrules {

enum class ProjectFilter { all, created, shared };

// A query that is blank keeps everything; otherwise title or description must contain it (lower-cased,
// not trimmed). Then `created` keeps unshared projects and the user's own, `shared` shared projects
// of other owners.
bool keeps(const Project& project, const QString& query, ProjectFilter filter, const QString& uid);
QList<Project> filtered(const QList<Project>& projects, const QString& query, ProjectFilter filter, const QString& uid);

// 3 above 850, 2 above 550, else 1.
int gridColumns(int availableWidth);
// The workspace puts the side cards beside the main column above 800.
bool isTwoColumnWorkspace(int availableWidth);

// The part of the name after its last "." (the whole name when it has none).
QString formatOf(const QString& name);
// An entry's format: its "format", else its "type", else "PDF".
QString formatOfEntry(const QVariantMap& entry);
// An entry's name: its "name", else "Document".
QString nameOfEntry(const QVariantMap& entry);
// The type icon for a format; the file-list dialog also knows video and audio.
QString fileTypeIcon(const QString& format, bool withMedia);

// The files a project can take as context (the picker's filter).
const QStringList& contextFileExtensions();

// The memory as the dialog shows it: the stored text trimmed, else a summary made from the project.
QString displayedMemory(const QString& memory, const QString& authorName, const QString& title);
// The memory a note makes: the stored memory (trimmed) followed by the notes section, or the section
// alone when nothing is stored yet (the shown summary is an illustration, not something known).
QString memoryWithNote(const QString& storedMemory, const QString& note);
inline constexpr const char16_t* kNotesHeading = u"Custom preferences & notes:\n• ";

// "/app/threads/{id}?projectId=…" with initialPrompt (when not empty), intent (when set) and mediaUrl
// (the URLs joined with ",", when any), each encoded.
QString conversationLocation(const QString& threadId, const QString& projectId, const QString& text,
                             const std::optional<QString>& intent, const QStringList& mediaUrls);
// The address that opens the project on the web host.
QString shareLink(const QString& projectId);

}  // namespace projectrules
