// The road every answer card's download takes: build the file, write it into a new folder only
// the user can read, hand it to the share sheet, and say how it went. When anything fails on the
// way, the card's text goes to the clipboard instead. Once the card is gone nothing is said.
#pragma once

#include "plugins/share_sheet/client/share_sheet.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace answer_cards {

// The platform behind the cards (the share sheet, the PDF share operation, the clipboard), as
// functions so tests can script them.
struct Platform {
    std::function<QCoro::Task<QString>(plugins::share_sheet::ShareContent)> share;
    std::function<QCoro::Task<QString>(QByteArray bytes, QString name, QString subject)> sharePdf;
    std::function<QCoro::Task<>(QString text)> setClipboard;
    std::function<QString()> temporaryFolder;   // where the download folders are made
};
const Platform& platform();
// Replaces the platform (nullptr restores the real one). The caller keeps ownership.
void setPlatform(const Platform* platform);

struct Download {
    std::function<QCoro::Task<QByteArray>()> build;   // the file's bytes; may throw
    QString fileName;            // already safe: slug + extension
    QString subject;             // the share sheet's subject: the card's title
    bool pdf = false;            // handed to the PDF share operation instead of the share sheet
    QString successToast;
    QString fallbackText;        // goes to the clipboard when the download fails
    QString fallbackToast;
};

enum class DownloadOutcome { Shared, Dismissed, CopiedInstead, Failed, Gone };

// Runs the download for `card`. The answer is also what the user was told (tests read it).
QCoro::Task<DownloadOutcome> downloadGeneratedFile(QPointer<QWidget> card, Download download);

// Starts the download without waiting for it.
void startDownload(QWidget* card, Download download);

// A new folder only the user may enter, under the platform's temporary folder, removed when the
// program ends. Empty (with `error`) when it could not be made.
QString newPrivateFolder(QString* error);

}  // namespace answer_cards
