// The attachments under a user's message, wrapped left to right 8 apart: pictures as 50 × 50 tiles,
// documents as a tile badged with the file's own type ("PDF", "TXT", …), videos as an 80 × 80 "MP4" tile;
// each opens through its handler.
#pragma once

#include "models/chat.h"

#include <QWidget>

#include <functional>

enum class AttachmentKind { Picture, Video, Document };
// Pictures by MIME type or file extension, then videos, else documents.
AttachmentKind attachmentKindOf(const ChatFile& file);
// A document tile's badge: the extension of its name, else of its address, else what its MIME type
// names ("application/pdf" → "PDF"), else "FILE".
QString documentBadgeOf(const ChatFile& file);

using UrlAction = std::function<void(const QString& url)>;

// Nothing (nullptr) when the message has no files.
QWidget* buildUserAttachmentPreview(const Chat& message, const QString& fallbackUrl, UrlAction onPicture,
                                    UrlAction onDocument, UrlAction onVideo, QWidget* parent = nullptr);
