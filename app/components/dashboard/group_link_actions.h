// Steps the group dialogs share: putting a link on the clipboard and saying so.
#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace group_links {

// Copies link; on success a success toast with the text of toastKey, and the dialog holding `inside`
// closes when closeAfter. A clipboard failure shows an error toast and keeps the dialog.
QCoro::Task<> copyLink(QWidget* inside, QString link, QString toastKey, bool closeAfter);

}  // namespace group_links
