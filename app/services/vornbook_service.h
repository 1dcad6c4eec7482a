// Hands the signed-in member over to the notebook web application: a custom sign-in token from the
// backend, kept for under 50 minutes for the account it was fetched for, opened in the system's
// browser in the notebook's address.
#pragma once

#include "app/services/vornbook_token_cache.h"

#include <QCoroTask>
#include <QUrl>

class QWidget;

class VornBookService {
public:
    // Opens the notebook for the signed-in member, reporting progress and outcome in toasts on
    // context's window; a guest (or nobody) is sent to sign in instead.
    static QCoro::Task<> open(QWidget* context);
    // Fills the cache quietly (one fetch at a time); never reports anything to the user.
    static QCoro::Task<> prefetchToken();

    // The process's token cache.
    static VornBookTokenCache& cache();
    // The notebook's address from the deployment settings ("https://" is assumed when the setting
    // names a host only). Throws when the deployment names none.
    static QCoro::Task<QUrl> notebookHost();

    // Whether the notebook is offered at all: only a deployment that names its address has one, so
    // without it the side bar shows no notebook entry (and fetches no token for it). Known once
    // learnAvailability() has asked the deployment settings, which the start does before the first
    // page; false until then.
    static bool isOffered();
    static QCoro::Task<> learnAvailability();
};
