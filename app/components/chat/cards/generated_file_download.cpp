/*
 * Runs an answer card's file download and chooses what the user is told. platform() returns either
 * the Platform set by setPlatform or one built once from the share-sheet, PDF, clipboard and QDir
 * calls. newPrivateFolder makes an owner-only folder under the platform's temporary folder and
 * keeps its QTemporaryDir in a static list. downloadGeneratedFile awaits the bytes, then either
 * hands them to the PDF share or writes them into such a folder for the share sheet. Any exception
 * on that path falls back to copying text to the clipboard, and the card's QPointer is checked
 * after each await. startDownload starts that coroutine without awaiting it.
 */
#include "components/chat/cards/generated_file_download.h"

#include "app/services/toast_service.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "plugins/clipboard/client/clipboard.h"
#include "plugins/pdf_printing/client/pdf_printing.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCardDownload, "vornix.cards")

namespace answer_cards {

namespace {

// Built on the first call as a function-local static; each entry only forwards to the matching
// plugin or QDir call.
const Platform& realPlatform() {
    static const Platform p{
        [](plugins::share_sheet::ShareContent c) { return plugins::share_sheet::ShareSheet::share(std::move(c)); },
        [](QByteArray bytes, QString name, QString subject) {
            return plugins::pdf_printing::PdfPrinting::sharePdf(std::move(bytes), std::move(name), std::move(subject));
        },
        [](QString text) { return plugins::clipboard::Clipboard::setText(std::move(text)); },
        [] { return QDir::tempPath(); },
    };
    return p;
}

// Null until setPlatform is given a pointer; this file never owns or deletes what it points to.
const Platform* g_platform = nullptr;

// The folders of this run's downloads; their destructors remove them when the program ends.
std::vector<std::unique_ptr<QTemporaryDir>>& folders() {
    static std::vector<std::unique_ptr<QTemporaryDir>> list;
    return list;
}

}  // namespace

// Passing nullptr to setPlatform makes this fall back to realPlatform() again.
const Platform& platform() { return g_platform ? *g_platform : realPlatform(); }
void setPlatform(const Platform* p) { g_platform = p; }

QString newPrivateFolder(QString* error) {
    const QString root = platform().temporaryFolder();
    // A relative root is refused because QDir would resolve it against the working directory, not
    // a temporary location.
    if (root.isEmpty() || !QFileInfo(root).isDir() || QDir::isRelativePath(root)) {
        *error = u"There is no temporary folder to write the file in"_s;
        return {};
    }
    // mkdtemp: a fresh name nobody could have placed beforehand, made with owner-only rights.
    auto dir = std::make_unique<QTemporaryDir>(QDir(root).filePath(u"vornix-file-XXXXXX"_s));
    // On failure the unique_ptr is dropped here, so nothing is added to the list.
    if (!dir->isValid()) {
        *error = u"Could not create a folder for the file: "_s + dir->errorString();
        return {};
    }
    // The result of setPermissions is not checked; folder creation already succeeded at this
    // point.
    QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The path is read before the move below, because dir is empty once its pointer has been moved
    // into the list.
    const QString path = dir->path();
    folders().push_back(std::move(dir));
    return path;
}

QCoro::Task<DownloadOutcome> downloadGeneratedFile(QPointer<QWidget> card, Download d) {
    try {
        // build may throw, and so may any await below; every exception lands in the catch(...) and
        // leads to the clipboard fallback.
        const QByteArray bytes = co_await d.build();
        QString action;
        // The PDF branch writes no file here; the bytes go straight to the platform's PDF share.
        if (d.pdf) {
            action = co_await platform().sharePdf(bytes, d.fileName, d.subject);
        } else {
            QString error;
            const QString folder = newPrivateFolder(&error);
            if (folder.isEmpty()) throw kit::ErrorException(kit::Error{u"io-error"_s, error});
            // QSaveFile writes to a temporary file and only renames it on commit, so a failed or
            // short write never leaves a file under d.fileName.
            QSaveFile file(QDir(folder).filePath(d.fileName));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                throw kit::ErrorException(kit::Error{u"io-error"_s, u"Could not write the file: "_s + file.errorString()});
            plugins::share_sheet::ShareContent content;
            content.subject = d.subject;
            content.paths = {file.fileName()};
            action = co_await platform().share(content);
        }
        // The card can be destroyed while the sheet is open, and the QPointer is then null, so it
        // is checked before any toast.
        if (!card) co_return DownloadOutcome::Gone;
        // Closing the sheet without choosing anything is no download.
        if (action == u"dismissed"_s) co_return DownloadOutcome::Dismissed;
        // Any action string other than "dismissed", including an empty one, counts as shared.
        ToastService::show(card, d.successToast, std::nullopt, ToastType::success);
        co_return DownloadOutcome::Shared;
    } catch (...) {
        qCDebug(lcCardDownload).noquote() << "Download failed:" << kit::Error::current().text();
    }
    // With the card gone, the fallback is skipped entirely, so nothing is copied and nothing is
    // shown.
    if (!card) co_return DownloadOutcome::Gone;
    try {
        co_await platform().setClipboard(d.fallbackText);
    } catch (...) {
        qCDebug(lcCardDownload).noquote() << "Clipboard fallback failed:" << kit::Error::current().text();
        // The card is checked again because setClipboard was awaited and the card may have closed
        // meanwhile.
        if (card) ToastService::show(card, kit::Error::current().text(), std::nullopt, ToastType::error);
        co_return card ? DownloadOutcome::Failed : DownloadOutcome::Gone;
    }
    if (!card) co_return DownloadOutcome::Gone;
    ToastService::show(card, d.fallbackToast, std::nullopt, ToastType::info);
    co_return DownloadOutcome::CopiedInstead;
}

void startDownload(QWidget* card, Download download) {
    // The lambda captures nothing, so the coroutine uses only its parameters, which live in its
    // own frame; any captures would dangle once this temporary lambda is destroyed.
    auto run = [](QPointer<QWidget> card, Download download) -> QCoro::Task<> {
        co_await downloadGeneratedFile(card, std::move(download));
    };
    // Detached, so the DownloadOutcome is discarded; only tests that await downloadGeneratedFile
    // directly can read it.
    kit::detach(run(card, std::move(download)));
}

}  // namespace answer_cards
