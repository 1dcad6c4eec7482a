// The self-check behind the service status: a passing check stamps Analytics/Vornix.checkedAt with the
// backend's time, one runs every ten minutes, and a check that finds a broken part keeps the last
// good time.
#include "backend/runtime/health_check.h"
#include "backend/storage/blob_store.h"
#include "backend/storage/download_server.h"
#include "backend/storage/storage_service.h"
#include "docstore/document_store.h"
#include "docstore/timestamp.h"
#include "tests/backend/support/backend_fixture.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

using backend::HealthCheck;

class HealthChecks : public testing_support::BackendFixture {
protected:
    // The schedule the check asked for: the delay and the run it wants then.
    struct Pending {
        qint64 ms = 0;
        std::function<void()> fn;
    };
    QList<Pending> pending;
    HealthCheck::Schedule schedule() {
        return [this](qint64 ms, std::function<void()> fn) { pending.append({ms, std::move(fn)}); };
    }
    // Moves the backend's clock by the asked delay and runs the next check.
    void fireNext() {
        ASSERT_FALSE(pending.isEmpty());
        const Pending next = pending.takeFirst();
        clock().advance(next.ms);
        next.fn();
    }
    std::optional<QDateTime> checkedAt() {
        const auto doc = backend().documentStore().get(docstore::AuthContext::admin(), u"Analytics/Vornix"_s);
        if (!doc.exists) return std::nullopt;
        return doc.data.value(u"checkedAt"_s).value<docstore::Timestamp>().toDateTime();
    }
};
// The first check comes shortly after start, not before the first window: until then neither the
// storage nor its download server is brought up.
TEST_F(HealthChecks, StampsTheTimeShortlyAfterStartAndEveryTenMinutes) {
    HealthCheck check(backend(), schedule());
    const QDateTime start = clock().now();
    check.start();
    EXPECT_FALSE(checkedAt().has_value());
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.first().ms, HealthCheck::kFirstRunDelayMs);
    const QString storageFile = root() + u"/data/storage.sqlite"_s;
    EXPECT_FALSE(QFile::exists(storageFile)) << "the storage was brought up before the first check";
    fireNext();
    ASSERT_TRUE(checkedAt().has_value()) << check.lastFailure().toStdString();
    EXPECT_EQ(checkedAt()->toMSecsSinceEpoch(), start.addMSecs(HealthCheck::kFirstRunDelayMs).toMSecsSinceEpoch());
    EXPECT_TRUE(QFile::exists(storageFile));
    EXPECT_TRUE(backend().storage().server().isListening());
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.first().ms, 10 * 60 * 1000);
    fireNext();
    EXPECT_EQ(checkedAt()->toMSecsSinceEpoch(), start.addMSecs(HealthCheck::kFirstRunDelayMs + 600'000).toMSecsSinceEpoch());
    EXPECT_EQ(pending.size(), 1) << "the next run is scheduled";
    check.start();
    EXPECT_EQ(pending.size(), 1) << "starting twice schedules no second chain";
}

struct Breakage {
    const char* name;
    std::function<void(backend::Backend&)> breakIt;
    const char* failure;
};
void PrintTo(const Breakage& b, std::ostream* os) { *os << b.name; }
class BrokenParts : public HealthChecks, public ::testing::WithParamInterface<Breakage> {};

TEST_P(BrokenParts, AFailedCheckKeepsTheLastGoodTime) {
    HealthCheck check(backend(), schedule());
    check.start();
    fireNext();
    const auto good = checkedAt();
    ASSERT_TRUE(good.has_value());
    GetParam().breakIt(backend());
    fireNext();
    EXPECT_EQ(checkedAt(), good);
    EXPECT_TRUE(check.lastFailure().contains(QString::fromLatin1(GetParam().failure))) << check.lastFailure().toStdString();
    EXPECT_EQ(pending.size(), 1) << "a failure does not end the checks";
}

INSTANTIATE_TEST_SUITE_P(
    Parts, BrokenParts,
    ::testing::Values(Breakage{"DownloadServerStopped", [](backend::Backend& b) { b.storage().server().stop(); }, "download server"},
                      Breakage{"BlobFolderGone",
                               [](backend::Backend& b) {
                                   // A plain file where the folder was: no temporary file can be made in it.
                                   const QString dir = b.storage().blobs().blobDir();
                                   QDir(dir).removeRecursively();
                                   QFile stone(dir);
                                   ASSERT_TRUE(stone.open(QIODevice::WriteOnly));
                               },
                               "blob folder"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
