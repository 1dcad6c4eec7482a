#include "app/main.h"

#include "app/vornix.h"
#include "engine/abi_messenger.h"
#include "plugins/firebase_core/client/firebase_core_client.h"

#include <QCoroTask>
#include <QDebug>
#include <QLayout>
#include <QPointer>
#include <QWidget>

namespace {
std::unique_ptr<engine::AbiMessenger> g_messenger;
QPointer<QWidget> g_root;

QCoro::Task<> initializeFirebase() {
    try {
        co_await plugins::firebase_core::channel().invoke(QStringLiteral("initializeApp"));
    } catch (const std::exception& e) {
        // Start-up goes on without the backend; every later call reports its own failure.
        qDebug().noquote() << "Firebase.initializeApp error: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> runApplication(QWidget* hostView) {
    co_await initializeFirebase();
    if (!hostView) co_return;
    g_root = new Vornix(hostView);
    if (hostView->layout()) hostView->layout()->addWidget(g_root);
    g_root->show();
}
}  // namespace

int vornixAppMain(const VxEngineApi* api) {
    if (!api || api->abi_version != VX_ABI_VERSION || api->struct_size < sizeof(VxEngineApi)) return 2;
    g_messenger = std::make_unique<engine::AbiMessenger>(api);
    engine::setAppMessenger(g_messenger.get());
    runApplication(static_cast<QWidget*>(api->host_view));
    return 0;
}

void vornixAppShutdown() {
    delete g_root.data();
    engine::setAppMessenger(nullptr);
    g_messenger.reset();
}
