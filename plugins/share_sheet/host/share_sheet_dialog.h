// The stand-in for a system share sheet: what is shared, and the actions a desktop offers for it.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

namespace plugins::share_sheet {

struct ShareRequest {
    QString title;
    QString subject;
    QString text;
    QStringList paths;  // absolute local paths of existing files
    // When set, the sheet also offers "Print…": it calls this with itself as the parent of any
    // dialog, and `done` once with whether the document went to a printer or what went wrong.
    std::function<void(QWidget* sheet, std::function<void(bool printed, const QString& problem)> done)> print;
};

class ShareSheetDialog : public QDialog {
    Q_OBJECT
public:
    // Hands a URL (a local file, a mailto: link) to its default application; false when that failed.
    using Opener = std::function<bool(const QUrl&)>;

    ShareSheetDialog(ShareRequest request, Opener opener, QWidget* parent = nullptr);

    // Shows a sheet (window-modal, deleted when closed) and calls `done` once with the action taken.
    static void present(ShareRequest request, Opener opener, QWidget* parent, std::function<void(const QString&)> done);

    // "saved", "copied", "opened", "emailed", "printed", or "dismissed" while none was taken.
    QString action() const { return _action; }
    // The mailto: link the e-mail action opens.
    QUrl mailtoUrl() const;

private:
    void saveCopy();
    void copy();
    void openWithDefault();
    void email();
    void print();
    void finish(QLatin1String action);
    void showProblem(const QString& text);

    ShareRequest _request;
    Opener _opener;
    QString _action;
    QLabel* _problem = nullptr;
};

}  // namespace plugins::share_sheet
