// The operator's commands as requests and answers, apart from where they run: the command line runs
// them on a data folder that no program is using (admin_command), and a running server can run the
// same requests on its own open stores, handed in as Services.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace docstore {
class DocumentStore;
}
namespace backend {
class AuthService;
namespace messaging {
class MessagingService;
}
}  // namespace backend

namespace server::admin {

struct AdminRequest {
    enum class Command { ReviewList, ReviewAccept, ReviewDecline, MfaEnrol, MfaRemove, Help };
    Command command = Command::Help;
    QString id;     // review accept / decline
    QString note;   // review accept / decline, optional
    QString email;  // mfa
    QString phone;  // mfa enrol
};

struct AdminAnswer {
    int status = 0;  // the process's exit status: 0 done, 1 refused or failed, 2 not understood
    QString out;     // what was done (stdout)
    QString err;     // why not (stderr)
};

// The stores a request works on, opened only when a request needs them.
struct Services {
    // The document store, or null when the folder has none yet (no conversation was ever stored).
    std::function<docstore::DocumentStore*()> documents;
    std::function<backend::messaging::MessagingService&()> push;
    std::function<backend::AuthService&()> accounts;
};

// The command's words after "admin" (and after the data-folder option): a request, or the usage error.
std::variant<AdminRequest, AdminAnswer> parseRequest(const QStringList& words);
AdminAnswer runRequest(const AdminRequest& request, const Services& services);

QString usage();

}  // namespace server::admin
