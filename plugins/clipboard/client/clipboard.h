// The application's clipboard: text, pictures and files.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace plugins::clipboard {

// Failures throw engine::PlatformException.
class Clipboard {
public:
    // The text on the clipboard; a null QString when there is none.
    static QCoro::Task<QString> getText();
    static QCoro::Task<> setText(QString text);
    static QCoro::Task<bool> hasImage();
    // The picture on the clipboard as PNG bytes; empty when there is none.
    static QCoro::Task<QByteArray> getImage();
    // Puts a picture (PNG, JPEG or another format the host reads) on the clipboard.
    static QCoro::Task<> setImage(QByteArray bytes);
    // The local files on the clipboard (absolute paths).
    static QCoro::Task<QStringList> getFiles();
    static QCoro::Task<> setFiles(QStringList paths);
    static QCoro::Task<> clear();
};

}  // namespace plugins::clipboard
