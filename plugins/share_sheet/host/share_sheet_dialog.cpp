/*
 * The host-side share sheet: a dialog that shows the shared files and text, offers one button per
 * action and carries out the chosen action itself. present() creates it, opens it without blocking
 * and hands the recorded action to its done callback once the dialog finishes. The dialog deletes
 * itself when it closes. Every action that succeeds goes through finish(), which records the
 * action and accepts the dialog. Any failure goes through showProblem() instead and leaves the
 * sheet open for another choice. Opening files and mailto links is left to the opener callback,
 * and printing to the request's own print callable.
 */
#include "plugins/share_sheet/host/share_sheet_dialog.h"

#include "plugins/share_sheet/protocol.h"
#include "plugins/support/file_dialog.h"
#include "plugins/support/safe_file_name.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace plugins::share_sheet {

namespace {

// The category that finish() logs the chosen action to at debug level and showProblem() logs
// failures to as warnings.
Q_LOGGING_CATEGORY(lcShareSheet, "vornix.share_sheet")

QPushButton* actionButton(QWidget* parent, const QString& objectName, const QIcon& icon, const QString& text) {
    auto* button = new QPushButton(icon, text, parent);
    button->setObjectName(objectName);
    button->setIconSize(QSize(20, 20));
    button->setMinimumHeight(38);
    button->setStyleSheet(u"text-align: left; padding: 6px 12px;"_s);
    // With auto-default off, pressing Enter does not fire whichever action button happens to have
    // focus.
    button->setAutoDefault(false);
    return button;
}

QIcon themed(const char* name, QStyle::StandardPixmap fallback, const QStyle* style) {
    // The style's standard pixmap is used when the icon theme has no icon by that name.
    return QIcon::fromTheme(QString::fromLatin1(name), style->standardIcon(fallback));
}

// Copies `from` to `to`, replacing `to` (the user chose it in a save dialog that asked first).
bool copyReplacing(const QString& from, const QString& to, QString* error) {
    QFile in(from);
    QSaveFile out(to);
    // Because of short-circuiting, the output is never opened when the input fails. The isOpen()
    // test therefore picks the error of whichever file actually failed.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        *error = in.isOpen() ? out.errorString() : in.errorString();
        return false;
    }
    QByteArray chunk;
    // Copies in 1 MiB chunks, so a large file is never held whole in memory.
    while (!(chunk = in.read(1 << 20)).isEmpty())
        if (out.write(chunk) != chunk.size()) break;
    // A read error or a failed commit leaves the target as it was, since QSaveFile only replaces
    // it on a successful commit.
    if (in.error() != QFileDevice::NoError || !out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

// Prefers Downloads, then Documents, then the home folder. Each location is used only if it is
// reported and exists on disk.
QString defaultSaveFolder() {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QDir(downloads).exists()) return downloads;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

}  // namespace

ShareSheetDialog::ShareSheetDialog(ShareRequest request, Opener opener, QWidget* parent)
    : QDialog(parent), _request(std::move(request)), _opener(std::move(opener)), _action(kDismissed) {
    setObjectName(u"ShareSheetDialog"_s);
    const QString heading = _request.title.isEmpty() ? u"Share"_s : _request.title;
    setWindowTitle(heading);
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);

    auto* title = new QLabel(heading, this);
    title->setObjectName(u"shareTitle"_s);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setWordWrap(true);
    layout->addWidget(title);

    // A subject equal to the heading would only repeat it, so it is shown only when it differs.
    if (!_request.subject.isEmpty() && _request.subject != heading) {
        auto* subject = new QLabel(_request.subject, this);
        subject->setObjectName(u"shareSubject"_s);
        subject->setWordWrap(true);
        subject->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(subject);
    }

    if (!_request.paths.isEmpty()) {
        auto* files = new QListWidget(this);
        files->setObjectName(u"shareFiles"_s);
        files->setIconSize(QSize(28, 28));
        files->setSelectionMode(QAbstractItemView::NoSelection);
        files->setFocusPolicy(Qt::NoFocus);
        QFileIconProvider icons;
        // Each row shows the file name and its size in the locale's units, with the full path as
        // the tooltip.
        for (const QString& path : _request.paths) {
            const QFileInfo info(path);
            auto* item = new QListWidgetItem(icons.icon(info),
                                             info.fileName() + u"\n"_s + QLocale().formattedDataSize(info.size()), files);
            item->setToolTip(path);
        }
        // Shows at most three rows and scrolls beyond that. For example, one file gives a height
        // of 52 and five files give 3 × 46 + 6 = 144.
        files->setFixedHeight(std::min<int>(int(_request.paths.size()), 3) * 46 + 6);
        layout->addWidget(files);
    }
    if (!_request.text.isEmpty()) {
        auto* text = new QPlainTextEdit(_request.text, this);
        text->setObjectName(u"shareText"_s);
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The text box gets more room when there is no file list above it.
        text->setFixedHeight(_request.paths.isEmpty() ? 110 : 70);
        layout->addWidget(text);
    }

