/*
 * One process-wide uploader pointer, null until setChatUploader installs one.
 */
#include "components/chat/chat_uploader.h"

namespace {
ChatUploader* g_uploader = nullptr;
}

ChatUploader* chatUploader() { return g_uploader; }
void setChatUploader(ChatUploader* uploader) { g_uploader = uploader; }
