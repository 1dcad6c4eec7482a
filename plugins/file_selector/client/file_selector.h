// The application's open and save dialogs.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace plugins::file_selector {

// One entry of a dialog's type list, e.g. {"JSON", {"json"}}.
struct FileTypeFilter {
    QString label;
    QStringList extensions;  // without dots
};

struct DialogOptions {
    QString title;
    QString initialDirectory;
    QList<FileTypeFilter> filters;  // none: every file
    QString suggestedName;          // save dialogs
};

// A cancelled dialog answers an empty list or a null QString. Failures throw engine::PlatformException.
class FileSelector {
public:
    static QCoro::Task<QString> openFile(DialogOptions options = {});
    static QCoro::Task<QStringList> openFiles(DialogOptions options = {});
    static QCoro::Task<QString> getSaveLocation(DialogOptions options = {});
    // Asks where to save, then writes `bytes` there; answers the path.
    static QCoro::Task<QString> saveFile(QByteArray bytes, DialogOptions options = {});
    static QCoro::Task<QString> getDirectory(DialogOptions options = {});
};

}  // namespace plugins::file_selector
