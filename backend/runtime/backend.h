// The embedded backend of this process: deployment settings, clock, folders and the services behind
// the bridges, each made on first use. The bridges ask `Backend::shared()` at every call, so a test can
// install a backend over a temporary folder (and install a fresh one to play a restart).
#pragma once

#include "backend/common/clock.h"
#include "backend/common/data_paths.h"
#include "backend/runtime/health_check.h"
#include "backend/settings/deployment_settings.h"
#include "docstore/auth_context.h"

#include <QObject>

#include <memory>

class QNetworkAccessManager;
class QThreadPool;

namespace docstore {
class DocumentStore;
}

namespace backend {

class AuthService;
class Outbox;
struct PublicAccess;
class Seat;
namespace storage {
class PortReservation;
class StorageService;
}
namespace presence {
class RealtimeDatabase;
}
namespace messaging {
class MessagingService;
}
namespace analytics {
class AnalyticsLog;
}
namespace ai {
class GeminiClient;
}

class Backend : public QObject {
    Q_OBJECT
public:
    struct Options {
        DataPaths paths = DataPaths::defaults();
        std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
        // Port of the loopback server for download URLs; 0 = the one remembered from the last run.
        quint16 storagePort = 0;
        // Set on a server: download URLs are served there to other computers (and storagePort unused).
        std::shared_ptr<const PublicAccess> publicStorage;
        // Set on a server: the Gemini key of its configuration, in force over the settings file's
        // whenever that is read.
        QString geminiApiKey;
        // Bytes an upload copies per event-loop turn.
        qint64 uploadChunkBytes = 256 * 1024;
        // How the self-check waits for its next run (empty: a timer on the event loop).
        HealthCheck::Schedule healthSchedule;
        // How work that waits until the first window is up is put off (empty: a timer on the event loop).
        HealthCheck::Schedule laterSchedule;
    };
    // How long after the first reading of the settings their template is written on a first start.
    static constexpr qint64 kSettingsTemplateDelayMs = 2000;

    explicit Backend(Options options);
    ~Backend() override;

    // The process's backend; made with the defaults on first use.
    static Backend& shared();
    // Replaces the process's backend (the old one is shut down first). Returns the new one.
    static Backend& install(std::unique_ptr<Backend> backend);
    // Shuts down and forgets the process's backend (on-disconnect writes are applied).
    static void uninstall();

    const DataPaths& paths() const { return _options.paths; }
    const Clock& clock() const { return *_options.clock; }
    // Reads settings.json. Throws ServiceError when the file is malformed; the last good settings (or
    // the defaults) stay in force. When it is absent the defaults serve, and an owner-only template of
    // them is written kSettingsTemplateDelayMs later, off this thread (never over a file written
    // meanwhile): a first start creates no file before its first window.
    const DeploymentSettings& loadSettings();
    // Waits until a template being written is on disk (tests; the backend's end waits too).
    void waitForSettingsTemplate();
    const DeploymentSettings& settings() const { return _settings; }
    // Settings given by a test or tool instead of the file.
    void setSettings(DeploymentSettings settings) { _settings = std::move(settings); }

    Outbox& outbox();
    AuthService& auth();
    // The seat of this device's signed-in user (the bridges' seat in the program).
    Seat& deviceSeat();
    storage::StorageService& storage();
    // What every download URL of the bucket starts with ("http://127.0.0.1:<port>/v0/b/<bucket>/o/"),
    // known without bringing up the storage: until it comes up, the port its server will listen on
    // is held (already listening, so nobody else can take it), and the server then answers on it.
    QString downloadUrlPrefix();
    presence::RealtimeDatabase& database();
    messaging::MessagingService& messaging();
    // The messaging service if something has opened it, else null (nothing is opened).
    messaging::MessagingService* openedMessaging() const { return _messaging.get(); }
    analytics::AnalyticsLog& analytics();
    QNetworkAccessManager& network();
    // A Gemini client with the current settings (not configured without a key).
    ai::GeminiClient gemini();
    // The document store (…/vornix/docstore.sqlite): docstore::DocumentStore::shared(), which the
    // Firestore bridge uses too, so the functions' writes reach its listeners.
    docstore::DocumentStore& documentStore();
    // Who the document store's access rules see: the signed-in user of this device, or nobody.
    docstore::AuthContext authContext();

    // The self-check behind the service status: runs now and every ten minutes from the first call
    // (the application's start). Idempotent.
    HealthCheck& startHealthChecks();

    // Ends the process's connection: applies on-disconnect writes and stops servers. Idempotent.
    void shutdown();

Q_SIGNALS:
    // The messaging service has just been opened (by its first use), before that use goes on.
    void messagingOpened(backend::messaging::MessagingService* service);

private:
    Options _options;
    DeploymentSettings _settings = DeploymentSettings::defaults();
    std::unique_ptr<Outbox> _outbox;
    std::unique_ptr<AuthService> _auth;
    std::unique_ptr<Seat> _deviceSeat;
    std::unique_ptr<storage::StorageService> _storage;
    std::unique_ptr<storage::PortReservation> _heldStoragePort;  // until the storage comes up
    std::unique_ptr<presence::RealtimeDatabase> _database;
    std::unique_ptr<messaging::MessagingService> _messaging;
    std::unique_ptr<analytics::AnalyticsLog> _analytics;
    std::unique_ptr<QNetworkAccessManager> _network;
    std::unique_ptr<docstore::DocumentStore> _documents;
    // The store this backend told which URLs its storage serves (cleared when the backend goes).
    docstore::DocumentStore* _checkedStore = nullptr;
    std::unique_ptr<HealthCheck> _health;
    bool _settingsTemplatePlanned = false;
    std::unique_ptr<QThreadPool> _templateWriter;
    bool _shutDown = false;
};

}  // namespace backend
