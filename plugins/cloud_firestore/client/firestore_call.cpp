/*
 * Sends one method call to the database host through the database codec and turns channel failures
 * into FirestoreException. A platform error keeps its code and message, and a host with no handler
 * becomes an unavailable error.
 */
#include "plugins/cloud_firestore/client/firestore_call.h"

#include "engine/method_channel.h"
#include "plugins/cloud_firestore/client/firestore_exception.h"
#include "plugins/cloud_firestore/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::cloud_firestore {

QCoro::Task<QVariant> call(QString method, QVariant arguments) {
    engine::BinaryMessenger* messenger = engine::appMessenger();
    // With no messenger, this throws before any channel is built.
    if (!messenger) throw FirestoreException(kUnavailable, u"The document database is not connected"_s);
    const engine::MethodChannel channel(messenger, QString::fromLatin1(kChannel), &codec());
    // The failure is recorded inside the handlers and thrown once the try block has finished.
    std::optional<FirestoreException> failure;
    QVariant result;
    try {
        result = co_await channel.invoke(method, arguments);
    } catch (const engine::PlatformException& e) {
        failure.emplace(e.code, e.message);
    } catch (const engine::MissingPluginException&) {
        failure.emplace(kUnavailable, u"The document database does not answer"_s);
    }
    if (failure) throw *failure;
    co_return result;
}

}  // namespace plugins::cloud_firestore
