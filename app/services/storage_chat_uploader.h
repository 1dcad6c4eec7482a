// The composer's uploads in the running application: cloud-storage upload tasks with their progress,
// ending with the object's download address.
#pragma once

#include "components/chat/chat_uploader.h"

class StorageChatUploader : public ChatUploader {
public:
    std::shared_ptr<UploadTask> start(const QString& localPath, const QString& storagePath) override;

    // The application's uploader, installed for the composer.
    static void install();
};
