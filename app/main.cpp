/*
 * Connects the application library to the engine. vornixAppMain checks the engine's table, then
 * installs the messenger, the sign-in and profile sources and the feature hooks. It then starts an
 * asynchronous start-up that brings up the backend, reloads the saved user, asks VornBookService
 * for its availability and places the root window. vornixAppShutdown undoes this, clearing each
 * installed pointer before the object it points at is destroyed.
 */
#include "app/main.h"

#include "app/components/chat/read_aloud_action.h"
#include "app/components/dashboard/group_chat_header_menu.h"
#include "app/components/dashboard/share_chat.h"
#include "app/components/language/language_picker.h"
#include "app/providers/firebase_auth_state_source.h"
#include "app/providers/firestore_user_doc_source.h"
#include "app/services/auth_service.h"
#include "app/services/fcm_service.h"
#include "app/services/gemini_live_service.h"
#include "app/services/storage_service.h"
#include "app/services/vornbook_service.h"
#include "kit/async/task.h"
#include "kit/router/freed_memory.h"
#include "app/vornix.h"
#include "engine/abi_messenger.h"
#include "pages/chat/service_conversation_gateway.h"
#include "services/storage_chat_uploader.h"
#include "plugins/firebase_core/client/firebase_core_client.h"

#include <QCoroTask>
#include <QDebug>
#include <QPointer>
#include <QWidget>

namespace {
std::unique_ptr<engine::AbiMessenger> g_messenger;
// A guarded pointer, so shutdown deletes nothing when the window is already gone.
QPointer<QWidget> g_root;
// The providers read the sign-in state and the profile from the platform clients.
std::unique_ptr<FirebaseAuthStateSource> g_authState;
std::unique_ptr<FirestoreUserDocSource> g_userDoc;

QCoro::Task<> initializeFirebase() {
    try {
        const QString method = QStringLiteral("initializeApp");
        co_await plugins::firebase_core::channel().invoke(method);
    } catch (const std::exception& e) {
        // Start-up goes on without the backend; every later call reports its own failure.
        qDebug().noquote() << "Firebase.initializeApp error: " + QString::fromUtf8(e.what());
    }
}

// The account signed in on this device when the program last ran, known before anything asks for it.
QCoro::Task<> restoreSignedInUser() {
    try {
        co_await AuthService::auth().reload();
    } catch (const std::exception& e) {
        qDebug().noquote() << "AuthService: could not read the signed-in user: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> runApplication(QWidget* hostView) {
    // Each step waits for the one before: the backend is initialized before the saved user is
    // reloaded, and a failure in either is logged, not thrown.
    co_await initializeFirebase();
    co_await restoreSignedInUser();
    co_await VornBookService::learnAvailability();
    // Without a host view the services are still prepared, but no window is placed.
    if (!hostView) co_return;
    g_root = Vornix::placeIn(hostView);
    // Which media addresses are this installation's own (the only ones a message's media loads from).
    kit::detach(StorageService::learnDownloadUrlPrefix());
}
}  // namespace

int vornixAppMain(const VxEngineApi* api) {
    // Returns 2 for a missing table, another ABI version, or a table shorter than this build's
    // VxEngineApi.
    if (!api || api->abi_version != VX_ABI_VERSION || api->struct_size < sizeof(VxEngineApi)) return 2;
    kit::keepLargeBlocksOutOfTheHeap();
    g_messenger = std::make_unique<engine::AbiMessenger>(api);
    engine::setAppMessenger(g_messenger.get());
    g_authState = std::make_unique<FirebaseAuthStateSource>();
    g_userDoc = std::make_unique<FirestoreUserDocSource>();
    setAuthStateSource(g_authState.get());
    setUserDocSource(g_userDoc.get());
    ServiceConversationGateway::install();
    StorageChatUploader::install();
    GroupChatHeaderMenu::install();
    ShareChat::install();
    LanguagePicker::install();
    ReadAloudAction::install();
    // The start-up task is not awaited; the function returns 0 while it may still be running.
    runApplication(static_cast<QWidget*>(api->host_view));
    return 0;
}

void vornixAppShutdown() {
    // The window goes first. The hooks and sources are unset before the objects they point at are
    // reset, and the messenger is unset before it is destroyed.
    delete g_root.data();
    setConversationGateway(nullptr);
    setChatUploader(nullptr);
    setAuthStateSource(nullptr);
    setUserDocSource(nullptr);
    g_authState.reset();
    g_userDoc.reset();
    AuthService::releaseClient();
    FCMService::releaseClient();
    GeminiLiveService::instance().releaseClient();
    engine::setAppMessenger(nullptr);
    g_messenger.reset();
}
