/*
 * Pulls the Host header lines out of a raw request head and checks them against the name a server
 * answers to; callers pass hostHeaders' result to one of the two name checks.
 */
#include "backend/common/loopback_host.h"

namespace backend {

QList<QByteArray> hostHeaders(const QByteArray& head) {
    QList<QByteArray> hosts;
    const qsizetype end = head.indexOf("\r\n\r\n");
    // Without a blank line the whole buffer counts as the head; splitting on LF and trimming drops
    // the CR of each CRLF.
    const QList<QByteArray> lines = head.left(end < 0 ? head.size() : end).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "host") hosts << line.mid(colon + 1).trimmed().toLower();
    }
    return hosts;
}

bool namesLoopbackServer(const QList<QByteArray>& hosts, quint16 port) {
    // Zero or several Host lines are refused, and a bare "localhost" without its port does not
    // match.
    if (hosts.size() != 1) return false;
    const QByteArray suffix = ':' + QByteArray::number(port);
    return hosts.first() == "127.0.0.1" + suffix || hosts.first() == "localhost" + suffix;
}

bool namesPublicServer(const QList<QByteArray>& hosts, const QByteArray& name, quint16 port, quint16 defaultPort) {
    if (hosts.size() != 1 || name.isEmpty()) return false;
    return hosts.first() == name + ':' + QByteArray::number(port) || (port == defaultPort && hosts.first() == name);
}

}  // namespace backend