    const QStyle* s = style();
    const bool hasFiles = !_request.paths.isEmpty();
    auto* save = actionButton(this, u"saveCopyButton"_s, themed("document-save-as", QStyle::SP_DialogSaveButton, s),
                              u"Save a copy…"_s);
    auto* copy = actionButton(this, u"copyButton"_s, themed("edit-copy", QStyle::SP_FileDialogContentsView, s),
                              u"Copy"_s);
    layout->addSpacing(4);
    layout->addWidget(save);
    layout->addWidget(copy);
    // Opening only makes sense for files, so the button exists only when paths were given.
    if (hasFiles) {
        auto* open = actionButton(this, u"openButton"_s, themed("document-open", QStyle::SP_DirOpenIcon, s),
                                  u"Open with default application"_s);
        layout->addWidget(open);
        connect(open, &QPushButton::clicked, this, &ShareSheetDialog::openWithDefault);
    }
    auto* mail = actionButton(this, u"emailButton"_s, themed("mail-send", QStyle::SP_FileDialogDetailedView, s),
                              u"E-mail"_s);
    layout->addWidget(mail);
    // The print button appears only when the request carries a print callable. print() finds the
    // button by this object name.
    if (_request.print) {
        auto* print = actionButton(this, u"printButton"_s, themed("document-print", QStyle::SP_FileIcon, s),
                                   u"Print…"_s);
        layout->addWidget(print);
        connect(print, &QPushButton::clicked, this, &ShareSheetDialog::print);
    }

    // Hidden until showProblem() fills it, so a sheet without errors shows no empty line.
    _problem = new QLabel(this);
    _problem->setObjectName(u"shareProblem"_s);
    _problem->setWordWrap(true);
    _problem->setStyleSheet(u"color: #B3261E;"_s);
    _problem->hide();
    layout->addWidget(_problem);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* close = new QPushButton(u"Close"_s, this);
    close->setObjectName(u"closeButton"_s);
    close->setAutoDefault(false);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    connect(save, &QPushButton::clicked, this, &ShareSheetDialog::saveCopy);
    connect(copy, &QPushButton::clicked, this, &ShareSheetDialog::copy);
    connect(mail, &QPushButton::clicked, this, &ShareSheetDialog::email);
    // Close rejects the dialog, so the action recorded at construction is the one reported.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void ShareSheetDialog::present(ShareRequest request, Opener opener, QWidget* parent,
                               std::function<void(const QString&)> done) {
    auto* dialog = new ShareSheetDialog(std::move(request), std::move(opener), parent);
    // The dialog frees itself after closing; present() keeps no pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is the context object, so the connection goes away with it. The recorded action
    // is read when finished fires.
    connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int) { done(dialog->action()); });
    dialog->open();
}

void ShareSheetDialog::print() {
    auto* button = findChild<QPushButton*>(u"printButton"_s);
    // Disabled while the print callable runs, so a second click cannot start another print.
    button->setEnabled(false);
    _problem->hide();
    // The dialog may be closed before the print callable answers. The guard makes the callback do
    // nothing in that case.
    QPointer<ShareSheetDialog> self(this);
    _request.print(this, [self, button](bool printed, const QString& problem) {
        if (!self) return;
        // The button is a child of the dialog, so it still exists whenever the guard passed.
        button->setEnabled(true);
        if (!problem.isEmpty()) self->showProblem(problem);
        else if (printed) self->finish(kPrinted);
        // A print dialog cancelled leaves the sheet open for another choice.
    });
}

void ShareSheetDialog::finish(QLatin1String action) {
    // Record the action before accept(), because accept() makes the dialog finish and present()'s
    // callback reads it then.
    _action = action;
    qCDebug(lcShareSheet).noquote() << "ShareSheet:" << action;
    accept();
}

void ShareSheetDialog::showProblem(const QString& text) {
    qCWarning(lcShareSheet).noquote() << "ShareSheet:" << text;
    _problem->setText(text);
    _problem->show();
}

