/*
 * Registers each platform-service bridge with the engine's plugin registry. The two-argument
 * overload first asks linkToServer whether the settings name a server. If they do, the registrar
 * names the server bridges go into served(), and add() skips them, so those come only from the
 * server. Media and printing bridges go through two LazyBridgeModule objects that get their
 * channel names up front. Every other bridge is compiled in and registered directly through its
 * static registerWithRegistrar.
 */
#include "host/register_generated_plugins.h"

#include "backend/messaging/messaging_service.h"
#include "backend/runtime/backend.h"
#include "engine/plugin_registry.h"
#include "server/client/remote_link.h"
#include "server/client/remote_uploads.h"
#include "host/lazy_bridge_module.h"
#include "plugins/deep_links/host/deep_links_plugin.h"
#include "plugins/deep_links/protocol.h"
#include "plugins/audio_player/protocol.h"
#include "plugins/cloud_firestore/host/cloud_firestore_plugin.h"
#include "plugins/cloud_firestore/protocol.h"
#include "plugins/cloud_functions/host/cloud_functions_plugin.h"
#include "plugins/cloud_functions/protocol.h"
#include "plugins/device_info/host/device_info_plugin.h"
#include "plugins/device_info/protocol.h"
#include "plugins/file_selector/host/file_selector_plugin.h"
#include "plugins/file_selector/protocol.h"
#include "plugins/image_picker/protocol.h"
#include "plugins/firebase_ai/host/firebase_ai_plugin.h"
#include "plugins/firebase_ai/protocol.h"
#include "plugins/analytics/host/analytics_plugin.h"
#include "plugins/analytics/protocol.h"
#include "plugins/app_check/host/app_check_plugin.h"
#include "plugins/app_check/protocol.h"
#include "plugins/auth/host/auth_plugin.h"
#include "plugins/auth/protocol.h"
#include "plugins/firebase_core/host/firebase_core_plugin.h"
#include "plugins/firebase_core/protocol.h"
#include "plugins/realtime_database/host/realtime_database_plugin.h"
#include "plugins/realtime_database/protocol.h"
#include "plugins/messaging/host/messaging_plugin.h"
#include "plugins/messaging/protocol.h"
#include "plugins/storage/host/storage_plugin.h"
#include "plugins/storage/protocol.h"
#include "plugins/photos/host/photos_plugin.h"
#include "plugins/photos/protocol.h"
#include "plugins/google_sign_in/host/google_sign_in_plugin.h"
#include "plugins/google_sign_in/protocol.h"
#include "plugins/clipboard/host/clipboard_plugin.h"
#include "plugins/clipboard/protocol.h"
#include "plugins/pdf_printing/protocol.h"
#include "plugins/microphone/protocol.h"
#include "plugins/share_sheet/host/share_sheet_plugin.h"
#include "plugins/share_sheet/protocol.h"
#include "plugins/preferences/host/preferences_plugin.h"
#include "plugins/preferences/protocol.h"
#include "plugins/apple_sign_in/host/apple_sign_in_plugin.h"
#include "plugins/apple_sign_in/protocol.h"
#include "plugins/speech/protocol.h"
#include "plugins/sql_database/host/sql_database_plugin.h"
#include "plugins/sql_database/protocol.h"
#include "plugins/url_launcher/host/url_launcher_plugin.h"
#include "plugins/url_launcher/protocol.h"
#include "plugins/video_player/protocol.h"
#include "plugins/web_view/host/web_view_plugin.h"
#include "plugins/web_view/protocol.h"
#include "plugins/speech/host/speech_decoder.h"

#include <QCoreApplication>
#include <QSslConfiguration>

using namespace Qt::StringLiterals;

