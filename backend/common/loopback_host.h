// The Host rule of the backend's loopback servers: a request is answered only when it names the
// server by its loopback address or "localhost" and its port. A web page whose own name was rebound
// to 127.0.0.1 (DNS rebinding) still sends that name, and is told 421 Misdirected Request.
#pragma once

#include <QByteArray>
#include <QList>

namespace backend {

// The values of the Host header lines of an HTTP request head (the lines after the request line, up
// to the blank line), trimmed and in lower case.
QList<QByteArray> hostHeaders(const QByteArray& head);

// Whether `hosts` (as hostHeaders gives them) is exactly one value naming this machine's loopback
// server on `port`: "127.0.0.1:<port>" or "localhost:<port>".
bool namesLoopbackServer(const QList<QByteArray>& hosts, quint16 port);

// Whether `hosts` is exactly one value naming a server reached from other computers as `name` (lower
// case) on `port`: "<name>:<port>", or "<name>" alone when `port` is the scheme's `defaultPort`.
bool namesPublicServer(const QList<QByteArray>& hosts, const QByteArray& name, quint16 port, quint16 defaultPort);

}  // namespace backend