void ShareSheetDialog::saveCopy() {
    // With two or more files the user picks a folder; with one file or only text, a single target
    // file.
    const bool many = _request.paths.size() > 1;
    QFileDialog* dialog = support::makeFileDialog(this, u"Save a copy"_s, defaultSaveFolder());
    if (many) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // Text alone is saved as a .txt file named after the subject, else the title, with "Shared
        // text" as the fallback. A single file keeps its own name.
        const QString name = _request.paths.isEmpty()
                                 ? support::safeFileName(_request.subject.isEmpty() ? _request.title : _request.subject,
                                                         u"Shared text"_s) + u".txt"_s
                                 : QFileInfo(_request.paths.first()).fileName();
        dialog->selectFile(name);
    }
    // An empty choice means the file dialog was cancelled, and the sheet stays open.
    support::showFileDialog(dialog, [this, many](const QStringList& chosen) {
        if (chosen.isEmpty()) return;  // back to the sheet
        QString error;
        if (_request.paths.isEmpty()) {
            QSaveFile file(chosen.first());
            const QByteArray bytes = _request.text.toUtf8();
            // The text is written as UTF-8 through QSaveFile, so a failure leaves any file already
            // at that place untouched.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                showProblem(u"Could not save "_s + chosen.first() + u": "_s + file.errorString());
                return;
            }
        } else if (!many) {
            if (!copyReplacing(_request.paths.first(), chosen.first(), &error)) {
                showProblem(u"Could not save "_s + chosen.first() + u": "_s + error);
                return;
            }
        } else {
            // Into a folder: files already there are kept, the copies get " (1)" ... names.
            for (const QString& path : _request.paths) {
                // Each copy gets a fresh name in the chosen folder. The error text is set only
                // when creating that file fails, which is why the message adds it only when
                // non-empty.
                auto out = support::createUniqueFile(QDir(chosen.first()), QFileInfo(path).fileName(), &error);
                QFile in(path);
                if (!out || !in.open(QIODevice::ReadOnly) || out->write(in.readAll()) != in.size()) {
                    showProblem(u"Could not save a copy of "_s + QFileInfo(path).fileName() +
                                (error.isEmpty() ? QString() : u": "_s + error));
                    // Stops at the first file that fails; copies already made stay in the folder.
                    return;
                }
            }
        }
        finish(kSaved);
    });
}

void ShareSheetDialog::copy() {
    // The clipboard takes ownership of this object when it is set.
    auto* mime = new QMimeData;
    if (!_request.paths.isEmpty()) {
        QList<QUrl> urls;
        for (const QString& path : _request.paths) urls << QUrl::fromLocalFile(path);
        mime->setUrls(urls);
        if (_request.paths.size() == 1) {
            // A single picture also goes on as a picture, for pasting into editors and chats.
            QImageReader reader(_request.paths.first());
            if (reader.canRead()) {
                const QImage image = reader.read();
                if (!image.isNull()) mime->setImageData(image);
            }
        }
    }
    // Without text, the clipboard text is the paths one per line. For example, "/a.pdf" and
    // "/b.png" give "/a.pdf\n/b.png".
    mime->setText(_request.text.isEmpty() ? _request.paths.join(u'\n') : _request.text);
    QApplication::clipboard()->setMimeData(mime);
    finish(kCopied);
}

void ShareSheetDialog::openWithDefault() {
    for (const QString& path : _request.paths) {
        // Files are opened in order and the loop stops at the first the opener refuses. The files
        // before it have already been opened.
        if (!_opener(QUrl::fromLocalFile(path))) {
            showProblem(u"No application could open "_s + QFileInfo(path).fileName());
            return;
        }
    }
    finish(kOpened);
}

QUrl ShareSheetDialog::mailtoUrl() const {
    QString body = _request.text;
    if (!_request.paths.isEmpty()) {
        // A mailto: link cannot carry attachments: name the files so the user can attach them.
        if (!body.isEmpty()) body += u"\n\n"_s;
        body += _request.paths.join(u'\n');
    }
    QByteArray query;
    const QString subject = _request.subject.isEmpty() ? _request.title : _request.subject;
    // The subject falls back to the title. Both parts are percent-encoded, so "/" becomes %2F and
    // a newline %0A. For example, subject "Report", text "Hi" and one path "/a.pdf" give
    // "mailto:?subject=Report&body=Hi%0A%0A%2Fa.pdf".
    if (!subject.isEmpty()) query += "subject=" + QUrl::toPercentEncoding(subject);
    if (!body.isEmpty()) query += (query.isEmpty() ? "" : "&") + QByteArray("body=") + QUrl::toPercentEncoding(body);
    // With no subject and no body, the link is the bare "mailto:".
    return QUrl::fromEncoded("mailto:" + (query.isEmpty() ? QByteArray() : "?" + query), QUrl::StrictMode);
}

void ShareSheetDialog::email() {
    // The opener answers whether any application took the link. When none did, the sheet stays
    // open with a message.
    if (!_opener(mailtoUrl())) {
        showProblem(u"No e-mail application could be opened"_s);
        return;
    }
    finish(kEmailed);
}

}  // namespace plugins::share_sheet
