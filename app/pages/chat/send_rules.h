// The rules of the send road that need no screen: tool prefixes, attachment descriptions and the
// thinking loader's line.
#pragma once

#include "models/chat_file.h"

#include <QString>

#include <optional>

// "Generate image: " for create_image and "Deep research on: " for deep_research, unless the text
// already asks for it.
QString withToolPrefix(const QString& text, const std::optional<QString>& intent);

// The attachment description of an address or local path: the file's own name (never the address's
// query or our upload prefix) and the MIME type that name gives.
ChatFile describeAttachment(const QString& item, const QString& url);

// Where the thread screen uploads a local file sent with a message.
QString threadUploadPath(const QString& uid, const QString& threadId, qint64 ms, const QString& item);

// The thinking loader's line: a progress text, else a text key chosen by the intent, else by the prompt.
// Answers the text itself for a progress text, else the key prefixed with "key:".
QString loaderSubtextKey(const std::optional<QString>& intent, const QString& prompt, const QString& progress);

// The route's attachment list: comma-separated, trimmed, empty items dropped, and only web addresses
// kept (a location can never make the screen upload a file from this device).
QStringList routeAttachmentItems(const QString& mediaUrl);
