// The program's uploads when a server serves its storage: the server reads no file of this computer,
// so an upload of a file ("putFile") is started there with its size and its bytes are sent in pieces,
// one at a time, each when the one before is in. Progress, pause, resume and cancel are the server's
// task's, reported on its task channel as for any upload.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

class QFile;

namespace engine {
class BinaryMessenger;
}

namespace server {

class RemoteLink;

class RemoteUploads : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPieceBytes = 256 * 1024;

    // Takes the storage channel on `host` (after `link` started), forwarding all else to `link`.
    RemoteUploads(RemoteLink* link, engine::BinaryMessenger* host, QObject* parent = nullptr);
    ~RemoteUploads() override;

private:
    using Reply = std::function<void(const QByteArray&)>;
    struct Upload {
        std::unique_ptr<QFile> file;
        bool sending = false;  // a piece is on its way
    };

    void onAppMessage(const QByteArray& bytes, Reply reply);
    void putFile(const QVariantMap& arguments, Reply reply);
    void sendNext(const QString& taskId);
    void forward(const QString& method, const QVariantMap& arguments, Reply reply);

    QPointer<RemoteLink> _link;
    engine::BinaryMessenger* _host;
    std::map<QString, Upload> _uploads;  // by the server's task id, until all bytes are sent or it ends
};

}  // namespace server
