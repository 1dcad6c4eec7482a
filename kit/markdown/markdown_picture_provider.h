// Where the Markdown view gets the pictures of ![alt](url): a cache that loads them in the
// background and tells the view when one is ready or has failed.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

namespace kit {

class MarkdownPictureProvider : public QObject {
    Q_OBJECT
public:
    enum class State { Loading, Ready, Failed };
    using QObject::QObject;
    // Starts loading when needed; `image` is set when the state is Ready.
    virtual State picture(const QString& url, QImage* image) = 0;

Q_SIGNALS:
    void pictureChanged(const QString& url);
};

}  // namespace kit
