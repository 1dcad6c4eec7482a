#include "server/admin/admin_command.h"

#include "backend/auth/auth_service.h"
#include "backend/auth/outbox.h"
#include "backend/common/clock.h"
#include "backend/common/data_paths.h"
#include "backend/common/instance_lock.h"
#include "backend/messaging/messaging_service.h"
#include "backend/runtime/data_files.h"
#include "docstore/document_store.h"
#include "docstore/error.h"
#include "server/admin/admin_operations.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

using namespace Qt::StringLiterals;

namespace server::admin {
namespace {

void write(std::FILE* to, const QString& text) {
    if (text.isEmpty()) return;
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

AdminAnswer refusedFolder(const QString& why) { return {1, {}, u"vornix-server admin: "_s + why + u'\n'}; }

// The data folder's stores, each opened at its first use and closed with the command.
class FolderServices {
public:
    explicit FolderServices(QString dataDir) : _dir(std::move(dataDir)) {}

    Services services() {
        return {[this] { return documents(); }, [this]() -> backend::messaging::MessagingService& { return push(); },
                [this]() -> backend::AuthService& { return accounts(); }};
    }

private:
    docstore::DocumentStore* documents() {
        const QString file = _dir + u"/docstore.sqlite"_s;
        if (!_documents && QFile::exists(file)) {
            _documents = std::make_unique<docstore::DocumentStore>();
            _documents->open(file);
        }
        return _documents.get();
    }
    backend::messaging::MessagingService& push() {
        if (!_push) _push = std::make_unique<backend::messaging::MessagingService>(_dir, _clock);
        return *_push;
    }
    backend::AuthService& accounts() {
        if (!_accounts) {
            _outbox = std::make_unique<backend::Outbox>(_dir + u"/outbox.log"_s, _clock);
            _accounts = std::make_unique<backend::AuthService>(_dir + u"/accounts.sqlite"_s, _clock, *_outbox);
        }
        return *_accounts;
    }

    QString _dir;
    backend::SystemClock _clock;
    std::unique_ptr<docstore::DocumentStore> _documents;
    std::unique_ptr<backend::messaging::MessagingService> _push;
    std::unique_ptr<backend::Outbox> _outbox;
    std::unique_ptr<backend::AuthService> _accounts;
};

// Runs the request on the folder, which this process holds for the command's whole run.
AdminAnswer runOnFolder(const AdminRequest& request, const QString& dataDir) {
    if (!QFileInfo(dataDir).isDir())
        return refusedFolder(u"there is no data folder at %1 (use --data-dir to name another)."_s.arg(dataDir));
    const backend::InstanceLock lock(dataDir);
    // A running program (the desktop program or the server) holds the folder. The server will take the
    // operator's requests over its own local socket; until then the command waits for the folder.
    if (lock.state() == backend::InstanceLock::State::HeldElsewhere)
        return refusedFolder(u"the data folder %1 is in use by a running program. Stop Vornix (or the server) "
                             u"on that folder, then run the command again."_s.arg(dataDir));
    if (lock.state() != backend::InstanceLock::State::Held)
        return refusedFolder(u"the data folder %1 cannot be locked (is it writable?)."_s.arg(dataDir));
    // The commands read no settings: only the data folder is looked at. A store left by a run that did
    // not end cleanly is read through before anything is written into it.
    const backend::DataPaths paths{dataDir, dataDir, {}};
    std::optional<backend::DataFileProblem> problem = backend::DataFiles::check(paths);
    if (!problem && backend::RunningMark::leftByUncleanRun(paths)) problem = backend::DataFiles::fullCheck(paths);
    if (problem) return refusedFolder(problem->path + u": "_s + problem->problem + u" Nothing was changed."_s);
    FolderServices folder(dataDir);
    try {
        return runRequest(request, folder.services());
    } catch (const docstore::Error& e) {
        return refusedFolder(e.message());
    }
}

}  // namespace

AdminAnswer execute(const QStringList& args) {
    QString dataDir = backend::DataPaths::defaults().dataDir;
    QStringList words;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--data-dir"_s) {
            if (i + 1 >= args.size()) return {2, {}, u"vornix-server admin: --data-dir needs a folder.\n"_s};
            dataDir = args[++i];
        } else if (args[i].startsWith(u"--data-dir="_s)) {
            dataDir = args[i].mid(11);
        } else {
            words.append(args[i]);
        }
    }
    const auto parsed = parseRequest(words);
    if (const auto* refusal = std::get_if<AdminAnswer>(&parsed)) return *refusal;
    const AdminRequest& request = std::get<AdminRequest>(parsed);
    if (request.command == AdminRequest::Command::Help) return runRequest(request, {});
    return runOnFolder(request, QFileInfo(dataDir).absoluteFilePath());
}

int run(const QStringList& args, std::FILE* out, std::FILE* err) {
    const AdminAnswer a = execute(args);
    write(out, a.out);
    write(err, a.err);
    return a.status;
}

}  // namespace server::admin
