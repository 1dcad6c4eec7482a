#include "backend/runtime/backend.h"
#include "backend/runtime/seat.h"

#include "backend/ai/gemini_client.h"
#include "backend/analytics/analytics_log.h"
#include "backend/auth/auth_service.h"
#include "backend/auth/outbox.h"
#include "backend/messaging/messaging_service.h"
#include "backend/presence/realtime_database.h"
#include "backend/runtime/password_reset_page.h"
#include "backend/runtime/stock_media.h"
#include "backend/runtime/style_samples.h"
#include "backend/storage/storage_service.h"
#include "docstore/document_store.h"
#include "docstore/field_value.h"

#include <QLoggingCategory>

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QNetworkAccessManager>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace backend {
namespace {
std::unique_ptr<Backend>& slot() {
    static std::unique_ptr<Backend> instance;
    return instance;
}

Q_LOGGING_CATEGORY(lcBackend, "vornix.backend")

// The record of a sign-in that has ended on this device is marked ended too, so the list of sessions
// never shows it as active and its id can never be used again. A record already gone (the account
// deleted) stays gone.
void endSessionRecord(docstore::DocumentStore& store, const QString& uid, const QString& session) {
    if (uid.isEmpty() || session.isEmpty() || session.contains(u'/')) return;
    const QString path = u"users/%1/sessions/%2"_s.arg(uid, session);
    const docstore::AuthContext admin = docstore::AuthContext::admin();
    try {
        const auto doc = store.get(admin, path);
        if (!doc.exists || doc.data.value(u"isActive"_s) == QVariant(false)) return;
        store.commit(admin, {docstore::Write::update(path, {{u"isActive"_s, false},
                                                            {u"endedAt"_s, docstore::FieldValue::serverTimestamp().toVariant()}})});
    } catch (const docstore::Error& e) {
        qCWarning(lcBackend).noquote() << "Backend: could not end the session record:" << e.message();
    }
}
}  // namespace

Backend::Backend(Options options) : _options(std::move(options)) { _options.paths.ensure(); }

Backend::~Backend() {
    // The shared store may already serve the backend that replaces this one: leave its check alone.
    if (_checkedStore && (_checkedStore == _documents.get() || !slot() || slot().get() == this))
        _checkedStore->setStoredUrlCheck({});
    shutdown();
    if (_documents) docstore::DocumentStore::setShared(nullptr);  // this backend put its store in the shared place
}

Backend& Backend::shared() {
    if (!slot()) {
        slot() = std::make_unique<Backend>(Options{});
        try {
            slot()->loadSettings();
        } catch (const std::exception&) {
            // Reported by the set-up bridge's "initializeApp"; meanwhile the defaults serve.
        }
        // A normal exit ends the connection: on-disconnect writes are applied then.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { uninstall(); });
    }
    return *slot();
}

Backend& Backend::install(std::unique_ptr<Backend> backend) {
    if (slot()) slot()->shutdown();
    slot() = std::move(backend);
    // Its store takes the shared place at once: the database bridge asks for the shared store.
    slot()->documentStore();
    return *slot();
}

void Backend::uninstall() {
    if (!slot()) return;
    const bool overDefaults = slot()->paths().dataDir == DataPaths::defaults().dataDir;
    slot()->shutdown();
    slot().reset();
    // The default folders' document store outlives every backend; at the end of the process it is
    // closed too, so that a clean end leaves every store whole in its file (no -wal, no -shm).
    if (overDefaults) docstore::DocumentStore::closeDefault();
}

const DeploymentSettings& Backend::loadSettings() {
    const QString path = _options.paths.config(QString::fromLatin1(DeploymentSettings::kFileName));
    _settings = DeploymentSettings::load(path);
    if (!_options.geminiApiKey.isEmpty()) _settings.geminiApiKey = _options.geminiApiKey;
    if (!_settingsTemplatePlanned && !QFile::exists(path)) {
        _settingsTemplatePlanned = true;
        QPointer<Backend> self(this);
        auto writeTemplate = [self, path] {
            if (!self) return;
            if (!self->_templateWriter) {
                self->_templateWriter = std::make_unique<QThreadPool>();
                self->_templateWriter->setMaxThreadCount(1);
                self->_templateWriter->setExpiryTimeout(0);
            }
            // The disk's flush is not the UI thread's to wait for.
            self->_templateWriter->start([path] { DeploymentSettings::writeTemplate(path); });
        };
        if (_options.laterSchedule) _options.laterSchedule(kSettingsTemplateDelayMs, std::move(writeTemplate));
        else QTimer::singleShot(kSettingsTemplateDelayMs, this, std::move(writeTemplate));
    }
    return _settings;
}

void Backend::waitForSettingsTemplate() {
    if (_templateWriter) _templateWriter->waitForDone();
}

Outbox& Backend::outbox() {
    if (!_outbox) _outbox = std::make_unique<Outbox>(_options.paths.data(u"outbox.log"_s), *_options.clock);
    return *_outbox;
}

AuthService& Backend::auth() {
    if (!_auth) {
        _auth = std::make_unique<AuthService>(_options.paths.data(u"accounts.sqlite"_s), *_options.clock, outbox());
        QObject::connect(_auth.get(), &AuthService::signInEnded, _auth.get(),
                         [this](const QString& uid, const QString& session) { endSessionRecord(documentStore(), uid, session); });
        // The reset mail links to the loopback server's page, which the storage service runs.
        _auth->setResetLinkMaker([this](const QString& code) {
            storage::DownloadServer& server = storage().server();
            if (!server.start()) return QString();
            QUrlQuery query;
            query.addQueryItem(u"code"_s, QString::fromLatin1(QUrl::toPercentEncoding(code)));
            return server.pageUrl(QString::fromLatin1(kPasswordResetPagePath), query);
        });
    }
    return *_auth;
}

HealthCheck& Backend::startHealthChecks() {
    if (!_health) {
        _health = std::make_unique<HealthCheck>(*this, _options.healthSchedule);
        _health->start();
    }
    return *_health;
}

storage::StorageService& Backend::storage() {
    if (!_storage) {
        _storage = std::make_unique<storage::StorageService>(_options.paths.dataDir, _settings.firebase.storageBucket,
                                                             *_options.clock, _options.storagePort,
                                                             _options.uploadChunkBytes, std::move(_heldStoragePort),
                                                             _options.publicStorage
                                                                 ? std::optional<PublicAccess>(*_options.publicStorage)
                                                                 : std::nullopt);
        _storage->server().setPage(QString::fromLatin1(kPasswordResetPagePath),
                                   passwordResetPage([this]() -> AuthService& { return auth(); }));
        // The styles' pictures are served from the bucket from the first moment it answers.
        try {
            StyleSamples::publish(documentStore(), *_storage);
        } catch (const std::exception& e) {
            qWarning("The picture styles' samples could not be served: %s", e.what());
        }
        try {
            StockMedia::publish(*_storage);
        } catch (const std::exception& e) {
            qWarning("The stock media could not be served: %s", e.what());
        }
    }
    return *_storage;
}

presence::RealtimeDatabase& Backend::database() {
    if (!_database) _database = std::make_unique<presence::RealtimeDatabase>(_options.paths.dataDir, *_options.clock);
    return *_database;
}

messaging::MessagingService& Backend::messaging() {
    if (!_messaging) {
        _messaging = std::make_unique<messaging::MessagingService>(_options.paths.dataDir, *_options.clock);
        Q_EMIT messagingOpened(_messaging.get());
    }
    return *_messaging;
}

analytics::AnalyticsLog& Backend::analytics() {
    if (!_analytics)
        _analytics = std::make_unique<analytics::AnalyticsLog>(_options.paths.data(u"analytics.jsonl"_s), *_options.clock);
    return *_analytics;
}

QNetworkAccessManager& Backend::network() {
    if (!_network) _network = std::make_unique<QNetworkAccessManager>();
    return *_network;
}

ai::GeminiClient Backend::gemini() { return ai::GeminiClient(_settings.geminiEndpoint, _settings.geminiApiKey, &network()); }

docstore::DocumentStore& Backend::documentStore() {
    // Over the default folders this is the process's shared store; over other folders (tests,
    // tools) a store of its own, put in the shared one's place while this backend lives, so the
    // database bridge and the functions always see the same documents.
    docstore::DocumentStore* store = nullptr;
    if (_options.paths.dataDir == DataPaths::defaults().dataDir) {
        store = &docstore::DocumentStore::shared();
    } else {
        if (!_documents) {
            _documents = std::make_unique<docstore::DocumentStore>();
            _documents->open(_options.paths.data(u"docstore.sqlite"_s));
        }
        docstore::DocumentStore::setShared(_documents.get());  // again after a replaced backend let go of it
        store = _documents.get();
    }
    if (_checkedStore != store) {
        // A message's media fields take from a client only what this storage serves.
        store->setStoredUrlCheck([this](const QString& url) {
            try {
                return storage().server().objectFor(url).has_value();
            } catch (const std::exception&) {
                return false;
            }
        });
        _checkedStore = store;
    }
    return *store;
}

docstore::AuthContext Backend::authContext() { return deviceSeat().authContext(); }

Seat& Backend::deviceSeat() {
    if (!_deviceSeat) _deviceSeat = std::make_unique<Seat>(auth());
    return *_deviceSeat;
}

QString Backend::downloadUrlPrefix() {
    if (_storage || _shutDown || _options.publicStorage) return storage().server().urlPrefix();
    if (!_heldStoragePort) {
        const quint16 wanted =
            _options.storagePort ? _options.storagePort : storage::BlobStore::rememberedPortIn(_options.paths.dataDir);
        _heldStoragePort = std::make_unique<storage::PortReservation>(wanted);
    }
    // No port could be held: the storage comes up now, and its server says where it listens.
    if (!_heldStoragePort->isValid()) return storage().server().urlPrefix();
    return storage::DownloadServer::urlPrefixFor(_heldStoragePort->port(), _settings.firebase.storageBucket);
}

void Backend::shutdown() {
    if (_shutDown) return;
    _shutDown = true;
    _health.reset();
    if (_database) _database->disconnect();
    if (_storage) _storage->server().stop();
    _heldStoragePort.reset();
}

}  // namespace backend
