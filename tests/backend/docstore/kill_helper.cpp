// Opens a store, commits one document and then kills its own process without any clean-up, as
// a crash or kill -9 would.
#include "docstore/document_store.h"

#include <QCoreApplication>
#include <csignal>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) return 2;
    docstore::DocumentStore store;
    store.open(QString::fromLocal8Bit(argv[1]));
    store.commit(docstore::AuthContext::admin(),
                 {docstore::Write::set(QString::fromLocal8Bit(argv[2]), {{u"value"_s, QString::fromLocal8Bit(argv[3])}})});
    std::raise(SIGKILL);
    return 1;
}