namespace {
// The bridges a server stands for when one serves (none otherwise).
QStringList& served() {
    // Function-local static, so the list stays alive between calls; RegisterGeneratedPlugins
    // overwrites it on every call before any add().
    static QStringList names;
    return names;
}
// Plugin must provide a static registerWithRegistrar. A skipped bridge gets no registrar at all,
// so nothing local answers its channels.
template <typename Plugin>
void add(engine::PluginRegistry* registry, const char* registrarName) {
    if (served().contains(QLatin1StringView(registrarName))) return;
    Plugin::registerWithRegistrar(registry->registrarForPlugin(QString::fromLatin1(registrarName)));
}
// With a server in the settings, the bridges of the backend services are that server's, reached over
// one connection; the others stay here.
server::RemoteLink* linkToServer(engine::PluginRegistry* registry) {
    // Returns null, and so leaves every bridge local, unless the deployment setting equals kServer
    // exactly.
    backend::Backend& local = backend::Backend::shared();
    const backend::DeploymentSettings& settings = local.settings();
    if (settings.backend != QLatin1StringView(backend::DeploymentSettings::kServer)) return nullptr;
    // The registrar under kServerLinkName is created before the link. Its messenger carries the
    // link's traffic, and the link itself is named after it so MainWindow can find it with
    // findChild.
    engine::PluginRegistrar* registrar = registry->registrarForPlugin(QString::fromLatin1(kServerLinkName));
    // Done before the credential path below is taken from the data paths.
    local.paths().ensure();
    // The server's download and live-voice addresses carry its certificate too: whatever in this
    // program opens them trusts what its link trusts.
    if (!settings.serverCaFile.isEmpty()) {
        // Changes the process-wide default: the configuration is copied, the file's CA
        // certificates are added, and the copy is set back. Every TLS connection that uses the
        // default configuration from then on trusts them, not only the link's.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(settings.serverCaFile);
        QSslConfiguration::setDefaultConfiguration(tls);
    }
    server::RemoteLink::Options options;
    options.url = QUrl(settings.serverUrl);
    options.caFile = settings.serverCaFile;
    // The link keeps its session in this file under the backend's data paths.
    options.credentialPath = local.paths().data(u"server_session"_s);
    options.host = registrar->messenger();
    // Push messages for this person are delivered by the program's own messaging, as if sent here.
    options.onPush = [](const QVariantMap& message) { backend::Backend::shared().messaging().accept(message); };
    auto* link = new server::RemoteLink(std::move(options), registrar);
    link->setObjectName(QString::fromLatin1(kServerLinkName));
    // Started only after its options are moved in and its object name is set.
    link->start();
    // Not kept in a variable: the link is passed as its last argument.
    new server::RemoteUploads(link, registrar->messenger(), link);
    // A non-null result is what makes RegisterGeneratedPlugins fill served().
    return link;
}
// Turns the channel constants into a QStringList with fromLatin1, so those constants are read as
// Latin-1.
QStringList channels(std::initializer_list<const char*> names) {
    QStringList list;
    for (const char* name : names) list << QString::fromLatin1(name);
    return list;
}
}  // namespace

void RegisterGeneratedPlugins(engine::PluginRegistry* registry) {
    // Looks for the bridge modules in the directories LazyBridgeModule::searchDirs derives from
    // the executable's own directory.
    RegisterGeneratedPlugins(registry, LazyBridgeModule::searchDirs(QCoreApplication::applicationDirPath()));
}

