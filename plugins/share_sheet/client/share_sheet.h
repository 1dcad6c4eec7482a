// The application's share sheet: files or a text handed to the user's choice of action.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace plugins::share_sheet {

struct ShareContent {
    QString title;      // the sheet's heading; "Share" when empty
    QString subject;    // e.g. an e-mail's subject
    QString text;
    QStringList paths;  // absolute local paths
};

class ShareSheet {
public:
    // Shows the sheet and answers what the user did: "saved", "copied", "opened", "emailed" or
    // "dismissed". Nothing to share, or a missing file, throws engine::PlatformException.
    static QCoro::Task<QString> share(ShareContent content);
};

}  // namespace plugins::share_sheet
