/*
 * Runs a periodic self-check of the backend. runOnce works through a document-store round trip, a
 * scratch blob write and a loopback connection to the download server, and each step throws on
 * failure. The catch turns any throw into lastFailure and a log line, so checkedAt on the status
 * document is written only after every step has passed. start schedules the first tick, and each
 * tick runs one check and then schedules the next. The chain therefore goes on whether checks pass
 * or fail, for as long as the object lives.
 */
#include "backend/runtime/health_check.h"

#include "backend/common/random_id.h"
#include "backend/runtime/backend.h"
#include "backend/storage/blob_store.h"
#include "backend/storage/download_server.h"
#include "backend/storage/storage_service.h"
#include "docstore/document_store.h"
#include "docstore/timestamp.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcHealth, "vornix.health")

namespace backend {
namespace {

// The probe and the status stamp are written under the admin context, so they do not depend on who
// is signed in.
const docstore::AuthContext kAdmin = docstore::AuthContext::admin();
// waitForConnected blocks the calling thread, so a server that does not answer stalls the check
// for up to this long.
constexpr int kConnectWaitMs = 1000;

// The probe lives beside the status document; nobody but the backend reads or writes Analytics.
constexpr const char* kProbePath = "Analytics/VornixProbe";

}  // namespace

HealthCheck::HealthCheck(Backend& backend, Schedule schedule, QObject* parent)
    : QObject(parent), _backend(backend), _schedule(std::move(schedule)) {
    if (!_schedule) {
        // The timer takes this as its context, so a pending shot is dropped when the object is
        // destroyed.
        _schedule = [this](qint64 ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); };
    }
}

void HealthCheck::start() {
    if (_started) return;
    _started = true;
    // An injected schedule may fire after this object is gone; the guarded pointer is then null
    // and the tick is skipped.
    QPointer<HealthCheck> self(this);
    _schedule(kFirstRunDelayMs, [self] {
        if (self) self->tick();
    });
}

void HealthCheck::tick() {
    // The result is not looked at: a failed check still schedules the next one.
    runOnce();
    QPointer<HealthCheck> self(this);
    _schedule(kIntervalMs, [self] {
        if (self) self->tick();
    });
}

bool HealthCheck::runOnce() {
    try {
        docstore::DocumentStore& store = _backend.documentStore();
        // A fresh nonce each run means a value left by an earlier run cannot pass the read-back.
        const QString nonce = random::alnum(16);
        const QString probe = QString::fromLatin1(kProbePath);
        store.commit(kAdmin, {docstore::Write::set(probe, {{u"nonce"_s, nonce}})});
        if (store.get(kAdmin, probe).data.value(u"nonce"_s).toString() != nonce)
            throw std::runtime_error("the document store did not give back what was written");

        storage::StorageService& storage = _backend.storage();
        QFile scratch(storage.blobs().newTempFile());
        const bool writable = scratch.open(QIODevice::WriteOnly) && scratch.write("ok", 2) == 2;
        // The scratch file is closed and removed whether or not the write succeeded, so no file is
        // left behind on failure.
        scratch.close();
        scratch.remove();
        if (!writable) throw std::runtime_error("the blob folder is not writable");

        storage::DownloadServer& server = storage.server();
        // Started here when nothing needed it yet; a server that was stopped stays stopped.
        if (!server.start()) throw std::runtime_error("the download server is not listening");
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, server.port());
        const bool answered = socket.waitForConnected(kConnectWaitMs);
        // abort drops the connection at once; only the fact that the port accepted it matters.
        socket.abort();
        if (!answered) throw std::runtime_error("the download server does not accept connections");

        const auto at = docstore::Timestamp::fromDateTime(_backend.clock().now());
        // The time comes from the backend's clock, which tests move. setMerge touches only
        // checkedAt and keeps the document's other fields.
        store.commit(kAdmin, {docstore::Write::setMerge(QString::fromLatin1(kStatusPath), {{u"checkedAt"_s, QVariant::fromValue(at)}})});
        _lastFailure.clear();
        return true;
    } catch (const std::exception& e) {
        _lastFailure = QString::fromUtf8(e.what());
        qCWarning(lcHealth).noquote() << "Health: self-check failed:" << _lastFailure;
        return false;
    }
}

}  // namespace backend