// The order matters to nobody's correctness but is kept fixed, so every start registers alike. Sound,
// video, camera, microphone and speech (Qt Multimedia) and PDF printing (Qt Pdf, Qt Print Support) are
// in modules opened at their first message, so a start maps none of those libraries.
void RegisterGeneratedPlugins(engine::PluginRegistry* registry, const QStringList& moduleDirs) {
    // Must run before the first add(). Without a server the list is emptied, so a second call
    // after a server run registers everything locally again.
    served() = linkToServer(registry) ? server::wire::bridgedRegistrars() : QStringList();
    // Only the media module is handed a host, holding the speech decoder singleton; the printing
    // module gets an empty one.
    bridge_module::Host media;
    media.speechDecoder = &plugins::speech::SpeechDecoder::instance();
    auto* mediaModule = new LazyBridgeModule(u"libVornixMedia.so"_s, moduleDirs, media);
    auto* printingModule = new LazyBridgeModule(u"libVornixPrinting.so"_s, moduleDirs, {});
    add<plugins::deep_links::DeepLinksPlugin>(registry, plugins::deep_links::kRegistrarName);
    // Unlike add(), addBridge is not checked against served(), so the media and printing bridges
    // register here whether or not a server is in use.
    mediaModule->addBridge(registry, plugins::audio_player::kRegistrarName, channels({plugins::audio_player::kChannel}));
    add<plugins::cloud_firestore::CloudFirestorePlugin>(registry, plugins::cloud_firestore::kRegistrarName);
    add<plugins::cloud_functions::CloudFunctionsPlugin>(registry, plugins::cloud_functions::kRegistrarName);
    add<plugins::device_info::DeviceInfoPlugin>(registry, plugins::device_info::kRegistrarName);
    add<plugins::file_selector::FileSelectorPlugin>(registry, plugins::file_selector::kRegistrarName);
    mediaModule->addBridge(registry, plugins::image_picker::kRegistrarName, channels({plugins::image_picker::kChannel}));
    add<plugins::firebase_ai::FirebaseAiPlugin>(registry, plugins::firebase_ai::kRegistrarName);
    add<plugins::analytics::AnalyticsPlugin>(registry, plugins::analytics::kRegistrarName);
    add<plugins::app_check::AppCheckPlugin>(registry, plugins::app_check::kRegistrarName);
    add<plugins::auth::AuthPlugin>(registry, plugins::auth::kRegistrarName);
    add<plugins::firebase_core::FirebaseCorePlugin>(registry, plugins::firebase_core::kRegistrarName);
    add<plugins::realtime_database::RealtimeDatabasePlugin>(registry, plugins::realtime_database::kRegistrarName);
    add<plugins::messaging::MessagingPlugin>(registry, plugins::messaging::kRegistrarName);
    add<plugins::storage::StoragePlugin>(registry, plugins::storage::kRegistrarName);
    add<plugins::photos::PhotosPlugin>(registry, plugins::photos::kRegistrarName);
    add<plugins::google_sign_in::GoogleSignInPlugin>(registry, plugins::google_sign_in::kRegistrarName);
    add<plugins::clipboard::ClipboardPlugin>(registry, plugins::clipboard::kRegistrarName);
    printingModule->addBridge(registry, plugins::pdf_printing::kRegistrarName,
                              channels({plugins::pdf_printing::kChannel}));
    // Microphone and speech each carry two channels through the same module.
    mediaModule->addBridge(registry, plugins::microphone::kRegistrarName,
                           channels({plugins::microphone::kChannel, plugins::microphone::kPcmChannel}));
    add<plugins::share_sheet::ShareSheetPlugin>(registry, plugins::share_sheet::kRegistrarName);
    add<plugins::preferences::PreferencesPlugin>(registry, plugins::preferences::kRegistrarName);
    add<plugins::apple_sign_in::AppleSignInPlugin>(registry, plugins::apple_sign_in::kRegistrarName);
    mediaModule->addBridge(registry, plugins::speech::kRegistrarName,
                           channels({plugins::speech::kChannel, plugins::speech::kResultsChannel}));
    add<plugins::sql_database::SqlDatabasePlugin>(registry, plugins::sql_database::kRegistrarName);
    add<plugins::url_launcher::UrlLauncherPlugin>(registry, plugins::url_launcher::kRegistrarName);
    mediaModule->addBridge(registry, plugins::video_player::kRegistrarName, channels({plugins::video_player::kChannel}));
    add<plugins::web_view::WebViewPlugin>(registry, plugins::web_view::kRegistrarName);
}
