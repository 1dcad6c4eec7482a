// The name a user knows an attached file by, recovered from what the send road has: a local path,
// or the download address of the stored copy. Stored copies carry our own upload prefixes
// ("uploads/<uid>/<uuid>_<name>", "users/<uid>/threads/<thread>/<ms>_<name>") and a download query
// with its token; neither is part of the name, and the token must never reach a display field.
#pragma once

#include <QString>

// The file's own name: the last segment of a local path, or of the object path inside a download
// address (percent-decoded, without the query), with our upload prefix taken off.
QString attachmentFileName(const QString& pathOrUrl);

// A stored attachment name made fit to show: names written by older versions held the encoded
// tail of the download address ("uploads%2F…_photo.png?alt=media&token=…"); those are read as that
// address's file name. Other names are kept as they are.
QString displayAttachmentName(const QString& storedName);

// The extension of a name (without a query), upper case, or empty when it has none.
QString attachmentExtension(const QString& name);

// The MIME type for a file name by its extension; "application/octet-stream" when unknown.
QString attachmentMimeType(const QString& name);
