// A loopback HTTP responder for tests: records each request (method, target, headers, body) and
// answers with the status and body the test set. No network beyond 127.0.0.1.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

namespace testing_support {

class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers;  // lower-case names
        QByteArray body;
    };
    FakeHttpServer();
    QString baseUrl() const;

    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray responseBody;
    // Announce more bytes than are sent and hang up after the body: a connection lost mid-answer.
    bool cutShort = false;
    QList<Request> requests;

private:
    QTcpServer _server;
};

// A plain GET over loopback; answers status and body (status 0 when nothing came back).
struct HttpResult {
    int status = 0;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers;
};
HttpResult httpGet(const QString& url, const QByteArray& range = {});

}  // namespace testing_support
