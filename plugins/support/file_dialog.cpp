/*
 * Builds and shows file dialogs that do not block the event loop. makeFileDialog creates a dialog,
 * showFileDialog opens it and reports the chosen paths through a callback, and nameFilter builds
 * the filter text the dialog shows.
 */
#include "plugins/support/file_dialog.h"

#include <QFileDialog>

using namespace Qt::StringLiterals;

namespace plugins::support {

QFileDialog* makeFileDialog(QWidget* parent, const QString& title, const QString& directory) {
    auto* dialog = new QFileDialog(parent, title, directory);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

void showFileDialog(QFileDialog* dialog, std::function<void(const QStringList&)> done) {
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int code) {
        // A cancelled or rejected dialog hands back an empty list, never a leftover selection.
        done(code == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
}

QString nameFilter(const QString& label, const QStringList& extensions) {
    QStringList patterns;
    for (QString ext : extensions) {
        // "*.png", ".png" and "png" all become "png". A name like "tar.gz" fails the check below
        // because of its inner dot, so it is dropped.
        if (ext.startsWith(u"*.")) ext.remove(0, 2);
        else if (ext.startsWith(u'.')) ext.remove(0, 1);
        const bool plain = !ext.isEmpty() && std::all_of(ext.cbegin(), ext.cend(), [](QChar c) {
            return c.isLetterOrNumber() || c == u'_' || c == u'+' || c == u'-';
        });
        if (plain) patterns << u"*."_s + ext;
    }
    if (patterns.isEmpty()) return {};
    QString name = label.simplified();
    name.remove(u'(').remove(u')');  // parentheses delimit the patterns
    // A label made only of spaces or parentheses falls back to the patterns, for example "*.png
    // *.jpg (*.png *.jpg)".
    if (name.isEmpty()) name = patterns.join(u' ');
    return name + u" ("_s + patterns.join(u' ') + u')';
}

}  // namespace plugins::support
