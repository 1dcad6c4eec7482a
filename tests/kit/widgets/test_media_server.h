// A small HTTP server on the loopback interface that serves pictures and bytes to widget tests, and
// counts how often each path was asked for.
#pragma once

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QTcpServer>

#include <memory>

namespace test_support {

class MediaServer {
public:
    MediaServer() {
        _server.route(QStringLiteral("/<arg>"), [this](const QString& name, const QHttpServerRequest&) {
            ++_hits[name];
            auto it = _files.find(name);
            if (it == _files.end()) return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
            return QHttpServerResponse(it->first, it->second);
        });
        _port = _server.listen(QHostAddress::LocalHost);
    }

    // Serves bytes at /name.
    void put(const QString& name, const QByteArray& mime, const QByteArray& bytes) { _files[name] = {mime, bytes}; }
    // Serves a PNG picture of the given size and colour (a diagonal band makes scaling visible).
    void putPicture(const QString& name, QSize size, QColor color) { put(name, "image/png", picture(size, color)); }

    QString url(const QString& name) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(_port).arg(name); }
    int hits(const QString& name) const { return _hits.value(name); }
    bool isListening() const { return _port != 0; }

    static QByteArray picture(QSize size, QColor color) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        QPainter p(&image);
        p.setPen(QPen(color.darker(160), qMax(2, size.width() / 12)));
        p.drawLine(0, size.height(), size.width(), 0);
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

private:
    QHttpServer _server;
    quint16 _port = 0;
    QMap<QString, std::pair<QByteArray, QByteArray>> _files;
    QMap<QString, int> _hits;
};

}  // namespace test_support
