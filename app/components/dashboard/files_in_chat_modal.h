// The files of one conversation in two sections, generated and uploaded, following the conversation's
// first messages live; each file downloads: addresses open in the browser, documents written in an
// answer are saved into a private folder and handed to the share sheet.
#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

class FilesInChatModal {
public:
    static constexpr int kWidth = 580;
    static QCoro::Task<> show(QWidget* context, QString ownerId, QString threadId, QString title, bool isDark);
};
