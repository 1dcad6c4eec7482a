// chat_services_bench: opening a thread of 1,000 stored messages on the application's real services:
// the message query goes over the database channel to the embedded backend's store, as in the
// running program.
#include "bench/bench_main.h"
#include "bench/service_environment.h"
#include "bench/signed_in_app.h"
#include "app/providers/firebase_auth_state_source.h"
#include "app/providers/firestore_user_doc_source.h"
#include "app/providers/providers.h"
#include "bench/chat/open_thread_timing.h"
#include "docstore/document_store.h"
#include "docstore/timestamp.h"
#include "kit/state/provider_container.h"
#include "pages/chat/chat_message_list.h"
#include "pages/chat/service_conversation_gateway.h"
#include "pages/chat/thread_details.h"
#include "pages/chat/thread_details_state.h"
#include "services/auth_service.h"
#include "tests/app/core/app_test_support.h"
#include "tests/support/await.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using Environment = bench::ServiceEnvironment;

void BM_OpenThreadOf1000OnServices(benchmark::State& state) {
    // The environment sits outside the inner block, so the signed-in app is destroyed first and
    // the backend outlives it.
    Environment env;
    {
        bench::SignedInApp app;
        const QString& uid = app.uid;
        // Seeding goes straight to the backend's store under the admin context, not over the
        // database channel; only the timed opening uses the services.
        docstore::DocumentStore& store = env.backend().documentStore();
        const auto admin = docstore::AuthContext::admin();
        store.commit(admin, {docstore::Write::set(u"users/%1/threads/t1"_s.arg(uid),
                                                  {{u"id"_s, u"t1"_s}, {u"userId"_s, uid}, {u"title"_s, u"Long"_s},
                                                   {u"members"_s, QVariantList{uid}}})});
        QList<docstore::Write> writes;
        // Even i are the user's questions and odd i the other sender's answers, 500 of each;
        // createdAt values are one second apart.
        for (int i = 0; i < 1000; ++i) {
            const bool mine = i % 2 == 0;
            // The id is padded to four digits (m0000 to m0999), so the ids sort as strings in
            // numeric order.
            writes.append(docstore::Write::set(
                u"users/%1/threads/t1/chats/m%2"_s.arg(uid).arg(i, 4, 10, QChar(u'0')),
                {{u"text"_s, mine ? u"Question %1"_s.arg(i) : u"Answer **%1** with some words to wrap."_s.arg(i)},
                 {u"sender"_s, mine ? uid : u"Vornix"_s},
                 {u"threadId"_s, u"t1"_s},
                 {u"status"_s, u"completed"_s},
                 {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1700000000000 + i * 1000))}}));
            // Writes are committed 400 at a time: commits happen at 400 and 800, and the last 200
            // go in the commit after the loop.
            if (writes.size() == 400) {
                store.commit(admin, writes);
                writes.clear();
            }
        }
        store.commit(admin, writes);
        // Waiting for the auth state here keeps sign-in out of the measured iterations.
        bench::SignedInApp::awaitAuthState();

        // Each iteration builds a fresh page and sets its own time from page creation to first
        // frame.
        for (auto _ : state) bench_chat::timeOpeningThread(state);
    }
}
// With manual time, only the times that timeOpeningThread sets are reported, over five openings.
BENCHMARK(BM_OpenThreadOf1000OnServices)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// QApplication is needed here because the timed opening creates and paints widgets.
int main(int argc, char** argv) { return bench::runInPrivateHome<QApplication>(argc, argv); }
